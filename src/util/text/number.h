#pragma once
// Number texts in the conventions of the scripts' host runtime: general formats of 32- and 64-bit
// floats, fixed and grouped formats rounded half away from zero on the exact decimal value,
// banker's rounding, and strict integer and invariant float parsing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util::text {

// Separators and symbols of a number format. The invariant (English) one is the default
// everywhere; a device's format comes from ICU.
struct NumberFormat {
    std::string decimalSeparator = ".";
    std::string groupSeparator = ",";
    std::string negativeSign = "-";
    // Sizes of the digit groups from the decimal point leftwards; the last size repeats, a last
    // size of 0 leaves the remaining digits ungrouped. {3} for English, {3, 2} for Hindi.
    std::vector<int> groupSizes = {3};
    std::string nanSymbol = "NaN";
    std::string positiveInfinitySymbol = "Infinity";
    std::string negativeInfinitySymbol = "-Infinity";

    static const NumberFormat& Invariant();
    // The format of an ICU locale id ("en_US", "de_DE", "fr", "hi_IN"); ICU falls back to its
    // root data for unknown ids.
    static NumberFormat ForLocale(std::string_view localeId);
    // The device's format: the machine's default locale (LC_ALL/LANG; the invariant format for
    // C/POSIX) unless SetDevice chose another. Set it at start-up, before other threads read it.
    static const NumberFormat& Device();
    static void SetDevice(NumberFormat format);
};

// Decimal integers: a leading "-" only when negative, never grouped.
std::string FormatInt(std::int64_t value);
std::string FormatUInt(std::uint64_t value);
void AppendInt(std::string& out, std::int64_t value);
void AppendUInt(std::string& out, std::uint64_t value);

// General format of a 32-bit float: at most 7 significant digits, no trailing zeros, exponent
// form ("6.389123E+17", "1E-07") when the decimal exponent is below -5 or at least 7.
std::string FormatFloat(float value);
void AppendFloat(std::string& out, float value);

// General format of a 64-bit float: the shortest text that reads back to the same value, with
// exponent form when the decimal exponent is below -5 or at least 15.
std::string FormatDouble(double value);
void AppendDouble(std::string& out, double value);

// "F<decimals>": fixed point, rounded half away from zero on the exact value (0.125 -> "0.13"),
// no grouping. Pass a float widened to double: the widening is exact.
std::string FormatFixed(double value, int decimals, const NumberFormat& format = NumberFormat::Invariant());
// "N<decimals>": as FormatFixed with digit grouping ("1,234.50").
std::string FormatGrouped(double value, int decimals, const NumberFormat& format = NumberFormat::Invariant());

// Rounds to the nearest integer, ties to the even one (12.5 -> 12, 13.5 -> 14).
double RoundHalfEven(double value);
// The same as a 32-bit integer; NaN gives 0, values beyond the range saturate.
std::int32_t RoundToEvenInt32(double value);
// Rounds half away from zero (2.5 -> 3, -2.5 -> -3).
double RoundHalfAwayFromZero(double value);

// Optional sign, decimal digits, white space (tab, LF, VT, FF, CR, space) allowed around.
// Anything else, or a value out of range, is no result.
std::optional<std::int32_t> ParseInt32(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);

// Invariant float syntax: white space around, optional sign, digits with "," group separators
// in the integer part, "." decimal point, optional exponent; also "NaN", "Infinity",
// "-Infinity" (any case). Values beyond the range give infinity.
std::optional<double> ParseDouble(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);
// The same syntax in a number format's conventions: its decimal and group separators, negative
// sign and NaN/infinity symbols ("1.234,50" and "2,00" in a German format).
std::optional<double> ParseDouble(std::string_view text, const NumberFormat& format);
std::optional<float> ParseFloat(std::string_view text, const NumberFormat& format);

}  // namespace util::text
