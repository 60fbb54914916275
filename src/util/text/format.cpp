/*
 * Formats typed arguments into text from templates with placeholders such as {0,8:F2}. Format
 * calls AppendFormat, which copies literal text and parses the placeholders; AppendFormatted then
 * renders one argument and pads it, passing numbers to AppendNumber. That picks a one-letter
 * standard format or hands a digit pattern to AppendCustom. Finite numbers in most formats become
 * a DecimalDigits value that is scaled and rounded as decimal digits before layout, so binary
 * arithmetic adds no error. Failures travel back as false plus a message, and AppendFormatted and
 * AppendFormat cut the output back to its length on entry.
 */
#include "util/text/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "util/text/decimal_digits.h"
#include "util/text/hex.h"
#include "util/text/strings.h"
#include "util/text/utf.h"

namespace util::text {

namespace {

using detail::DecimalDigits;

// Exclusive limits for ParseNumber. They keep its running value far from overflow and bound the
// padding one placeholder can request.
constexpr int kMaxIndex = 1000000;
constexpr int kMaxAlignment = 1000000;

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

bool IsInteger(FormatArg::Kind k) { return k == FormatArg::Kind::Int || k == FormatArg::Kind::UInt; }

// Integers give 0 here, so callers test IsInteger or go through ExactDigitsOf, which keeps 64-bit
// values exact where a double would lose digits beyond 2^53.
double AsDouble(const FormatArg& a) {
    switch (a.kind()) {
        case FormatArg::Kind::Double: return a.asDouble();
        case FormatArg::Kind::Float: return a.asFloat();
        default: return 0;
    }
}

// Subtracts in unsigned arithmetic because negating the smallest int64 would overflow; that value
// gives 9223372036854775808.
std::uint64_t Magnitude(std::int64_t v) { return v < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(v) : v; }

// The exact decimal digits of a finite number argument.
void ExactDigitsOf(const FormatArg& a, DecimalDigits& d) {
    switch (a.kind()) {
        case FormatArg::Kind::Int: detail::IntegerDigits(Magnitude(a.asInt()), a.asInt() < 0, d); break;
        case FormatArg::Kind::UInt: detail::IntegerDigits(a.asUInt(), false, d); break;
        default: detail::ExactDigits(AsDouble(a), d); break;
    }
}

void AppendHex(std::string& out, std::uint64_t value, int minDigits, bool upper) {
    char buf[16];
    int n = 0;
    // Digits come out lowest first and are written back in reverse. The do loop lets 0 yield one
    // digit, and 16 places hold any 64-bit value.
    do {
        buf[n++] = HexDigit(static_cast<unsigned>(value & 0xF), upper);
        value >>= 4;
    } while (value != 0);
    for (int i = n; i < minDigits; ++i) out.push_back('0');
    while (n > 0) out.push_back(buf[--n]);
}

// A custom digit pattern: [prefix] pattern of 0 # , . [suffix], with % in the texts around.
bool AppendCustom(std::string& out, const FormatArg& arg, std::string_view spec, const NumberFormat& numbers,
                  std::string* error) {
    // For "$#,##0.00 each" the prefix is "$", the pattern "#,##0.00" and the suffix " each".
    const std::size_t start = spec.find_first_of("0#.");
    const std::size_t last = spec.find_last_of("0#");
    if (start == std::string_view::npos || last == std::string_view::npos || last < start)
        return Fail(error, "invalid format \"" + std::string(spec) + "\"");
    std::size_t end = last + 1;  // ',' and '.' right after the last placeholder belong to the pattern
    while (end < spec.size() && (spec[end] == ',' || spec[end] == '.')) ++end;
    const std::string_view prefix = spec.substr(0, start);
    const std::string_view pattern = spec.substr(start, end - start);
    const std::string_view suffix = spec.substr(end);
    // Each '%' outside the pattern multiplies the value by 100 and is still printed as part of the
    // surrounding text.
    int percents = 0;
    for (const std::string_view around : {prefix, suffix}) {
        for (const char c : around) {
            if (c == '%') ++percents;
            else if (std::string_view("0#.,;\\'\"Ee").find(c) != std::string_view::npos)
                return Fail(error, "unsupported format \"" + std::string(spec) + "\"");
        }
    }
    const std::size_t dot = pattern.find('.');
    const std::string_view intPart = pattern.substr(0, dot);
    const std::string_view fracPart = dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
    if (fracPart.find_first_not_of("0#") != std::string_view::npos)
        return Fail(error, "unsupported format \"" + std::string(spec) + "\"");

    // Integer part: placeholders from the first '0' are forced; a ',' between placeholders
    // groups, ',' at the end of the integer part divides by 1000 each.
    int minInt = 0;
    // Once a '0' is seen, later '#' places count as forced too: "#,##0" needs 1 integer digit,
    // "0##" needs 3.
    bool forced = false;
    bool grouped = false;
    int scale = 0;
    std::size_t intEnd = intPart.size();
    // Trailing commas are taken off first so that they scale and do not group: "0,," shows
    // 12345678 as 12.
    while (intEnd > 0 && intPart[intEnd - 1] == ',') {
        ++scale;
        --intEnd;
    }
    for (std::size_t i = 0; i < intEnd; ++i) {
        const char c = intPart[i];
        if (c == '0') forced = true;
        if (c == '0' || c == '#') {
            if (forced) ++minInt;
        } else if (c == ',') {
            grouped = true;
        } else {
            return Fail(error, "unsupported format \"" + std::string(spec) + "\"");
        }
    }
    const int maxFrac = static_cast<int>(fracPart.size());
    const std::size_t lastZero = fracPart.find_last_of('0');
    // Places up to the last '0' are kept and later '#' places are dropped when zero: with "0.0#",
    // 1.50 prints as 1.5 and 2 as 2.0.
    const int minFrac = lastZero == std::string_view::npos ? 0 : static_cast<int>(lastZero) + 1;

    const double v = AsDouble(arg);
    // NaN and infinities are written without the prefix and suffix.
    if (!IsInteger(arg.kind()) && detail::AppendNonFinite(out, v, numbers)) return true;
    DecimalDigits d;
    ExactDigitsOf(arg, d);
    // Moving the decimal point scales exactly. This must come before rounding: 0.125 with "0.0%"
    // becomes 12.5 first and prints as 12.5%, while rounding first would lose digits.
    if (!d.IsZero()) d.point += 2 * percents - 3 * scale;
    detail::RoundDecimals(d, maxFrac);

    // Tested after rounding, so -0.001 with "0.00" prints 0.00 without a sign. The sign goes
    // before the prefix.
    if (d.negative && !d.IsZero()) out.append(numbers.negativeSign);
    out.append(prefix);
    std::string intDigits;
    if (!d.IsZero() && d.point > 0) {
        // Takes the digits left of the point and fills with zeros when the number has fewer:
        // digits "12" with point 4 give "1200".
        intDigits.assign(d.digits, std::min(d.count, d.point));
        intDigits.append(static_cast<std::size_t>(std::max(0, d.point - d.count)), '0');
    }
    // Without a forced place the integer part may stay empty, so 0.5 with "#.0" prints as ".5"
    // when the separator is a point.
    if (static_cast<int>(intDigits.size()) < minInt) intDigits.insert(0, minInt - intDigits.size(), '0');
    if (grouped) detail::AppendGroupedInteger(out, intDigits.data(), static_cast<int>(intDigits.size()), numbers);
    else out.append(intDigits);
    std::string frac;
    for (int j = 0; j < maxFrac; ++j) {
        // Positions outside the stored digits read as zero. For 0.05 at two places the digits are
        // "5" with point -1, so the indexes -1 and 0 give "05".
        const int idx = d.point + j;
        frac.push_back(!d.IsZero() && idx >= 0 && idx < d.count ? d.digits[idx] : '0');
    }
    while (static_cast<int>(frac.size()) > minFrac && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) {
        out.append(numbers.decimalSeparator);
        out.append(frac);
    }
    out.append(suffix);
    return true;
}

// Chooses the layout from the format text. A leading letter commits to a standard format, so
// "F123" is an error, while text starting otherwise, such as "0.00", is a custom pattern. An empty
// text formats like 'G' without a precision.
bool AppendNumber(std::string& out, const FormatArg& arg, std::string_view spec, const NumberFormat& numbers,
                  std::string* error) {
    const FormatArg::Kind kind = arg.kind();
    // A standard format is one letter and at most two digits of precision.
    char letter = 0;
    // Stays -1 when no digits follow the letter, which lets the cases below tell "F" (two
    // decimals) from "F0" (none).
    int precision = -1;
    if (!spec.empty()) {
        const char c = spec[0];
        const bool isLetter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digitsOk = spec.size() <= 3;
        for (std::size_t i = 1; i < spec.size() && digitsOk; ++i) digitsOk = spec[i] >= '0' && spec[i] <= '9';
        if (isLetter && digitsOk) {
            letter = c;
            if (spec.size() > 1) {
                precision = 0;
                for (std::size_t i = 1; i < spec.size(); ++i) precision = precision * 10 + (spec[i] - '0');
            }
        } else if (isLetter) {
            return Fail(error, "invalid format \"" + std::string(spec) + "\"");
        } else {
            return AppendCustom(out, arg, spec, numbers, error);
        }
    }
    const char upper = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter);
    const double v = AsDouble(arg);
    const bool finite = IsInteger(kind) || std::isfinite(v);

    switch (upper) {
        case 0:
        case 'G':
        case 'R': {
            if (!finite) {
                detail::AppendNonFinite(out, v, numbers);
                return true;
            }
            DecimalDigits d;
            int limit = 15;
            // "G0" fails this test and falls through to the defaults by type. "G3" turns 12345.6
            // into the digits 123 and, with the limit also 3, the exponent form.
            if (upper == 'G' && precision > 0) {
                ExactDigitsOf(arg, d);
                detail::RoundSignificant(d, precision);
                limit = precision;
            } else if (IsInteger(kind)) {
                ExactDigitsOf(arg, d);
                limit = 1000;  // integers never take the exponent form
            } else if (kind == FormatArg::Kind::Float && upper != 'R') {
                detail::ExactDigits(v, d);
                // Seven digits hide the noise of the binary value: 0.1f is exactly
                // 0.100000001490116..., which rounds to 0.1.
                detail::RoundSignificant(d, 7);
                limit = 7;
            } else if (kind == FormatArg::Kind::Float) {
                // Must work on the float itself; the shortest digits of the widened double would
                // be 0.10000000149011612 for 0.1f.
                detail::ShortestDigits(arg.asFloat(), d);
                limit = 7;
            } else {
                detail::ShortestDigits(v, d);
            }
            detail::AppendGeneral(out, d, limit, numbers, letter == 'g' || letter == 'r' ? 'e' : 'E');
            return true;
        }
        case 'D': {
            if (!IsInteger(kind)) return Fail(error, "format \"" + std::string(spec) + "\" needs an integer");
            const bool negative = kind == FormatArg::Kind::Int && arg.asInt() < 0;
            const std::uint64_t m = kind == FormatArg::Kind::Int ? Magnitude(arg.asInt()) : arg.asUInt();
            // The sign goes before the zero padding and is not counted in the precision: -42 with
            // "D5" gives -00042.
            if (negative) out.append(numbers.negativeSign);
            char buf[24];
            const auto res = std::to_chars(buf, buf + sizeof buf, m);
            for (int i = static_cast<int>(res.ptr - buf); i < precision; ++i) out.push_back('0');
            out.append(buf, res.ptr);
            return true;
        }
        case 'X': {
            if (!IsInteger(kind)) return Fail(error, "format \"" + std::string(spec) + "\" needs an integer");
            std::uint64_t u = kind == FormatArg::Kind::Int ? static_cast<std::uint64_t>(arg.asInt()) : arg.asUInt();
            // Drops the sign extension, so an 8-bit -1 prints as FF. Width 64 skips the mask
            // because shifting by 64 is undefined.
            if (arg.bits() < 64) u &= (std::uint64_t(1) << arg.bits()) - 1;  // two's complement of its width
            AppendHex(out, u, precision, letter == 'X');
            return true;
        }
        case 'F':
        case 'N':
        case 'P':
        case 'E': {
            if (!finite) {
                detail::AppendNonFinite(out, v, numbers);
                return true;
            }
            DecimalDigits d;
            ExactDigitsOf(arg, d);
            if (upper == 'E') {
                const int decimals = precision < 0 ? 6 : precision;
                // The precision counts digits after the point, so one more is kept for the digit
                // before it: 12345 with "E2" keeps 123 and prints 1.23E+004.
                detail::RoundSignificant(d, decimals + 1);
                detail::AppendExponent(out, d, decimals, letter == 'E', 3, numbers);
                return true;
            }
            const int decimals = precision < 0 ? 2 : precision;
            // Multiplies by 100 before rounding, so 0.1234 becomes 12.34 %.
            if (upper == 'P' && !d.IsZero()) d.point += 2;
            detail::RoundDecimals(d, decimals);
            detail::AppendFixedDigits(out, d, decimals, numbers, upper != 'F');
            if (upper == 'P') out.append(" %");
            return true;
        }
        default: return Fail(error, "invalid format \"" + std::string(spec) + "\"");
    }
}

// Reads decimal digits from pos and leaves pos after them. Returns false when there is no digit or
// the value reaches limit; leading zeros are accepted, so "007" is 7.
bool ParseNumber(std::string_view s, std::size_t& pos, int limit, int& value) {
    const std::size_t begin = pos;
    long v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        v = v * 10 + (s[pos] - '0');
        if (v >= limit) return false;
        ++pos;
    }
    value = static_cast<int>(v);
    return pos > begin;
}

void SkipSpaces(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
}

}  // namespace

std::string FormatArg::ToString() const {
    std::string out;
    AppendFormatted(out, *this, {});
    return out;
}

// The format text affects numbers alone; null, booleans and text ignore it. A positive alignment
// pads on the left, a negative one on the right, and text longer than the width is kept whole.
bool AppendFormatted(std::string& out, const FormatArg& arg, std::string_view format, int alignment,
                     const NumberFormat& numbers, std::string* error) {
    const std::size_t begin = out.size();
    switch (arg.kind()) {
        case FormatArg::Kind::Null: break;
        case FormatArg::Kind::Bool: out.append(BoolText(arg.asBool())); break;
        case FormatArg::Kind::Text: out.append(arg.asText()); break;
        default:
            if (!AppendNumber(out, arg, format, numbers, error)) {
                out.resize(begin);
                return false;
            }
    }
    const std::size_t width = static_cast<std::size_t>(alignment < 0 ? -alignment : alignment);
    if (width > 0) {
        // Width counts UTF-16 units, not bytes: "é" takes two bytes but one unit, so width 5 adds
        // four spaces. Measuring starts at begin to leave out text the caller already had.
        const std::size_t units = Utf16Length(std::string_view(out).substr(begin));
        if (units < width) {
            if (alignment > 0) out.insert(begin, width - units, ' ');
            else out.append(width - units, ' ');
        }
    }
    return true;
}

// Expands a template in one pass. With 2.25 as the argument, "[{0,5:F1}]" copies "[", parses index
// 0, alignment 5 and format F1, appends 2.3 padded to five places, then copies "]".
bool AppendFormat(std::string& out, std::string_view format, std::span<const FormatArg> args,
                  const NumberFormat& numbers, std::string* error) {
    const std::size_t begin = out.size();
    auto fail = [&](std::string message) {
        out.resize(begin);
        return Fail(error, std::move(message));
    };
    std::size_t pos = 0;
    std::size_t literal = 0;  // start of the pending literal text
    const std::size_t n = format.size();
    while (pos < n) {
        const char c = format[pos];
        if (c != '{' && c != '}') {
            ++pos;
            continue;
        }
        out.append(format.substr(literal, pos - literal));
        // Doubled braces are tested before a placeholder is parsed, so "{{0}}" yields the text {0}
        // and uses no argument.
        if (pos + 1 < n && format[pos + 1] == c) {  // "{{" or "}}"
            out.push_back(c);
            pos += 2;
            literal = pos;
            continue;
        }
        if (c == '}') return fail("unmatched '}' at " + std::to_string(pos));
        const std::size_t itemStart = pos;
        ++pos;
        int index = 0;
        // No space is allowed before the index, so "{ 0}" fails, while "{0 }" passes through the
        // skip below.
        if (!ParseNumber(format, pos, kMaxIndex, index))
            return fail("invalid placeholder at " + std::to_string(itemStart));
        SkipSpaces(format, pos);
        int alignment = 0;
        if (pos < n && format[pos] == ',') {
            ++pos;
            SkipSpaces(format, pos);
            const bool left = pos < n && format[pos] == '-';
            if (left) ++pos;
            if (!ParseNumber(format, pos, kMaxAlignment, alignment))
                return fail("invalid alignment at " + std::to_string(itemStart));
            if (left) alignment = -alignment;
            SkipSpaces(format, pos);
        }
        std::string_view spec;
        if (pos < n && format[pos] == ':') {
            // The format runs to the first '}', so a brace cannot be part of it, even doubled.
            const std::size_t specStart = ++pos;
            while (pos < n && format[pos] != '}' && format[pos] != '{') ++pos;
            if (pos < n && format[pos] == '{') return fail("'{' inside the placeholder at " + std::to_string(itemStart));
            spec = format.substr(specStart, pos - specStart);
        }
        if (pos >= n || format[pos] != '}') return fail("unclosed placeholder at " + std::to_string(itemStart));
        ++pos;
        // Checked once the placeholder is complete, so a syntax error is reported ahead of a
        // missing argument.
        if (static_cast<std::size_t>(index) >= args.size())
            return fail("placeholder {" + std::to_string(index) + "} has no argument (" + std::to_string(args.size()) +
                        " given)");
        // Collects the inner message separately so that the placeholder's position can be added to
        // it.
        std::string why;
        if (!AppendFormatted(out, args[index], spec, alignment, numbers, &why))
            return fail(why + " at " + std::to_string(itemStart));
        literal = pos;
    }
    out.append(format.substr(literal));
    return true;
}

FormatResult Format(std::string_view format, std::span<const FormatArg> args, const NumberFormat& numbers) {
    FormatResult result;
    // A guess of 16 bytes per argument to save reallocations; longer results still grow the
    // string.
    result.text.reserve(format.size() + 16 * args.size());
    result.ok = AppendFormat(result.text, format, args, numbers, &result.error);
    return result;
}

FormatResult Format(std::string_view format, std::initializer_list<FormatArg> args, const NumberFormat& numbers) {
    // The span borrows the list's array, which lives through this call; the result owns its text.
    return Format(format, std::span<const FormatArg>(args.begin(), args.size()), numbers);
}

}  // namespace util::text
