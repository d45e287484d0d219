#pragma once

#include <string>
#include <vector>

#include "base/json.h"

// declarativeNetRequest static rules as WebKit content-blocker rules. WebKit applies its rules
// in order and "ignore-previous-rules" undoes what matched before, so rules are ordered by
// priority and, at one priority, by Chrome's precedence of actions (upgradeScheme, block,
// allowAllRequests, allow): the rule that wins in Chrome is the last to match here.
namespace pembrel::browser::gtk::extensions {

struct TranslatedRules {
  Json rules = Json::array();        // WebKit's content-blocker JSON
  std::vector<std::string> skipped;  // "<rule id> (<why>)" for each rule left out
};

// Translates one ruleset file's array of rules.
TranslatedRules translateRules(const Json& ruleset);

// A declarativeNetRequest "urlFilter" as a WebKit url-filter expression.
std::string urlFilterRegex(const std::string& urlFilter);

// True when WebKit's content-blocker dialect accepts the regular expression.
bool isWebKitRegex(const std::string& regex);

}  // namespace pembrel::browser::gtk::extensions
