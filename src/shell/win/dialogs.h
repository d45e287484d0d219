#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "shell/shell.h"

// The system's file dialog (IFileOpenDialog), attached to a window. Called on the main thread,
// whose COM apartment is single-threaded; the dialog's modal loop keeps dispatching the
// thread's messages, so posted work goes on meanwhile. An empty path means the user cancelled.
namespace pembrel::shell::win {

Result<std::string> chooseFolderNow(HWND owner, const std::string& title);
Result<std::string> chooseFileNow(HWND owner, const std::string& title,
                                  const std::vector<FileFilter>& filters);

}  // namespace pembrel::shell::win
