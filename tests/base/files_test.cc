/*
 * Checks file replacement, reading and private creation against a real temporary folder. Each test
 * gets its own folder, made in SetUp and removed in TearDown, and judges the outcome by content,
 * permission bits and the names left behind. The bits matter as much as the data, since these
 * files and folders must be open to their owner only.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/id.h"

namespace pembrel {
namespace {

namespace fs = std::filesystem;

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The random part keeps test processes that run at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("pembrel-files-" + randomHex(6));
    fs::create_directories(root_);
  }
  void TearDown() override {
    // Gives the owner's rights back first, because remove_all cannot empty a folder it may not
    // write to.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  static unsigned mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // Drops the file type and special bits, leaving the nine permission bits.
    return info.st_mode & 0777;
  }

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path root_;
};

TEST_F(FilesTest, ReplacesAtomicallyWithOwnerOnlyModeAndNoTemporaryLeft) {
  const fs::path file = root_ / "settings.json";
  // The second round starts with the file of the first, so both modes are tried over an existing
  // file.
  for (const Durability durability : {Durability::Flushed, Durability::CacheOnly}) {
    ASSERT_TRUE(replaceFileAtomically(file, "first\n", durability).ok());
    ASSERT_TRUE(replaceFileAtomically(file, "second\n", durability).ok());
    EXPECT_EQ(readFile(file).value(), "second\n");
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.json"});
  }
}

TEST_F(FilesTest, FailedReplacementLeavesTheOldFileAndNoTemporary) {
  const fs::path file = root_ / "settings.json";
  ASSERT_TRUE(replaceFileAtomically(file, "old").ok());
  // A folder in the way of the rename makes the last step fail.
  const fs::path blocked = root_ / "taken";
  fs::create_directories(blocked / "inside");
  Status status = replaceFileAtomically(blocked, "new");
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(readFile(file).value(), "old");
  // A temporary would lie beside its target, in root_, and is known by this prefix.
  for (const auto& name : entries()) {
    EXPECT_FALSE(name.starts_with(".pembrel-")) << name;
  }
}

TEST_F(FilesTest, MissingFolderIsReported) {
  Status status = replaceFileAtomically(root_ / "missing" / "x.json", "x");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().message().find("missing"), std::string::npos);
}

TEST_F(FilesTest, ReadErrorsTellMissingFromOtherFailures) {
  Result<std::string> missing = readFile(root_ / "absent.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(isNotFound(missing.error()));

  // The path exists but cannot be read as a file. Reporting it as missing would let a caller
  // mistake a real failure for a first start.
  Result<std::string> folder = readFile(root_);
  ASSERT_FALSE(folder.ok());
  EXPECT_FALSE(isNotFound(folder.error()));
}

TEST_F(FilesTest, PrivateFoldersAndFilesAreOwnerOnly) {
  const fs::path nested = root_ / "a" / "b" / "c";
  ASSERT_TRUE(makePrivateFolder(nested).ok());
  // Folders made on the way to the last one must be private too.
  EXPECT_EQ(mode(root_ / "a"), 0700u);
  EXPECT_EQ(mode(nested), 0700u);
  ASSERT_TRUE(makePrivateFolder(nested).ok());

  const fs::path file = nested / "x";
  ASSERT_TRUE(writePrivateFile(file, "data").ok());
  // Opens the file to everyone. A creation mode applies only to new files, so the next write has
  // to set 0600 itself.
  fs::permissions(file, fs::perms::all);
  ASSERT_TRUE(writePrivateFile(file, "more").ok());
  EXPECT_EQ(mode(file), 0600u);
  EXPECT_EQ(readFile(file).value(), "more");
}

TEST_F(FilesTest, FolderCreationRefusesAFileInTheWay) {
  ASSERT_TRUE(writePrivateFile(root_ / "file", "x").ok());
  // An existing path counts as success only when it is a folder.
  EXPECT_FALSE(makePrivateFolder(root_ / "file").ok());
}

}  // namespace
}  // namespace pembrel
