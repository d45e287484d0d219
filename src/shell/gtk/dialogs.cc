/*
 * Shows a native GTK chooser for a folder or a file and returns the picked path as text. Both
 * entry points set up their chooser first, then hand it to one shared helper that blocks until the
 * user answers.
 */
#include "shell/gtk/dialogs.h"

#include "base/glib_handles.h"

namespace pembrel::shell::gtk {

namespace {

std::string run(GtkFileChooserNative* chooser) {
  std::string chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
    // An accepted selection without a local path gives null, so the result stays empty just as
    // after a cancel.
    if (path) {
      chosen = path.get();
    }
  }
  return chosen;
}

}  // namespace

std::string chooseFolderNow(GtkWindow* parent, const std::string& title) {
  GObjectPtr<GtkFileChooserNative> chooser = adopt(gtk_file_chooser_native_new(
      title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel"));
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(chooser.get()), TRUE);
  return run(chooser.get());
}

std::string chooseFileNow(GtkWindow* parent, const std::string& title,
                          const std::vector<FileFilter>& filters) {
  GObjectPtr<GtkFileChooserNative> chooser = adopt(gtk_file_chooser_native_new(
      title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel"));
  for (const FileFilter& wanted : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser sinks it
    gtk_file_filter_set_name(filter, wanted.name.c_str());
    // Patterns within one filter are alternatives: with "*.png" and "*.jpg", a file matching
    // either is shown.
    for (const std::string& pattern : wanted.patterns) {
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser.get()), filter);
  }
  return run(chooser.get());
}

}  // namespace pembrel::shell::gtk
