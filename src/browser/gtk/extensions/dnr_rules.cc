/*
 * Turns declarativeNetRequest rules into the JSON rules of WebKit's content blocker.
 * translateRules() takes the rules one by one: it checks action and condition, then builds
 * triggers from the address filter, the initiator domains and the resource types. A "urlFilter" is
 * rewritten by urlFilterRegex(), while a "regexFilter" is kept as it stands if isWebKitRegex()
 * accepts it. The results gather in a list with their sort keys and are put in order at the end,
 * because a rule's position decides what it overrides. A rule turned away is noted with its reason
 * and does not stop the others.
 */
#include "browser/gtk/extensions/dnr_rules.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace pembrel::browser::gtk::extensions {

namespace {

// What a URL separator ("^") stands for: a character that is none of these.
constexpr char kSeparator[] = "[^a-zA-Z0-9_.%-]";

// Chrome's resource types and WebKit's; main and sub frames become "document" with a load
// context.
const std::map<std::string, std::string>& resourceTypes() {
  // Several Chrome types share "other", so translateRules() drops repeats when it maps them. It
  // also takes the keys as the default types of a rule that lists none, so a new key here widens
  // those rules too.
  static const std::map<std::string, std::string> types = {
      {"stylesheet", "style-sheet"},
      {"script", "script"},
      {"image", "image"},
      {"font", "font"},
      {"object", "other"},
      {"xmlhttprequest", "fetch"},
      {"ping", "ping"},
      {"csp_report", "other"},
      {"media", "media"},
      {"websocket", "websocket"},
      {"webtransport", "other"},
      {"webbundle", "other"},
      {"other", "other"},
  };
  return types;
}

// A text member of a rule: empty when missing or of another type. Rules come from the
// extension's files, so a member of the wrong type is skipped, never an exception.
std::string textMember(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Ranks actions of equal priority: a higher rank goes later in the output and so has the last
// word. at() throws for a type outside these four, which translateRules() has turned away before
// it asks.
int actionRank(const std::string& type) {
  static const std::map<std::string, int> ranks = {
      {"upgradeScheme", 0}, {"block", 1}, {"allowAllRequests", 2}, {"allow", 3}};
  return ranks.at(type);
}

// Makes a character stand for itself outside a character class: "." becomes "\.", while "/" or a
// letter passes unchanged.
std::string escapeRegex(char c) {
  if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
    return std::string("\\") + c;
  }
  return std::string(1, c);
}

// Anything but a list gives no domains. Empty texts are left out, since one would become a bare
// "*".
std::vector<std::string> domainList(const Json& list) {
  std::vector<std::string> domains;
  if (list.is_array()) {
    for (const Json& domain : list) {
      if (domain.is_string() && !domain.get<std::string>().empty()) {
        // "*" makes WebKit match the domain's subdomains too, as Chrome does.
        domains.push_back("*" + domain.get<std::string>());
      }
    }
  }
  return domains;
}

// One translated rule with its sort key. A Chrome rule can yield two of these, one for each
// trigger, so `order` counts triggers and not rules.
struct Ordered {
  int priority;
  int rank;
  std::size_t order;
  Json rule;
};

}  // namespace

std::string urlFilterRegex(const std::string& filter) {
  std::string out;
  std::size_t at = 0;
  // The double bar has to be tested first, as it also starts with a single one.
  if (filter.starts_with("||")) {
    out = "^[a-z][a-z0-9+.-]*://([^/:@]*\\.)?";
    at = 2;
  } else if (filter.starts_with("|")) {
    out = "^";
    at = 1;
  }
  for (; at < filter.size(); ++at) {
    const char c = filter[at];
    if (c == '*') {
      out += ".*";
    } else if (c == '^') {
      // At the end a separator may also be the end of the address.
      out += at + 1 == filter.size() ? std::string("(") + kSeparator + ".*)?$" : kSeparator;
    } else if (c == '|' && at + 1 == filter.size()) {
      // A bar is an anchor only at either end of the filter; elsewhere it is escaped as a plain
      // character.
      out += '$';
    } else {
      out += escapeRegex(c);
    }
  }
  // Only an empty filter leaves nothing here; a lone "|" has already given "^".
  return out.empty() ? ".*" : out;
}

bool isWebKitRegex(const std::string& regex) {
  // WebKit's content blockers read a small dialect: no alternation, no counted repetition, no
  // lookaround or non-capturing groups, no back references and no character class escapes.
  bool inClass = false;
  // A scan for what the dialect lacks, not a full syntax check: "a|b" is refused, while "a\|b" and
  // "[|]" pass, as the bar is a plain character there.
  for (std::size_t at = 0; at < regex.size(); ++at) {
    const char c = regex[at];
    if (c == '\\') {
      if (at + 1 >= regex.size()) {
        return false;
      }
      // Steps over the escaped character, so "\]" does not close a class and "\(" opens no group.
      // This comes before the class check, so "[\d]" is refused as well.
      const char next = regex[++at];
      if (std::string_view("dDwWsSbB0123456789").find(next) != std::string_view::npos) {
        return false;
      }
      continue;
    }
    if (inClass) {
      inClass = c != ']';
      continue;
    }
    if (c == '[') {
      inClass = true;
    } else if (c == '|' || c == '{' ||
               (c == '(' && at + 1 < regex.size() && regex[at + 1] == '?')) {
      return false;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  // A class still open at the end means its "]" is missing.
  return !inClass;
}

TranslatedRules translateRules(const Json& ruleset) {
  TranslatedRules translated;
  if (!ruleset.is_array()) {
    translated.skipped.push_back("the ruleset is not a list of rules");
    return translated;
  }
  std::vector<Ordered> ordered;
  std::size_t order = 0;
  for (const Json& rule : ruleset) {
    // Members are read only once the rule is known to be an object. A rule without an integer id
    // is reported as "?".
    const Json id = rule.is_object() ? rule.value("id", Json()) : Json();
    const std::string name = id.is_number_integer() ? std::to_string(id.get<long long>()) : "?";
    const auto skip = [&](const std::string& why) {
      translated.skipped.push_back(name + " (" + why + ")");
    };
    if (!rule.is_object() || !rule.value("action", Json()).is_object()) {
      skip("no action");
      continue;
    }
    const Json& action = rule["action"];
    // A missing condition counts as an empty one: the rule then applies to all addresses, with the
    // default resource types.
    const Json condition = rule.value("condition", Json::object());
    const std::string type = textMember(action, "type");
    if (type != "block" && type != "allow" && type != "allowAllRequests" &&
        type != "upgradeScheme") {
      skip(type.empty() ? "no action type" : type);
      continue;
    }
    if (!condition.is_object()) {
      skip("no condition");
      continue;
    }
    // Without one of these conditions the rule would match more requests than it says, so its mere
    // presence, whatever the value, leaves the whole rule out.
    for (const char* unsupported :
         {"excludedRequestDomains", "requestMethods", "excludedRequestMethods", "tabIds",
          "excludedTabIds", "responseHeaders", "excludedResponseHeaders"}) {
      if (condition.contains(unsupported)) {
        skip(unsupported);
        // A `continue` here would only move on to the next key. The block below keeps its
        // variables out of scope at the label, as a jump may not pass initialised variables into
        // their scope.
        goto nextRule;
      }
    }
    {
      std::string urlRegex;
      // When both filters are given, the regular expression wins, and one that cannot be used
      // drops the rule instead of falling back to "urlFilter".
      if (condition.contains("regexFilter")) {
        const Json& regex = condition["regexFilter"];
        if (!regex.is_string() || !isWebKitRegex(regex.get<std::string>())) {
          skip("regular expression");
          continue;
        }
        urlRegex = regex.get<std::string>();
      } else if (condition.value("urlFilter", Json()).is_string()) {
        urlRegex = urlFilterRegex(condition["urlFilter"].get<std::string>());
      } else {
        urlRegex = ".*";
      }
      Json trigger = Json::object();
      trigger["url-filter"] = urlRegex;
      // A missing member is null, which is not equal to true, so matching ignores case unless the
      // rule asks otherwise.
      trigger["url-filter-is-case-sensitive"] =
          condition.value("isUrlFilterCaseSensitive", Json()) == true;
      // The older name "domains" counts only when "initiatorDomains" is missing; an empty list
      // under the newer name does not fall back to it.
      std::vector<std::string> ifDomains =
          domainList(condition.value("initiatorDomains", condition.value("domains", Json())));
      std::vector<std::string> unlessDomains = domainList(
          condition.value("excludedInitiatorDomains", condition.value("excludedDomains", Json())));
      // A WebKit trigger takes "if-domain" or "unless-domain", not both.
      if (!ifDomains.empty() && !unlessDomains.empty()) {
        skip("initiator domains both listed and excluded");
        continue;
      }
      if (!ifDomains.empty()) {
        trigger["if-domain"] = ifDomains;
      } else if (!unlessDomains.empty()) {
        trigger["unless-domain"] = unlessDomains;
      }
      const std::string domainType = textMember(condition, "domainType");
      if (domainType == "firstParty") {
        trigger["load-type"] = Json::array({"first-party"});
      } else if (domainType == "thirdParty") {
        trigger["load-type"] = Json::array({"third-party"});
      }

      // The resource types: Chrome's default is every type but the main frame.
      std::vector<std::string> chromeTypes;
      if (condition.value("resourceTypes", Json()).is_array()) {
        for (const Json& t : condition["resourceTypes"]) {
          if (t.is_string()) {
            chromeTypes.push_back(t.get<std::string>());
          }
        }
      } else {
        chromeTypes = {"sub_frame"};
        for (const auto& [chrome, webkit] : resourceTypes()) {
          chromeTypes.push_back(chrome);
        }
        if (type == "allowAllRequests") {
          chromeTypes = {"main_frame", "sub_frame"};
        }
      }
      if (condition.value("excludedResourceTypes", Json()).is_array()) {
        for (const Json& t : condition["excludedResourceTypes"]) {
          chromeTypes.erase(std::remove(chromeTypes.begin(), chromeTypes.end(), t),
                            chromeTypes.end());
        }
      }
      const bool mainFrame =
          std::find(chromeTypes.begin(), chromeTypes.end(), "main_frame") != chromeTypes.end();
      const bool subFrame =
          std::find(chromeTypes.begin(), chromeTypes.end(), "sub_frame") != chromeTypes.end();
      std::vector<std::string> webkitTypes;
      // The frame types are not in the map, so they drop out here and get a trigger of their own
      // below. "object" and "other" both map to "other", which is listed once.
      for (const std::string& t : chromeTypes) {
        if (const auto known = resourceTypes().find(t);
            known != resourceTypes().end() &&
            std::find(webkitTypes.begin(), webkitTypes.end(), known->second) == webkitTypes.end()) {
          webkitTypes.push_back(known->second);
        }
      }

      std::vector<Json> triggers;
      if (type == "allowAllRequests") {
        // Everything a matching page loads: the page's own address is the top address.
        Json all = Json::object();
        all["url-filter"] = ".*";
        all["if-top-url"] = Json::array({urlRegex});
        triggers.push_back(all);
      } else {
        if (!webkitTypes.empty()) {
          Json sub = trigger;
          sub["resource-type"] = webkitTypes;
          triggers.push_back(sub);
        }
        // Documents need a separate trigger because the load context would otherwise limit scripts
        // and images too. A block rule with the default types gives two triggers: one for the nine
        // WebKit types, one for "document" in a "child-frame". With both frame types no context is
        // set, so it covers either.
        if (mainFrame || subFrame) {
          Json document = trigger;
          document["resource-type"] = Json::array({"document"});
          if (mainFrame != subFrame) {
            document["load-context"] = Json::array({mainFrame ? "top-frame" : "child-frame"});
          }
          triggers.push_back(document);
        }
      }
      // Both allow actions become the same WebKit action; they differ only in the trigger built
      // above.
      const std::string webkitAction = type == "block"           ? "block"
                                       : type == "upgradeScheme" ? "make-https"
                                                                 : "ignore-previous-rules";
      const Json priority = rule.value("priority", Json(1));
      for (Json& t : triggers) {
        ordered.push_back(Ordered{
            priority.is_number_integer() ? priority.get<int>() : 1, actionRank(type), order++,
            Json{{"trigger", std::move(t)}, {"action", Json{{"type", webkitAction}}}}});
      }
    }
  nextRule:;
  }
  // Compares priority, then rank, then order. A block of priority 1 goes before an allow of
  // priority 1, which undoes it, but a block of priority 2 goes after both and holds.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Ordered& a, const Ordered& b) {
    return std::tie(a.priority, a.rank, a.order) < std::tie(b.priority, b.rank, b.order);
  });
  for (Ordered& entry : ordered) {
    translated.rules.push_back(std::move(entry.rule));
  }
  return translated;
}

}  // namespace pembrel::browser::gtk::extensions
