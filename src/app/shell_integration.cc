// What the browser asks of the desktop: opening downloads, showing them in the file manager and
// becoming the default web browser, and the user's language. The desktop itself is the root's
// `desktop`.

#include "app/app.h"

namespace pembrel::app {

namespace {

const Error& noDesktop() {
  static const Error error("Pembrel has no desktop to hand this to");
  return error;
}

}  // namespace

Status App::openPath(const std::string& path, bool select) {
  shell::DesktopIntegration* desktopShell = owner().desktop.get();
  if (!desktopShell) {
    return noDesktop();
  }
  return desktopShell->openPath(path, select);
}

std::string App::uiLocale() {
  const shell::DesktopIntegration* desktopShell = owner().desktop.get();
  return desktopShell ? desktopShell->uiLocale() : "en";
}

Status App::registerDefaultBrowser() {
  if (!desktop) {
    return noDesktop();
  }
  return desktop->registerDefaultBrowser();
}

}  // namespace pembrel::app
