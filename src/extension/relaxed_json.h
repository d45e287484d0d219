#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

// The JSON dialect of manifest.json and messages.json files as extension authors write them:
// a byte-order mark, comments and trailing commas are tolerated.
namespace pembrel::extension {

// Decodes one JSON value into `target`. Numbers keep their exact decimal text (see
// isNumberText). Errors: unterminatedCommentError(), trailingContentError() or the decoder's
// own sentence; `target` is unspecified after an error.
Status decodeRelaxed(std::string_view bytes, Json& target);

// A number read by decodeRelaxed. nlohmann's numbers cannot keep their source text, so they are
// held as binary values of a subtype of ours; numberText() gives the text back.
bool isNumberText(const Json& value);
std::string_view numberText(const Json& value);

// JSON text with two-space indentation, members in ascending byte order of their names at every
// level, "<", ">" and "&" as they are, numbers as read, and a final line break.
std::string encodeSorted(const Json& value);

}  // namespace pembrel::extension
