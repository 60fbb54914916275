/*
 * Converts between calendar fields and 100-nanosecond ticks, and reads the system clock in UTC or
 * local time. Both directions go through a day number counted from 0001-01-01, worked out in years
 * that begin in March so that the leap day comes last. CivilToTicks rejects bad fields and
 * TicksToCivil clamps its input, which keeps the day helpers within years 1 to 9999.
 */
#include "util/text/ticks.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace util::text {

namespace {

// Days from 0001-01-01 to y-m-d (H. Hinnant's days_from_civil, shifted to year 1).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February belong to the previous March-based year.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Five months from March span 153 days, which this integer formula spreads out: 1 March gives
    // 0 and 1 January gives 306. For 1970-01-01, year 1969 has era 4 and yoe 369, so doe is 135080
    // and the days since 1970 come to 0.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t daysSince1970 = era * 146097 + static_cast<std::int64_t>(doe) - 719468;
    return daysSince1970 + 719162;  // 0001-01-01 is 719162 days before 1970-01-01
}

void CivilFromDays(std::int64_t days0001, int& year, int& month, int& day) {
    const std::int64_t z = days0001 - 719162 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the final day of a
    // 400-year era: doe 146096 gives 399, where it would otherwise give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<std::int64_t> CivilToTicks(const CivilTime& t) {
    // dayOfWeek is not read, so a wrong value there does not cause a rejection.
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > DaysInMonth(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
        t.second < 0 || t.second > 59 || t.millisecond < 0 || t.millisecond > 999)
        return std::nullopt;
    const std::int64_t days = DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
    const std::int64_t seconds = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    return seconds * kTicksPerSecond + static_cast<std::int64_t>(t.millisecond) * kTicksPerMillisecond;
}

CivilTime TicksToCivil(std::int64_t ticks) {
    // Clamping first keeps every quotient and remainder below non-negative.
    ticks = std::clamp<std::int64_t>(ticks, 0, kMaxTicks);
    CivilTime t;
    const std::int64_t days = ticks / kTicksPerDay;
    std::int64_t rest = ticks % kTicksPerDay;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / (3600 * kTicksPerSecond));
    rest %= 3600 * kTicksPerSecond;
    t.minute = static_cast<int>(rest / (60 * kTicksPerSecond));
    rest %= 60 * kTicksPerSecond;
    t.second = static_cast<int>(rest / kTicksPerSecond);
    rest %= kTicksPerSecond;
    // Ticks below a millisecond are dropped, so converting back can give up to 9999 ticks less.
    t.millisecond = static_cast<int>(rest / kTicksPerMillisecond);
    t.dayOfWeek = static_cast<int>((days + 1) % 7);  // 0001-01-01 was a Monday
    return t;
}

std::int64_t NowUtcTicks() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(now).count() +
           kUnixEpochTicks;
}

std::int64_t LocalUtcOffsetSeconds(std::int64_t utcTicks) {
    const std::time_t seconds = static_cast<std::time_t>(TicksToUnixSeconds(utcTicks));
    std::tm local{};
    // A failed conversion is treated as UTC.
    if (localtime_r(&seconds, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

std::int64_t NowLocalTicks() {
    // One clock reading serves both terms, so the offset belongs to the same instant.
    const std::int64_t utc = NowUtcTicks();
    return utc + LocalUtcOffsetSeconds(utc) * kTicksPerSecond;
}

}  // namespace util::text
