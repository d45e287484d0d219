#pragma once

#include <string_view>

namespace pembrel::update {

// True when version `a` is newer than version `b`. Both may carry white space around them and
// one leading "v"; they are compared part by part at the dots, a part that is not a decimal
// number counting as 0 and a missing part as 0. So 1.10 is newer than 1.9, and 1.0.3 is not
// newer than v1.0.3.0.
bool newerVersion(std::string_view a, std::string_view b);

}  // namespace pembrel::update
