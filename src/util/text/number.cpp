/*
 * Converts numbers to text and back and rounds them, taking separators, signs and symbols from a
 * NumberFormat. Formatting runs through DecimalDigits: ExactDigits, ShortestDigits or
 * IntegerDigits fill it, RoundSignificant or RoundDecimals shorten it, and the Append functions
 * write it out without rounding, so rounding has to come first. Non-finite values have no digits
 * and are written by AppendNonFinite before that path starts. Parsing with a format rewrites the
 * text into the invariant syntax and then uses the same parser as the overloads without one. The
 * device format is shared state that SetDevice replaces.
 */
#include "util/text/number.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include "util/text/decimal_digits.h"

namespace util::text {

// ---------------------------------------------------------------------------------------------
// Number formats

const NumberFormat& NumberFormat::Invariant() {
    static const NumberFormat invariant;
    return invariant;
}

// Starts from the invariant format, which each early return hands back unchanged. If only the
// grouping step fails, the result has the locale's symbols with the invariant group sizes.
NumberFormat NumberFormat::ForLocale(std::string_view localeId) {
    NumberFormat format;
    const icu::Locale locale(std::string(localeId).c_str());
    if (locale.isBogus()) return format;
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(locale, status);
    if (U_FAILURE(status)) return format;
    // ICU answers an id it has no data for with another locale's data (the default's or its
    // root's): keep the invariant format then.
    const icu::Locale actual = symbols.getLocale(ULOC_ACTUAL_LOCALE, status);
    if (U_FAILURE(status) || std::string_view(actual.getLanguage()) != std::string_view(locale.getLanguage()))
        return format;
    auto symbol = [&](icu::DecimalFormatSymbols::ENumberFormatSymbol which) {
        std::string text;
        symbols.getConstSymbol(which).toUTF8String(text);
        return text;
    };
    format.decimalSeparator = symbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    format.groupSeparator = symbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
    format.negativeSign = symbol(icu::DecimalFormatSymbols::kMinusSignSymbol);
    format.nanSymbol = symbol(icu::DecimalFormatSymbols::kNaNSymbol);
    format.positiveInfinitySymbol = symbol(icu::DecimalFormatSymbols::kInfinitySymbol);
    format.negativeInfinitySymbol = format.negativeSign + format.positiveInfinitySymbol;

    status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> numberFormat(icu::NumberFormat::createInstance(locale, status));
    if (U_SUCCESS(status)) {
        if (auto* decimal = dynamic_cast<icu::DecimalFormat*>(numberFormat.get())) {
            const int primary = decimal->getGroupingSize();
            const int secondary = decimal->getSecondaryGroupingSize();
            // Sizes run from the point leftwards and the last one repeats: {3} gives 1,234,567,
            // {3, 2} gives 12,34,567, and {0} turns grouping off in AppendGroupedInteger.
            if (!decimal->isGroupingUsed() || primary <= 0) format.groupSizes = {0};
            else if (secondary > 0 && secondary != primary) format.groupSizes = {primary, secondary};
            else format.groupSizes = {primary};
        }
    }
    return format;
}

namespace {
// Holds the one device format, detected at the first call of Device or SetDevice; later changes of
// ICU's default locale are not picked up.
NumberFormat& DeviceSlot() {
    // The C/POSIX locale of a bare machine means "no preference", not POSIX's ungrouped format.
    static NumberFormat device = [] {
        const std::string_view name = icu::Locale::getDefault().getName();
        return name.empty() || name == "en_US_POSIX" || name == "c" ? NumberFormat() : NumberFormat::ForLocale(name);
    }();
    return device;
}
}  // namespace

const NumberFormat& NumberFormat::Device() { return DeviceSlot(); }

// Assigns into the object whose reference Device returns, so references obtained earlier show the
// new format too.
void NumberFormat::SetDevice(NumberFormat format) { DeviceSlot() = std::move(format); }

// ---------------------------------------------------------------------------------------------
// Decimal digits

namespace detail {

namespace {

// The digits stand for 0.d1d2d3... times 10^point, so dropping trailing zeros leaves point alone:
// 1200 is "12" with point 4. When no digit remains, point becomes 0, which gives zero a single
// form.
void StripTrailingZeros(DecimalDigits& d) {
    while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
    if (d.count == 0) d.point = 0;
}

// Reads "ddd.ddd" (no sign) into digits, dropping leading and trailing zeros.
void ReadPlainDigits(const char* first, const char* last, DecimalDigits& out) {
    const char* dot = std::find(first, last, '.');
    out.count = 0;
    out.point = static_cast<int>(dot - first);
    for (const char* p = first; p < last; ++p) {
        if (*p == '.') continue;
        if (out.count == 0 && *p == '0') {
            // Each leading zero moves the point one place left: "0.05" starts at point 1, drops
            // two zeros and ends as "5" with point -1.
            --out.point;
            continue;
        }
        out.digits[out.count++] = *p;
    }
    StripTrailingZeros(out);
}

}  // namespace

// Expands the stored binary value in full, so later rounding sees its true size: 1.005 is stored
// slightly lower and rounds to 1.00 at two decimals. Zero, NaN and infinity all leave count 0.
void ExactDigits(double value, DecimalDigits& out) {
    out.negative = std::signbit(value);
    const double a = std::fabs(value);
    out.count = 0;
    out.point = 0;
    if (a == 0 || !std::isfinite(a)) return;
    // a = m * 2^e with m odd: the exact expansion has max(0, -e) places after the point.
    int e = 0;
    const double f = std::frexp(a, &e);
    // A double has 53 significant bits, so this scaling loses nothing. For 0.75, m is 3 * 2^51, e
    // becomes -53 + 51 = -2, and two places print the value completely.
    auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
    e -= 53;
    e += std::countr_zero(m);
    const int places = e < 0 ? -e : 0;
    char buf[1700];  // 309 integer digits or 1074 places at most
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, places);
    ReadPlainDigits(buf, res.ptr, out);
}

namespace {

// Takes the fewest digits that read back as the same Float, so a float must not be widened to
// double first: 0.1f would then need many more digits.
template <class Float>
void ShortestDigitsOf(Float value, DecimalDigits& out) {
    out.negative = std::signbit(value);
    const Float a = std::fabs(value);
    out.count = 0;
    out.point = 0;
    if (a == 0 || !std::isfinite(a)) return;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    const char* e = std::find(buf, res.ptr, 'e');
    int exponent = 0;
    const char* expFirst = e + 1;
    if (expFirst < res.ptr && *expFirst == '+') ++expFirst;
    std::from_chars(expFirst, res.ptr, exponent);
    for (const char* p = buf; p < e; ++p)
        if (*p != '.') out.digits[out.count++] = *p;
    // Scientific form has one digit before the dot, DecimalDigits has none: 150 prints as
    // "1.5e+02" and becomes "15" with point 3.
    out.point = exponent + 1;
    StripTrailingZeros(out);
}

}  // namespace

void ShortestDigits(double value, DecimalDigits& out) { ShortestDigitsOf(value, out); }
void ShortestDigits(float value, DecimalDigits& out) { ShortestDigitsOf(value, out); }

void IntegerDigits(std::uint64_t magnitude, bool negative, DecimalDigits& out) {
    out.negative = negative;
    const auto res = std::to_chars(out.digits, out.digits + sizeof out.digits, magnitude);
    out.count = static_cast<int>(res.ptr - out.digits);
    out.point = out.count;
    if (magnitude == 0) out.count = 0;
    StripTrailingZeros(out);
}

// Rounds half away from zero on the decimal digits. The first dropped digit is enough to decide,
// whatever follows it: "125" cut to two digits gives "13".
void RoundSignificant(DecimalDigits& d, int significant) {
    if (d.count <= significant) return;
    if (significant <= 0) {
        // Only the first digit decides: 0.5 and above becomes one unit of the next place.
        const bool up = d.digits[0] >= '5';
        d.count = up ? 1 : 0;
        if (up) {
            d.digits[0] = '1';
            ++d.point;
        } else {
            d.point = 0;
        }
        return;
    }
    const bool up = d.digits[significant] >= '5';
    d.count = significant;
    if (up) {
        int i = significant - 1;
        while (i >= 0 && d.digits[i] == '9') --i;
        // All kept digits were 9: 9.96 at two digits is "996" with point 1 and becomes "1" with
        // point 2, which is 10.
        if (i < 0) {
            d.digits[0] = '1';
            d.count = 1;
            ++d.point;
            return;
        }
        ++d.digits[i];
        // The nines behind the raised digit have turned into zeros, so they are cut: 1.996 at
        // three digits becomes "2".
        d.count = i + 1;
    }
    StripTrailingZeros(d);
}

void RoundDecimals(DecimalDigits& d, int decimals) {
    // Digits before the point plus wanted decimals: 12.345 at two decimals keeps 2 + 2 = 4. For
    // 0.05 at one decimal, point is -1 and keep is 0, so the first digit alone decides and gives
    // 0.1.
    const int keep = d.point + decimals;
    if (d.count <= keep) return;
    // The value is then below a tenth of the last kept place, so it cannot round up: 0.09 at no
    // decimals has point -1.
    if (keep < 0) {
        d.count = 0;
        d.point = 0;
        return;
    }
    RoundSignificant(d, keep);
}

namespace {

void AppendExponentPart(std::string& out, int exponent, char letter, int minDigits) {
    out.push_back(letter);
    out.push_back(exponent < 0 ? '-' : '+');
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, exponent < 0 ? -exponent : exponent);
    const int len = static_cast<int>(res.ptr - buf);
    for (int i = len; i < minDigits; ++i) out.push_back('0');
    out.append(buf, res.ptr);
}

}  // namespace

void AppendGroupedInteger(std::string& out, const char* digits, int len, const NumberFormat& format) {
    // Group k (counted from the point leftwards) has size sizes[k], the last size repeating; a
    // size of 0 leaves the digits before it ungrouped.
    const std::vector<int>& sizes = format.groupSizes;
    auto sizeOf = [&](std::size_t k) { return sizes.empty() ? 0 : sizes[std::min(k, sizes.size() - 1)]; };
    std::size_t count = 0;
    int rest = len;
    // Counts the groups from the right first, because output runs from the left: "1234567" with
    // {3, 2} goes 7, 4, 2 and leaves "12" in front. Stopping at rest <= size avoids a leading
    // separator.
    for (;;) {
        const int size = sizeOf(count);
        if (size <= 0 || rest <= size) break;
        rest -= size;
        ++count;
    }
    out.append(digits, rest);
    int pos = rest;
    for (std::size_t k = count; k-- > 0;) {
        out.append(format.groupSeparator);
        out.append(digits + pos, sizeOf(k));
        pos += sizeOf(k);
    }
}

void AppendGeneral(std::string& out, const DecimalDigits& d, int exponentLimit, const NumberFormat& format,
                   char exponentLetter) {
    if (d.IsZero()) {
        out.push_back('0');
        return;
    }
    if (d.negative) out.append(format.negativeSign);
    const int exponent = d.point - 1;
    // Plain notation covers 10^-5 up to just below 10^exponentLimit: 0.00001 has exponent -5 and
    // stays plain, while 0.000001 goes to exponent form.
    if (exponent < -5 || exponent >= exponentLimit) {
        out.push_back(d.digits[0]);
        if (d.count > 1) {
            out.append(format.decimalSeparator);
            out.append(d.digits + 1, d.count - 1);
        }
        AppendExponentPart(out, exponent, exponentLetter, 2);
    } else if (d.point <= 0) {
        out.push_back('0');
        out.append(format.decimalSeparator);
        out.append(static_cast<std::size_t>(-d.point), '0');
        out.append(d.digits, d.count);
    } else if (d.count <= d.point) {
        // Puts back the zeros that stripping removed: "12" with point 4 prints as 1200.
        out.append(d.digits, d.count);
        out.append(static_cast<std::size_t>(d.point - d.count), '0');
    } else {
        out.append(d.digits, d.point);
        out.append(format.decimalSeparator);
        out.append(d.digits + d.point, d.count - d.point);
    }
}

// Cuts off digits past the given decimals, so call RoundDecimals first. Zero gets no sign, which
// keeps -0.001 at two decimals from printing as "-0.00".
void AppendFixedDigits(std::string& out, const DecimalDigits& d, int decimals, const NumberFormat& format,
                       bool grouped) {
    if (d.negative && !d.IsZero()) out.append(format.negativeSign);
    if (d.point <= 0 || d.IsZero()) {
        out.push_back('0');
    } else {
        char intBuf[800];
        const int have = std::min(d.count, d.point);
        const int len = std::min(d.point, static_cast<int>(sizeof intBuf));
        std::memcpy(intBuf, d.digits, have);
        std::memset(intBuf + have, '0', len - have);
        if (grouped) AppendGroupedInteger(out, intBuf, len, format);
        else out.append(intBuf, len);
    }
    if (decimals <= 0) return;
    out.append(format.decimalSeparator);
    for (int j = 0; j < decimals; ++j) {
        // May fall before the first or past the last stored digit, where a zero is written: "5"
        // with point -1 at three decimals reads indexes -1, 0, 1 and prints 050.
        const int idx = d.point + j;
        out.push_back(!d.IsZero() && idx >= 0 && idx < d.count ? d.digits[idx] : '0');
    }
}

// Expects d already rounded to decimals + 1 significant digits and fills missing ones with zeros:
// "123" with point 4, three decimals and three exponent digits gives 1.230e+003.
void AppendExponent(std::string& out, const DecimalDigits& d, int decimals, bool upper, int minExponentDigits,
                    const NumberFormat& format) {
    if (d.negative && !d.IsZero()) out.append(format.negativeSign);
    out.push_back(d.IsZero() ? '0' : d.digits[0]);
    if (decimals > 0) {
        out.append(format.decimalSeparator);
        for (int j = 1; j <= decimals; ++j) out.push_back(j < d.count ? d.digits[j] : '0');
    }
    AppendExponentPart(out, d.IsZero() ? 0 : d.point - 1, upper ? 'E' : 'e', minExponentDigits);
}

// Returns false and writes nothing for finite values; callers run it first and go on to the digits
// only then.
bool AppendNonFinite(std::string& out, double value, const NumberFormat& format) {
    if (std::isnan(value)) out.append(format.nanSymbol);
    else if (value == std::numeric_limits<double>::infinity()) out.append(format.positiveInfinitySymbol);
    else if (value == -std::numeric_limits<double>::infinity()) out.append(format.negativeInfinitySymbol);
    else return false;
    return true;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Formatting

void AppendUInt(std::string& out, std::uint64_t value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

void AppendInt(std::string& out, std::int64_t value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

std::string FormatInt(std::int64_t value) {
    std::string out;
    AppendInt(out, value);
    return out;
}

std::string FormatUInt(std::uint64_t value) {
    std::string out;
    AppendUInt(out, value);
    return out;
}

// Rounds the exact value to 7 significant digits, so the text need not read back as the same
// float: 16777216 becomes 1.677722 times 10^7, in exponent form because its exponent reaches the
// limit.
void AppendFloat(std::string& out, float value) {
    if (detail::AppendNonFinite(out, value, NumberFormat::Invariant())) return;
    detail::DecimalDigits d;
    detail::ExactDigits(value, d);
    detail::RoundSignificant(d, 7);
    detail::AppendGeneral(out, d, 7, NumberFormat::Invariant());
}

std::string FormatFloat(float value) {
    std::string out;
    AppendFloat(out, value);
    return out;
}

// Uses the shortest digits that read back as the same double; from 10^15 on they appear in
// exponent form.
void AppendDouble(std::string& out, double value) {
    if (detail::AppendNonFinite(out, value, NumberFormat::Invariant())) return;
    detail::DecimalDigits d;
    detail::ShortestDigits(value, d);
    detail::AppendGeneral(out, d, 15, NumberFormat::Invariant());
}

std::string FormatDouble(double value) {
    std::string out;
    AppendDouble(out, value);
    return out;
}

namespace {
constexpr int kMaxDecimals = 99;

// Shared by FormatFixed and FormatGrouped. At no decimals, 1234.5 is "12345" with point 4, rounds
// up to "1235" and prints as 1,235 when grouped in threes.
std::string FixedOrGrouped(double value, int decimals, const NumberFormat& format, bool grouped) {
    std::string out;
    if (detail::AppendNonFinite(out, value, format)) return out;
    // Out-of-range requests are adjusted, not refused: -1 acts as 0 and 150 as 99.
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    detail::DecimalDigits d;
    detail::ExactDigits(value, d);
    detail::RoundDecimals(d, decimals);
    detail::AppendFixedDigits(out, d, decimals, format, grouped);
    return out;
}
}  // namespace

std::string FormatFixed(double value, int decimals, const NumberFormat& format) {
    return FixedOrGrouped(value, decimals, format, false);
}

std::string FormatGrouped(double value, int decimals, const NumberFormat& format) {
    return FixedOrGrouped(value, decimals, format, true);
}

// ---------------------------------------------------------------------------------------------
// Rounding

double RoundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    const double t = std::trunc(value);
    const double frac = value - t;
    // A tie keeps an even t and moves an odd one away from zero: 2.5 gives 2, 3.5 gives 4, -3.5
    // gives -4. For negative even t, fmod yields -0.0, which still equals 0.
    if (std::fabs(frac) == 0.5) return std::fmod(t, 2.0) == 0 ? t : t + std::copysign(1.0, value);
    return std::round(value);
}

double RoundHalfAwayFromZero(double value) { return std::round(value); }

std::int32_t RoundToEvenInt32(double value) {
    if (std::isnan(value)) return 0;
    const double r = RoundHalfEven(value);
    // Casting an out-of-range double to an integer is undefined in C++, so large values and
    // infinities are pinned to the limits first.
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// ---------------------------------------------------------------------------------------------
// Parsing

namespace {

constexpr bool IsParseWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view TrimParseWhite(std::string_view s) {
    while (!s.empty() && IsParseWhite(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsParseWhite(s.back())) s.remove_suffix(1);
    return s;
}

template <class Int>
std::optional<Int> ParseIntegral(std::string_view text) {
    std::string_view s = TrimParseWhite(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    using U = std::make_unsigned_t<Int>;
    // Negative numbers reach one further than positive ones: 2147483648 against 2147483647 for 32
    // bits.
    const U limit = negative ? static_cast<U>(std::numeric_limits<Int>::max()) + 1 : std::numeric_limits<Int>::max();
    U value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<U>(c - '0');
        // Tested before multiplying so that value cannot wrap: with limit 2147483647 and value
        // 214748364, digit 7 passes and digit 8 fails, because (limit - 8) / 10 is 214748363.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = static_cast<U>(value * 10 + digit);
    }
    // Negates in the unsigned type, since the smallest integer's magnitude has no positive signed
    // counterpart.
    if (negative) return static_cast<Int>(U(0) - value);
    return static_cast<Int>(value);
}

template <class Float>
std::optional<Float> ParseFloating(std::string_view text) {
    std::string_view s = TrimParseWhite(text);
    if (s.empty()) return std::nullopt;
    bool negative = false;
    std::string_view body = s;
    // The sign is taken off by hand because from_chars accepts no '+'; signedValue puts it back.
    if (body.front() == '-' || body.front() == '+') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    const auto signedValue = [negative](Float v) { return negative ? -v : v; };
    auto equalsNoCase = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            char c = a[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != b[i]) return false;
        }
        return true;
    };
    if (equalsNoCase(body, "infinity") || body == "\xE2\x88\x9E")
        return signedValue(std::numeric_limits<Float>::infinity());
    if (equalsNoCase(s, "nan")) return std::numeric_limits<Float>::quiet_NaN();
    // Requires a digit or dot up front, which keeps out a second sign and from_chars' own "inf"
    // and "nan" spellings.
    if (body.empty() || !((body.front() >= '0' && body.front() <= '9') || body.front() == '.')) return std::nullopt;

    // Drop group separators of the integer part ("1,234.5"); each must follow a digit.
    std::string cleaned;
    std::string_view number = body;
    const std::size_t comma = body.find(',');
    if (comma != std::string_view::npos) {
        // Without a dot or exponent this is npos, and commas may follow any digit. Group widths
        // are not compared: "12,34" reads as 1234.
        const std::size_t intEnd = std::min(body.find('.'), body.find_first_of("eE"));
        cleaned.reserve(body.size());
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body[i] == ',') {
                if (i >= intEnd || i == 0 || body[i - 1] < '0' || body[i - 1] > '9') return std::nullopt;
                continue;
            }
            cleaned.push_back(body[i]);
        }
        // number only views the characters, so cleaned is declared outside this block to outlive
        // it.
        number = cleaned;
    }

    Float value{};
    const char* first = number.data();
    const char* last = first + number.size();
    const auto res = std::from_chars(first, last, value, std::chars_format::general);
    // Leftover characters mean the text as a whole is not a number, as with "1.5x", "1e" or a lone
    // ".".
    if (res.ptr != last) return std::nullopt;
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero: compare the decimal magnitude with zero.
        const std::size_t ePos = number.find_first_of("eE");
        const std::string_view mantissa = number.substr(0, ePos);
        long exponent = 0;
        if (ePos != std::string_view::npos) {
            std::string_view ex = number.substr(ePos + 1);
            if (!ex.empty() && ex.front() == '+') ex.remove_prefix(1);
            long long e = 0;
            const auto er = std::from_chars(ex.data(), ex.data() + ex.size(), e);
            exponent = er.ec == std::errc::result_out_of_range ? (ex.front() == '-' ? -100000 : 100000)
                                                               : static_cast<long>(std::clamp(e, -100000LL, 100000LL));
        }
        const std::size_t dot = std::min(mantissa.find('.'), mantissa.size());
        const std::size_t firstNonZero = mantissa.find_first_of("123456789");
        if (firstNonZero == std::string_view::npos) return signedValue(Float(0));
        // Decimal exponent of the first nonzero digit: 2 for "123", -3 for "0.001". Adding the
        // written exponent gives the magnitude, so 1e400 becomes infinity and 1e-400 zero.
        const long power = firstNonZero < dot ? static_cast<long>(dot - firstNonZero - 1)
                                              : -static_cast<long>(firstNonZero - dot);
        return signedValue(power + exponent >= 0 ? std::numeric_limits<Float>::infinity() : Float(0));
    }
    if (res.ec != std::errc()) return std::nullopt;
    return signedValue(value);
}

// Rewrites a number text of the given format into the invariant syntax (nullopt: not a number
// text of that format, e.g. an invariant "." where the format's decimal separator is ",").
std::optional<std::string> ToInvariantSyntax(std::string_view text, const NumberFormat& f) {
    const std::string_view s = TrimParseWhite(text);
    if (s == f.nanSymbol) return std::string("NaN");
    if (s == f.positiveInfinitySymbol) return std::string("Infinity");
    if (s == f.negativeInfinitySymbol) return std::string("-Infinity");
    const auto startsWith = [&](std::size_t i, const std::string& sep) {
        // An empty separator would match at each position without moving i, and the loop would not
        // end.
        return !sep.empty() && s.compare(i, sep.size(), sep) == 0;
    };
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // Separators of several bytes are replaced and skipped whole. With "," as decimal and "."
        // as group separator, "1.234,5" becomes "1,234.5", which ParseFloating reads as 1234.5.
        if (startsWith(i, f.decimalSeparator)) {
            out.push_back('.');
            i += f.decimalSeparator.size();
        } else if (startsWith(i, f.groupSeparator)) {
            out.push_back(',');
            i += f.groupSeparator.size();
        } else if (i == 0 && startsWith(i, f.negativeSign)) {
            // Only a leading sign is translated; the '-' of an exponent passes through as it is.
            out.push_back('-');
            i += f.negativeSign.size();
        } else if ((s[i] == '.' && f.decimalSeparator != ".") || (s[i] == ',' && f.groupSeparator != ",")) {
            return std::nullopt;  // a separator of another format
        } else {
            out.push_back(s[i++]);
        }
    }
    return out;
}

template <class Float>
std::optional<Float> ParseFloatingIn(std::string_view text, const NumberFormat& format) {
    const auto invariant = ToInvariantSyntax(text, format);
    if (!invariant) return std::nullopt;
    return ParseFloating<Float>(*invariant);
}

}  // namespace

std::optional<double> ParseDouble(std::string_view text, const NumberFormat& format) {
    return ParseFloatingIn<double>(text, format);
}
std::optional<float> ParseFloat(std::string_view text, const NumberFormat& format) {
    return ParseFloatingIn<float>(text, format);
}

// Integers take no format and no group separators, so "1,234" gives nullopt.
std::optional<std::int32_t> ParseInt32(std::string_view text) { return ParseIntegral<std::int32_t>(text); }
std::optional<std::int64_t> ParseInt64(std::string_view text) { return ParseIntegral<std::int64_t>(text); }
std::optional<double> ParseDouble(std::string_view text) { return ParseFloating<double>(text); }
std::optional<float> ParseFloat(std::string_view text) { return ParseFloating<float>(text); }

}  // namespace util::text
