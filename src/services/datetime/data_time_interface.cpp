/*
 * Turns wall-clock dates into Unix seconds for subscriptions and script date functions. The zone
 * functions fetch a standard offset, build or parse a civil time and pass both to UnixSecondsAt,
 * which rejects dates that do not exist. GetTimestampByDate takes no zone: it first normalises
 * loose fields into a real date and then uses the same conversion at offset 0.
 */
#include "services/datetime/data_time_interface.h"

#include <algorithm>
#include <stdexcept>

#include "engine/log/log.h"
#include "services/datetime/date_text.h"
#include "services/datetime/time_zone.h"

using util::text::CivilTime;

namespace {

// Unix seconds (truncated toward zero) of a wall-clock time read at an offset east of UTC.
int64_t UnixSecondsAt(const CivilTime& t, int32_t offsetSeconds) {
    const auto ticks = util::text::CivilToTicks(t);
    if (!ticks) throw std::invalid_argument("not a valid date");
    // Local time is ahead of UTC by the offset, so it is subtracted: 08:00 at 28800 seconds is
    // 00:00 UTC.
    return util::text::TicksToUnixSeconds(*ticks - int64_t{offsetSeconds} * util::text::kTicksPerSecond);
}

}  // namespace

int64_t DataTimeInterface::GetSubscriptionEndTimeStamp(std::string_view timeZone) {
    return GetSubscriptionEndTimeStamp(timeZone, util::text::TicksToUnixSeconds(util::text::NowUtcTicks()));
}

int64_t DataTimeInterface::GetSubscriptionEndTimeStamp(std::string_view timeZone, int64_t nowUnixSeconds) {
    const int32_t offset = datetime::StandardOffsetSeconds(timeZone);
    // Adding the offset before the conversion makes the calendar fields read as the zone's own
    // date, which may differ from the UTC date.
    const CivilTime local = util::text::TicksToCivil(util::text::UnixSecondsToTicks(nowUnixSeconds + offset));
    CivilTime end;
    end.year = local.year;
    end.month = local.month + 1;
    if (end.month > 12) {
        end.month = 1;
        ++end.year;
    }
    // 31 January 2023 ends on 28 February 2023. The year carry comes first because the month
    // length depends on the year.
    end.day = std::min(local.day, util::text::DaysInMonth(end.year, end.month));
    return UnixSecondsAt(end, offset);
}

int64_t DataTimeInterface::ConvertDateStringToTimeStamp(std::string_view timeZone, std::string_view dateTime) {
    if (timeZone.empty() || dateTime.empty()) {
        engine::Log::Error("TimeZone或DateTime为空TimeZone：" + std::string(timeZone) + "，DateTIme:" +
                           std::string(dateTime));
        return 0;
    }
    // The zone is looked up before the text is parsed, so an unknown zone throws even if the text
    // carries its own offset.
    const int32_t offset = datetime::StandardOffsetSeconds(timeZone);
    const auto parsed = datetime::ParseDateText(dateTime);
    if (!parsed) throw std::invalid_argument("not a date: \"" + std::string(dateTime) + "\"");
    return UnixSecondsAt(parsed->time, parsed->hasOffset ? parsed->offsetSeconds : offset);
}

int64_t DataTimeInterface::ConvertDateStringToTimeStamp(std::string_view timeZone, const CivilTime& dateTime) {
    return UnixSecondsAt(dateTime, datetime::StandardOffsetSeconds(timeZone));
}

int ExpandUtilsDates::GetDayCountInMonth(int month, int year) {
    if (month < 1 || month > 12) return 30;
    return util::text::DaysInMonth(year, month);
}

namespace {

// Days of a month of any year: the calendar repeats every 400 years.
int MonthLength(int64_t year, int month) {
    // The double remainder keeps negative years in range: -1 becomes 399 and is looked up as 2399.
    return util::text::DaysInMonth(static_cast<int>((year % 400 + 400) % 400) + 2000, month);
}

// Floor division carry: value ends in 0..base-1, the quotient goes to the next field.
int64_t Carry(int64_t& value, int64_t base) {
    // Example with base 60: 90 leaves 30 and carries 1, while -1 leaves 59 and carries -1.
    int64_t q = value / base;
    value %= base;
    if (value < 0) {
        value += base;
        --q;
    }
    return q;
}

}  // namespace

std::string ExpandUtilsDates::GetTimestampByDate(int year, int month, int day, int hour, int min, int sec,
                                                 int dateKind) {
    if (year <= 0 || month < 1 || month > 12) {
        engine::Log::Error("###### GetTimestampByDate Year: " + std::to_string(year) + " Or Month:" +
                           std::to_string(month));
        return "0";
    }
    // Year 51 means 2021; 1970 and later are taken as they are.
    int64_t y = year < 1970 ? int64_t{year} + 1970 : year;
    int m = month;
    int64_t s = sec, mi = min, h = hour;
    // Carries run from seconds upward, since each one changes the next field. The 64-bit copies
    // keep these sums from overflowing int.
    mi += Carry(s, 60);
    h += Carry(mi, 60);
    int64_t d = int64_t{day} + Carry(h, 24);

    // Whole 400-year cycles first (146097 days each), so a huge day number costs no long walk.
    constexpr int64_t kCycleDays = 146097;
    if (d > kCycleDays || d < -kCycleDays) {
        const int64_t cycles = d / kCycleDays;
        d -= cycles * kCycleDays;
        y += cycles * 400;
    }
    while (d <= 0) {
        if (--m < 1) {
            m = 12;
            --y;
        }
        // The month steps back before its length is added: day 0 of March becomes day 28 or 29 of
        // February.
        d += MonthLength(y, m);
    }
    while (d > MonthLength(y, m)) {
        d -= MonthLength(y, m);
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    // The check comes before y is narrowed to int.
    if (y < 1 || y > 9999) throw std::out_of_range("GetTimestampByDate: the date is outside years 1 to 9999");
    CivilTime t;
    t.year = static_cast<int>(y);
    t.month = m;
    t.day = static_cast<int>(d);
    t.hour = static_cast<int>(h);
    t.minute = static_cast<int>(mi);
    t.second = static_cast<int>(s);
    return std::to_string(UnixSecondsAt(t, 0));
}
