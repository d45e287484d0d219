// The whole program updating itself: a 1.0.3 build, started with a page, finds 1.0.4 on an
// update service on 127.0.0.1, downloads it, checks its minisign signature and replaces its own
// program file; the "install and relaunch" button restarts it, and the new process is 1.0.4 with
// the page of the last session open again.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>

#include "e2e/page_server.h"
#include "e2e/program_run.h"
#include "e2e/screenshot.h"
#include "update/minisign_tool.h"
#include "update/release_server.h"

namespace pembrel::e2e {
namespace {

using namespace std::chrono_literals;
using update::testing::MinisignKey;
using update::testing::readFile;
using update::testing::ReleaseServer;
using update::testing::writeFile;

// The accent colour of the button, in the light and the dark theme.
constexpr unsigned char kAccentLight[3] = {0x3a, 0x62, 0xc2};
constexpr unsigned char kAccentDark[3] = {0x4a, 0x6f, 0xd0};
// The button's rows are painted in the accent colour for most of its width; nothing else in the
// window has a run that long.
constexpr int kButtonRun = 120;

bool sameFile(const std::filesystem::path& file, const std::string& content) {
  std::error_code error;
  return std::filesystem::file_size(file, error) == content.size() && readFile(file) == content;
}

// Whether a version request came from a program of this version.
bool askedBy(ReleaseServer& server, const std::string& userAgent) {
  for (const ReleaseServer::Request& request : server.requests()) {
    if (request.target == "/linux/version" && request.userAgent == userAgent) {
      return true;
    }
  }
  return false;
}

class UpdateRun : public ProgramRun {
 protected:
  // Clicks the "install and relaunch" button once it shows; true once the program has ended.
  bool clickInstallAndRelaunch(Program& program) {
    const std::filesystem::path shot = screenshotFile("update-ready.png");
    if (!saveScreenshot(shot)) {
      return false;
    }
    std::optional<Point> button = findColourRun(shot, kAccentLight, kButtonRun);
    if (!button) {
      button = findColourRun(shot, kAccentDark, kButtonRun);
    }
    if (button) {
      clickAt(*button);
    }
    return program.wait(2s).has_value();
  }

  PageServer pages_;
  ReleaseServer server_;
};

TEST_F(UpdateRun, A103BuildUpdatesItselfTo104AndRestartsIntoIt) {
  const std::filesystem::path folder = sandbox_.root() / "bin";
  const std::filesystem::path program = folder / "pembrel";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(PEMBREL_UPDATE_OLD, program);
  ::chmod(program.c_str(), 0755);

  const MinisignKey key(sandbox_.root() / "key");
  const std::filesystem::path release = sandbox_.root() / "pembrel-1.0.4";
  std::filesystem::copy_file(PEMBREL_UPDATE_NEW, release);
  ReleaseServer::Content content;
  content.versionAnswer = R"({"LatestVersion":"1.0.4","BaseURL":")" + server_.baseURL() + "\"}";
  content.release = readFile(release);
  content.signature = key.sign(release);
  server_.set(content);
  const update::Service service = server_.service(key.publicKey());
  Json seam = Json::object();
  seam["address"] = service.address;
  seam["publicKey"] = service.publicKey;
  seam["certificates"] = service.client.transport->trustedCertificates;
  writeFile(folder / "update-service.json", dumpJson(seam));

  Launch oldBuild = launch({pages_.address("/first")});
  oldBuild.program = program;
  std::unique_ptr<Program> old = Program::start(oldBuild);
  ASSERT_TRUE(old);
  ASSERT_TRUE(pages_.waitFor("/loaded/first", 1, kPageLimit)) << log();

  // The automatic update installs 1.0.4 in the program's place while 1.0.3 runs.
  ASSERT_TRUE(eventually([&] { return sameFile(program, content.release); }, 120s)) << log();
  EXPECT_TRUE(askedBy(server_, "Pembrel/1.0.3"));

  ASSERT_TRUE(eventually([&] { return clickInstallAndRelaunch(*old); }, 60s)) << log();
  EXPECT_EQ(old->wait(0ms), std::optional<int>(0)) << log();

  // The new process restores the session and asks the service as 1.0.4.
  ASSERT_TRUE(pages_.waitFor("/loaded/first", 2, kPageLimit)) << log();
  EXPECT_TRUE(eventually([&] { return askedBy(server_, "Pembrel/1.0.4"); }, 30s)) << log();
  EXPECT_FALSE(std::filesystem::exists(folder / "update.tmp"));
  old->signalGroup(SIGTERM);
}

}  // namespace
}  // namespace pembrel::e2e
