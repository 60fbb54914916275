#include "services/datetime/data_time_interface.h"

#include <algorithm>
#include <stdexcept>

#include "engine/log/log.h"
#include "services/datetime/date_text.h"

using datetime::CivilDateTime;

int64_t DataTimeInterface::GetSubscriptionEndTimeStamp(std::string_view timeZone) {
    return GetSubscriptionEndTimeStamp(timeZone, datetime::NowUnixMilliseconds() / 1000);
}

int64_t DataTimeInterface::GetSubscriptionEndTimeStamp(std::string_view timeZone, int64_t nowUnixSeconds) {
    const int32_t offset = datetime::StandardOffsetSeconds(timeZone);
    const CivilDateTime local = datetime::CivilFromSeconds(nowUnixSeconds + offset);
    int64_t year = local.year;
    int month = local.month + 1;
    if (month > 12) {
        month = 1;
        ++year;
    }
    const int day = std::min(local.day, datetime::DaysInMonth(year, month));
    return datetime::DaysFromCivil(year, month, day) * 86400 - offset;
}

int64_t DataTimeInterface::ConvertDateStringToTimeStamp(std::string_view timeZone, std::string_view dateTime) {
    if (timeZone.empty() || dateTime.empty()) {
        engine::Log::Error("TimeZone或DateTime为空TimeZone：" + std::string(timeZone) + "，DateTIme:" +
                           std::string(dateTime));
        return 0;
    }
    const int32_t offset = datetime::StandardOffsetSeconds(timeZone);
    const auto parsed = datetime::ParseDateText(dateTime);
    if (!parsed) throw std::invalid_argument("not a date: \"" + std::string(dateTime) + "\"");
    return datetime::SecondsFromCivil(parsed->time) - (parsed->hasOffset ? parsed->offsetSeconds : offset);
}

int64_t DataTimeInterface::ConvertDateStringToTimeStamp(std::string_view timeZone, const CivilDateTime& dateTime) {
    return datetime::SecondsFromCivil(dateTime) - datetime::StandardOffsetSeconds(timeZone);
}

int ExpandUtilsDates::GetDayCountInMonth(int month, int year) {
    if (month < 1 || month > 12) return 30;
    return datetime::DaysInMonth(year, month);
}

namespace {

// Floor division carry: value ends in 0..base-1, the quotient goes to the next field.
int64_t Carry(int64_t& value, int64_t base) {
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
    int64_t y = year < 1970 ? int64_t{year} + 1970 : year;
    int m = month;
    int64_t s = sec, mi = min, h = hour;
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
        d += datetime::DaysInMonth(y, m);
    }
    while (d > datetime::DaysInMonth(y, m)) {
        d -= datetime::DaysInMonth(y, m);
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    if (y < 1 || y > 9999) throw std::out_of_range("GetTimestampByDate: the date is outside years 1 to 9999");
    const CivilDateTime t{y, m, static_cast<int>(d), static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s), 0};
    return std::to_string(datetime::SecondsFromCivil(t));
}
