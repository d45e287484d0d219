/*
 * Decodes JSON by overload: readMember finds a member and hands it to the decodeJson that fits the
 * field's type. The list, optional and map versions call decodeJson again for what they contain,
 * so nested types work to any depth. They build the new value aside and move it into place only on
 * success, so an error leaves the old value standing.
 */
#pragma once

// Decoding of JSON members into plain fields, lists, optional values and maps. Records add their
// own `Status decodeJson(const Json&, Record&)` overload in their namespace; it is found by
// argument-dependent lookup.

#include <concepts>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "base/try.h"

namespace pembrel {

Status decodeJson(const Json& value, bool& out);
Status decodeJson(const Json& value, std::string& out);
Status decodeJson(const Json& value, double& out);
// An RFC 3339 text.
Status decodeJson(const Json& value, Time& out);

template <std::integral Integer>
requires(!std::same_as<Integer, bool>) Status decodeJson(const Json& value, Integer& out) {
  // Non-negative and negative numbers are split because neither 64-bit type holds both ranges. For
  // an 8-bit unsigned field, 300 fails here against 255.
  if (value.is_number_integer() && value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max())) {
      return jsonTypeError("a whole number in range", value);
    }
    out = static_cast<Integer>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    // For an 8-bit signed field, -129 is below -128 and is refused. The upper bound is compared as
    // unsigned, since the maximum of a 64-bit unsigned field would turn into -1 as a signed value.
    if (number < static_cast<std::int64_t>(std::numeric_limits<Integer>::min()) ||
        (number > 0 && static_cast<std::uint64_t>(number) >
                           static_cast<std::uint64_t>(std::numeric_limits<Integer>::max()))) {
      return jsonTypeError("a whole number in range", value);
    }
    out = static_cast<Integer>(number);
  } else if (!value.is_null()) {
    return jsonTypeError("a whole number", value);
  }
  return {};
}

template <typename T>
Status decodeJson(const Json& value, std::vector<T>& out) {
  if (value.is_null()) {
    out.clear();
    return {};
  }
  if (!value.is_array()) {
    return jsonTypeError("a list", value);
  }
  std::vector<T> items;
  items.reserve(value.size());
  for (const Json& element : value) {
    // A null element leaves a scalar item at its default, so [1, null, 3] read into a list of
    // integers gives 1, 0, 3.
    T item{};
    PEMBREL_TRY(decodeJson(element, item));
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return {};
}

template <typename T>
Status decodeJson(const Json& value, std::optional<T>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  // Decoding starts from the present value, so a record whose decoder skips absent members keeps
  // them as they were.
  T item = out.value_or(T{});
  PEMBREL_TRY(decodeJson(value, item));
  out = std::move(item);
  return {};
}

template <typename T>
Status decodeJson(const Json& value, std::map<std::string, T>& out) {
  if (value.is_null()) {
    out.clear();
    return {};
  }
  if (!value.is_object()) {
    return jsonTypeError("an object", value);
  }
  // The result replaces the whole map; names missing from the JSON object do not survive from the
  // old one.
  std::map<std::string, T> items;
  for (const auto& [name, element] : value.items()) {
    T item{};
    PEMBREL_TRY(decodeJson(element, item));
    items[name] = std::move(item);
  }
  out = std::move(items);
  return {};
}

template <typename T>
Status readMember(const Json& object, std::string_view name, T& field) {
  const auto found = object.find(name);
  if (found == object.end()) {
    return {};
  }
  if (Status decoded = decodeJson(*found, field); !decoded) {
    // Each level puts its name in front, so a text in a nested number field reads "key": "code":
    // expected a whole number, found a text.
    return Error("\"" + std::string(name) + "\": " + decoded.error().message());
  }
  return {};
}

}  // namespace pembrel
