// The program installed like any Linux program: `cmake --install` under a prefix, and the
// Debian package that CPack makes, installed with apt and started from where it landed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "e2e/page_server.h"
#include "e2e/program_run.h"

namespace pembrel::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Runs a shell command with its output in `log`; answers whether it succeeded.
bool run(const std::string& command, const fs::path& log) {
  const std::string line = command + " >'" + log.string() + "' 2>&1";
  return std::system(line.c_str()) == 0;
}

// The width and height of a PNG file, from its header.
std::pair<int, int> pngSize(const fs::path& file) {
  const std::string bytes = fileText(file);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) {
    return {0, 0};
  }
  const auto number = [&](size_t at) {
    int value = 0;
    for (size_t i = at; i < at + 4; ++i) {
      value = value * 256 + static_cast<unsigned char>(bytes[i]);
    }
    return value;
  };
  return {number(16), number(20)};
}

TEST(Install, PutsTheProgramItsLauncherAndItsIconInTheStandardPlaces) {
  Sandbox sandbox;
  const fs::path prefix = sandbox.root() / "prefix";
  const fs::path log = sandbox.root() / "install.log";
  ASSERT_TRUE(
      run("cmake --install '" PEMBREL_BUILD_DIR "' --prefix '" + prefix.string() + "'", log))
      << fileText(log);

  EXPECT_EQ(::access((prefix / "bin" / "pembrel").c_str(), X_OK), 0);
  const fs::path entry = prefix / "share" / "applications" / "com.quorrel.Pembrel.desktop";
  ASSERT_TRUE(run("desktop-file-validate '" + entry.string() + "'", log)) << fileText(log);
  EXPECT_EQ(fileText(log), "") << "desktop-file-validate has remarks";
  const std::string launcher = fileText(entry);
  EXPECT_THAT(launcher, HasSubstr("\nExec=pembrel %u\n"));
  EXPECT_THAT(launcher, HasSubstr("\nIcon=com.quorrel.Pembrel\n"));
  EXPECT_EQ(pngSize(prefix / "share/icons/hicolor/256x256/apps/com.quorrel.Pembrel.png"),
            std::make_pair(256, 256));
  EXPECT_TRUE(fs::exists(prefix / "share/doc/pembrel/copyright"));
}

// Installing a package changes the machine: this runs where that is the point, in CI (as root),
// or when asked for with PEMBREL_PACKAGE_TEST=1.
TEST(DebianPackage, InstallsAndTheInstalledProgramShowsAPage) {
  const bool asked = std::getenv("CI") || std::getenv("PEMBREL_PACKAGE_TEST");
  if (!asked || ::geteuid() != 0) {
    GTEST_SKIP() << "Installs a package on this machine: only as root in CI, or with "
                    "PEMBREL_PACKAGE_TEST=1.";
  }
  if (!openTestDisplay()) {
    GTEST_SKIP() << "No display: run under xvfb-run.";
  }
  Sandbox sandbox;
  const fs::path output = sandbox.root() / "deb";
  const fs::path log = sandbox.root() / "package.log";
  ASSERT_TRUE(run("cpack -G DEB --config '" PEMBREL_BUILD_DIR "/CPackConfig.cmake' -B '" +
                      output.string() + "'",
                  log))
      << fileText(log);
  fs::path package;
  for (const auto& file : fs::directory_iterator(output)) {
    if (file.path().extension() == ".deb") {
      package = file.path();
    }
  }
  ASSERT_FALSE(package.empty()) << fileText(log);
  EXPECT_TRUE(run("lintian --fail-on error '" + package.string() + "'", log)) << fileText(log);

  // apt waits for another installation to finish, and checks the declared dependencies.
  ASSERT_TRUE(
      run("DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o "
          "DPkg::Lock::Timeout=600 '" +
              package.string() + "'",
          log))
      << fileText(log);
  struct Uninstall {
    fs::path log;
    ~Uninstall() {
      EXPECT_TRUE(
          run("DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o "
              "DPkg::Lock::Timeout=600 pembrel",
              log))
          << fileText(log);
    }
  } uninstall{sandbox.root() / "uninstall.log"};

  PageServer server;
  Launch launch;
  launch.program = "/usr/bin/pembrel";
  launch.arguments = {server.address("/installed")};
  launch.environment = sandbox.environment();
  launch.log = sandbox.root() / "program.log";
  std::unique_ptr<Program> program = Program::start(launch);
  ASSERT_TRUE(program);
  ASSERT_TRUE(server.waitFor("/loaded/installed", 1, kPageLimit)) << fileText(launch.log);
  fs::create_directories(PEMBREL_E2E_OUTPUT);
  EXPECT_GT(pagePixelsOnScreen("installed-package.png"), kPagePixels);
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait(30s), std::optional<int>(0)) << fileText(launch.log);
}

}  // namespace
}  // namespace pembrel::e2e
