#pragma once

#include <cstddef>
#include <cstdint>

namespace pembrel::extension {

// The largest package accepted, downloaded or read from a local file; exactly this is accepted.
inline constexpr std::uint64_t kMaxPackageBytes = 128ull << 20;

// What unpacking or copying one extension may write at most, and how many entries it may hold.
inline constexpr std::uint64_t kMaxUnpackedBytes = 256ull << 20;
inline constexpr std::size_t kMaxEntries = 20000;

}  // namespace pembrel::extension
