#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "shell/shell.h"

namespace pembrel::shell::gtk {

// Native folder and file choosers; main thread only (they run a nested loop until the user
// answers). An empty path means the user cancelled.
std::string chooseFolderNow(GtkWindow* parent, const std::string& title);
std::string chooseFileNow(GtkWindow* parent, const std::string& title,
                          const std::vector<FileFilter>& filters);

}  // namespace pembrel::shell::gtk
