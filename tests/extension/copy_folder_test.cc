/*
 * Tests of CopyFolder on real files in a temporary folder. The fixture prepares a source holding
 * just a manifest and names a destination that does not exist yet; each test adds to the source or
 * picks another, copies, and checks the result. Refusals are checked twice over: for the error,
 * and for a destination that was not created or, if it was there before, is still empty.
 */
#include "extension/copy_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "extension/errors.h"
#include "extension/limits.h"
#include "temp_folder.h"

namespace pembrel::extension {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The stream is a temporary, so the file is closed and its bytes written when the statement ends.
void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Lists files and folders relative to the root. Sorting is needed because directory iteration has
// no fixed order.
std::vector<std::string> treeOf(const fs::path& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    paths.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

class CopyFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(source_ / "manifest.json", R"({"name": "Local"})"); }

  Status copy() { return CopyFolder(source_, destination_); }

  TempFolder temp_;
  // Both paths are built from temp_, so it must stay declared before them.
  fs::path source_ = temp_ / "source";
  fs::path destination_ = temp_ / "staging";
};

TEST_F(CopyFolderTest, CopiesTheTreeWithoutTheStoresMetadata) {
  writeFile(source_ / "js/background.js", "code");
  writeFile(source_ / "_metadata/verified_contents.json", "store data");
  // Only the top-level "_metadata" is left out; a folder of that name deeper down is ordinary
  // content and must be copied.
  writeFile(source_ / "js/_metadata/kept.json", "not the store's");
  fs::create_directories(source_ / "empty");
  // Read-only at the source, so the 0600 expected below shows that the copy gets its own mode and
  // does not inherit this one.
  fs::permissions(source_ / "js/background.js", fs::perms::owner_read);
  Status status = copy();
  ASSERT_TRUE(status.ok()) << status.error().message();
  EXPECT_EQ(treeOf(destination_),
            (std::vector<std::string>{"empty", "js", "js/_metadata", "js/_metadata/kept.json",
                                      "js/background.js", "manifest.json"}));
  struct stat info {};
  ASSERT_EQ(::stat((destination_ / "js/background.js").c_str(), &info), 0);
  // The mask drops the file type bits, leaving the permissions to compare.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((destination_ / "js").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  std::ifstream copied(destination_ / "js/background.js");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "code");
}

TEST_F(CopyFolderTest, RefusesLinksAndSpecialFilesBeforeCreatingAnything) {
  struct Case {
    std::string name;
    std::function<void()> plant;
    const Error* error;
  };
  const Case cases[] = {
      {"link to a file", [&] { fs::create_symlink("/etc/passwd", source_ / "z/passwd"); },
       &folderSymlinkError()},
      {"link to a folder", [&] { fs::create_directory_symlink("/", source_ / "z/root"); },
       &folderSymlinkError()},
      {"pipe", [&] { ASSERT_EQ(::mkfifo((source_ / "z/pipe").c_str(), 0600), 0); },
       &folderIrregularError()},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Clears what the previous case planted, so each case meets one forbidden entry. Links are
    // removed themselves, not followed to their targets.
    fs::remove_all(source_ / "z");
    // An ordinary file beside the forbidden entry, which also creates the folder "z" that the
    // entry is planted in. Copying while still checking could already have created the destination
    // for it.
    writeFile(source_ / "z/a.js", "a");
    test.plant();
    Status status = copy();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), *test.error) << status.error().message();
    EXPECT_FALSE(fs::exists(destination_));
  }
}

TEST_F(CopyFolderTest, RefusesAChoiceThatIsNotAnExtensionFolder) {
  // The link leads to a valid extension folder, so being a link is the only reason to refuse it.
  fs::create_directory_symlink(source_, temp_ / "link");
  fs::create_directories(temp_ / "bare");
  writeFile(temp_ / "file.json", "{}");
  const std::pair<fs::path, const Error*> cases[] = {
      {temp_ / "link", &symlinkChoiceError()},
      {temp_ / "bare", &noManifestFolderError()},
      {temp_ / "file.json", &noManifestFolderError()},
  };
  for (const auto& [folder, error] : cases) {
    SCOPED_TRACE(folder);
    Status status = CopyFolder(folder, destination_);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), *error);
  }
  // For a missing folder any error will do; the test does not fix which one.
  EXPECT_FALSE(CopyFolder(temp_ / "missing", destination_).ok());
  EXPECT_FALSE(fs::exists(destination_));
}

TEST_F(CopyFolderTest, RefusesMoreThanTheImportLimitsBeforeWriting) {
  // Sparse files: their sizes count, the disk is not used.
  std::ofstream(source_ / "a.bin").close();
  fs::resize_file(source_ / "a.bin", kMaxUnpackedBytes / 2);
  std::ofstream(source_ / "b.bin").close();
  // Brings the total one byte over the limit: half, plus half + 1 - 17, plus the manifest's own 17
  // bytes. This counts on an even limit, since halving an odd one would lose a byte.
  fs::resize_file(source_ / "b.bin",
                  kMaxUnpackedBytes / 2 + 1 - fs::file_size(source_ / "manifest.json"));
  Status status = copy();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), importLimitError());
  EXPECT_FALSE(fs::exists(destination_));
}

TEST_F(CopyFolderTest, CountsFilesAndFoldersAgainstTheEntryLimit) {
  // manifest.json, a folder and 19,999 empty files make 20,001 entries. Empty files, because
  // removing thousands of folders is slow on some file systems.
  fs::create_directory(source_ / "files");
  // Both limits report the same error, so the files stay empty: with only the manifest's few bytes
  // in total, the refusal must come from the number of entries.
  for (int i = 0; i < 19999; ++i) {
    std::ofstream(source_ / "files" / std::to_string(i)).close();
  }
  Status status = copy();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), importLimitError());
  EXPECT_FALSE(fs::exists(destination_));
}

// Even an empty destination is refused, and it must be left as it was, with nothing copied into
// it.
TEST_F(CopyFolderTest, AnExistingDestinationIsAnError) {
  fs::create_directories(destination_);
  EXPECT_FALSE(copy().ok());
  EXPECT_TRUE(fs::is_empty(destination_));
}

}  // namespace
}  // namespace pembrel::extension
