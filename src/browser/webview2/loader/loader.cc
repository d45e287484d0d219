/*
 * Finds the WebView2 client library, loads it and asks its entry point to start creating an
 * environment; it can also report the runtime's version without creating one. Both operations
 * first reset the override variables, then search the given folder, or the installed channels when
 * no folder is set. Creation turns the options into a COM object, wraps the caller's handler in a
 * second one and passes both to the entry point. Failures up to and including that call come back
 * as a Status, while the later outcome goes to the handler.
 */
#include "browser/webview2/loader/loader.h"

#include <cstdlib>
#include <cstring>

#include "base/wide_text.h"
#include "browser/webview2/combridge/completion_handlers.h"
#include "browser/webview2/loader/runtime_search.h"

namespace pembrel::webview2 {

namespace fs = std::filesystem;

namespace {

// A loaded client library, given back only when it says it can be unloaded.
class ClientLibrary {
 public:
  explicit ClientLibrary(HMODULE module) : module_(module) {}
  // A copy would make two owners release the same module.
  ClientLibrary(const ClientLibrary&) = delete;
  ClientLibrary& operator=(const ClientLibrary&) = delete;
  ~ClientLibrary() {
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    const auto canUnload = reinterpret_cast<CanUnloadNow>(
        reinterpret_cast<void*>(::GetProcAddress(module_, "DllCanUnloadNow")));
    // A library that lacks the export, or answers anything but S_OK, stays loaded: unloading it
    // while its objects are alive would remove code that is still to run.
    if (canUnload != nullptr && canUnload() == S_OK) {
      ::FreeLibrary(module_);
    }
  }
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// Call this right after the failing function, because another system call may overwrite the code.
// The fallback is used when the code is 0, which would otherwise read as a message of success.
Error lastSystemError(DWORD fallback) {
  const DWORD code = ::GetLastError();
  return Error(systemMessage(code != 0 ? code : fallback));
}

// Reads the library's product version resource; empty text when it holds nothing useful.
Result<std::string> productVersion(const fs::path& library) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(library.c_str(), &ignored);
  if (size == 0) {
    return Error("GetFileVersionInfoSize failed");
  }
  HGLOBAL memory = ::GlobalAlloc(GMEM_FIXED, size);
  if (memory == nullptr) {
    combridge::detail::fatal("globalAlloc failed");
  }
  Result<std::string> version = std::string();
  // Failures are stored in `version` instead of being returned at once, so that the block is freed
  // on each path.
  if (!::GetFileVersionInfoW(library.c_str(), 0, size, memory)) {
    version = Error("GetFileVersionInfo failed");
  } else {
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(memory, L"\\StringFileInfo\\040904B0\\ProductVersion",
                          reinterpret_cast<void**>(&value), &length)) {
      version = Error("VerQueryValue failed");
    } else if (length > 1 && value != nullptr) {
      // The value points into `memory`, so it is converted before the block is freed. A length of
      // 1 is just the terminator and leaves the text empty; wcsnlen cuts at the first NUL within
      // the reported length.
      version = fromWide(std::wstring_view(value, wcsnlen(value, length)));
    }
  }
  // GlobalFree returns null on success and the handle on failure.
  if (::GlobalFree(memory) != nullptr) {
    combridge::detail::fatal("globalFree failed");
  }
  return version;
}

}  // namespace

// The C runtime keeps its own copy of the environment, so each variable is set both there and in
// the process. The channel preference gets "0" where the others get an empty text.
void preventEnvAndRegistryOverrides() {
  for (const wchar_t* name :
       {L"WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER", L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
        L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_USER_DATA_FOLDER"}) {
    ::SetEnvironmentVariableW(name, L"");
    ::_wputenv_s(name, L"");
  }
  ::SetEnvironmentVariableW(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"0");
  ::_wputenv_s(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"0");
}

Result<std::string> GetAvailableCoreWebView2BrowserVersionString(const std::string& folder) {
  preventEnvAndRegistryOverrides();
  if (!folder.empty()) {
    Result<std::wstring> wide = toWide(folder);
    if (!wide) {
      return wide.error();
    }
    Result<ClientDll> dll = findEmbeddedClientDll(fs::path(wide.value()));
    if (!dll) {
      // Absence becomes empty text without an error; other failures are passed on, so a caller can
      // tell "no runtime" from "could not look".
      if (dll.error().is(noWebView2Found())) {
        return std::string();
      }
      return dll.error();
    }
    // The embedded search leaves the version at zero, so it is read from the library's own
    // resource.
    return productVersion(dll.value().path);
  }
  Result<ClientDll> dll = findInstalledClientDll(false);
  if (!dll) {
    if (dll.error().is(noWebView2Found())) {
      return std::string();
    }
    return dll.error();
  }
  // Here the version comes from the search itself and carries the channel, for example
  // "120.0.2210.91 beta".
  return versionText(dll.value().version);
}

Status CreateCoreWebView2EnvironmentWithOptions(EnvironmentCompletedHandler handler,
                                                const std::vector<EnvironmentOption>& options) {
  preventEnvAndRegistryOverrides();
  EnvironmentOptions record;
  for (const EnvironmentOption& option : options) {
    option(record);
  }

  // Worked out now because `record` is moved away before the entry call, which still needs the
  // answer.
  const bool fixedVersion = !record.browserExecutableFolder.empty();
  Result<ClientDll> dll = noWebView2Found();
  if (fixedVersion) {
    Result<std::wstring> folder = toWide(record.browserExecutableFolder);
    if (!folder) {
      return folder.error();
    }
    dll = findEmbeddedClientDll(fs::path(folder.value()));
  } else {
    dll = findInstalledClientDll(record.preferCanary);
  }
  if (!dll) {
    return dll.error();
  }
  // LoadLibraryW would look up a relative path through its search order, so a full path is
  // required to pin down the file.
  if (!dll.value().path.is_absolute()) {
    return Error("lpLibFileName must be absolute");
  }

  const HMODULE module = ::LoadLibraryW(dll.value().path.c_str());
  if (module == nullptr) {
    return Error::wrap("Loading DLL failed: %w", lastSystemError(ERROR_MOD_NOT_FOUND));
  }
  // Declared before the data folder text and the COM objects, so it is destroyed after them. Its
  // destructor also runs after a successful start, where DllCanUnloadNow decides whether the
  // module stays.
  const ClientLibrary library(module);
  const auto entry = reinterpret_cast<ComProc>(reinterpret_cast<void*>(
      ::GetProcAddress(library.get(), "CreateWebViewEnvironmentWithOptionsInternal")));
  if (entry == nullptr) {
    return Error::wrap("Unable to find CreateWebViewEnvironmentWithOptionsInternal entrypoint: %w",
                       lastSystemError(ERROR_PROC_NOT_FOUND));
  }

  // Converted before `record` is moved, and kept in a local so that the pointer stays valid during
  // the entry call.
  Result<std::wstring> dataFolder = toWide(record.userDataFolder);
  if (!dataFolder) {
    return dataFolder.error();
  }

  std::unique_ptr<combridge::ComObject> optionsObject =
      newEnvironmentOptionsObject(std::move(record));
  std::unique_ptr<combridge::ComObject> completion = newEnvironmentCompletedHandler(
      [handler = std::move(handler)](HRESULT code, void* result) -> HRESULT {
        ICoreWebView2Environment* environment = nullptr;
        if (result != nullptr) {
          // Slot 0 is QueryInterface. It yields a reference of our own, which is released once the
          // handler has returned.
          const HRESULT query = callSlot(result, 0, &kIID_ICoreWebView2Environment,
                                         reinterpret_cast<void**>(&environment));
          if (query < 0 || environment == nullptr) {
            environment = nullptr;
            // A query that succeeds but yields no pointer is reported as E_FAIL, not as success.
            code = query < 0 ? query : E_FAIL;
          }
        }
        handler(code, environment);
        if (environment != nullptr) {
          environment->Release();
        }
        return S_OK;
      });

  // Repeated just before the entry call, since the option callbacks and the library's loading have
  // run in between.
  preventEnvAndRegistryOverrides();
  ::SetLastError(0);
  // The last error was just set to 0, so a nonzero code afterwards was set during the call. If it
  // is still 0, the returned result itself is used for the message below.
  const auto result = static_cast<HRESULT>(callProc(
      entry,
      {Word{1}, Word{fixedVersion ? 1u : 0u}, reinterpret_cast<Word>(dataFolder.value().c_str()),
       reinterpret_cast<Word>(optionsObject->Ref()), reinterpret_cast<Word>(completion->Ref())}));
  // The runtime keeps its own references to both objects for as long as it needs them.
  optionsObject->Close();
  completion->Close();
  // Any nonzero result counts as failure, even a success code such as S_FALSE.
  if (result != 0) {
    return lastSystemError(static_cast<DWORD>(result));
  }
  return {};
}

}  // namespace pembrel::webview2
