#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/program.h"

namespace pembrel::e2e {

// The engine starts slowly on a busy machine without a graphics card.
inline constexpr std::chrono::seconds kPageLimit{90};
// A page painted over most of an 816 x 616 window shows far more pixels of its colour.
inline constexpr long kPagePixels = 100000;

// Where a run's screenshots go.
std::filesystem::path screenshotFile(const std::string& name);

// What the program's stored session records hold, one after the other.
std::string storedSessions(const Sandbox& sandbox);

// Saves the display under `name` until the test page covers most of the window (the first
// paint of a fresh engine can lag its load event by seconds: its caches are empty); answers how
// many of its pixels show the page.
long pagePixelsOnScreen(const std::string& name);
// Saves the display under `name` until its text contains `expected`; answers the last text.
std::string screenText(const std::string& name, const std::string& expected,
                       std::chrono::milliseconds limit = kPageLimit);

// A test that runs the built program under the virtual display: it is skipped without one, and
// starts the program in a sandbox of its own with its output in a log there.
class ProgramRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;

  // How the built program starts in the sandbox with these arguments; the caller may change
  // anything before `Program::start`.
  Launch launch(std::vector<std::string> arguments,
                const std::map<std::string, std::string>& extraEnvironment = {}) const;
  // Starts the built program in the sandbox (the test fails when it cannot).
  std::unique_ptr<Program> start(std::vector<std::string> arguments,
                                 const std::map<std::string, std::string>& extraEnvironment = {});
  // Ends a program as the desktop does at log-out and expects it to exit cleanly.
  void quit(Program& program, const std::string& logName = kLog);

  // The output of a program started in the sandbox.
  std::string log(const std::string& name = kLog) const;

  static constexpr const char* kLog = "program.log";

  Sandbox sandbox_;

 private:
  static inline bool displayed_ = false;
};

}  // namespace pembrel::e2e
