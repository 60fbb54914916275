#pragma once
// Internal: a number as its decimal digits, shared by the number formats and composite formatting.
#include <cstdint>
#include <string>

namespace util::text {

struct NumberFormat;

namespace detail {

// value = 0.d1 d2 d3 ... x 10^point, with no leading or trailing zero digits.
// Zero has count 0. Holds every digit of any double's exact expansion (at most 767).
struct DecimalDigits {
    char digits[800];
    int count = 0;
    int point = 0;
    bool negative = false;

    bool IsZero() const { return count == 0; }
};

// Exact decimal expansion of a finite double.
void ExactDigits(double value, DecimalDigits& out);
// Shortest digits that read back to the same double / float.
void ShortestDigits(double value, DecimalDigits& out);
void ShortestDigits(float value, DecimalDigits& out);
void IntegerDigits(std::uint64_t magnitude, bool negative, DecimalDigits& out);

// Rounding half away from zero, keeping at most `significant` digits / the digits down to the
// `decimals`-th place after the point.
void RoundSignificant(DecimalDigits& d, int significant);
void RoundDecimals(DecimalDigits& d, int decimals);

// Layouts. Negative zero and values rounded to zero carry no sign.
// General layout: exponent form when the decimal exponent is below -5 or at least `exponentLimit`.
void AppendGeneral(std::string& out, const DecimalDigits& d, int exponentLimit, const NumberFormat& format,
                   char exponentLetter = 'E');
void AppendFixedDigits(std::string& out, const DecimalDigits& d, int decimals, const NumberFormat& format,
                       bool grouped);
// "E<decimals>": d.ddd then "E"/"e", sign and at least three exponent digits.
void AppendExponent(std::string& out, const DecimalDigits& d, int decimals, bool upper, int minExponentDigits,
                    const NumberFormat& format);

// The integer digits with the format's group separators.
void AppendGroupedInteger(std::string& out, const char* digits, int len, const NumberFormat& format);

// Appends NaN / infinity symbols; false when the value is finite.
bool AppendNonFinite(std::string& out, double value, const NumberFormat& format);

}  // namespace detail
}  // namespace util::text
