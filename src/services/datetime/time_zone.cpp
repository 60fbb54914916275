#include "services/datetime/time_zone.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace datetime {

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
    const int32_t offset = LookUpOffset(id);
    std::lock_guard<std::mutex> lock(mutex);
    cache.emplace(std::move(id), offset);
    return offset;
}

}  // namespace datetime
