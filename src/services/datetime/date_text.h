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

// The order of day and month in a date whose year comes last, as a device's regional settings
// write short dates: month first ("3/5/2021", en_US and the invariant conventions) or day first
// ("5/3/2021", "05.03.2021": de_DE, fr_FR, en_GB, ...).
struct DateConventions {
    bool dayFirst = false;

    // From an ICU locale id's short date pattern; a year-first locale (ja_JP, zh_CN) reads a
    // trailing year month first.
    static DateConventions ForLocale(std::string_view localeId);
    // The machine's default locale (the invariant conventions for C/POSIX) unless SetDevice chose
    // others. Set it at start-up, before other threads read it.
    static const DateConventions& Device();
    static void SetDevice(DateConventions conventions);
};

// Accepted forms (white space around is ignored):
//   date: "2021-03-05", "2021/3/5", "2021.03.05", "2021年3月5日"; with the year last, in the order
//         of the conventions: "3/5/2021" (month first) or "5/3/2021", "05.03.2021", "05-03-2021"
//         (day first)
//   then optionally, after a space or "T": "14:30", "14:30:15", "14:30:15.250", "2:30 PM"
//   then optionally a zone: "Z", "+08:00", "+0800", "+08", "-05:00"
// Anything else, or a date that does not exist (2021-02-30), gives none.
std::optional<ParsedDate> ParseDateText(std::string_view text,
                                        const DateConventions& conventions = DateConventions::Device());

}  // namespace datetime
