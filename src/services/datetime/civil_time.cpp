/*
 * Converts between calendar dates and day or second counts from 1970, and finds zone offsets. The
 * second-based functions split off whole days and leave the calendar work to the day-based pair,
 * which are inverses of each other for valid dates. Named zones go through ICU and a cache shared
 * by all threads, while the local offset comes from the C library.
 */
#include "services/datetime/civil_time.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace datetime {

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int64_t year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeapYear(year)) return 29;
    // month indexes the table directly, so it must already be in 1..12.
    return kDays[month - 1];
}

// Howard Hinnant's days_from_civil / civil_from_days, on 64-bit years.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe
    // 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& year, int& month, int& day) {
    z += 719468;
    // Division truncates toward zero, so a negative z is shifted first to get the floor; doe then
    // stays in 0..146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

int64_t SecondsFromCivil(const CivilDateTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

CivilDateTime CivilFromSeconds(int64_t s) {
    int64_t days = s / 86400;
    int64_t rem = s % 86400;
    // Times before 1970 need a floor split: -1 gives rem 86399 and day -1, which is 1969-12-31
    // 23:59:59.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    CivilDateTime t;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rem / 3600);
    t.minute = static_cast<int>(rem / 60 % 60);
    t.second = static_cast<int>(rem % 60);
    return t;
}

namespace {

// ICU answers an unknown id with "Etc/Unknown" at offset 0, so the id is checked. Zones are
// cached: creating one reads ICU's zone data.
int32_t LookUpOffset(const std::string& id) {
    const icu::UnicodeString uid = icu::UnicodeString::fromUTF8(id);
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(uid));
    icu::UnicodeString gotId;
    if (zone) zone->getID(gotId);
    if (!zone || gotId == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) {
        // A Windows zone name ("China Standard Time") maps to its IANA zone.
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString ianaId;
        icu::TimeZone::getIDForWindowsID(uid, nullptr, ianaId, status);
        if (U_FAILURE(status) || ianaId.isEmpty())
            throw std::invalid_argument("unknown time zone: \"" + id + "\"");
        zone.reset(icu::TimeZone::createTimeZone(ianaId));
        if (!zone) throw std::invalid_argument("unknown time zone: \"" + id + "\"");
    }
    // ICU's raw offset is in milliseconds and leaves daylight saving out.
    return zone->getRawOffset() / 1000;
}

}  // namespace

int32_t StandardOffsetSeconds(std::string_view zoneId) {
    if (zoneId.empty()) throw std::invalid_argument("unknown time zone: \"\"");
    static std::mutex mutex;
    static std::unordered_map<std::string, int32_t> cache;
    std::string id(zoneId);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = cache.find(id); it != cache.end()) return it->second;
    }
    // The lookup runs without the lock, so two threads may both look up a new id; emplace then
    // keeps the first entry. An unknown id throws before anything is cached.
    const int32_t offset = LookUpOffset(id);
    std::lock_guard<std::mutex> lock(mutex);
    cache.emplace(std::move(id), offset);
    return offset;
}

int32_t LocalOffsetSeconds(int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    // A moment the C library cannot convert counts as offset 0.
    if (!localtime_r(&t, &local)) return 0;
    return static_cast<int32_t>(local.tm_gmtoff);
}

int64_t NowUnixMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace datetime
