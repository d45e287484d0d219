/*
 * Checks how a suggested file name becomes a path inside a download folder. The naming function
 * asks a predicate whether a path is taken, so most tests decide which names exist without
 * touching a disk; the last one asks the real file system.
 */
#include "browser/download_target.h"

#include <gtest/gtest.h>

#include <set>

namespace pembrel::browser {
namespace {

TEST(DownloadTarget, NumbersTakenNamesBeforeTheExtension) {
  struct Case {
    std::string suggested;
    std::set<std::string> present;
    std::string chosen;
  };
  // The extension starts at the last dot, so archive.tar.gz is numbered before .gz, and .bashrc
  // counts as all extension, which puts the number in front.
  const Case cases[] = {
      {"report.pdf", {}, "report.pdf"},
      {"report.pdf", {"report.pdf"}, "report (1).pdf"},
      {"report.pdf", {"report.pdf", "report (1).pdf"}, "report (2).pdf"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
      {".bashrc", {".bashrc"}, " (1).bashrc"},
      {"README", {"README"}, "README (1)"},
      {"", {}, "download"},
      {".", {}, "download"},
      {"..", {}, "download"},
      {"dir/", {}, "download"},
      {"../../etc/passwd", {}, "passwd"},
      {"C:\\Users\\me\\notes.txt", {}, "notes.txt"},
  };
  const std::filesystem::path folder = "/downloads";
  for (const Case& c : cases) {
    const auto taken = [&](const std::filesystem::path& path) {
      return path.parent_path() == folder && c.present.contains(path.filename().string());
    };
    EXPECT_EQ(downloadTarget(folder, c.suggested, taken), folder / c.chosen) << c.suggested;
  }
}

TEST(DownloadTarget, GivesUpNumberingAfter9999Names) {
  // With every name taken the search can end only at its limit, so 9999 is returned although the
  // predicate calls it taken too.
  const auto everything = [](const std::filesystem::path&) { return true; };
  EXPECT_EQ(downloadTarget("/d", "a.txt", everything), std::filesystem::path("/d/a (9999).txt"));
}

TEST(DownloadTarget, KeepsNamesOutsideTheSystemCodePage) {
  const std::string name = "Caf\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5";
  const auto onlyFirstTaken = [](const std::filesystem::path& path) {
    return path.filename().u8string().find(u8"(1)") == std::u8string::npos;
  };
  const std::u8string chosen =
      downloadTarget("downloads", name + ".pdf", onlyFirstTaken).filename().u8string();
  EXPECT_EQ(std::string(chosen.begin(), chosen.end()), name + " (1).pdf");
}

#ifndef _WIN32
// These paths are Linux's own.
TEST(FileTaken, OnlyAMissingFileIsFree) {
  // The parent folder is missing as well, which still counts as free.
  EXPECT_FALSE(fileTaken("/nonexistent-pembrel-folder/file"));
  EXPECT_TRUE(fileTaken("/"));
  EXPECT_TRUE(fileTaken("/proc/self/exe"));
}
#endif

}  // namespace
}  // namespace pembrel::browser
