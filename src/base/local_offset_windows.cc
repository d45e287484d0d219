#include "base/local_offset.h"

namespace pembrel {

int localOffsetAt(std::time_t seconds) {
  std::tm local{};
  if (::localtime_s(&local, &seconds) != 0) {
    return 0;
  }
  // The local wall time read back as if it were UTC differs from the moment by the offset.
  const std::time_t wallAsUtc = ::_mkgmtime(&local);
  if (wallAsUtc == static_cast<std::time_t>(-1)) {
    return 0;
  }
  return static_cast<int>(wallAsUtc - seconds);
}

}  // namespace pembrel
