#pragma once

#include <string_view>

namespace pembrel::browser {

// True when both addresses parse and name the same origin: their schemes are equal and their
// hosts, with any port, are equal, both ignoring case. An icon or answer that arrives for one
// page is dropped when the tab has meanwhile gone to another origin.
bool sameOrigin(std::string_view a, std::string_view b);

}  // namespace pembrel::browser
