#pragma once
// Calendar arithmetic on the proleptic Gregorian calendar, time zones at their standard offset,
// and the machine's local offset. Unix seconds are whole seconds since 1970-01-01 00:00:00.
#include <cstdint>
#include <string_view>

namespace datetime {

struct CivilDateTime {
    int64_t year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Ticks: 100-nanosecond units since 0001-01-01 00:00:00.
inline constexpr int64_t kTicksPerSecond = 10'000'000;
inline constexpr int64_t kTicksPerMillisecond = 10'000;
inline constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;

bool IsLeapYear(int64_t year);
int DaysInMonth(int64_t year, int month);  // month 1..12

// Days since 1970-01-01 of a valid date, and back.
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day);

// Seconds since 1970-01-01 of the date read in a clock with no offset (milliseconds dropped).
int64_t SecondsFromCivil(const CivilDateTime& t);
CivilDateTime CivilFromSeconds(int64_t unixSeconds);

// Standard offset from UTC in seconds of a time-zone identifier (IANA names; Windows zone names
// are mapped to their IANA zone). Daylight saving is not applied. Throws std::invalid_argument
// naming the identifier when the zone is unknown.
int32_t StandardOffsetSeconds(std::string_view zoneId);

// Offset of the machine's local zone at a moment (daylight saving included), in seconds.
int32_t LocalOffsetSeconds(int64_t unixSeconds);

// The wall clock: current Unix time in milliseconds.
int64_t NowUnixMilliseconds();

}  // namespace datetime
