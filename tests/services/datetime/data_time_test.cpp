#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/log/log.h"
#include "services/datetime/data_time_interface.h"
#include "services/datetime/date_text.h"
#include "util/text/ticks.h"
#include "log_capture.h"

namespace {

using testing_support::LogCapture;

TEST(ExpandUtilsDates, DayCountInMonth) {
    struct Case { int month, year, days; };
    for (const Case& c : {Case{2, 2000, 29}, {2, 1900, 28}, {2, 2024, 29}, {2, 2023, 28}, {13, 2024, 30},
                          {0, 2024, 30}, {-1, 2024, 30}, {1, 2024, 31}, {4, 2024, 30}, {12, 2024, 31}}) {
        EXPECT_EQ(ExpandUtilsDates::GetDayCountInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
    }
}

TEST(ExpandUtilsDates, TimestampByDateNormalizesFields) {
    struct Case { int y, mo, d, h, mi, s; const char* expected; };
    const Case cases[] = {
        {2021, 1, 1, 0, 0, 0, "1609459200"},
        {51, 1, 1, 0, 0, 0, "1609459200"},       // below 1970: an offset from 1970
        {2021, 3, 0, 0, 0, 0, "1614470400"},     // 2021-02-28
        {2021, 3, -28, 0, 0, 0, "1612051200"},   // 2021-01-31
        {2021, 1, 61, 0, 0, 0, "1614643200"},    // 2021-03-02
        {2021, 12, 31, 25, 0, 0, "1640998800"},  // 2022-01-01 01:00
        {2021, 1, 1, 0, 0, 90, "1609459290"},    // 1 min 30 s
        {2021, 1, 1, 0, 0, -1, "1609459199"},    // borrows back into 2020-12-31 23:59:59
        {2021, 1, 1, 0, 90, 0, "1609464600"},
        {2021, 1, 1, -1, 0, 0, "1609455600"},
        {1970, 1, 1, 0, 0, 0, "0"},
        {2024, 2, 30, 0, 0, 0, "1709251200"},    // leap February rolls into 2024-03-01
        {2021, 1, 146097 * 3 + 1, 0, 0, 0, "39477801600"},  // 1200 years later, same calendar day
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandUtilsDates::GetTimestampByDate(c.y, c.mo, c.d, c.h, c.mi, c.s, 0), c.expected)
            << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
    }
    // dateKind is only a label
    EXPECT_EQ(ExpandUtilsDates::GetTimestampByDate(2021, 1, 1, 0, 0, 0, 2), "1609459200");
}

TEST(ExpandUtilsDates, InvalidYearOrMonthLogsAndReturnsZero) {
    LogCapture log;
    EXPECT_EQ(ExpandUtilsDates::GetTimestampByDate(2021, 0, 1, 0, 0, 0, 0), "0");
    EXPECT_EQ(ExpandUtilsDates::GetTimestampByDate(0, 5, 1, 0, 0, 0, 0), "0");
    EXPECT_EQ(ExpandUtilsDates::GetTimestampByDate(2021, 13, 1, 0, 0, 0, 0), "0");
    ASSERT_EQ(log.errors.size(), 3u);
    EXPECT_EQ(log.errors[0], "###### GetTimestampByDate Year: 2021 Or Month:0");
    EXPECT_EQ(log.errors[1], "###### GetTimestampByDate Year: 0 Or Month:5");
    // A day number so large that the date leaves the calendar is an error, not a wrong number.
    EXPECT_THROW(ExpandUtilsDates::GetTimestampByDate(9999, 12, 2147483647, 0, 0, 0, 0), std::out_of_range);
    EXPECT_THROW(ExpandUtilsDates::GetTimestampByDate(2147483647, 12, -2147483647, 0, 0, 0, 0), std::out_of_range);
}

TEST(DataTimeInterface, SubscriptionEndIsSameDayNextMonthAtZoneMidnight) {
    // 2021-03-31 10:00 in Shanghai: ends at the start of 2021-04-30 in Shanghai.
    const int64_t now = 1617156000;  // 2021-03-31T02:00:00Z
    EXPECT_EQ(DataTimeInterface::GetSubscriptionEndTimeStamp("Asia/Shanghai", now), 1619712000);
    // 2021-12-15 in UTC rolls into January of the next year.
    EXPECT_EQ(DataTimeInterface::GetSubscriptionEndTimeStamp("UTC", 1639569600), 1642204800);  // 2022-01-15
    // 2024-01-31 in Tokyo: February 2024 has 29 days.
    EXPECT_EQ(DataTimeInterface::GetSubscriptionEndTimeStamp("Asia/Tokyo", 1706659200), 1709132400);
    // The day is taken in the zone, not in UTC: 2021-03-31T20:00Z is already April 1st in Shanghai.
    EXPECT_EQ(DataTimeInterface::GetSubscriptionEndTimeStamp("Asia/Shanghai", 1617220800), 1619798400);  // 2021-05-01 +08
    // The wall-clock form lands after now and within two months.
    const int64_t wall = util::text::TicksToUnixSeconds(util::text::NowUtcTicks());
    const int64_t end = DataTimeInterface::GetSubscriptionEndTimeStamp("Asia/Shanghai");
    EXPECT_GT(end, wall);
    EXPECT_LT(end, wall + 62 * 86400);
}

TEST(DataTimeInterface, ConvertDateStringUsesStandardOffset) {
    datetime::DateConventions::SetDevice({});  // month first, as the invariant conventions
    struct Case { const char* zone; const char* text; int64_t expected; };
    const Case cases[] = {
        {"Asia/Shanghai", "2021-03-05 14:30:15", 1614925815},
        {"Asia/Shanghai", "2021/3/5 14:30:15", 1614925815},
        {"Asia/Shanghai", "2021年3月5日 14:30:15", 1614925815},
        {"Asia/Shanghai", "3/5/2021 2:30:15 PM", 1614925815},
        {"Asia/Shanghai", "  2021-03-05T14:30:15.999  ", 1614925815},
        {"Asia/Shanghai", "\u30002021-03-05 14:30:15\r\n", 1614925815},  // Unicode white space around
        {"UTC", "2021-04-30", 1619740800},
        // Summer in New York: the standard offset (-05:00), not daylight time.
        {"America/New_York", "2021-07-01 00:00", 1625115600},
        // A Windows zone name maps to its IANA zone.
        {"China Standard Time", "2021-03-05 14:30:15", 1614925815},
        // The text's own offset names the instant.
        {"Asia/Shanghai", "2021-03-05T14:30:00-05:00", 1614972600},
        {"Asia/Shanghai", "2021-03-05T06:30:15Z", 1614925815},
        // Before 1970 the seconds are truncated toward zero.
        {"UTC", "1969-12-31T23:59:59.500", 0},
        {"UTC", "1969-12-31T23:59:58", -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataTimeInterface::ConvertDateStringToTimeStamp(c.zone, c.text), c.expected) << c.zone << " " << c.text;

    util::text::CivilTime t;
    t.year = 2021;
    t.month = 3;
    t.day = 5;
    t.hour = 14;
    t.minute = 30;
    t.second = 15;
    EXPECT_EQ(DataTimeInterface::ConvertDateStringToTimeStamp("Asia/Shanghai", t), 1614925815);
    t.day = 32;
    EXPECT_THROW(DataTimeInterface::ConvertDateStringToTimeStamp("Asia/Shanghai", t), std::invalid_argument);
}

// A date whose year comes last reads in the device's order of day and month.
TEST(DataTimeInterface, ConvertDateStringFollowsTheDeviceDateOrder) {
    struct Case { const char* locale; const char* text; int64_t expected; };
    const Case cases[] = {
        {"en_US", "05/03/2021", 1620000000},          // May 3rd
        {"de_DE", "05/03/2021", 1614902400},          // March 5th
        {"de_DE", "05.03.2021 14:30", 1614954600},
        {"fr_FR", "5/3/2021", 1614902400},
        {"en_GB", "05-03-2021", 1614902400},
        {"ja_JP", "05/03/2021", 1620000000},          // year first: a trailing year reads month first
        {"de_DE", "2021-03-05", 1614902400},          // ISO order everywhere
        {"en_US", "13/03/2021", -1},                  // no 13th month
        {"de_DE", "03/13/2021", -1},
        {"en_US", "05.03.2021", -1},                  // dots are not a month-first form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        datetime::DateConventions::SetDevice(datetime::DateConventions::ForLocale(c.locale));
        if (c.expected < 0)
            EXPECT_THROW(DataTimeInterface::ConvertDateStringToTimeStamp("UTC", c.text), std::invalid_argument);
        else
            EXPECT_EQ(DataTimeInterface::ConvertDateStringToTimeStamp("UTC", c.text), c.expected);
    }
    datetime::DateConventions::SetDevice({});
}

TEST(DataTimeInterface, BadInput) {
    LogCapture log;
    EXPECT_EQ(DataTimeInterface::ConvertDateStringToTimeStamp("", "2021-01-01"), 0);
    EXPECT_EQ(DataTimeInterface::ConvertDateStringToTimeStamp("UTC", ""), 0);
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[0], "TimeZone或DateTime为空TimeZone：，DateTIme:2021-01-01");
    EXPECT_EQ(log.errors[1], "TimeZone或DateTime为空TimeZone：UTC，DateTIme:");

    EXPECT_THROW(DataTimeInterface::ConvertDateStringToTimeStamp("Mars/Olympus", "2021-01-01"), std::invalid_argument);
    EXPECT_THROW(DataTimeInterface::GetSubscriptionEndTimeStamp("Mars/Olympus", 0), std::invalid_argument);
    for (const char* text : {"yesterday", "2021-02-30", "2021-13-01", "2021-01-01 25:00", "2021-01-01 10:00 XYZ",
                             "2021-01-01T", "13/01/2021", "12:00"}) {
        EXPECT_THROW(DataTimeInterface::ConvertDateStringToTimeStamp("UTC", text), std::invalid_argument) << text;
    }
}

}  // namespace
