// The whole self-update against an update service on 127.0.0.1: the check, the download with
// its continuation, the signature made by the real minisign tool, and the replacement of a
// program file in a folder of its own.

#include "update/updater.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "extension/temp_folder.h"
#include "update/minisign_tool.h"
#include "update/release_server.h"

namespace pembrel::update {
namespace {

using extension::testing::TempFolder;
using testing::MinisignKey;
using testing::readFile;
using testing::ReleaseServer;
using testing::writeFile;

const std::string kOldProgram = "#!/bin/sh\necho 1.0.3\n";

// Gives at least 3 MiB, overshooting by less than one line. The number in each line makes the
// blocks differ, so a piece that is lost, repeated or misplaced shows up when the file is
// compared.
std::string releaseBytes() {
  std::string bytes;
  for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i) {
    bytes += "new program block " + std::to_string(i * 7919) + "\n";
  }
  return bytes;
}

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type, so
// the result compares directly with values such as 0750.
mode_t modeOf(const std::filesystem::path& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return info.st_mode & 07777;
}

bool contains(const Error& error, const std::string& text) {
  return error.message().find(text) != std::string::npos;
}

// Gives each test its own folder, key pair, installed old program and running release server.
// Members are built in declaration order, and the order matters: the key and the paths are made
// from `folder`. Tests change `content` and pass it to server.set() again, since the server works
// on its own copy.
class SelfUpdate : public ::testing::Test {
 protected:
  TempFolder folder;
  MinisignKey key{folder / "key"};
  std::filesystem::path programFolder = folder / "bin";
  std::filesystem::path program = programFolder / "pembrel";
  std::filesystem::path partial = programFolder / "update.tmp";
  std::string release = releaseBytes();
  ReleaseServer server;
  ReleaseServer::Content content;

  void SetUp() override {
    std::filesystem::create_directories(programFolder);
    writeFile(program, kOldProgram);
    ::chmod(program.c_str(), 0750);
    // The server's own address goes into the answer, which is possible here because the server
    // member has been constructed before SetUp() runs.
    content.versionAnswer = R"({"LatestVersion":"1.0.4","BaseURL":")" + server.baseURL() + "\"}";
    content.release = release;
    content.signature = signRelease(release);
    server.set(content);
  }

  // Signs the bytes through one scratch file that each call overwrites. The signature is returned
  // as text, so earlier results stay valid. Without a signer the fixture's key is used, the one
  // the updater is told to expect.
  std::string signRelease(const std::string& bytes, bool legacy = false,
                          const MinisignKey* signer = nullptr) {
    const std::filesystem::path file = folder / "signed";
    writeFile(file, bytes);
    return (signer ? *signer : key).sign(file, legacy);
  }

  std::string releaseURL() const { return server.baseURL() + "/linux-x64/pembrel"; }

  // Takes the updater from the caller, so a test can first set its rename function or progress
  // interval, or reuse one that was cancelled. The signature address is the release address with
  // ".minisig" added, the path ReleaseServer answers with the signature.
  Status update(Updater& updater, std::vector<double>* progress = nullptr) {
    const Service service = server.service(key.publicKey());
    return updater.DoSelfUpdate(service.client, program, releaseURL(), releaseURL() + ".minisig",
                                [progress](double done) {
                                  if (progress) {
                                    progress->push_back(done);
                                  }
                                });
  }

  // One attempt with a new updater, as after a restart: what carries over from an earlier attempt
  // is what lies on disk.
  Status update() {
    Updater updater(server.service(key.publicKey()));
    return update(updater);
  }

  // Holds after a failed attempt. The partial download is left out on purpose, since several
  // failures keep it for the next attempt.
  void expectUnchanged() {
    EXPECT_EQ(readFile(program), kOldProgram);
    EXPECT_EQ(modeOf(program), 0750u);
    EXPECT_FALSE(std::filesystem::exists(programFolder / ".pembrel.new"));
    EXPECT_FALSE(std::filesystem::exists(programFolder / ".pembrel.old"));
  }

  // Holds after a successful attempt: the new bytes are in place, and neither the partial download
  // nor a helper file of the replacement is left beside them.
  void expectInstalled() {
    EXPECT_EQ(readFile(program), release);
    EXPECT_EQ(modeOf(program), 0750u) << "the new program keeps the old one's mode";
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_FALSE(std::filesystem::exists(programFolder / ".pembrel.new"));
    EXPECT_FALSE(std::filesystem::exists(programFolder / ".pembrel.old"));
  }
};

TEST_F(SelfUpdate, TheCheckReadsTheServiceAnswerAndIgnoresOtherMembers) {
  content.versionAnswer = R"({"LatestVersion":"v1.2.0","BaseURL":"https://x/r","Notes":[1]})";
  server.set(content);
  Updater updater(server.service(key.publicKey()));
  Result<ServerVersionResponse> answer = updater.CheckForUpdate();
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(answer.value().LatestVersion, "v1.2.0");
  EXPECT_EQ(answer.value().BaseURL, "https://x/r");
  // One check makes exactly one request, and it carries the user agent set in the client options.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].userAgent, "Pembrel-test");
}

TEST_F(SelfUpdate, AnAnswerThatIsNotAJsonObjectFailsTheCheck) {
  // The three answers fail at different depths: text that is not JSON, JSON that is not an object,
  // and an object whose member has the wrong type.
  for (const char* answer : {"<html>busy</html>", "[1]", R"({"LatestVersion":5})"}) {
    content.versionAnswer = answer;
    server.set(content);
    Updater updater(server.service(key.publicKey()));
    Result<ServerVersionResponse> checked = updater.CheckForUpdate();
    ASSERT_FALSE(checked) << answer;
    EXPECT_TRUE(contains(checked.error(), "The update service's answer")) << answer;
  }
}

TEST(SelfUpdateResponse, ComparesWithTheRunningAndTheWaitingVersion) {
  struct Case {
    const char* latest;
    const char* ready;
    bool shouldUpdate;
    bool isReady;
  };
  // The running version is 1.0.3. 1.0.10 is an update because 10 is greater than 3 as a number,
  // though not as text. Ready needs the waiting version to be the latest one: with 1.1.0 waiting
  // and 1.2.0 offered, there is an update but it is not ready.
  const Case cases[] = {
      {"1.0.3", "", false, false},    {"v1.0.3", "", false, false},    {"1.0.10", "", true, false},
      {"1.1.0", "1.1.0", true, true}, {"1.2.0", "1.1.0", true, false},
  };
  for (const Case& c : cases) {
    const SelfUpdateResponse response =
        makeResponse({c.latest, "https://u.example/r"}, "1.0.3", c.ready);
    EXPECT_EQ(response.ShouldUpdate, c.shouldUpdate) << c.latest;
    EXPECT_EQ(response.Ready, c.isReady) << c.latest << " ready " << c.ready;
    EXPECT_EQ(response.URL, "https://u.example/r/linux-x64/pembrel");
    EXPECT_EQ(response.BinarySignatureURL, "https://u.example/r/linux-x64/pembrel.minisig");
    EXPECT_EQ(response.ReleaseNotes, "Bug fixes and improvements");
  }
}

TEST_F(SelfUpdate, InstallsAReleaseSignedInEitherFormat) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    // The pass before has installed the new program, so the old one is put back. Otherwise the
    // second format would pass even if nothing were replaced.
    writeFile(program, kOldProgram);
    content.signature = signRelease(release, legacy);
    server.set(content);
    Updater updater(server.service(key.publicKey()));
    // The assertion below needs at least one report, however fast the local download is.
    updater.progressInterval = std::chrono::milliseconds(0);
    std::vector<double> progress;
    const Status done = update(updater, &progress);
    ASSERT_TRUE(done) << done.error().message();
    expectInstalled();
    ASSERT_FALSE(progress.empty());
    for (const double share : progress) {
      EXPECT_GE(share, 0);
      // The share stays below 1 even in the last report, so a caller learns of completion from the
      // returned status and not from the progress.
      EXPECT_LT(share, 1);
    }
  }
}

TEST_F(SelfUpdate, RefusesBadSignaturesBeforeTouchingTheProgram) {
  const MinisignKey other(folder / "other");
  const std::string good = content.signature;
  std::string changed = release;
  // Flips a single bit, which leaves the length as it was, so only the signature can tell the two
  // files apart.
  changed[release.size() / 3] ^= 0x20;
  struct Case {
    const char* name;
    std::string release;
    std::string signature;
    int status;
    const char* error;
  };
  // Each case spoils one thing and keeps the rest valid, so the expected message points to that
  // check alone. The oversized signature is the good one with 1 MiB of filler behind it, which
  // puts it over the limit by the length of the good part.
  const std::vector<Case> cases = {
      {"signed by another key", release, signRelease(release, false, &other), 200,
       "is signed with the key"},
      {"a changed byte", changed, good, 200, "does not match the downloaded file"},
      {"a truncated signature file", release, good.substr(0, good.size() / 2), 200,
       "not in the minisign format"},
      {"a signature file over 1 MiB", release, good + std::string(1024 * 1024, '#'), 200,
       "larger than 1 MiB"},
      {"no signature file", release, "", 404, "could not be fetched: 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bytes left by the previous case would turn this download into a continuation, and the case
    // would no longer test its own release.
    std::filesystem::remove(partial);
    content.release = c.release;
    content.signature = c.signature;
    content.signatureStatus = c.status;
    server.set(content);
    const Status done = update();
    ASSERT_FALSE(done);
    EXPECT_TRUE(contains(done.error(), c.error)) << done.error().message();
    expectUnchanged();
  }
}

TEST_F(SelfUpdate, ADownloadCutHalfwayIsContinuedByTheNextAttempt) {
  // Only the first release download is cut; the second attempt below is served in full without
  // another set().
  content.dropHalfway = 1;
  server.set(content);
  const Status cut = update();
  ASSERT_FALSE(cut);
  EXPECT_TRUE(contains(cut.error(), "could not be downloaded")) << cut.error().message();
  const std::uintmax_t kept = std::filesystem::file_size(partial);
  // The server sends size / 2 bytes before it closes, and all of them must have reached the disk,
  // since the next attempt continues from this length.
  EXPECT_EQ(kept, release.size() / 2);
  expectUnchanged();

  const Status resumed = update();
  ASSERT_TRUE(resumed) << resumed.error().message();
  expectInstalled();
  const auto requests = server.requests();
  // Searches from the back for the latest release request, because the list also holds the
  // signature request and the first, cut download.
  const auto last = std::find_if(requests.rbegin(), requests.rend(), [](const auto& request) {
    return request.target == ReleaseServer::kReleasePath;
  });
  ASSERT_NE(last, requests.rend());
  // The range starts at the kept length: a file with N bytes holds offsets 0 to N-1, so N is the
  // first one missing.
  EXPECT_EQ(last->range, "bytes=" + std::to_string(kept) + "-");
}

TEST_F(SelfUpdate, AServerThatCannotContinueGivesAFreshDownload) {
  struct Case {
    const char* name;
    std::string stale;
    bool honourRanges;
  };
  // In the first case the server answers 200 with the whole file, which must replace the 1000
  // stale bytes and not follow them. In the second the range starts 10 bytes past the end, so the
  // server answers 416 and a new request has to fetch the file from its start. The stale letters
  // do not occur in that form in the release, so any left over would fail the comparison.
  const std::vector<Case> cases = {
      {"ranges ignored: the whole file", std::string(1000, 'x'), false},
      {"a partial file longer than the release: 416", std::string(release.size() + 10, 'y'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(program, kOldProgram);
    writeFile(partial, c.stale);
    content.honourRanges = c.honourRanges;
    server.set(content);
    const Status done = update();
    ASSERT_TRUE(done) << done.error().message();
    expectInstalled();
  }
}

TEST_F(SelfUpdate, CancellingKeepsThePartialFileForTheNextAttempt) {
  // The stalled server keeps the connection open after half the file, so the download can neither
  // finish nor break off before the cancellation.
  content.stallHalfway = true;
  server.set(content);
  Updater updater(server.service(key.publicKey()));
  updater.progressInterval = std::chrono::milliseconds(0);
  const Service service = server.service(key.publicKey());
  // Cancelled from the progress report once half the file has arrived.
  const Status done = updater.DoSelfUpdate(service.client, program, releaseURL(),
                                           releaseURL() + ".minisig", [&](double share) {
                                             if (share >= 0.5) {
                                               updater.Cancel();
                                             }
                                           });
  ASSERT_FALSE(done);
  // The error must be recognisable as a cancellation, so that a caller can tell it from a failed
  // download.
  EXPECT_TRUE(updater.cancelledBy(done.error())) << done.error().message();
  EXPECT_EQ(std::filesystem::file_size(partial), release.size() / 2);
  expectUnchanged();

  // A cancelled updater stays cancelled; the next one continues the file.
  server.releaseStalled();
  // Clears the stall for later requests; releaseStalled() above freed the handler that was already
  // waiting with its old copy of the content.
  content.stallHalfway = false;
  server.set(content);
  EXPECT_FALSE(update(updater));
  ASSERT_TRUE(update());
  expectInstalled();
}

// Runs `work` on a thread that has given up the superuser's rights (the raw system calls change
// the calling thread only), so that folder permissions hold for it as for a user.
void asUser(const std::function<void()>& work) {
  // A thread of its own is used because the rights cannot be regained once given up; the test's
  // thread keeps its own for the cleanup.
  std::thread thread([&] {
    if (::geteuid() == 0) {
      // The group goes first: without the superuser's user id the thread may no longer change its
      // group. A failed assertion returns from this lambda, so the work does not run with rights
      // it should not have.
      ASSERT_EQ(::syscall(SYS_setresgid, 65534, 65534, 65534), 0);
      ASSERT_EQ(::syscall(SYS_setresuid, 65534, 65534, 65534), 0);
    }
    work();
  });
  // Waits for the work, which uses the caller's variables by reference.
  thread.join();
}

TEST_F(SelfUpdate, AReadOnlyProgramFolderFailsClearlyAndKeepsTheProgram) {
  // The download itself already lies there (as after an earlier attempt); only the replacement
  // needs to write beside the program.
  writeFile(partial, release);
  ::chmod(partial.c_str(), 0666);
  ::chmod(folder.path().c_str(), 0755);
  ::chmod(programFolder.c_str(), 0555);
  // A default Status counts as success, so the test also fails if the work never ran.
  Status done;
  asUser([&] { done = update(); });
  ::chmod(programFolder.c_str(), 0755);
  ASSERT_FALSE(done);
  EXPECT_TRUE(contains(done.error(), "could not be written to " +
                                         (programFolder / ".pembrel.new").string() +
                                         ": Permission denied"))
      << done.error().message();
  // The mode was set back to 0755 before this, so that the checks and the folder's removal are not
  // hindered by it.
  expectUnchanged();
}

// Fails the renames whose source has this name, as a busy or locked file would.
Rename failingFrom(std::set<std::string> names) {
  // The names are captured by copy because the returned function outlives this call.
  return [names](const std::filesystem::path& from, const std::filesystem::path& to) {
    if (names.count(from.filename().string())) {
      // Set by hand because a failed rename reports through -1 and errno, as the system call does.
      errno = EBUSY;
      return -1;
    }
    return renameFile(from, to);
  };
}

TEST_F(SelfUpdate, AFailingSecondRenameIsRolledBack) {
  Updater updater(server.service(key.publicKey()));
  // Only the move of the new file onto the program's name fails. Renames from other names go
  // through to renameFile, so a move that puts the old program back can succeed.
  updater.rename = failingFrom({".pembrel.new"});
  const Status done = update(updater);
  ASSERT_FALSE(done);
  EXPECT_TRUE(contains(done.error(), "could not take the name")) << done.error().message();
  expectUnchanged();
}

TEST(ReplaceFile, ThePreviousProgramLeftAsideByACutIsPutBack) {
  // What an update that moves the program aside (as on Windows) may leave after a power cut
  // between its two renames, and what the next replacement starts from.
  const struct {
    const char* left;
    const char* program;  // nullptr: missing
    const char* aside;
    std::string expected;
  } cases[] = {
      {"only the program aside", nullptr, "old", "old"},
      {"the program and a leftover aside", "current", "old", "current"},
      {"neither", nullptr, nullptr, ""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.left);
    TempFolder folder;
    const std::filesystem::path target = folder / "pembrel";
    if (each.program) {
      writeFile(target, each.program);
    }
    if (each.aside) {
      writeFile(folder / ".pembrel.old", each.aside);
    }
    RecoverReplacement(target);
    // A missing program reads as empty text, which is what the last case expects: recovery must
    // not create a file from nothing.
    EXPECT_EQ(std::filesystem::exists(target) ? readFile(target) : "", each.expected);
  }
}

TEST(ReplaceFile, ARefusedContentChangesNothing) {
  TempFolder folder;
  const std::filesystem::path target = folder / "pembrel";
  writeFile(target, "old");
  writeFile(folder / "new", "new");
  const int source = ::open((folder / "new").c_str(), O_RDONLY | O_CLOEXEC);
  // The callback stands for the check of the new content, and its error must come back unchanged
  // as the failure.
  const std::optional<ReplaceFailure> failure =
      ReplaceFile(target, source, [](int) { return Status(Error("refused")); });
  ::close(source);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->error.message(), "refused");
  EXPECT_EQ(readFile(target), "old");
  // The two entries are "pembrel" and "new", so the refused replacement left no helper file
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            2);
}

}  // namespace
}  // namespace pembrel::update
