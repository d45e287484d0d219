// An extension's declarativeNetRequest rules read from arbitrary bytes and translated into
// WebKit's content-blocker rules: whatever the rules hold, the translation neither crashes nor
// throws, and what comes out is a list of rules with a trigger and one of WebKit's actions.
#include <cstdlib>

#include "base/json.h"
#include "browser/gtk/extensions/dnr_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace extensions = pembrel::browser::gtk::extensions;
  pembrel::Result<pembrel::Json> rules =
      pembrel::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!rules) {
    return 0;
  }
  const extensions::TranslatedRules translated = extensions::translateRules(rules.value());
  if (!translated.rules.is_array()) {
    std::abort();
  }
  for (const pembrel::Json& rule : translated.rules) {
    const pembrel::Json& type = rule.at("action").at("type");
    if (!rule.at("trigger").at("url-filter").is_string() ||
        (type != "block" && type != "make-https" && type != "ignore-previous-rules")) {
      std::abort();
    }
  }
  // WebKit receives the rules as JSON text.
  (void)pembrel::dumpJson(translated.rules);
  return 0;
}
