#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// What a later launch hands to the running instance, and its text on the wire (the same on every
// platform's single-instance channel).
namespace pembrel::shell {

struct Handover {
  std::vector<std::string> arguments;  // without the program path
  std::string workingFolder;

  friend bool operator==(const Handover&, const Handover&) = default;
};

// A handover is at most this long on the wire; the running instance refuses longer ones unread.
inline constexpr std::size_t kMaxHandoverBytes = 1024 * 1024;

std::string encodeHandover(const Handover& handover);
Result<Handover> decodeHandover(std::string_view text);

}  // namespace pembrel::shell
