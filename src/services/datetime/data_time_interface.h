#pragma once
// Calendar functions for the scripts: subscription periods in a named zone (DataTimeInterface)
// and the date functions of ExpandUtils (ExpandUtilsDates; the ExpandUtils binding forwards to them).
// Named zones are IANA identifiers at their standard offset, no daylight saving.
// Timestamps are 64-bit: before 2038 they equal the 32-bit values the scripts expect.
#include <cstdint>
#include <string>
#include <string_view>

#include "util/text/ticks.h"

class DataTimeInterface {
public:
    // Midnight at the start of the same day number one month from today in the zone (the day
    // reduced to the next month's length). Throws std::invalid_argument for an unknown zone.
    static int64_t GetSubscriptionEndTimeStamp(std::string_view timeZone);
    static int64_t GetSubscriptionEndTimeStamp(std::string_view timeZone, int64_t nowUnixSeconds);

    // The date text read as a date in the zone. Either text empty: logs an error and returns 0.
    // A text that carries its own offset ("Z", "+08:00") is read at that offset.
    // Throws std::invalid_argument for an unknown zone or a text (or date value) that is not a date.
    static int64_t ConvertDateStringToTimeStamp(std::string_view timeZone, std::string_view dateTime);
    static int64_t ConvertDateStringToTimeStamp(std::string_view timeZone, const util::text::CivilTime& dateTime);
};

struct ExpandUtilsDates {
    // 31, 28/29 or 30; every month outside 1..12 has 30.
    static int GetDayCountInMonth(int month, int year);
    // Fields out of range carry into the next larger one (seconds 90 = 1 min 30 s, day 0 = the
    // previous month's last day); a year below 1970 is an offset from 1970. Returns the Unix
    // timestamp as decimal text, or "0" (logged) for year <= 0 or a month outside 1..12.
    // dateKind only labels the date. Throws std::out_of_range when the date leaves years 1..9999.
    static std::string GetTimestampByDate(int year, int month, int day, int hour, int min, int sec, int dateKind);
};
