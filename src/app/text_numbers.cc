/*
 * Reads command arguments as numbers with `std::from_chars`, which ignores the locale and skips no
 * white space. Both parsers drop a leading plus first, then require the conversion to end exactly
 * at the end of the text.
 */
#include "app/text_numbers.h"

#include <charconv>

#include "base/strings.h"

namespace pembrel::app {

namespace {

// from_chars takes a minus sign but no plus sign.
std::string_view withoutPlus(std::string_view text) {
  // "+5" becomes "5", while "+-5" and "++5" keep their plus and so fail in from_chars.
  if (text.starts_with('+') && text.size() > 1 && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  return text;
}

}  // namespace

std::optional<std::int64_t> parseWholeNumber(std::string_view text) {
  text = withoutPlus(text);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // "12px" converts to 12 but stops early, so it is refused.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return number;
}

Result<double> parseNumber(std::string_view text) {
  const std::string_view digits = withoutPlus(text);
  double number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Tested first so that "1e999" is reported as too large, not as malformed.
  if (error == std::errc::result_out_of_range) {
    return Error(quote(text) + " is out of range");
  }
  // "nan(...)" is from_chars's own extension, not a number anyone writes.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      digits.find('(') != std::string_view::npos) {
    return Error(quote(text) + " is not a number");
  }
  return number;
}

}  // namespace pembrel::app
