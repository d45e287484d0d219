/*
 * Has localtime_r apply the zone's rules and reads the offset it reports.
 */
#include "base/local_offset.h"

namespace pembrel {

int localOffsetAt(std::time_t seconds) {
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) {
    return 0;
  }
  return static_cast<int>(local.tm_gmtoff);
}

}  // namespace pembrel
