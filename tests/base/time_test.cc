/*
 * Checks reading, writing, comparing and shifting of RFC 3339 times. A time keeps its offset for
 * writing, but comparison goes by the moment alone. Days can be added in two ways: addDays keeps
 * the offset, while addLocalDays keeps the wall clock and takes the offset the local zone has on
 * the target day.
 */
#include "base/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace pembrel {
namespace {

TEST(Time, WritesRfc3339WithTrimmedFractionAndOffset) {
  // Each row gives the input, the full form and the form in whole seconds. Trailing zeros of a
  // fraction go, so .500 becomes .5, and the short form cuts instead of rounding: 59.999999999
  // stays 59.
  const struct {
    const char* text;
    const char* written;
    const char* seconds;
  } cases[] = {
      {"2026-12-15T02:02:41Z", "2026-12-15T02:02:41Z", "2026-12-15T02:02:41Z"},
      {"2026-12-15T02:02:41.500Z", "2026-12-15T02:02:41.5Z", "2026-12-15T02:02:41Z"},
      {"2026-12-15T02:02:41.123456789+01:00", "2026-12-15T02:02:41.123456789+01:00",
       "2026-12-15T02:02:41+01:00"},
      {"2024-02-29T23:59:59.000000001-05:30", "2024-02-29T23:59:59.000000001-05:30",
       "2024-02-29T23:59:59-05:30"},
      {"1999-01-01t00:00:00z", "1999-01-01T00:00:00Z", "1999-01-01T00:00:00Z"},
      // The far ends of the years RFC 3339 can write, beyond a nanosecond clock's range.
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59.999999999+14:00", "9999-12-31T23:59:59.999999999+14:00",
       "9999-12-31T23:59:59+14:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Time> time = Time::parseRfc3339(c.text);
    ASSERT_TRUE(time.ok()) << time.error().message();
    EXPECT_EQ(time.value().toRfc3339(), c.written);
    EXPECT_EQ(time.value().toRfc3339Seconds(), c.seconds);
  }
}

TEST(Time, OrdersByMomentIncludingFractions) {
  // Before 1970 the seconds count is negative, yet the fraction must still run forwards, so .1
  // comes before .2.
  auto early = Time::parseRfc3339("1600-01-01T00:00:00.1Z");
  auto later = Time::parseRfc3339("1600-01-01T00:00:00.2Z");
  ASSERT_TRUE(early.ok() && later.ok());
  EXPECT_LT(early.value(), later.value());
}

TEST(Time, OffsetsNameTheSameMoment) {
  auto utc = Time::parseRfc3339("2026-12-15T02:00:00Z");
  auto plusOne = Time::parseRfc3339("2026-12-15T03:00:00+01:00");
  ASSERT_TRUE(utc.ok() && plusOne.ok());
  EXPECT_EQ(utc.value(), plusOne.value());
}

TEST(Time, RefusesMalformedTimes) {
  // In order: no time, month 13, 30 February, hour 24, no offset, a point without digits, an
  // offset without its colon, and trailing text; the empty string comes first.
  for (const char* text : {"", "2026-12-15", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z",
                           "2026-12-15T24:00:00Z", "2026-12-15T02:02:41", "2026-12-15T02:02:41.Z",
                           "2026-12-15T02:02:41+0100", "2026-12-15T02:02:41Zjunk"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Time::parseRfc3339(text).ok());
  }
}

TEST(Time, ReadsBackWhatItWrites) {
  const Time now = Time::now();
  Result<Time> back = Time::parseRfc3339(now.toRfc3339());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value(), now);
  // Equality ignores the offset, so it needs a check of its own.
  EXPECT_EQ(back.value().offsetSeconds(), now.offsetSeconds());
}

TEST(Time, AddsCalendarDaysInTheSameOffset) {
  auto time = Time::parseRfc3339("2026-03-01T10:00:00+02:00");
  ASSERT_TRUE(time.ok());
  // Going back 28 days reaches 1 February and 31 more 1 January; the sixtieth day is 31 December.
  EXPECT_EQ(time.value().addDays(-60).toRfc3339(), "2025-12-31T10:00:00+02:00");
}

#ifndef _WIN32
// Runs with the local time zone set to Central European time, whose rules are given in the
// POSIX form so that no zone database is needed (Windows reads its zone rules elsewhere).
class CentralEuropeanZone {
 public:
  // TZ belongs to the whole process, so the change holds for every thread until the destructor
  // puts the old value back.
  CentralEuropeanZone() {
    if (const char* zone = std::getenv("TZ")) {
      // Copied, because the later setenv may overwrite the storage that getenv points to.
      previous_ = zone;
    }
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
  }
  ~CentralEuropeanZone() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was not set, which must be restored by unsetting it and not by an empty value.
  std::optional<std::string> previous_;
};

TEST(Time, LocalCalendarDaysFollowDaylightSavingChanges) {
  // Needs a name: an unnamed temporary would restore the old zone at the end of this statement.
  const CentralEuropeanZone zone;
  struct Case {
    const char* from;
    int days;
    const char* expected;
  };
  for (const Case& c : {
           // Clocks go forward on 29 March 2026. Two days back from noon is still noon, but at
           // +01:00, so only 47 hours lie between.
           Case{"2026-03-30T12:00:00+02:00", -2, "2026-03-28T12:00:00+01:00"},  // 47 hours
           Case{"2026-03-28T12:00:00+01:00", 2, "2026-03-30T12:00:00+02:00"},
           Case{"2026-10-26T12:00:00+01:00", -2, "2026-10-24T12:00:00+02:00"},  // 49 hours
           Case{"2026-03-01T10:00:00+01:00", -60, "2025-12-31T10:00:00+01:00"},
           Case{"2026-07-01T23:30:00.5+02:00", -1, "2026-06-30T23:30:00.5+02:00"},
       }) {
    SCOPED_TRACE(c.from);
    const auto time = Time::parseRfc3339(c.from);
    ASSERT_TRUE(time.ok());
    EXPECT_EQ(time.value().addLocalDays(c.days).toRfc3339(), c.expected);
  }
}
#endif

}  // namespace
}  // namespace pembrel
