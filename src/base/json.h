#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/time.h"

namespace pembrel {

// Member order matters in what we write (stored files, published state), so every JSON value we
// build keeps insertion order.
using Json = nlohmann::ordered_json;

// Parses JSON text; the error is a sentence that says where the text is broken.
Result<Json> parseJson(std::string_view text);

// Text of a JSON value: compact, or indented by `indent` spaces per level. Invalid UTF-8 in
// strings is replaced rather than failing.
std::string dumpJson(const Json& value, int indent = -1);

// Appends a member to an object that does not have it yet. Records write each name once, so the
// ordered object's search for an existing member is skipped.
void appendMember(Json& object, std::string name, Json value);

// The error of a JSON value that is not of the expected kind: "expected <what>, found <kind>".
Error jsonTypeError(std::string_view what, const Json& value);

// Reads member `name` of `object` into `field` when it is present; a missing member leaves the
// field as it was. A member of the wrong type is refused with an error that names it, and leaves
// a plain field or list as it was. JSON null leaves scalars alone and clears lists (as stored
// files written by older versions may hold null lists).
template <typename T>
Status readMember(const Json& object, std::string_view name, T& field);

}  // namespace pembrel

#include "base/json_inl.h"
