#pragma once

#include <ctime>

namespace pembrel {

// The local time zone's offset from UTC, in seconds, at that moment (0 when unknown). Each
// platform reads it its own way.
int localOffsetAt(std::time_t seconds);

}  // namespace pembrel
