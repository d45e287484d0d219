/*
 * Turns moments into RFC 3339 text and back, and moves them by days or seconds. A moment is held
 * as whole UTC seconds, a nanosecond part and a zone offset. Adding the offset gives the wall
 * time, which format and addLocalDays split into date and clock; parseRfc3339 goes the other way
 * and subtracts it. Parsing takes the offset from the text, while local asks the system's zone
 * through localOffsetAt.
 */
#include "base/time.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "base/local_offset.h"

namespace pembrel {

namespace chrono = std::chrono;

namespace {

// The clock's own tick may be coarser than nanoseconds, so the moment is cast to it before
// to_time_t can take it.
int localOffsetAt(Time::Instant instant) {
  return pembrel::localOffsetAt(
      Time::Clock::to_time_t(chrono::time_point_cast<Time::Clock::duration>(instant)));
}

// Reads exactly `count` ASCII digits. Success also proves that the text reaches that far; after a
// failure `out` may hold part of the number.
bool readDigits(std::string_view text, size_t at, size_t count, int& out) {
  if (at + count > text.size()) {
    return false;
  }
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

Error invalidTime(std::string_view text) {
  return Error("The time \"" + std::string(text) + "\" is not in RFC 3339 form.");
}

}  // namespace

// Floor rounds towards the past before 1970 as well, so the nanosecond part is never negative:
// half a second before 1970 becomes -1 second and 500,000,000 nanoseconds.
Time::Time(Instant instant, int offsetSeconds)
    : seconds_(chrono::floor<chrono::seconds>(instant)),
      nanos_(static_cast<int>((instant - chrono::floor<chrono::seconds>(instant)).count())),
      offset_(offsetSeconds) {}

Time::Time(Seconds seconds, int nanoseconds, int offsetSeconds)
    : seconds_(seconds), nanos_(nanoseconds), offset_(offsetSeconds) {}

Time Time::now() {
  return local(Clock::now());
}

Time Time::local(Instant instant) {
  return Time(instant, localOffsetAt(instant));
}

std::string Time::format(bool fraction) const {
  // The shifted value is no longer a UTC moment; it only serves to let the calendar types split it
  // into local date and clock.
  const auto wall = seconds_ + chrono::seconds(offset_);
  const auto day = chrono::floor<chrono::days>(wall);
  const chrono::year_month_day date{day};
  const chrono::hh_mm_ss clock{wall - day};

  std::array<char, 64> buffer{};
  int length = std::snprintf(
      buffer.data(), buffer.size(), "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()));
  std::string text(buffer.data(), static_cast<size_t>(length));

  if (fraction && nanos_ != 0) {
    std::snprintf(buffer.data(), buffer.size(), ".%09d", nanos_);
    std::string digits = buffer.data();
    // Half a second is ".500000000" and becomes ".5". The part is not zero here, so a digit always
    // stays behind the point.
    digits.erase(digits.find_last_not_of('0') + 1);
    text += digits;
  }

  if (offset_ == 0) {
    return text + "Z";
  }
  // The sign is written on its own and the size is divided as a positive number: -5400 gives 90
  // minutes and "-01:30".
  const int minutes = (offset_ < 0 ? -offset_ : offset_) / 60;
  length = std::snprintf(buffer.data(), buffer.size(), "%c%02d:%02d", offset_ < 0 ? '-' : '+',
                         minutes / 60, minutes % 60);
  return text + std::string(buffer.data(), static_cast<size_t>(length));
}

std::string Time::toRfc3339() const {
  return format(true);
}

std::string Time::toRfc3339Seconds() const {
  return format(false);
}

Result<Time> Time::parseRfc3339(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The size test comes before the first fixed index. Twenty characters is the shortest full form,
  // such as "2006-01-02T15:04:05Z".
  if (!readDigits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' ||
      !readDigits(text, 5, 2, month) || text[7] != '-' || !readDigits(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != 't') || !readDigits(text, 11, 2, hour) || text[13] != ':' ||
      !readDigits(text, 14, 2, minute) || text[16] != ':' || !readDigits(text, 17, 2, second)) {
    return invalidTime(text);
  }
  const chrono::year_month_day date{chrono::year(year), chrono::month(static_cast<unsigned>(month)),
                                    chrono::day(static_cast<unsigned>(day))};
  // The date check knows month lengths and leap years, so 2023-02-29 fails. A leap second written
  // as 60 is refused too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) {
    return invalidTime(text);
  }

  size_t at = 19;
  long long nanos = 0;
  if (at < text.size() && text[at] == '.') {
    const size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Digits after the ninth are read but dropped, so a long fraction is cut, not rounded, and
      // cannot overflow.
      if (at - start < 9) {
        nanos = nanos * 10 + (text[at] - '0');
      }
      ++at;
    }
    if (at == start) {
      return invalidTime(text);
    }
    // Scales a short fraction up to nanoseconds: ".25" is read as 25, and seven rounds make it
    // 250,000,000.
    for (size_t digits = at - start; digits < 9; ++digits) {
      nanos *= 10;
    }
  }

  int offset = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int offsetHours = 0, offsetMinutes = 0;
    if (!readDigits(text, at + 1, 2, offsetHours) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !readDigits(text, at + 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
      return invalidTime(text);
    }
    // "+05:30" gives 19800 seconds, which are taken from the wall time below to reach the UTC
    // moment.
    offset = (offsetHours * 60 + offsetMinutes) * 60 * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return invalidTime(text);
  }
  if (at != text.size()) {
    return invalidTime(text);
  }

  const Seconds wall = chrono::sys_days(date) + chrono::hours(hour) + chrono::minutes(minute) +
                       chrono::seconds(second);
  return Time(wall - chrono::seconds(offset), static_cast<int>(nanos), offset);
}

// A day is a fixed 86400 seconds here; the clock time stays the same because the offset does.
Time Time::addDays(int days) const {
  return Time(seconds_ + chrono::days(days), nanos_, offset_);
}

Time Time::addLocalDays(int days) const {
  const auto wall = seconds_ + chrono::seconds(offset_);
  const auto day = chrono::floor<chrono::days>(wall);
  const chrono::year_month_day date{day};
  const chrono::hh_mm_ss clock{wall - day};
  std::tm local{};
  local.tm_year = static_cast<int>(date.year()) - 1900;
  local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  // The day may lie outside the month, as mktime carries it over: January 31 plus one is day 32
  // and becomes February 1.
  local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day())) + days;
  local.tm_hour = static_cast<int>(clock.hours().count());
  local.tm_min = static_cast<int>(clock.minutes().count());
  local.tm_sec = static_cast<int>(clock.seconds().count());
  local.tm_isdst = -1;  // whatever the zone observes on the day reached
  const std::time_t moment = std::mktime(&local);
  if (moment == static_cast<std::time_t>(-1)) {
    return addDays(days);  // beyond what the zone's rules cover
  }
  // A time_t selects the overload from local_offset.h. The offset is read anew because the day
  // reached may have another one.
  return Time(Seconds(chrono::seconds(moment)), nanos_, localOffsetAt(moment));
}

Time Time::addSeconds(std::int64_t seconds) const {
  return Time(seconds_ + chrono::seconds(seconds), nanos_, offset_);
}

}  // namespace pembrel
