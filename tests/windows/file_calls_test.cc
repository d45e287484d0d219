// The Windows variants of the extension and update file calls, against real files: what the
// POSIX flags guarantee elsewhere (no following of links, exclusive creation, positioned reads
// and writes, renaming over a file) must hold here too.
#include <windows.h>
// windows.h names a function of its own ReplaceFile; the updater's is meant here.
#undef ReplaceFile

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "extension/copy_folder.h"
#include "extension/errors.h"
#include "extension/posix_files.h"
#include "extension/unpack.h"
#include "packages.h"
#include "temp_folder.h"
#include "update/file_calls.h"
#include "update/replace.h"

namespace pembrel {
namespace {

namespace fs = std::filesystem;
using extension::testing::TempFolder;

void writeText(const fs::path& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the caller goes on. Binary mode keeps line breaks unchanged.
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike here.
std::string readText(const fs::path& path) {
  std::ifstream input(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

// A symbolic link to `target`, or false where the system refuses to make one. Some systems
// (Wine among them) answer success and make nothing, so the link must be there afterwards.
bool makeLink(const fs::path& link, const fs::path& target) {
  // A Windows link is made either for a file or for a folder, so the target has to exist before
  // its link is created.
  const DWORD flags = fs::is_directory(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  return ::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                               flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 &&
         ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(ExtensionFiles, CreatingKeepsTheRulesOfExclusiveAndTruncatingOpens) {
  TempFolder temp;
  const fs::path file = temp / "file.txt";
  writeText(file, "old and long");

  EXPECT_FALSE(extension::createFile(file, /*mustBeNew=*/true).ok());
  EXPECT_EQ(readText(file), "old and long");

  auto truncated = extension::createFile(file, /*mustBeNew=*/false);
  ASSERT_TRUE(truncated.ok()) << truncated.error().message();
  // Four bytes go where twelve were; without truncation the old tail "and long" would still follow
  // them.
  ASSERT_TRUE(extension::writeAll(truncated.value(), "new\n", file).ok());
  ASSERT_TRUE(extension::closeFile(truncated.value(), file).ok());
  // Binary mode: the line break is written as it is.
  EXPECT_EQ(readText(file), "new\n");

  EXPECT_FALSE(extension::createFile(temp.path(), /*mustBeNew=*/false).ok());
}

TEST(ExtensionFiles, ReadingRefusesFoldersAndOversizedFiles) {
  TempFolder temp;
  // readRegularFile gives back the caller's own error when it turns a path down by its rules; the
  // missing file below gets a read error instead.
  const Error refusal("refused");
  writeText(temp / "small", "abc");
  writeText(temp / "large", std::string(100, 'x'));
  fs::create_directory(temp / "folder");

  auto small = extension::readRegularFile(temp / "small", 10, refusal);
  ASSERT_TRUE(small.ok()) << small.error().message();
  EXPECT_EQ(small.value(), "abc");
  // 100 bytes exceed the limit of 10, and a folder is not a regular file; both must give the same
  // error.
  for (const char* name : {"large", "folder"}) {
    auto read = extension::readRegularFile(temp / name, 10, refusal);
    ASSERT_FALSE(read.ok()) << name;
    EXPECT_TRUE(read.error().is(refusal)) << name << ": " << read.error().message();
  }
  auto missing = extension::readRegularFile(temp / "missing", 10, refusal);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message().find("could not be read"), std::string::npos);
}

TEST(ExtensionFiles, FoldersAreMadeAndAFileInTheWayIsNamed) {
  TempFolder temp;
  ASSERT_TRUE(extension::makeFolders(temp.path(), "a/b/c").ok());
  EXPECT_TRUE(fs::is_directory(temp / "a/b/c"));
  // Again: the existing folders are fine.
  EXPECT_TRUE(extension::makeFolders(temp.path(), "a/b/c").ok());
  // makeFolder, unlike makeFolders, treats an existing folder as a failure.
  EXPECT_FALSE(extension::makeFolder(temp / "a").ok());

  writeText(temp / "a/file", "");
  // The path needs a/file to be a folder, but it is a file, and the message has to mention it.
  Status blocked = extension::makeFolders(temp.path(), "a/file/d");
  ASSERT_FALSE(blocked.ok());
  EXPECT_NE(blocked.error().message().find("file"), std::string::npos);

  auto status = extension::linkStatus(temp / "a/file");
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(S_ISREG(status.value().st_mode));
  EXPECT_TRUE(S_ISDIR(extension::linkStatus(temp / "a").value().st_mode));
}

TEST(ExtensionFiles, LinksAreSeenAndNeverFollowed) {
  TempFolder temp;
  writeText(temp / "target.txt", "secret");
  fs::create_directory(temp / "folder");
  if (!makeLink(temp / "link.txt", temp / "target.txt") ||
      !makeLink(temp / "folder-link", temp / "folder")) {
    GTEST_SKIP() << "this system does not let the test make symbolic links";
  }
  for (const char* name : {"link.txt", "folder-link"}) {
    auto status = extension::linkStatus(temp / name);
    ASSERT_TRUE(status.ok()) << name << ": " << status.error().message();
    EXPECT_TRUE(S_ISLNK(status.value().st_mode)) << name;
  }
  EXPECT_FALSE(extension::readRegularFile(temp / "link.txt", 100, Error("refused")).ok());
  // mustBeNew is false, so an open that followed the link would empty target.txt; the next check
  // shows that its content survived.
  EXPECT_FALSE(extension::createFile(temp / "link.txt", /*mustBeNew=*/false).ok());
  EXPECT_EQ(readText(temp / "target.txt"), "secret");
  // The source itself is the link here, and the copy must refuse it with the dedicated error
  // rather than copy the folder behind it.
  EXPECT_TRUE(extension::CopyFolder(temp / "folder-link", temp / "copy")
                  .error()
                  .is(extension::symlinkChoiceError()));
}

TEST(ExtensionFiles, AnArchiveUnpacksWithItsBytesIntact) {
  TempFolder temp;
  // The length is given because the literal contains a zero byte, where the string would otherwise
  // end after two bytes. The other bytes catch text mode, which on Windows rewrites \r\n and stops
  // reading at 0x1a.
  const std::string binary("\r\n\0\x1a\xff", 5);
  extension::testing::ZipBuilder zip;
  zip.file("manifest.json", R"({"name": "x"})").folder("icons/").file("icons/raw.bin", binary);
  ASSERT_TRUE(extension::Unpack(zip.build(), temp / "staging").ok());
  EXPECT_EQ(readText(temp / "staging/icons/raw.bin"), binary);

  // Copying reads and writes the bytes once more, so both directions must be binary.
  ASSERT_TRUE(extension::CopyFolder(temp / "staging", temp / "copy").ok());
  EXPECT_EQ(readText(temp / "copy/icons/raw.bin"), binary);
}

// Opens a file for the update calls and closes it on the way out.
class Descriptor {
 public:
  // Takes over the descriptor. A negative one, from a failed open, is kept so that the test can
  // check it, and is not closed.
  explicit Descriptor(int fd) : fd_(fd) {}
  // A copy would close the same number twice, and by then it may belong to another file.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) {
      update::closeFile(fd_);
    }
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

TEST(UpdateFiles, PositionedWritesResumeAndTruncationEmpties) {
  TempFolder temp;
  const fs::path file = temp / "download";
  {
    Descriptor fd(update::openForResume(file));
    ASSERT_GE(fd.get(), 0);
    // The tail goes in first, at offset 6, and the head then fills the gap at 0: 6 + 5 = 11 bytes
    // in all. Each call states its offset, so the order does not matter.
    ASSERT_EQ(update::writeAt(fd.get(), "world", 5, 6), 5);
    ASSERT_EQ(update::writeAt(fd.get(), "hello ", 6, 0), 6);
    std::uint64_t size = 0;
    ASSERT_EQ(update::fileSize(fd.get(), size), 0);
    EXPECT_EQ(size, 11u);
    char buffer[16] = {};
    // Asks for 16 bytes, but only 5 lie after offset 6, so the short count is the answer; at
    // offset 11, the end, it is 0.
    ASSERT_EQ(update::readAt(fd.get(), buffer, sizeof buffer, 6), 5);
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(update::readAt(fd.get(), buffer, sizeof buffer, 11), 0);
  }
  {
    // Opening to resume keeps the 11 bytes written before the first descriptor was closed.
    Descriptor fd(update::openForResume(file));
    std::uint64_t size = 0;
    ASSERT_EQ(update::fileSize(fd.get(), size), 0);
    EXPECT_EQ(size, 11u);
    ASSERT_EQ(update::truncateToEmpty(fd.get()), 0);
    ASSERT_EQ(update::fileSize(fd.get(), size), 0);
    EXPECT_EQ(size, 0u);
  }
  // The file is empty but still there, which is enough for exclusive creation to fail.
  EXPECT_LT(update::createNewFile(file), 0);
  EXPECT_EQ(errno, EEXIST);
}

TEST(UpdateFiles, AMappedFileShowsItsBytes) {
  TempFolder temp;
  writeText(temp / "signed", "signed content");
  Descriptor fd(update::openForReading(temp / "signed"));
  ASSERT_GE(fd.get(), 0);
  const update::MappedFile mapped(fd.get(), 14);
  ASSERT_TRUE(mapped.valid());
  EXPECT_EQ(mapped.bytes(), "signed content");
}

TEST(UpdateFiles, ReplacingPutsTheNewContentInPlaceAndLeavesNothingBeside) {
  TempFolder temp;
  const fs::path target = temp / "pembrel.exe";
  writeText(target, "old program");
  writeText(temp / "download", "new program");
  Descriptor source(update::openForReading(temp / "download"));
  ASSERT_GE(source.get(), 0);

  // An empty result means success. The callback answers with a default Status, so it raises no
  // objection.
  const auto failure = update::ReplaceFile(target, source.get(), [](int) -> Status { return {}; });
  ASSERT_FALSE(failure) << failure->error.message();
  EXPECT_EQ(readText(target), "new program");
  EXPECT_FALSE(fs::exists(temp / ".pembrel.exe.new"));
  EXPECT_FALSE(fs::exists(temp / ".pembrel.exe.old"));
}

TEST(UpdateFiles, AProgramLeftAsideByAPowerCutIsPutBackBeforeTheNextReplacement) {
  // A cut between the two renames leaves the old program only under its aside name.
  TempFolder temp;
  const fs::path target = temp / "pembrel.exe";
  // No file has the target's own name now; replacing has to cope with that and also clear the
  // aside file away.
  writeText(temp / ".pembrel.exe.old", "old program");
  writeText(temp / "download", "new program");
  Descriptor source(update::openForReading(temp / "download"));
  ASSERT_GE(source.get(), 0);

  const auto failure = update::ReplaceFile(target, source.get(), [](int) -> Status { return {}; });
  ASSERT_FALSE(failure) << failure->error.message();
  EXPECT_EQ(readText(target), "new program");
  EXPECT_FALSE(fs::exists(temp / ".pembrel.exe.old"));
}

TEST(UpdateFiles, AFailedSwapPutsTheOldProgramBack) {
  TempFolder temp;
  const fs::path target = temp / "pembrel.exe";
  writeText(target, "old program");
  writeText(temp / "download", "new program");
  Descriptor source(update::openForReading(temp / "download"));
  int renames = 0;
  // The second rename (the new file onto the target's name) fails.
  const auto rename = [&](const fs::path& from, const fs::path& to) {
    // Only the second call fails, with -1 and errno like renameFile. The first moves the old
    // program aside, and a later one that puts it back reaches the real rename.
    if (++renames == 2) {
      errno = EACCES;
      return -1;
    }
    return update::renameFile(from, to);
  };

  const auto failure = update::ReplaceFile(
      target, source.get(), [](int) -> Status { return {}; }, rename);
  ASSERT_TRUE(failure);
  EXPECT_FALSE(failure->rollback);
  EXPECT_EQ(readText(target), "old program");
  EXPECT_FALSE(fs::exists(temp / ".pembrel.exe.new"));
}

}  // namespace
}  // namespace pembrel
