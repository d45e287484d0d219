#include "fakes/fake_desktop.h"

namespace pembrel::fakes {

std::vector<std::string> FakeDesktop::calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

Status FakeDesktop::record(std::string call, const std::optional<Error>& failure) {
  const std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
  if (failure) {
    return *failure;
  }
  return {};
}

Status FakeDesktop::shellOpen(const std::string& target) {
  return record("shellOpen " + target, openFailure);
}

Status FakeDesktop::openPath(const std::string& path, bool select) {
  return record("openPath " + path + " select=" + (select ? "1" : "0"), openFailure);
}

Status FakeDesktop::registerDefaultBrowser() {
  return record("registerDefaultBrowser", registerFailure);
}

Status FakeDesktop::createDesktopShortcut(const shell::DesktopShortcut& shortcut) {
  return record("createDesktopShortcut " + shortcut.name + " " + shortcut.id + " " +
                    shortcut.target.string() + " icon=" + shortcut.icon,
                shortcutFailure);
}

}  // namespace pembrel::fakes
