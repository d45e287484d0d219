#pragma once

// A record's JSON form written down once: a table of members (JSON name, field, whether an empty
// value is left out) that both the encoder and the decoder walk, so the two directions cannot
// drift apart.
//
//   constexpr auto kKeyMembers = std::tuple{
//       jsonMember("code", &Key::Code),
//       jsonMember("ctrl", &Key::Ctrl, Presence::unlessEmpty),
//   };
//   Json toJson(const Key& key) { return encodeMembers(key, kKeyMembers); }
//   Status decodeJson(const Json& value, Key& key) { return decodeMembers(value, key, kKeyMembers);
//   }

#include <concepts>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/json.h"

namespace pembrel {

// Whether a member is written when its field holds nothing (an empty text or list, false, zero,
// no value).
enum class Presence { always, unlessEmpty };

template <typename Record, typename Field>
struct JsonMember {
  const char* name;
  Field Record::*field;
  Presence presence;
};

template <typename Record, typename Field>
constexpr JsonMember<Record, Field> jsonMember(const char* name, Field Record::*field,
                                               Presence presence = Presence::always) {
  return {name, field, presence};
}

namespace json_detail {

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
bool holdsNothing(const T& value) {
  if constexpr (std::same_as<T, bool>) {
    return !value;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return value == 0;
  } else if constexpr (IsOptional<T>::value) {
    return !value.has_value();
  } else if constexpr (requires { value.empty(); }) {
    return value.empty();
  } else {
    return false;  // a record or a time always holds something
  }
}

}  // namespace json_detail

// The JSON value of a field: plain values as they are, times in RFC 3339 form, lists as arrays,
// an absent optional value as null, and records through their own `toJson`.
template <typename T>
Json encodeJson(const T& value) {
  if constexpr (std::is_arithmetic_v<T> || std::same_as<T, std::string>) {
    return Json(value);
  } else if constexpr (std::same_as<T, Time>) {
    return Json(value.toRfc3339());
  } else if constexpr (json_detail::IsVector<T>::value) {
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(value.size());
    for (const auto& element : value) {
      list.push_back(encodeJson(element));
    }
    return list;
  } else if constexpr (json_detail::IsOptional<T>::value) {
    return value ? encodeJson(*value) : Json(nullptr);
  } else {
    return toJson(value);
  }
}

template <typename Record, typename... Fields>
Json encodeMembers(const Record& record, const std::tuple<JsonMember<Record, Fields>...>& members) {
  Json object = Json::object();
  // Room for every member up front: growing an ordered object copies every member (its const
  // names make the moves throwing), which would copy whole subtrees.
  object.get_ref<Json::object_t&>().reserve(sizeof...(Fields));
  std::apply(
      [&](const auto&... member) {
        const auto encode = [&](const auto& each) {
          const auto& field = record.*each.field;
          if (each.presence == Presence::always || !json_detail::holdsNothing(field)) {
            appendMember(object, each.name, encodeJson(field));
          }
        };
        (encode(member), ...);
      },
      members);
  return object;
}

// Reads the table's members of `value` over `record`'s current values, stopping at the first
// mistyped one. Anything but an object is refused.
template <typename Record, typename... Fields>
Status decodeMembers(const Json& value, Record& record,
                     const std::tuple<JsonMember<Record, Fields>...>& members) {
  if (!value.is_object()) {
    return jsonTypeError("an object", value);
  }
  Status status;
  std::apply(
      [&](const auto&... member) {
        static_cast<void>(
            ((status = readMember(value, member.name, record.*member.field), status.ok()) && ...));
      },
      members);
  return status;
}

}  // namespace pembrel
