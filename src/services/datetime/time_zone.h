#pragma once
// Time zones by identifier, at their standard offset from UTC. The calendar itself (ticks, civil
// dates, the wall clock) is util/text/ticks.h.
#include <cstdint>
#include <optional>
#include <string_view>

namespace datetime {

// Standard offset from UTC in seconds of a time-zone identifier (IANA names; Windows zone names
// are mapped to their IANA zone). Daylight saving is not applied. Throws std::invalid_argument
// naming the identifier when the zone is unknown.
int32_t StandardOffsetSeconds(std::string_view zoneId);

struct CivilTime {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Unix seconds of a local date and time in a zone with its full rules (daylight saving included);
// an empty id is the machine's zone. A time skipped by a clock change is read with the offset
// before the change (02:30 in a gap from 02:00 to 03:00 is 03:30 after it); a time that occurs
// twice is the first occurrence. No result for an impossible date or time (Feb 30, 24:00, 0:60);
// an unknown zone throws std::invalid_argument.
std::optional<int64_t> LocalToUnixSeconds(std::string_view zoneId, const CivilTime& time);

}  // namespace datetime
