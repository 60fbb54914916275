/*
 * Pins tick conversions to fixed values, with ticks of 100 nanoseconds counted from midnight on 1
 * January of year 1. Unix and calendar conversions are checked in both directions, and impossible
 * dates must give an empty optional. The last test reads the real clock, so it checks a bound and
 * a tolerance instead of exact values.
 */
#include <gtest/gtest.h>

#include "util/text/ticks.h"

namespace {

using namespace util::text;

TEST(Ticks, UnixConversionsTruncate) {
    EXPECT_EQ(TicksToUnixSeconds(kUnixEpochTicks), 0);
    EXPECT_EQ(TicksToUnixSeconds(kUnixEpochTicks + 15'999'999), 1);
    EXPECT_EQ(TicksToUnixSeconds(kUnixEpochTicks - 5'000'000), 0);  // toward zero, not down
    EXPECT_EQ(UnixSecondsToTicks(1), kUnixEpochTicks + kTicksPerSecond);
    EXPECT_EQ(TicksToUnixMilliseconds(UnixMillisecondsToTicks(1'700'000'000'123)), 1'700'000'000'123);
    // 123,456,789 / 10,000 is 12,345.6789, and the fraction is dropped.
    EXPECT_EQ(TicksToMilliseconds(123'456'789), 12'345);
}

TEST(Ticks, CalendarDatesConvertBothWays) {
    EXPECT_EQ(CivilToTicks({1, 1, 1}), 0);
    EXPECT_EQ(CivilToTicks({1970, 1, 1}), kUnixEpochTicks);
    EXPECT_EQ(CivilToTicks({2000, 1, 1}), 630'822'816'000'000'000);
    // A millisecond spans 10,000 ticks, so the last one starts 9,999 ticks before the maximum.
    EXPECT_EQ(CivilToTicks({9999, 12, 31, 23, 59, 59, 999}), kMaxTicks - 9'999);
    EXPECT_EQ(CivilToTicks({2024, 2, 29}), CivilToTicks({2024, 2, 28}).value() + kTicksPerDay);
    // Fields left out are zero, so each entry breaks one rule; 1900 divides by 100 but not by 400,
    // hence no 29 February.
    for (const CivilTime bad : {CivilTime{2023, 2, 29}, CivilTime{1900, 2, 29}, CivilTime{2024, 13, 1},
                                CivilTime{0, 1, 1}, CivilTime{10000, 1, 1}, CivilTime{2024, 4, 31},
                                CivilTime{2024, 1, 1, 24}, CivilTime{2024, 1, 1, 0, 60}, CivilTime{2024, 1, 0}})
        EXPECT_FALSE(CivilToTicks(bad).has_value()) << bad.year << "-" << bad.month << "-" << bad.day;

    const CivilTime t = TicksToCivil(CivilToTicks({2000, 2, 29, 13, 45, 30, 250}).value());
    EXPECT_EQ(t.year, 2000);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.minute, 45);
    EXPECT_EQ(t.second, 30);
    EXPECT_EQ(t.millisecond, 250);
    EXPECT_EQ(t.dayOfWeek, 2);  // a Tuesday
    EXPECT_EQ(TicksToCivil(0).dayOfWeek, 1);
    EXPECT_EQ(TicksToCivil(kMaxTicks).year, 9999);
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
}

TEST(Ticks, WallClockIsAfterTheEpochAndLocalDiffersByTheZoneOffset) {
    const std::int64_t utc = NowUtcTicks();
    EXPECT_GT(utc, CivilToTicks({2020, 1, 1}).value());
    // Read after utc, so the difference below also includes the time elapsed between both calls.
    const std::int64_t local = NowLocalTicks();
    EXPECT_LE(std::llabs(local - utc - LocalUtcOffsetSeconds(utc) * kTicksPerSecond), 10 * kTicksPerSecond);
}

}  // namespace
