/*
 * Runs the system's file dialog and turns its outcome into a path, an empty string or an error.
 * Both public functions go through show(), which creates a dialog for that one call, configures
 * it, blocks until it closes and then reads the chosen item. They differ in the option flags and
 * in the file filters, which chooseFileNow() first converts to wide text.
 */
#include "shell/win/dialogs.h"

#include <shobjidl.h>

#include "base/try.h"
#include "base/wide_text.h"
#include "browser/webview2/edge/com_ref.h"

namespace pembrel::shell::win {

namespace {

using webview2::ComRef;

// Success codes other than S_OK pass too, since FAILED is true only for negative values.
Status checked(HRESULT code, const char* what) {
  if (FAILED(code)) {
    return Error(std::string(what) + ": " + systemMessage(static_cast<unsigned long>(code)) + ".");
  }
  return {};
}

// Shows the dialog with the given options and answers the chosen path.
Result<std::string> show(HWND owner, const std::string& title, FILEOPENDIALOGOPTIONS extra,
                         const std::vector<COMDLG_FILTERSPEC>& filters) {
  ComRef<IFileOpenDialog> dialog;
  PEMBREL_TRY(
      checked(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.put())),
              "The file dialog could not open"));
  // The dialog's default options are read first and added to, because SetOptions replaces the
  // whole set.
  FILEOPENDIALOGOPTIONS options = 0;
  PEMBREL_TRY(checked(dialog->GetOptions(&options), "The file dialog could not open"));
  PEMBREL_TRY(checked(dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | extra),
                      "The file dialog could not open"));
  PEMBREL_ASSIGN_OR_RETURN(const std::wstring caption, toWide(title));
  PEMBREL_TRY(checked(dialog->SetTitle(caption.c_str()), "The file dialog could not open"));
  if (!filters.empty()) {
    PEMBREL_TRY(checked(dialog->SetFileTypes(static_cast<UINT>(filters.size()), filters.data()),
                        "The file dialog could not open"));
  }
  const HRESULT shown = dialog->Show(owner);
  // Cancelling arrives as a failure code, so it must be picked out before checked() would report
  // it as an error.
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
    return std::string();
  }
  PEMBREL_TRY(checked(shown, "The file dialog failed"));
  ComRef<IShellItem> item;
  PEMBREL_TRY(checked(dialog->GetResult(item.put()), "The file dialog gave no answer"));
  wchar_t* path = nullptr;
  PEMBREL_TRY(
      checked(item->GetDisplayName(SIGDN_FILESYSPATH, &path), "The chosen item is not a file"));
  // The shell allocated the path, so it is copied before being handed back to the COM allocator.
  std::string chosen = fromWide(path);
  ::CoTaskMemFree(path);
  return chosen;
}

}  // namespace

Result<std::string> chooseFolderNow(HWND owner, const std::string& title) {
  return show(owner, title, FOS_PICKFOLDERS, {});
}

Result<std::string> chooseFileNow(HWND owner, const std::string& title,
                                  const std::vector<FileFilter>& filters) {
  // The dialog reads the texts while it is open: they live here until it has closed.
  std::vector<std::wstring> texts;
  texts.reserve(filters.size() * 2);
  for (const FileFilter& filter : filters) {
    std::string patterns;
    for (const std::string& pattern : filter.patterns) {
      // Patterns are joined with semicolons: "*.png" and "*.jpg" become "*.png;*.jpg".
      patterns += (patterns.empty() ? "" : ";") + pattern;
    }
    PEMBREL_ASSIGN_OR_RETURN(std::wstring name, toWide(filter.name));
    PEMBREL_ASSIGN_OR_RETURN(std::wstring widePatterns, toWide(patterns));
    texts.push_back(std::move(name));
    texts.push_back(std::move(widePatterns));
  }
  // Pointers are taken only once `texts` has stopped growing, as a reallocation would move the
  // strings. Two filters give four texts, paired as 0 with 1 and 2 with 3.
  std::vector<COMDLG_FILTERSPEC> specs;
  for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
    specs.push_back({texts[i].c_str(), texts[i + 1].c_str()});
  }
  return show(owner, title, FOS_FILEMUSTEXIST, specs);
}

}  // namespace pembrel::shell::win
