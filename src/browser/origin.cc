/*
 * Compares two addresses by their parsed scheme and host with port, letting only case differ.
 */
#include "browser/origin.h"

#include "base/strings.h"
#include "base/url.h"

namespace pembrel::browser {

bool sameOrigin(std::string_view a, std::string_view b) {
  const Result<Url> first = Url::parse(a);
  const Result<Url> second = Url::parse(b);
  // Two identical strings that do not parse also answer false.
  if (!first || !second) {
    return false;
  }
  return toLowerAscii(first.value().scheme) == toLowerAscii(second.value().scheme) &&
         toLowerAscii(first.value().hostWithPort()) == toLowerAscii(second.value().hostWithPort());
}

}  // namespace pembrel::browser
