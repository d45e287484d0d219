#pragma once

#include <string_view>

namespace pembrel::update {

// The minisign public key whose signature every release file must carry. Its secret half never
// leaves the release machine.
inline constexpr std::string_view kUpdateSigningKey =
    "untrusted comment: minisign public key 7122C9613EC15B96\n"
    "RWSWW8E+YckicemmyIunnOjO4+ZkTLT6lFInrnZ2P5cVguP+OU754LgI\n";

}  // namespace pembrel::update
