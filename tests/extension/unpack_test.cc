#include "extension/unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "extension/errors.h"
#include "extension/limits.h"
#include "packages.h"
#include "temp_folder.h"

namespace pembrel::extension {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::ZipBuilder;

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string contentsOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every path below `folder`, relative to it.
std::vector<std::string> treeOf(const fs::path& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    paths.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(Unpack, WritesFilesAndFoldersOwnerOnly) {
  ZipBuilder zip;
  zip.file("manifest.json", "{}")
      .folder("images/")
      .file("images/icon.png", "png bytes")
      .file("sub\\file.js", "backslashes separate folders")
      .file("deep/er/still.js", "parents are created")
      .file("_metadata/verified_contents.json", "store data")
      .file("_metadata", "a file of that name")
      .file("sub/_metadata/kept.txt", "only the top level is the store's");
  const std::string archive = zip.build();
  TempFolder temp;
  const fs::path destination = temp / "staging";
  Status status = Unpack(archive, destination);
  ASSERT_TRUE(status.ok()) << status.error().message();
  EXPECT_EQ(treeOf(destination),
            (std::vector<std::string>{"deep", "deep/er", "deep/er/still.js", "images",
                                      "images/icon.png", "manifest.json", "sub", "sub/_metadata",
                                      "sub/_metadata/kept.txt", "sub/file.js"}));
  EXPECT_EQ(contentsOf(destination / "sub/file.js"), "backslashes separate folders");
  EXPECT_EQ(contentsOf(destination / "images/icon.png"), "png bytes");
  EXPECT_EQ(modeOf(destination), 0700u);
  EXPECT_EQ(modeOf(destination / "deep/er"), 0700u);
  EXPECT_EQ(modeOf(destination / "manifest.json"), 0600u);
}

TEST(Unpack, RefusesUnsafeEntryNamesNamingThemAsStored) {
  const std::string names[] = {
      "..\\evil.js", "a/../../b",   "../evil.js",    "docs/a:b.txt",
      "C:\\x",       "C:x",         "/etc/passwd",   "\\\\server\\share\\x",
      "NUL",         "sub/con.txt", "Com1",          "lpt9.js",
      "a*b",         "a?b",         "a\"b",          "a<b",
      "a>b",         "a|b",         "NUL/inside.js",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ZipBuilder zip;
    zip.file("manifest.json", "{}").file(name, "payload");
    const std::string archive = zip.build();
    TempFolder temp;
    Status status = Unpack(archive, temp / "staging");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(),
              "This extension's archive contains an unsafe path: " + name);
    // Nothing escaped the destination.
    EXPECT_EQ(treeOf(temp.path()), (std::vector<std::string>{"staging", "staging/manifest.json"}));
  }
}

TEST(Unpack, DotsThatStayInsideAreCleaned) {
  ZipBuilder zip;
  zip.file("a/../b.js", "b").file("./c/./d.js", "d").folder("e/..");
  const std::string archive = zip.build();
  TempFolder temp;
  ASSERT_TRUE(Unpack(archive, temp / "staging").ok());
  EXPECT_EQ(treeOf(temp / "staging"), (std::vector<std::string>{"b.js", "c", "c/d.js"}));
}

TEST(Unpack, RefusesLinksAndSpecialFiles) {
  const std::pair<std::string, std::uint32_t> entries[] = {
      {"link.js", S_IFLNK | 0777}, {"pipe", S_IFIFO | 0644},  {"device", S_IFCHR | 0644},
      {"socket", S_IFSOCK | 0644}, {"block", S_IFBLK | 0644},
  };
  for (const auto& [name, mode] : entries) {
    SCOPED_TRACE(name);
    ZipBuilder zip;
    zip.file("manifest.json", "{}").file(name, "/etc/passwd").withUnixMode(name, mode);
    const std::string archive = zip.build();
    TempFolder temp;
    Status status = Unpack(archive, temp / "staging");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), irregularEntryError());
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "staging" / name)));
  }
}

TEST(Unpack, UnixModesOfRegularFilesAndFoldersAreAccepted) {
  ZipBuilder zip;
  zip.file("plain.js", "x").withUnixMode("plain.js", S_IFREG | 0755);
  zip.file("untyped.js", "y").withUnixMode("untyped.js", 0644);
  zip.file("folder", "").withUnixMode("folder", S_IFDIR | 0755);
  const std::string archive = zip.build();
  TempFolder temp;
  ASSERT_TRUE(Unpack(archive, temp / "staging").ok());
  EXPECT_TRUE(fs::is_directory(temp / "staging/folder"));
  EXPECT_EQ(modeOf(temp / "staging/plain.js"), 0600u);
}

TEST(Unpack, RefusesWhatIsNotAnArchiveWithoutCreatingTheFolder) {
  TempFolder temp;
  for (const std::string& bytes : {std::string(), std::string("PK\3\4 but nothing else")}) {
    Status status = Unpack(bytes, temp / "staging");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), zipUnreadableError());
    EXPECT_FALSE(fs::exists(temp / "staging"));
  }
}

TEST(Unpack, AnExistingDestinationIsAnError) {
  TempFolder temp;
  fs::create_directory(temp / "staging");
  writeFile(temp / "staging/manifest.json", "mine");
  EXPECT_FALSE(Unpack(testing::smallArchive(), temp / "staging").ok());
  EXPECT_EQ(contentsOf(temp / "staging/manifest.json"), "mine");
}

TEST(Unpack, AChecksumMismatchIsAReadError) {
  ZipBuilder zip;
  const std::string contents = "stored contents that are checked";
  zip.file("manifest.json", contents);
  std::string archive = zip.build();
  // Flip a byte of the compressed data, which follows the local header and the name.
  archive[30 + std::string("manifest.json").size() + 2] ^= 0x55;
  TempFolder temp;
  Status status = Unpack(archive, temp / "staging");
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().message().starts_with("This extension's archive could not be read: "))
      << status.error().message();
  EXPECT_NE(status.error().cause(), nullptr);
}

TEST(Unpack, AcceptsTwentyThousandEntriesAndRefusesOneMoreBeforeWriting) {
  // Every entry counts, also those that write nothing (the store's _metadata), which keeps the
  // test from creating 20,000 folders.
  const auto archiveOf = [](int entries) {
    ZipBuilder zip;
    zip.file("manifest.json", "{}");
    for (int i = 1; i < entries; ++i) {
      zip.folder("_metadata/f" + std::to_string(i) + "/");
    }
    return zip.build();
  };
  TempFolder temp;
  Status status = Unpack(archiveOf(20000), temp / "limit");
  ASSERT_TRUE(status.ok()) << status.error().message();
  EXPECT_EQ(treeOf(temp / "limit"), std::vector<std::string>{"manifest.json"});

  status = Unpack(archiveOf(20001), temp / "over");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), importLimitError());
  EXPECT_EQ(status.error().message(),
            "This extension exceeds the 256 MB or 20,000-file import limit.");
  EXPECT_FALSE(fs::exists(temp / "over"));
}

TEST(Unpack, AcceptsExactly256MiBWrittenAndRefusesOneByteMore) {
  // Sixteen entries of 16 MiB each: every one is small, together they reach the limit.
  const std::string block(16 << 20, '\0');
  ZipBuilder exact;
  for (int i = 0; i < 16; ++i) {
    exact.fileOver("part" + std::to_string(i), block);
  }
  const std::string exactArchive = exact.build();
  ZipBuilder over;
  for (int i = 0; i < 16; ++i) {
    over.fileOver("part" + std::to_string(i), block);
  }
  over.file("last", "1");
  const std::string overArchive = over.build();

  TempFolder temp;
  Status status = Unpack(exactArchive, temp / "exact");
  ASSERT_TRUE(status.ok()) << status.error().message();
  EXPECT_EQ(fs::file_size(temp / "exact/part15"), 16u << 20);
  fs::remove_all(temp / "exact");

  status = Unpack(overArchive, temp / "over");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), importLimitError());
}

class UnpackFileTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, std::string_view bytes) {
    writeFile(temp_ / name, bytes);
    return temp_ / name;
  }
  TempFolder temp_;
};

TEST_F(UnpackFileTest, UnpacksZipAndCrxFilesWithoutCheckingSignatures) {
  const std::string archive = testing::smallArchive();
  const fs::path files[] = {
      write("plain.zip", archive),
      write("UPPER.ZIP", archive),
      write("signed.crx", testing::signedCrx(testing::firstKey(), archive)),
      write("unsigned.crx", testing::crxFile(3, "", archive)),
      // CRX2 with an empty key and signature: the archive starts at byte 16.
      write("old.crx", "Cr24" + std::string("\2\0\0\0", 4) + std::string(8, '\0') + archive),
  };
  for (const fs::path& file : files) {
    SCOPED_TRACE(file);
    const fs::path destination = temp_ / ("out-" + file.filename().string());
    Status status = UnpackFile(file, destination);
    ASSERT_TRUE(status.ok()) << status.error().message();
    EXPECT_EQ(contentsOf(destination / "background.js"), "console.log('hi');\n");
  }
}

TEST_F(UnpackFileTest, RefusesWhatIsNotAnExtensionArchive) {
  const std::string archive = testing::smallArchive();
  const fs::path zip = write("real.zip", archive);
  fs::create_symlink(zip, temp_ / "link.zip");
  fs::create_directory(temp_ / "folder.zip");
  ASSERT_EQ(::mkfifo((temp_ / "pipe.zip").c_str(), 0600), 0);
  // Sparse files at and over the size limit, without using the disk. The one at the limit is
  // read, and only then found not to be an archive.
  const fs::path largest = write("largest.zip", "");
  fs::resize_file(largest, kMaxPackageBytes);
  const fs::path huge = write("huge.zip", archive);
  fs::resize_file(huge, kMaxPackageBytes + 1);

  const std::pair<fs::path, const Error*> cases[] = {
      {temp_ / "link.zip", &symlinkChoiceError()},
      {temp_ / "folder.zip", &wrongFileChoiceError()},
      {temp_ / "pipe.zip", &wrongFileChoiceError()},
      {write("archive.txt", archive), &wrongFileChoiceError()},
      {write("zip", archive), &wrongFileChoiceError()},
      {huge, &wrongFileChoiceError()},
      {largest, &notZipFileError()},
      {write("text.zip", "not a zip"), &notZipFileError()},
      {write("text.crx", "not a crx"), &notCrxError()},
      {write("empty.crx", testing::crxFile(3, "", "ZIP?")), &noZipInCrxError()},
  };
  for (const auto& [file, error] : cases) {
    SCOPED_TRACE(file);
    Status status = UnpackFile(file, temp_ / "out");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), *error) << status.error().message();
    EXPECT_FALSE(fs::exists(temp_ / "out"));
  }
  Status missing = UnpackFile(temp_ / "missing.zip", temp_ / "out");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message().find("missing.zip"), std::string::npos);
}

}  // namespace
}  // namespace pembrel::extension
