#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pembrel {

// A moment with the zone offset it was observed in, so that it is written back as the same
// local time. Comparisons use the moment only. Whole seconds and nanoseconds are kept apart so
// that every year RFC 3339 can write (0000 to 9999) is representable.
class Time {
 public:
  using Clock = std::chrono::system_clock;
  using Instant = std::chrono::time_point<Clock, std::chrono::nanoseconds>;
  using Seconds = std::chrono::sys_seconds;

  Time() = default;
  Time(Instant instant, int offsetSeconds);
  Time(Seconds seconds, int nanoseconds, int offsetSeconds);

  // Now, in the local zone.
  static Time now();
  // The given moment in the local zone.
  static Time local(Instant instant);

  // RFC 3339: "2006-01-02T15:04:05.999999999Z07:00", with up to nine fractional digits and
  // trailing zeros dropped; "Z" for a zero offset.
  std::string toRfc3339() const;
  // The same with whole seconds only.
  std::string toRfc3339Seconds() const;
  static Result<Time> parseRfc3339(std::string_view text);

  Seconds seconds() const { return seconds_; }
  int nanoseconds() const { return nanos_; }
  int offsetSeconds() const { return offset_; }

  // The same local clock time `days` calendar days earlier or later, in the same offset.
  Time addDays(int days) const;
  Time addSeconds(std::int64_t seconds) const;
  // The same local clock time `days` calendar days earlier or later in the local time zone, with
  // the offset the zone has on that day: across a daylight-saving change a day is 23 or 25 hours.
  Time addLocalDays(int days) const;

  friend bool operator==(const Time& a, const Time& b) {
    return a.seconds_ == b.seconds_ && a.nanos_ == b.nanos_;
  }
  friend auto operator<=>(const Time& a, const Time& b) {
    if (auto order = a.seconds_ <=> b.seconds_; order != 0) {
      return order;
    }
    return a.nanos_ <=> b.nanos_;
  }

 private:
  std::string format(bool fraction) const;

  Seconds seconds_{};
  int nanos_ = 0;  // 0 to 999,999,999
  int offset_ = 0;
};

}  // namespace pembrel
