/*
 * Resolves zone names through ICU in two ways. StandardOffsetSeconds gives a cached offset without
 * daylight saving, while LocalToUnixSeconds builds a calendar for one wall-clock time and so
 * applies the zone's daylight rules. Both create named zones through CreateZone, which throws for
 * an unknown name.
 */
#include "services/datetime/time_zone.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace datetime {

namespace {

// ICU answers an unknown id with "Etc/Unknown" at offset 0, so the id is checked.
std::unique_ptr<icu::TimeZone> CreateZone(const std::string& id) {
    // ICU's own ids are tried first, and the Windows mapping only when that fails. The caller owns
    // the returned zone.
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
    return zone;
}

// Zones are cached: creating one reads ICU's zone data.
int32_t LookUpOffset(const std::string& id) { return CreateZone(id)->getRawOffset() / 1000; }

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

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
    // No lock is held while ICU works. Threads racing on the same id compute it twice, and the
    // first stored entry remains.
    const int32_t offset = LookUpOffset(id);
    std::lock_guard<std::mutex> lock(mutex);
    cache.emplace(std::move(id), offset);
    return offset;
}

std::optional<int64_t> LocalToUnixSeconds(std::string_view zoneId, const CivilTime& t) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // ICU calendars are lenient by default and would roll 30 February into March, so bad fields
    // are refused first. The month test also guards the kDays index.
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > kDays[t.month - 1] + (t.month == 2 && IsLeap(t.year) ? 1 : 0) || t.hour < 0 || t.hour > 23 ||
        t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59)
        return std::nullopt;
    // An empty id means the machine's default zone here, whereas StandardOffsetSeconds throws for
    // it.
    std::unique_ptr<icu::TimeZone> zone(zoneId.empty() ? icu::TimeZone::createDefault()
                                                       : CreateZone(std::string(zoneId)).release());
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone, hence release().
    icu::GregorianCalendar calendar(zone.release(), status);
    if (U_FAILURE(status)) return std::nullopt;
    // Proleptic Gregorian: no switch to the Julian calendar for early years.
    calendar.setGregorianChange(-std::numeric_limits<double>::infinity(), status);
    // When clocks go back, a time that occurs twice means its first occurrence. When they go
    // forward, a skipped 02:30 in a one-hour gap becomes 03:30.
    calendar.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
    // A new calendar holds the current time; clearing it drops the milliseconds, which set() does
    // not write.
    calendar.clear();
    // ICU counts months from 0.
    calendar.set(t.year, t.month - 1, t.day, t.hour, t.minute, t.second);
    const UDate millis = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return static_cast<int64_t>(std::floor(millis / 1000.0));
}

}  // namespace datetime
