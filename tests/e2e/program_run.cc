/*
 * Gives the whole-program tests their fixture and the helpers that look at the results. ProgramRun
 * builds a Launch from its sandbox, starts it and ends it with quit(), while the screen helpers
 * take screenshots until one shows what is expected or time runs out. They return the last thing
 * seen rather than failing, so the caller must check it.
 */
#include "e2e/program_run.h"

#include <signal.h>

#include "e2e/page_server.h"
#include "e2e/screenshot.h"

namespace pembrel::e2e {

using namespace std::chrono_literals;

std::filesystem::path screenshotFile(const std::string& name) {
  return std::filesystem::path(PEMBREL_E2E_OUTPUT) / name;
}

std::string storedSessions(const Sandbox& sandbox) {
  std::string text;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(sandbox.dataDir(), error)) {
    // Matches "session" anywhere in the file name; the order of the files is unspecified.
    if (entry.is_regular_file() &&
        entry.path().filename().string().find("session") != std::string::npos) {
      text += fileText(entry.path());
    }
  }
  return text;
}

long pagePixelsOnScreen(const std::string& name) {
  const std::filesystem::path file = screenshotFile(name);
  long pagePixels = 0;
  eventually(
      [&] {
        // Overwrites the same file on each try, so the last picture is the one kept. A screenshot
        // that fails marks the test as failed, but the tries go on.
        EXPECT_TRUE(saveScreenshot(file)) << file;
        pagePixels = countColour(file, PageServer::kPageColour);
        return pagePixels > kPagePixels;
      },
      30s);
  return pagePixels;
}

std::string screenText(const std::string& name, const std::string& expected,
                       std::chrono::milliseconds limit) {
  const std::filesystem::path file = screenshotFile(name);
  std::string text;
  eventually(
      [&] {
        EXPECT_TRUE(saveScreenshot(file)) << file;
        text = readText(file);
        return text.find(expected) != std::string::npos;
      },
      limit);
  return text;
}

void ProgramRun::SetUpTestSuite() {
  displayed_ = openTestDisplay();
}

void ProgramRun::SetUp() {
  // Skipping here keeps the test body from running; the sandbox, being a member, has already been
  // set up.
  if (!displayed_) {
    GTEST_SKIP() << "No display: run under xvfb-run.";
  }
  std::filesystem::create_directories(PEMBREL_E2E_OUTPUT);
}

Launch ProgramRun::launch(std::vector<std::string> arguments,
                          const std::map<std::string, std::string>& extraEnvironment) const {
  Launch run;
  run.program = PEMBREL_PROGRAM;
  run.arguments = std::move(arguments);
  run.environment = sandbox_.environment();
  for (const auto& [name, value] : extraEnvironment) {
    // Replaces the sandbox's value. An empty one is passed on and makes Program::start drop the
    // variable, as with {"DISPLAY", ""}.
    run.environment[name] = value;
  }
  run.log = sandbox_.root() / kLog;
  return run;
}

std::unique_ptr<Program> ProgramRun::start(
    std::vector<std::string> arguments,
    const std::map<std::string, std::string>& extraEnvironment) {
  std::unique_ptr<Program> program = Program::start(launch(std::move(arguments), extraEnvironment));
  // Does not stop the test, so callers must check for null themselves.
  EXPECT_NE(program, nullptr);
  return program;
}

void ProgramRun::quit(Program& program, const std::string& logName) {
  program.signal(SIGTERM);
  // A program that does not handle SIGTERM (15) dies from it and gives 143, which fails here just
  // as running past the limit does.
  EXPECT_EQ(program.wait(30s), std::optional<int>(0)) << log(logName);
}

std::string ProgramRun::log(const std::string& name) const {
  return fileText(sandbox_.root() / name);
}

}  // namespace pembrel::e2e
