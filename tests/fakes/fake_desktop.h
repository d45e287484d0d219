#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/desktop_integration.h"

namespace pembrel::fakes {

// A desktop that records what it was asked, one line per call ("openPath <path> select=1",
// "registerDefaultBrowser", "createDesktopShortcut <name> <id> <target> icon=<bytes>"), and
// answers with the errors the test sets.
class FakeDesktop : public shell::DesktopIntegration {
 public:
  std::filesystem::path program;  // what executable() answers
  std::filesystem::path apps;     // what appsFolder() answers
  std::optional<Error> openFailure;
  std::optional<Error> shortcutFailure;
  std::optional<Error> registerFailure;

  std::vector<std::string> calls() const;

  std::filesystem::path executable() const override { return program; }
  Status shellOpen(const std::string& target) override;
  Status openPath(const std::string& path, bool select) override;
  std::string uiLocale() const override { return "en"; }
  Status registerDefaultBrowser() override;
  Result<std::filesystem::path> appsFolder() const override { return apps; }
  Status createDesktopShortcut(const shell::DesktopShortcut& shortcut) override;

 private:
  Status record(std::string call, const std::optional<Error>& failure);

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace pembrel::fakes
