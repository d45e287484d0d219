// The self-update through the bound methods the update window calls, and the automatic update,
// against an update service on 127.0.0.1 with releases signed by the real minisign tool.

#include <gmock/gmock.h>

#include <thread>

#include "app/automatic_update.h"
#include "app/bindings.h"
#include "base/version.h"
#include "controller_fixture.h"
#include "update/minisign_tool.h"
#include "update/release_server.h"

namespace pembrel::testing {
namespace {

using namespace std::chrono_literals;
using update::testing::MinisignKey;
using update::testing::readFile;
using update::testing::ReleaseServer;
using update::testing::writeFile;

// What the program file holds before an update. Finding it unchanged afterwards shows that a
// failed or cancelled update did not touch the program.
const std::string kOldProgram = "old program";

// Sets up an update in the test folder: a signing key, an installed program, and a local server
// offering a signed release. Members are initialised in the order they are declared, after the
// base class, so folder already exists when key and program use it.
class Updates : public Controller {
 protected:
  update::testing::MinisignKey key{folder.path() / "key"};
  std::filesystem::path program = folder.path() / "bin" / "pembrel";
  // Two MiB, so a download stalled halfway leaves exactly one MiB on disk for the cancellation
  // test to look for.
  std::string release = std::string(2 * 1024 * 1024, 'n');
  ReleaseServer server;
  ReleaseServer::Content content;

  // The file that is signed and the bytes that are served come from the same string, as the
  // signature has to match the download. Tests change content and must pass it to server.set again
  // for the change to be served.
  Updates() {
    std::filesystem::create_directories(program.parent_path());
    writeFile(program, kOldProgram);
    writeFile(folder.path() / "release", release);
    content.versionAnswer = R"({"LatestVersion":"1.0.4","BaseURL":")" + server.baseURL() + "\"}";
    content.release = release;
    content.signature = key.sign(folder.path() / "release");
    server.set(content);
  }

  // Launches the controller and then points its updater at the local server. A state without tabs
  // is replaced as a whole by one blank tab, so settings given without a tab are lost.
  void start(model::State state = model::Empty()) {
    if (state.Tabs.empty()) {
      state = withTabs({model::NewTab("", false)});
    }
    launch(std::move(state));
    // These fields belong to root, which launch creates, so they can be set only now, and must be
    // before the first update call.
    root->selfUpdate().service = server.service(key.publicKey());
    root->selfUpdate().downloadClient = root->selfUpdate().service.client;
    // The install replaces this file, so it has to be the one in the test folder and not the
    // running test program.
    root->selfUpdate().executable = program;
  }

  // Calls a bound method by name from a worker, as the front end would. The lambda fills answer by
  // reference and it is read straight afterwards, so callFromWorker must not return before the
  // method has finished.
  Result<Json> call(std::string_view method, const Json& arguments = Json::array()) {
    app::Bindings service(root);
    std::optional<Result<Json>> answer;
    shell.callFromWorker([&] { answer.emplace(service.call(from(*root), method, arguments)); });
    return std::move(*answer);
  }

  Json doUpdate() {
    const std::string address = server.baseURL() + "/linux-x64/pembrel";
    Result<Json> result = call("DoUpdate", Json::array({address, address + ".minisig"}));
    // An ASSERT cannot be used in a function that returns a value, so a failure is noted here and
    // an empty Json is returned.
    EXPECT_TRUE(result);
    return result ? result.value() : Json();
  }

  // Runs the main thread's posted work until `done` holds, for at most a generous while.
  bool pumpUntil(const std::function<bool()>& done) {
    // The limit is in real time, because downloads run on real threads and do not follow
    // shell.advance.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      // Work that other threads post to the main thread runs here, so a condition waiting for its
      // result would not come true without this call.
      shell.runPending();
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
};

// Versions are compared by number, so 1.0.10 is newer than 1.0.3, and a leading v is ignored when
// comparing but kept in the answer. Ready needs the installed update to be the latest one: with
// 1.1.0 waiting and 1.2.0 published, there is an update but it is not ready.
TEST_F(Updates, CheckUpdatesAnswersWhatTheUpdateWindowShows) {
  start();
  struct Case {
    const char* latest;
    const char* ready;
    bool shouldUpdate;
    bool isReady;
  };
  const Case cases[] = {
      {"1.0.3", "", false, false},    {"v1.0.3", "", false, false},    {"1.0.10", "", true, false},
      {"1.1.0", "1.1.0", true, true}, {"1.2.0", "1.1.0", true, false},
  };
  for (const Case& c : cases) {
    content.versionAnswer =
        std::string(R"({"LatestVersion":")") + c.latest + R"(","BaseURL":"https://u.example/r"})";
    server.set(content);
    root->state.UpdateReady = c.ready;
    Result<Json> answer = call("CheckUpdates");
    ASSERT_TRUE(answer) << answer.error().message();
    // The download address is BaseURL followed by the platform path, and the signature address
    // adds .minisig to it.
    EXPECT_EQ(answer.value(),
              Json::parse(std::string(R"({"ShouldUpdate":)") + (c.shouldUpdate ? "true" : "false") +
                          R"(,"CurrentVersion":"1.0.3","LatestVersion":")" + c.latest +
                          R"(","ReleaseNotes":"Bug fixes and improvements",)"
                          R"("URL":"https://u.example/r/linux-x64/pembrel",)"
                          R"("BinarySignatureURL":"https://u.example/r/linux-x64/pembrel.minisig",)"
                          R"("Ready":)" +
                          (c.isReady ? "true" : "false") + "}"))
        << c.latest;
  }
  EXPECT_EQ(call("GetCurrentVersion").value(), Json(std::string(programVersion())));

  content.versionAnswer = "Service Unavailable";
  server.set(content);
  Result<Json> broken = call("CheckUpdates");
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error().message(), ::testing::HasSubstr("is not valid JSON"));
}

TEST_F(Updates, DoUpdateInstallsTheSignedRelease) {
  start();
  EXPECT_EQ(doUpdate(), Json::parse(R"({"Successful":true,"Cancelled":false,"Error":""})"));
  EXPECT_EQ(readFile(program), release);
}

TEST_F(Updates, AMissingSignatureFailsAndLeavesTheProgram) {
  start();
  // The release itself is still served in full; the missing signature alone has to stop the
  // install.
  content.signatureStatus = 404;
  content.signature.clear();
  server.set(content);
  const Json result = doUpdate();
  EXPECT_FALSE(result["Successful"].get<bool>());
  EXPECT_FALSE(result["Cancelled"].get<bool>());
  EXPECT_THAT(result["Error"].get<std::string>(), ::testing::HasSubstr("404"));
  EXPECT_EQ(readFile(program), kOldProgram);
}

TEST_F(Updates, CancelUpdateEndsTheDownloadAndKeepsThePartialFile) {
  start();
  content.stallHalfway = true;
  server.set(content);
  const std::filesystem::path partial = program.parent_path() / "update.tmp";
  app::Bindings service(root);
  std::optional<Result<Json>> result;
  const std::string address = server.baseURL() + "/linux-x64/pembrel";
  // DoUpdate returns only when the download ends, so it runs on its own thread while this one
  // pumps the shell and cancels. The lambda captures local variables by reference, so they must
  // live until the join.
  std::thread download([&] {
    result.emplace(
        service.call(from(*root), "DoUpdate", Json::array({address, address + ".minisig"})));
  });
  ASSERT_TRUE(pumpUntil([&] {
    std::error_code error;
    // Until the partial file exists, file_size sets the error and returns the largest possible
    // value, which does not match, so the wait goes on.
    return std::filesystem::file_size(partial, error) == release.size() / 2;
  }));
  ASSERT_TRUE(call("CancelUpdate"));
  // The thread writes result, so it must have ended before result is read.
  download.join();
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(result->value(), Json::parse(R"({"Successful":false,"Cancelled":true,"Error":""})"));
  EXPECT_EQ(std::filesystem::file_size(partial), release.size() / 2);
  EXPECT_EQ(readFile(program), kOldProgram);

  // The next manual update starts with a fresh cancellation and continues the file.
  server.releaseStalled();
  content.stallHalfway = false;
  server.set(content);
  EXPECT_EQ(doUpdate()["Successful"], true);
  EXPECT_EQ(readFile(program), release);
}

TEST_F(Updates, TheUpdateWindowOpensOnce) {
  start();
  // Launch has already opened the browser window, so the test counts from here instead of from
  // zero.
  const size_t before = shell.windows.size();
  ASSERT_TRUE(call("ShowUpdateAvailableDialog"));
  ASSERT_TRUE(call("ShowUpdateAvailableDialog"));
  ASSERT_EQ(shell.windows.size(), before + 1);
  fakes::FakeWindow& dialog = *shell.windows.back();
  EXPECT_EQ(dialog.options.url, "/?window=update");
  EXPECT_EQ(dialog.options.title, "Pembrel");
  EXPECT_EQ(dialog.options.width, 400);
  EXPECT_EQ(dialog.options.height, 140);
  EXPECT_FALSE(dialog.options.resizable);
  EXPECT_TRUE(dialog.options.frameless);
  EXPECT_TRUE(dialog.options.hidden);
  EXPECT_EQ(dialog.options.background.alpha, 0);
  EXPECT_TRUE(dialog.visible);

  dialog.close();
  // The pointer is cleared on close; otherwise the next request would take the closed window for
  // an open one.
  EXPECT_EQ(root->selfUpdate().window, nullptr);
  ASSERT_TRUE(call("ShowUpdateAvailableDialog"));
  EXPECT_EQ(shell.windows.size(), before + 2);
}

TEST_F(Updates, TheAutomaticUpdateInstallsAndWaitsForTheRestart) {
  start();
  // A second window shows that the finished update is announced to both windows and not just to
  // the one that started it.
  app::App& second = root->newWindow(std::nullopt);
  frontEndReady(shell.windows.size() - 1);
  root->autoUpdate();
  // The first round starts 1500 ms after autoUpdate, so at 1499 ms the server must not have been
  // asked.
  shell.advance(1499ms);
  EXPECT_EQ(server.requests().size(), 0u);
  shell.advance(1ms);
  // The round works off the main thread, so UpdateReady is waited for by pumping and not checked
  // right after the advance.
  ASSERT_TRUE(pumpUntil([&] { return !root->state.UpdateReady.empty(); }));
  EXPECT_EQ(readFile(program), release);
  for (app::App* window : {root.get(), &second}) {
    EXPECT_EQ(window->state.UpdateReady, "1.0.4");
    EXPECT_EQ(published(*window).UpdateReady, "1.0.4");
  }

  // While the update waits, the hourly rounds ask nothing.
  const size_t asked = server.requests().size();
  shell.advance(1h);
  shell.advance(1h);
  shell.runPending();
  EXPECT_EQ(server.requests().size(), asked);
}

TEST_F(Updates, AnAutomaticRoundWithNothingNewerInstallsNothing) {
  start();
  // The same version as the running program, so the round has nothing to install.
  content.versionAnswer = R"({"LatestVersion":"1.0.3","BaseURL":")" + server.baseURL() + "\"}";
  server.set(content);
  root->autoUpdate();
  shell.advance(1500ms);
  ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 1; }));
  // The round ends by scheduling the next one, an hour later, which asks again.
  root->selfUpdate().automatic->round.join();
  // The finished round leaves its follow-up to the main thread. Without running it first, the next
  // timer would not exist when the clock jumps an hour.
  shell.runPending();
  shell.advance(1h);
  ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 2; }));
  EXPECT_EQ(server.count(ReleaseServer::kReleasePath), 0);
  EXPECT_TRUE(root->state.UpdateReady.empty());
}

TEST_F(Updates, RestartAppQuitsTheNormalWayAndAsksForANewStart) {
  start();
  EXPECT_FALSE(root->selfUpdate().restartRequested);
  // Removed first, so that finding the file afterwards shows that quitting saved the session.
  removeStored("session.json");
  ASSERT_TRUE(call("RestartApp"));
  EXPECT_TRUE(shell.quitting);
  EXPECT_TRUE(root->selfUpdate().restartRequested);
  EXPECT_TRUE(root->lifecycle().shuttingDown);
  EXPECT_TRUE(fileExists("session.json"));
}

}  // namespace
}  // namespace pembrel::testing
