// Match patterns and globs of extension manifests, and the check of an address against them:
// the input is a pattern, a line break and an address. Nothing may crash, and whatever the
// pattern or glob, the regular expression made of it is valid (the check would otherwise quietly
// match nothing, and a page's script reads the same expression).
#include <cstdlib>
#include <regex>

#include "browser/gtk/extensions/match_pattern.h"

namespace {

void requireValid(const std::string& regex) {
  try {
    (void)std::regex(regex, std::regex::ECMAScript);
  } catch (const std::regex_error&) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace extensions = pembrel::browser::gtk::extensions;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t split = std::min(text.find('\n'), text.size());
  const std::string_view patternText = text.substr(0, split);
  const std::string_view address = text.substr(std::min(split + 1, text.size()));

  const std::string glob = extensions::globRegex(patternText);
  requireValid(glob);
  (void)extensions::matchesRegex(glob, address);
  pembrel::Result<extensions::MatchPattern> pattern = extensions::MatchPattern::parse(patternText);
  if (!pattern) {
    if (pattern.error().message().empty()) {
      std::abort();
    }
    return 0;
  }
  requireValid(pattern.value().regex());
  (void)pattern.value().webkitPattern();
  (void)extensions::matchesAny({pattern.value()}, address);
  return 0;
}
