/*
 * Checks the registry that groups private tabs into sessions and tells the caller when a session
 * is over. The allowed extensions have to be set before a session is made, because the list at
 * that moment decides its kind. Tabs then join and leave, and the leave that finds no tab
 * remaining takes the session out of the registry. The tests keep their own pointer to a session,
 * so they can still use it after that.
 */
#include "browser/private_session.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace pembrel::browser {
namespace {

// A session stores the addresses of its tabs, so this small type is enough, and a tab has to
// outlive its membership.
struct FakeTab {
  std::string id;
};

using Sessions = PrivateSessions<FakeTab>;

const PrivateExtension kAdBlocker{"abcdefghijklmnopabcdefghijklmnop", "/extensions/ad-blocker"};

TEST(NewPrivateSession, TheAllowedListChoosesTheKindAndTheNameTellsIt) {
  struct Case {
    std::vector<PrivateExtension> allowed;
    bool temporary;
    std::string pattern;
  };
  // The first pattern also refuses a temporary name, since the x in "Ext" is not a hexadecimal
  // digit.
  const Case cases[] = {
      {{}, false, "^Private-[0-9a-f]{32}$"},
      {{kAdBlocker}, true, "^Private-Ext-[0-9a-f]{32}$"},
  };
  for (const Case& c : cases) {
    Sessions registry;
    registry.setAllowedExtensions(c.allowed);
    const auto first = registry.newPrivateSession();
    const auto second = registry.newPrivateSession();
    for (const auto& session : {first, second}) {
      EXPECT_EQ(session->temporary, c.temporary);
      EXPECT_TRUE(std::regex_match(session->name, std::regex(c.pattern))) << session->name;
      EXPECT_TRUE(session->tabs.empty());
      EXPECT_TRUE(session->extensions.empty());
      EXPECT_EQ(registry.sessions().at(session->name), session);
    }
    EXPECT_NE(first->name, second->name);
  }
}

TEST(NewPrivateSession, ASessionKeepsTheKindItWasMadeWith) {
  Sessions registry;
  const auto before = registry.newPrivateSession();
  registry.setAllowedExtensions({kAdBlocker});
  const auto after = registry.newPrivateSession();
  // Emptying the list again must not turn the session made just before into a plain one.
  registry.setAllowedExtensions({});
  EXPECT_FALSE(before->temporary);
  EXPECT_TRUE(after->temporary);
  EXPECT_TRUE(after->name.starts_with("Private-Ext-"));
}

TEST(PrivateSessions, ASessionEndsWithItsLastTabNotWithTheTabThatMadeIt) {
  Sessions registry;
  FakeTab opener{"opener"};
  FakeTab popup{"popup"};
  FakeTab other{"other"};
  const auto session = registry.newPrivateSession();
  const auto unrelated = registry.newPrivateSession();
  registry.join(*session, opener);
  registry.join(*session, popup);
  registry.join(*unrelated, other);

  EXPECT_FALSE(registry.leave(*session, opener));
  EXPECT_TRUE(registry.sessions().contains(session->name));
  EXPECT_EQ(session->tabs, std::set<FakeTab*>{&popup});

  EXPECT_TRUE(registry.leave(*session, popup));
  EXPECT_FALSE(registry.sessions().contains(session->name));
  EXPECT_TRUE(registry.sessions().contains(unrelated->name));
  // The caller hears "last" once, however often a tab is taken out.
  EXPECT_FALSE(registry.leave(*session, popup));
}

TEST(PrivateSessions, ASessionWhoseFirstViewFailedLeavesTheRegistry) {
  Sessions registry;
  FakeTab tab{"never-shown"};
  const auto session = registry.newPrivateSession();
  // The tab never joined, yet the answer is true: the session is still registered and has no tabs.
  // A repeated leave after removal answers false instead.
  EXPECT_TRUE(registry.leave(*session, tab));
  EXPECT_TRUE(registry.sessions().empty());
}

TEST(IsLeftoverPrivateProfile, OnlyTemporaryProfileFoldersInAnyCase) {
  struct Case {
    std::string folder;
    bool leftover;
  };
  // Only the prefix counts, in any letter case. Nothing after it is checked, so an empty rest or a
  // single X passes, while the same prefix further into the name does not.
  const Case cases[] = {
      {"WV2Profile_Private-Ext-0123456789abcdef0123456789abcdef", true},
      {"wv2profile_private-ext-0123456789abcdef0123456789abcdef", true},
      {"WV2PROFILE_PRIVATE-EXT-X", true},
      {"WV2Profile_Private-Ext-", true},
      {"WV2Profile_Private-0123456789abcdef0123456789abcdef", false},  // InPrivate
      {"WV2Profile_Default", false},
      {"Private-Ext-0123456789abcdef0123456789abcdef", false},
      {"x_WV2Profile_Private-Ext-0123", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isLeftoverPrivateProfile(c.folder), c.leftover) << c.folder;
  }
}

}  // namespace
}  // namespace pembrel::browser
