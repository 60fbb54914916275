#pragma once
// Reading date texts as the device's regional conventions accept them.
#include <cstdint>
#include <optional>
#include <string_view>

#include "util/text/ticks.h"

namespace datetime {

struct ParsedDate {
    util::text::CivilTime time;
    bool hasOffset = false;      // the text carried "Z" or "+hh:mm"
    int32_t offsetSeconds = 0;   // east of UTC
};

// Accepted forms (white space around is ignored):
//   date: "2021-03-05", "2021/3/5", "2021.03.05", "3/5/2021" (month first), "2021年3月5日"
//   then optionally, after a space or "T": "14:30", "14:30:15", "14:30:15.250", "2:30 PM"
//   then optionally a zone: "Z", "+08:00", "+0800", "+08", "-05:00"
// Anything else, or a date that does not exist (2021-02-30), gives none.
std::optional<ParsedDate> ParseDateText(std::string_view text);

}  // namespace datetime
