#pragma once
// Time as ticks: 100-nanosecond units since 0001-01-01 00:00:00 (proleptic Gregorian calendar).
#include <cstdint>
#include <optional>

namespace util::text {

inline constexpr std::int64_t kTicksPerMillisecond = 10'000;
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;
inline constexpr std::int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
// Ticks of 1970-01-01 00:00:00.
inline constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;
// Ticks of 9999-12-31 23:59:59.9999999, the largest date.
inline constexpr std::int64_t kMaxTicks = 3'155'378'975'999'999'999;

// (ticks - epoch) / 10^7, truncated toward zero.
constexpr std::int64_t TicksToUnixSeconds(std::int64_t ticks) { return (ticks - kUnixEpochTicks) / kTicksPerSecond; }
constexpr std::int64_t UnixSecondsToTicks(std::int64_t seconds) { return seconds * kTicksPerSecond + kUnixEpochTicks; }
constexpr std::int64_t TicksToUnixMilliseconds(std::int64_t ticks) {
    return (ticks - kUnixEpochTicks) / kTicksPerMillisecond;
}
constexpr std::int64_t UnixMillisecondsToTicks(std::int64_t ms) { return ms * kTicksPerMillisecond + kUnixEpochTicks; }
// Milliseconds "as ticks divided by 10000".
constexpr std::int64_t TicksToMilliseconds(std::int64_t ticks) { return ticks / kTicksPerMillisecond; }

struct CivilTime {
    int year = 1;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int dayOfWeek = 1;  // 0 = Sunday (filled by TicksToCivil)
};

bool IsLeapYear(int year);
// Days of a month, 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

// Ticks of a calendar date and time; no result when a field is out of its range
// (year 1..9999, month 1..12, day within the month, hour 0..23, minute and second 0..59,
// millisecond 0..999).
std::optional<std::int64_t> CivilToTicks(const CivilTime& time);
// The calendar fields of a tick count (clamped to 0..kMaxTicks).
CivilTime TicksToCivil(std::int64_t ticks);

// Wall-clock now in ticks: UTC, and the machine's local time zone.
std::int64_t NowUtcTicks();
std::int64_t NowLocalTicks();
// Offset of the machine's local zone from UTC at a UTC instant, in seconds.
std::int64_t LocalUtcOffsetSeconds(std::int64_t utcTicks);

}  // namespace util::text
