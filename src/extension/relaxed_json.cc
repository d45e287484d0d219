/*
 * Reads lenient JSON into a Json tree and writes such a tree back in one fixed layout.
 * decodeRelaxed first strips the text to plain JSON, then collects its number tokens, and last
 * lets nlohmann's parser send events to a TreeBuilder, which swaps each parsed number for the next
 * token. Both steps must see the same stripped text, or numbers and tokens would no longer line
 * up. encodeSorted walks the tree recursively and writes the kept number text unchanged.
 */
#include "extension/relaxed_json.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/strings.h"
#include "extension/errors.h"

namespace pembrel::extension {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Marks the binary values that hold number text: putNumber sets it and isNumberText looks for it.
constexpr std::uint64_t kNumberTextSubtype = 0x4E;
// Deeper documents are refused: far deeper than any real manifest, and shallow enough for the
// recursive writer on a small (1 MiB) thread stack.
constexpr std::size_t kMaxDepth = 1000;

bool isJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// True when the next thing after `at`, past white space and comments, closes an object or an
// array: a comma there is a trailing comma. Comments count as space, so "a, // last\n}" is
// tolerated like "a,\n}".
bool closesNext(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    if (isJsonSpace(text[at])) {
      ++at;
    } else if (text.substr(at, 2) == "//") {
      at = std::min(text.find('\n', at), text.size());
    } else if (text.substr(at, 2) == "/*") {
      const std::size_t close = text.find("*/", at + 2);
      if (close == std::string_view::npos) {
        return false;  // the main pass reports the unterminated comment
      }
      at = close + 2;
    } else {
      return text[at] == '}' || text[at] == ']';
    }
  }
  // The text ended without a closing bracket, so the comma stays and the parser gets to see it.
  return false;
}

// Drops comments and trailing commas, leaving strings untouched.
Result<std::string> stripRelaxedSyntax(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      std::size_t end = at + 1;
      while (end < text.size() && text[end] != '"') {
        // A backslash takes the next character with it, so \" does not end the string. In an
        // unterminated string this can step past the end of the text, hence the min below.
        end += text[end] == '\\' ? 2 : 1;
      }
      end = std::min(end + 1, text.size());
      clean.append(text.substr(at, end - at));
      at = end;
    } else if (text.substr(at, 2) == "//") {
      // Stops at the line break, which is then copied like any other character.
      at = std::min(text.find('\n', at), text.size());
    } else if (text.substr(at, 2) == "/*") {
      const std::size_t close = text.find("*/", at + 2);
      if (close == std::string_view::npos) {
        return unterminatedCommentError();
      }
      at = close + 2;
    } else if (c == ',') {
      if (!closesNext(text, at + 1)) {
        clean += c;
      }
      ++at;
    } else {
      clean += c;
      ++at;
    }
  }
  return clean;
}

// The number tokens of valid JSON text in order: what the parser reports as numbers, one by one.
std::vector<std::string_view> numberTokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    // Strings are skipped whole, so digits inside a name or a text never become tokens.
    if (c == '"') {
      ++at;
      while (at < text.size() && text[at] != '"') {
        at += text[at] == '\\' ? 2 : 1;
      }
      ++at;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      // Takes the longest run of characters a number can contain: "[-1.50e3, 7]" gives "-1.50e3"
      // and "7". The run itself is not checked; the parser judges the syntax.
      const std::size_t end = std::min(text.find_first_not_of("0123456789+-.eE", at), text.size());
      tokens.push_back(text.substr(at, end - at));
      at = end;
    } else {
      ++at;
    }
  }
  return tokens;
}

// Builds the value from nlohmann's parse events, numbers as their text.
class TreeBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // The tokens are views, so the text they were cut from must outlive the builder.
  TreeBuilder(Json& root, std::vector<std::string_view> numbers)
      : root_(root), numbers_(std::move(numbers)) {}

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  // The converted value is ignored in all three number events: it could have lost digits or the
  // spelling, such as 1.50 turning into 1.5.
  bool number_integer(number_integer_t) { return putNumber(); }
  bool number_unsigned(number_unsigned_t) { return putNumber(); }
  bool number_float(number_float_t, const string_t&) { return putNumber(); }
  bool string(string_t& value) { return put(std::move(value)); }
  bool binary(binary_t&) { return false; }  // JSON text has no binary values
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(string_t& name) {
    // Kept until the event for the member's value arrives, when place() uses it.
    key_ = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    // The outermost value was already finished, so the error concerns something after it.
    if (complete_) {
      error_ = trailingContentError();
    } else {
      // The decoder's sentence without nlohmann's "[json.exception.parse_error.101] " tag.
      std::string_view text = error.what();
      if (text.starts_with('[')) {
        text.remove_prefix(std::min(text.find("] ") + 2, text.size()));
      }
      error_ = Error(std::string(text));
    }
    return false;
  }

  // The handlers that return false stop the parser, and the reason is kept here; decodeRelaxed
  // relies on this rather than on sax_parse's own return value.
  Status result() const {
    if (error_) {
      return *error_;
    }
    return {};
  }

 private:
  // Puts a value where the parse stands: at the root, at the end of the innermost open array, or
  // under `key_` in the innermost open object. A repeated name replaces the earlier value.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      complete_ = true;
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& member = parent[key_];
    member = std::move(value);
    return &member;
  }

  bool put(Json value) {
    place(std::move(value));
    return true;
  }

  bool putNumber() {
    // Keeps the index in range should the parser report more numbers than there are tokens.
    if (nextNumber_ == numbers_.size()) {
      error_ = Error("a number could not be read");
      return false;
    }
    const std::string_view text = numbers_[nextNumber_++];
    return put(
        Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kNumberTextSubtype));
  }

  bool open(Json container) {
    // Containers nested 1000 deep are accepted; opening one more fails.
    if (open_.size() == kMaxDepth) {
      error_ = Error("the JSON value is nested too deeply");
      return false;
    }
    Json* placed = place(std::move(container));
    // place() marks a root value as complete, which is right for a scalar but too early for a
    // container that has only been opened.
    complete_ = false;
    open_.push_back(placed);
    return true;
  }

  bool close() {
    open_.pop_back();
    complete_ = open_.empty();
    return true;
  }

  Json& root_;
  std::vector<std::string_view> numbers_;
  std::size_t nextNumber_ = 0;
  // The chain of open containers, outermost first. The pointers stay valid because only the
  // innermost container gains elements; a parent grows again only after its child is popped.
  std::vector<Json*> open_;
  std::string key_;
  bool complete_ = false;
  std::optional<Error> error_;
};

void appendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    // Moves `at` past the character, so `bytes` is its exact source sequence.
    const char32_t c = decodeUtf8(text, at);
    const std::string_view bytes = text.substr(start, at - start);
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\b':
        out += "\\b";
        break;
      case U'\f':
        out += "\\f";
        break;
      // Line and paragraph separators end lines in JavaScript, so they are escaped.
      case U'\u2028':
        out += "\\u2028";
        break;
      case U'\u2029':
        out += "\\u2029";
        break;
      case U'\uFFFD':
        // A broken byte sequence becomes the replacement character, written as an escape.
        out += bytes == "\xEF\xBF\xBD" ? bytes : std::string_view("\\ufffd");
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += bytes;
        }
    }
  }
  out += '"';
}

// `depth` is the level of the line the value starts on: members go one level deeper and the
// closing bracket returns to `depth`. The opening bracket follows whatever is already in `out`, so
// a member's value stays on the line of its name.
void appendIndented(std::string& out, const Json& value, std::size_t depth) {
  const auto newline = [&](std::size_t level) {
    out += '\n';
    out.append(2 * level, ' ');
  };
  switch (value.type()) {
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      std::vector<const std::pair<const std::string, Json>*> members;
      for (const auto& member : *value.get_ptr<const Json::object_t*>()) {
        members.push_back(&member);
      }
      // Sorts pointers, so no member is copied. std::string compares bytes as unsigned, which puts
      // "Z" before "a" and non-ASCII names after ASCII ones.
      std::sort(members.begin(), members.end(),
                [](const auto* a, const auto* b) { return a->first < b->first; });
      out += '{';
      for (std::size_t i = 0; i < members.size(); ++i) {
        newline(depth + 1);
        appendEscaped(out, members[i]->first);
        out += ": ";
        appendIndented(out, members[i]->second, depth + 1);
        if (i + 1 < members.size()) {
          out += ',';
        }
      }
      newline(depth);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (std::size_t i = 0; i < value.size(); ++i) {
        newline(depth + 1);
        appendIndented(out, value[i], depth + 1);
        if (i + 1 < value.size()) {
          out += ',';
        }
      }
      newline(depth);
      out += ']';
      return;
    }
    case Json::value_t::string:
      appendEscaped(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::binary:
      // Written without quotes, so a number leaves with the digits it came with.
      out += numberText(value);
      return;
    default:  // null, booleans and numbers made by code
      out += value.dump();
  }
}

}  // namespace

Status decodeRelaxed(std::string_view bytes, Json& target) {
  if (bytes.starts_with(kByteOrderMark)) {
    bytes.remove_prefix(kByteOrderMark.size());
  }
  Result<std::string> clean = stripRelaxedSyntax(bytes);
  if (!clean) {
    return clean.error();
  }
  // `clean` must stay alive and unchanged until the parse is over, as the builder's tokens point
  // into it.
  TreeBuilder builder(target, numberTokens(clean.value()));
  Json::sax_parse(clean.value(), &builder);
  return builder.result();
}

bool isNumberText(const Json& value) {
  return value.is_binary() && value.get_binary().has_subtype() &&
         value.get_binary().subtype() == kNumberTextSubtype;
}

// Call only for a value that passes isNumberText. The view points into `value` and ends with it.
std::string_view numberText(const Json& value) {
  const Json::binary_t& bytes = value.get_binary();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string encodeSorted(const Json& value) {
  std::string out;
  appendIndented(out, value, 0);
  out += '\n';
  return out;
}

}  // namespace pembrel::extension
