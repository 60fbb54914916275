#pragma once
// Time zones by identifier, at their standard offset from UTC. The calendar itself (ticks, civil
// dates, the wall clock) is util/text/ticks.h.
#include <cstdint>
#include <string_view>

namespace datetime {

// Standard offset from UTC in seconds of a time-zone identifier (IANA names; Windows zone names
// are mapped to their IANA zone). Daylight saving is not applied. Throws std::invalid_argument
// naming the identifier when the zone is unknown.
int32_t StandardOffsetSeconds(std::string_view zoneId);

}  // namespace datetime
