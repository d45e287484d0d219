#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

// What the browser asks of the desktop it runs on: opening files and addresses with their
// programs, showing a file in the file manager, the user's language, becoming the default web
// browser, and launchers for site apps. The freedesktop layer (src/shell/gtk) and the Windows
// shell layer implement it; tests use a fake that records what it was asked.
namespace pembrel::shell {

// A launcher for a site app: on the desktop and in the applications menu.
struct DesktopShortcut {
  std::string name;              // the label, and the launcher's file name on the desktop
  std::string id;                // the app's identifier; its menu entry is named after it
  std::filesystem::path target;  // the executable it starts, in the executable's folder
  std::string icon;              // the site's icon as PNG bytes; empty for the browser's logo
};

// Every method may be called from any thread.
class DesktopIntegration {
 public:
  virtual ~DesktopIntegration() = default;

  // The running program: the executable that a site app copies and a launcher starts.
  virtual std::filesystem::path executable() const = 0;

  // Hands a file, folder or address to the desktop's "open" action; fails when nothing on
  // this computer handles it.
  virtual Status shellOpen(const std::string& target) = 0;

  // Opens a file with its program, or with `select` shows it selected in the file manager
  // (its folder when no file manager can select). "No file selected" for an empty path.
  virtual Status openPath(const std::string& path, bool select) = 0;

  // The user's interface language as a BCP 47 tag ("de-DE"); "en" when none is set.
  virtual std::string uiLocale() const = 0;

  // Registers the browser for web addresses and HTML files for the current user and makes it
  // the default web browser.
  virtual Status registerDefaultBrowser() = 0;

  // The folder under which every site app gets a folder of its own.
  virtual Result<std::filesystem::path> appsFolder() const = 0;

  // Puts a launcher for a site app in the applications menu and on the desktop; a name that is
  // taken on the desktop gets the first free "Name (2)", "Name (3)", ...
  virtual Status createDesktopShortcut(const DesktopShortcut& shortcut) = 0;
};

}  // namespace pembrel::shell
