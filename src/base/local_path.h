#pragma once

#include <optional>
#include <string_view>
#include <vector>

// Names that come from a package (archive entries, locale folders) must stay inside the folder
// they are joined to, on every platform the browser runs on, so they are judged by the strictest
// rules: Windows paths, where both "/" and "\" separate elements.
namespace pembrel {

// The elements of `path` after lexical cleaning ("." and empty elements dropped, ".." resolved)
// when it is a local path: not empty, not rooted, no drive or volume (no colon at all), no
// element that is a reserved device name such as NUL or COM1, and no ".." that climbs out.
// Otherwise nothing. A path that cleans to "." gives no elements.
std::optional<std::vector<std::string_view>> localPathElements(std::string_view path);

// True when `name` holds a character that Windows forbids in file names: :*?"<>|
bool hasForbiddenCharacter(std::string_view name);

}  // namespace pembrel
