// The front end's list of command names is the controller's command tables written out: a name
// the front end sends must be one the controller answers, and the other way round. The list is
// frontend/src/controller/commandNames.ts; with PEMBREL_WRITE_COMMAND_NAMES=1 this test writes it
// anew after a table changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"
#include "base/files.h"

namespace pembrel::testing {
namespace {

std::filesystem::path frontEndList() {
  const char* source = std::getenv("PEMBREL_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".") / "frontend/src/controller/commandNames.ts";
}

// The file as the front end's formatter leaves it.
std::string listText(const std::vector<std::string>& names) {
  std::string text =
      "// The command names the controller answers, written out from its command tables by the "
      "app\n"
      "// test CommandNames (PEMBREL_WRITE_COMMAND_NAMES=1 makes it write this file anew). "
      "`command`\n"
      "// takes only these names and the numbered \"select-tab-N\".\n"
      "export const COMMAND_NAMES = [\n";
  for (const std::string& name : names) {
    text += "  \"" + name + "\",\n";
  }
  text += "] as const;\n";
  return text;
}

TEST(CommandNames, AreUniqueAndWellFormed) {
  const std::vector<std::string> names = app::App::CommandNames();
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(std::adjacent_find(names.begin(), names.end()) == names.end())
      << "two command tables answer the same name";
  for (const std::string& name : names) {
    EXPECT_FALSE(name.starts_with(app::App::kNumberedTabCommand)) << name;
    // Lower-case words joined by hyphens: the names travel unescaped into the front end's list.
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos)
        << name;
  }
}

TEST(CommandNames, MatchTheFrontEndsList) {
  const std::string expected = listText(app::App::CommandNames());
  if (std::getenv("PEMBREL_WRITE_COMMAND_NAMES")) {
    std::ofstream(frontEndList(), std::ios::binary | std::ios::trunc) << expected;
  }
  Result<std::string> actual = readFile(frontEndList());
  ASSERT_TRUE(actual) << actual.error().message();
  EXPECT_EQ(actual.value(), expected)
      << "The front end's command list differs from the controller's command tables; run this "
         "test with PEMBREL_WRITE_COMMAND_NAMES=1 to write it anew, then make the front end "
         "send only what the list holds.";
}

}  // namespace
}  // namespace pembrel::testing
