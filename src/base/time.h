#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pembrel {

// A moment with the zone offset it was observed in, so that it is written back as the same
// local time. Comparisons use the moment only.
class Time {
 public:
  using Clock = std::chrono::system_clock;
  using Instant = std::chrono::time_point<Clock, std::chrono::nanoseconds>;

  Time() = default;
  Time(Instant instant, int offsetSeconds) : instant_(instant), offset_(offsetSeconds) {}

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

  Instant instant() const { return instant_; }
  int offsetSeconds() const { return offset_; }
  bool isZero() const { return instant_ == Instant{}; }

  // The same local clock time `days` calendar days earlier or later, in the same offset.
  Time addDays(int days) const;
  Time addSeconds(std::int64_t seconds) const;

  friend bool operator==(const Time& a, const Time& b) { return a.instant_ == b.instant_; }
  friend auto operator<=>(const Time& a, const Time& b) { return a.instant_ <=> b.instant_; }

 private:
  std::string format(bool fraction) const;

  Instant instant_{};
  int offset_ = 0;
};

}  // namespace pembrel
