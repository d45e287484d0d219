/*
 * Parses and prints JSON and decodes its plain values, turning the library's parse exceptions into
 * Error results. The scalar decoders share one pattern: a matching kind is stored, null succeeds
 * without touching the target, and anything else goes to jsonTypeError, which uses typeName to
 * describe what was found.
 */
#include "base/json.h"

#include "base/try.h"

namespace pembrel {

namespace {

const char* typeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "true or false";
    case Json::value_t::string:
      return "a text";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::number_float:
      return "a decimal number";
    // Signed and unsigned integers both end here, so an out-of-range 300 reads "expected a whole
    // number in range, found a number".
    default:
      return "a number";
  }
}

}  // namespace

Error jsonTypeError(std::string_view what, const Json& value) {
  return Error("expected " + std::string(what) + ", found " + typeName(value));
}

Status decodeJson(const Json& value, bool& out) {
  if (value.is_boolean()) {
    out = value.get<bool>();
  } else if (!value.is_null()) {
    return jsonTypeError("true or false", value);
  }
  return {};
}

Status decodeJson(const Json& value, std::string& out) {
  if (value.is_string()) {
    out = value.get<std::string>();
  } else if (!value.is_null()) {
    return jsonTypeError("a text", value);
  }
  return {};
}

Status decodeJson(const Json& value, double& out) {
  // Integers are accepted too: 3 becomes 3.0.
  if (value.is_number()) {
    out = value.get<double>();
  } else if (!value.is_null()) {
    return jsonTypeError("a number", value);
  }
  return {};
}

Status decodeJson(const Json& value, Time& out) {
  if (value.is_null()) {
    return {};
  }
  if (!value.is_string()) {
    return jsonTypeError("a time in RFC 3339 form", value);
  }
  PEMBREL_ASSIGN_OR_RETURN(out, Time::parseRfc3339(value.get_ref<const std::string&>()));
  return {};
}

Result<Json> parseJson(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& error) {
    // This handler must stay ahead of the one for Json::exception, its base class, or the byte
    // position would be lost.
    return Error("The data is not valid JSON (at byte " + std::to_string(error.byte) + ").");
  } catch (const Json::exception&) {
    // For example a number too large for a double.
    return Error("The data is not valid JSON: it holds a value out of range.");
  }
}

std::string dumpJson(const Json& value, int indent) {
  // The false keeps non-ASCII text unescaped. With the replace handler, invalid UTF-8 becomes
  // U+FFFD, where the default handler would throw.
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

void appendMember(Json& object, std::string name, Json value) {
  // Works on the underlying vector of pairs, so a name that is already there would be stored
  // twice. The value must already be an object, because get_ref throws otherwise.
  object.get_ref<Json::object_t&>().emplace_back(std::move(name), std::move(value));
}

}  // namespace pembrel
