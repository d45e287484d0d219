#pragma once

#include <cstdint>
#include <map>

#include "browser/host.h"

namespace pembrel::browser::win {

// The engine's answer for each permission kind, from the user's default answers: "allow" and
// "deny" (exactly these words) answer for the user; anything else leaves the question to the
// engine's own handling.
std::map<std::int32_t, std::int32_t> permissionStates(const Permissions& permissions);

}  // namespace pembrel::browser::win
