/*
 * Parses a date text from left to right with one cursor: date, then optional time, then optional
 * zone. Each part parser moves the cursor past what it accepts, and ParseDateText checks the date,
 * the gaps between parts and that nothing is left over. Day and month order matters only when the
 * year comes last; it comes from DateConventions, which reads it out of an ICU short date pattern
 * or takes the device setting.
 */
#include "services/datetime/date_text.h"

#include <cctype>
#include <memory>
#include <string>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include "util/text/strings.h"

namespace datetime {
namespace {

// A read position over text it does not own, so the text must outlive it. A failed Eat or Number
// consumes nothing, and the position moves only over matched characters, so it stays within the
// text.
class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}

    bool AtEnd() const { return pos_ >= s_.size(); }
    size_t pos() const { return pos_; }
    void Reset(size_t pos) { pos_ = pos; }

    void SkipSpaces() {
        while (!AtEnd() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }
    bool Eat(char c) {
        if (AtEnd() || s_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    bool Eat(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    bool EatIgnoreCase(std::string_view word) {
        if (!util::text::EqualsIgnoreAsciiCase(s_.substr(pos_, word.size()), word)) return false;
        pos_ += word.size();
        return true;
    }
    // 1 to maxDigits decimal digits; the number of digits read goes to *count.
    bool Number(int maxDigits, int64_t& value, int* count = nullptr) {
        int n = 0;
        value = 0;
        // The cast matters because bytes of UTF-8 text can be negative as char, which isdigit does
        // not accept. Digits beyond maxDigits stay unread for the caller to deal with.
        while (!AtEnd() && n < maxDigits && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
            value = value * 10 + (s_[pos_] - '0');
            ++pos_;
            ++n;
        }
        if (count) *count = n;
        return n > 0;
    }
    // The end reads as a null character, which equals none of the separators or signs the parsers
    // test for.
    char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }

private:
    std::string_view s_;
    size_t pos_ = 0;
};

bool ParseDatePart(Cursor& c, util::text::CivilTime& t, const DateConventions& conventions) {
    const size_t start = c.pos();
    int64_t a = 0, b = 0, d = 0;
    int digits = 0;
    // Four leading digits decide for year first. "3/5/2021" yields one digit here, so the cursor
    // goes back and the text is read again with the year last.
    if (!c.Number(4, a, &digits)) return false;
    if (digits == 4) {
        // Year first: 2021-03-05, 2021/3/5, 2021.3.5, 2021年3月5日
        if (c.Eat("年")) {
            if (!c.Number(2, b) || !c.Eat("月") || !c.Number(2, d)) return false;
            c.Eat("日");
        } else {
            const char sep = c.Peek();
            if (sep != '-' && sep != '/' && sep != '.') return false;
            c.Eat(sep);
            // The second separator must equal the first, so "2021-3/5" is refused.
            if (!c.Number(2, b) || !c.Eat(sep) || !c.Number(2, d)) return false;
        }
        t.year = static_cast<int>(a);
        t.month = static_cast<int>(b);
        t.day = static_cast<int>(d);
        return true;
    }
    // Year last: 3/5/2021 month first, 5/3/2021 or 05.03.2021 day first.
    c.Reset(start);
    if (!c.Number(2, a)) return false;
    const char sep = c.Peek();
    // A slash works under both conventions; dots and dashes with the year last are accepted only
    // day first.
    if (sep != '/' && !(conventions.dayFirst && (sep == '.' || sep == '-'))) return false;
    c.Eat(sep);
    if (!c.Number(2, b) || !c.Eat(sep) || !c.Number(4, d, &digits) || digits != 4) return false;
    // "3/5/2021" is 5 March month first and 3 May day first. Ranges are left to ParseDateText.
    t.month = static_cast<int>(conventions.dayFirst ? b : a);
    t.day = static_cast<int>(conventions.dayFirst ? a : b);
    t.year = static_cast<int>(d);
    return true;
}

bool ParseTimePart(Cursor& c, util::text::CivilTime& t) {
    int64_t h = 0, m = 0, s = 0;
    if (!c.Number(2, h) || !c.Eat(':') || !c.Number(2, m)) return false;
    if (c.Eat(':')) {
        if (!c.Number(2, s)) return false;
        if (c.Eat('.') || c.Eat(',')) {
            int64_t frac = 0;
            int digits = 0;
            if (!c.Number(7, frac, &digits)) return false;
            // The fraction is scaled to milliseconds: ".25" becomes 250, and ".1234567" is cut to
            // 123 without rounding.
            while (digits < 3) {
                frac *= 10;
                ++digits;
            }
            while (digits > 3) {
                frac /= 10;
                --digits;
            }
            t.millisecond = static_cast<int>(frac);
        }
    }
    const size_t beforeMeridiem = c.pos();
    c.SkipSpaces();
    const bool am = c.EatIgnoreCase("am");
    const bool pm = !am && c.EatIgnoreCase("pm");
    if (am || pm) {
        if (h < 1 || h > 12) return false;
        // 12 AM becomes 0, 12 PM stays 12 and 2 PM becomes 14. The 1..12 check above refuses forms
        // such as "14:30 PM".
        h = h % 12 + (pm ? 12 : 0);
    } else {
        // With no AM or PM found, the skipped spaces are handed back, so the cursor ends right
        // after the time.
        c.Reset(beforeMeridiem);
    }
    if (h > 23 || m > 59 || s > 59) return false;
    t.hour = static_cast<int>(h);
    t.minute = static_cast<int>(m);
    t.second = static_cast<int>(s);
    return true;
}

bool ParseZonePart(Cursor& c, ParsedDate& out) {
    if (c.Eat('Z') || c.Eat('z')) {
        out.hasOffset = true;
        out.offsetSeconds = 0;
        return true;
    }
    const char sign = c.Peek();
    if (sign != '+' && sign != '-') return false;
    c.Eat(sign);
    int64_t h = 0, m = 0;
    int digits = 0;
    // The digit count tells the forms apart: "+0530" reads as 530 and splits into 5 and 30, "+08"
    // may be followed by ":" and minutes, and three digits are refused.
    if (!c.Number(4, h, &digits)) return false;
    if (digits == 4) {
        m = h % 100;
        h /= 100;
    } else if (digits <= 2) {
        if (c.Eat(':') && !c.Number(2, m)) return false;
    } else {
        return false;
    }
    if (h > 14 || m > 59) return false;
    out.hasOffset = true;
    // The sign covers hours and minutes together: "-05:00" gives -18000.
    out.offsetSeconds = static_cast<int32_t>((h * 3600 + m * 60) * (sign == '-' ? -1 : 1));
    return true;
}

}  // namespace

DateConventions DateConventions::ForLocale(std::string_view localeId) {
    DateConventions out;
    const icu::Locale locale(std::string(localeId).c_str());
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
    // Without a pattern to inspect, the month-first default stands.
    if (simple == nullptr) return out;
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    std::string p;
    pattern.toUTF8String(p);
    // The first of d, M (or L) and y outside quoted text.
    bool quoted = false;
    for (char ch : p) {
        // A doubled quote, which is a literal apostrophe in a pattern, flips the flag twice and so
        // changes nothing.
        if (ch == '\'') quoted = !quoted;
        if (quoted) continue;
        if (ch == 'd') {
            out.dayFirst = true;
            break;
        }
        if (ch == 'M' || ch == 'L' || ch == 'y') break;
    }
    return out;
}

namespace {
DateConventions& DeviceConventions() {
    // Set up from the default locale on first use. The reference is to the stored object itself,
    // which is how SetDevice replaces the value that Device returns.
    static DateConventions device = [] {
        const std::string_view name = icu::Locale::getDefault().getName();
        return name.empty() || name == "en_US_POSIX" || name == "c" ? DateConventions()
                                                                   : DateConventions::ForLocale(name);
    }();
    return device;
}
}  // namespace

const DateConventions& DateConventions::Device() { return DeviceConventions(); }
void DateConventions::SetDevice(DateConventions conventions) { DeviceConventions() = conventions; }

std::optional<ParsedDate> ParseDateText(std::string_view text, const DateConventions& conventions) {
    Cursor c(util::text::Trim(text));
    ParsedDate out;
    if (!ParseDatePart(c, out.time, conventions)) return std::nullopt;
    // The month is checked before DaysInMonth is called with it, and the || order guarantees that.
    if (out.time.year < 1 || out.time.year > 9999 || out.time.month < 1 || out.time.month > 12 ||
        out.time.day < 1 || out.time.day > util::text::DaysInMonth(out.time.year, out.time.month))
        return std::nullopt;
    if (!c.AtEnd()) {
        const size_t beforeTime = c.pos();
        const bool t = c.Eat('T');
        if (!t) c.SkipSpaces();
        // An unmoved cursor means neither "T" nor a space followed the date. As a time has to come
        // next, a zone directly after a date, as in "2021-03-05Z", is refused.
        if (c.pos() == beforeTime || !ParseTimePart(c, out.time)) return std::nullopt;
    }
    if (!c.AtEnd()) {
        c.SkipSpaces();
        if (!ParseZonePart(c, out)) return std::nullopt;
    }
    if (!c.AtEnd()) return std::nullopt;
    return out;
}

}  // namespace datetime
