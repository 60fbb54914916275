/*
 * Pins how numbers become text and how text becomes numbers. The general formats choose between
 * plain and exponent form, the fixed and grouped ones round to a given number of decimals, and the
 * parsers return an empty optional for text they refuse. Rounding differs by purpose: the
 * formatters take ties away from zero, while RoundHalfEven and RoundToEvenInt32 take them to the
 * even integer. Inputs are often picked for their exact binary value, which may lie just above or
 * below the decimal written in the source.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "util/text/number.h"

namespace {

using namespace util::text;

constexpr float kFloatInf = std::numeric_limits<float>::infinity();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FloatGeneral, AtMostSevenDigitsAndExponentFormOutsideMinusFiveToSix) {
    struct Case {
        float value;
        const char* text;
    };
    // Digits are cut to seven before printing: 16777215 has eight, and its final 5 is a tie, so it
    // becomes 1.677722E+07. The form depends on the decimal exponent: 9999999 (exponent 6) stays
    // plain while 1e7 does not, and 1e-5 stays plain while 1e-6 does not. Negative zero prints
    // without a sign.
    const std::vector<Case> cases = {
        {3.0f, "3"},
        {-1.0f, "-1"},
        {0.5f, "0.5"},
        {0.1f, "0.1"},            // exact value 0.100000001490116...
        {0.3f, "0.3"},
        {123.456f, "123.456"},
        {1.0f / 3.0f, "0.3333333"},
        {1234567.0f, "1234567"},
        {9999999.0f, "9999999"},
        {12345678.0f, "1.234568E+07"},
        {1e7f, "1E+07"},
        {16777215.0f, "1.677722E+07"},
        {10000005.0f, "1.000001E+07"},  // an exact tie rounds away from zero
        {6.389123e17f, "6.389123E+17"},
        {0.0001f, "0.0001"},
        {1e-5f, "0.00001"},
        {2.5e-5f, "0.000025"},
        {1e-6f, "1E-06"},
        {1e-7f, "1E-07"},
        {-1.5e-7f, "-1.5E-07"},
        {3.4028235e38f, "3.402823E+38"},
        {1.17549435e-38f, "1.175494E-38"},
        {1e-45f, "1.401298E-45"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {std::nanf(""), "NaN"},
        {kFloatInf, "Infinity"},
        {-kFloatInf, "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.value), c.text) << c.text;
}

TEST(DoubleGeneral, ShortestRoundTripAndExponentFromFifteenDigits) {
    struct Case {
        double value;
        const char* text;
    };
    // Unlike floats, doubles get as many digits as reading back needs: 0.1 stays short, while 0.1
    // + 0.2 takes seventeen. The upper switch to exponent form lies between 1e14 and 1e15; the
    // lower one is the same as for floats.
    const std::vector<Case> cases = {
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-2.5, "-2.5"},
        {1234567.0, "1234567"},
        {1e14, "100000000000000"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E+15"},
        {9007199254740992.0, "9.007199254740992E+15"},
        {1e-5, "0.00001"},
        {1e-6, "1E-06"},
        {5e-324, "5E-324"},
        {1.7976931348623157e308, "1.7976931348623157E+308"},
        {-0.0, "0"},
        {std::nan(""), "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDouble(c.value), c.text) << c.text;
    EXPECT_EQ(FormatInt(-42), "-42");
    // The smallest int64 has no positive counterpart, so an implementation that simply negates the
    // value would overflow here.
    EXPECT_EQ(FormatInt(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(FormatUInt(18446744073709551615ull), "18446744073709551615");
}

TEST(Fixed, RoundsHalfAwayFromZeroOnTheExactValue) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // The exact binary value decides, not the decimal in the source. 0.125 is a true tie and goes
    // to 0.13, but 0.145 is stored slightly low and goes to 0.14. Widening a float keeps the
    // float's error, so 0.615f gives 0.62 where the double 0.615 gives 0.61. A carry may add a
    // digit, as in 999.995 to 1000.00.
    const std::vector<Case> cases = {
        {0.125, 2, "0.13"},    // exact tie
        {-0.125, 2, "-0.13"},
        {0.135, 2, "0.14"},    // 0.13500000000000000888...
        {0.145, 2, "0.14"},    // 0.14499999999999999555...
        {2.675, 2, "2.67"},
        {1.005, 2, "1.00"},
        {9.995, 2, "9.99"},
        {9.996, 2, "10.00"},
        {999.995, 2, "1000.00"},  // 999.99500000000000454...
        {0.5, 0, "1"},
        {1.5, 0, "2"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.0, 2, "0.00"},
        {-0.001, 2, "0.00"},   // no sign on a value that rounds to zero
        {-0.0, 1, "0.0"},
        {0.004, 2, "0.00"},
        {0.005, 2, "0.01"},    // 0.005000000000000000104...
        {0.0000001, 2, "0.00"},
        {1234.5, 2, "1234.50"},
        {1e20, 2, "100000000000000000000.00"},
        {5e-324, 3, "0.000"},
        {static_cast<double>(0.615f), 2, "0.62"},  // the float widened: 0.61500000953...
        {0.615, 2, "0.61"},                        // the double: 0.61499999999...
        {static_cast<double>(2.675f), 2, "2.67"},
        {123.456, 5, "123.45600"},
        {std::nan(""), 2, "NaN"},
        {-kInf, 2, "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.text;
}

TEST(Grouped, UsesTheGroupingOfTheNumberFormat) {
    EXPECT_EQ(FormatGrouped(1234.5, 2), "1,234.50");
    EXPECT_EQ(FormatGrouped(-1234567.891, 2), "-1,234,567.89");
    // Rounding comes before grouping: the carry makes a fourth integer digit, which then needs a
    // separator.
    EXPECT_EQ(FormatGrouped(999.999, 2), "1,000.00");
    EXPECT_EQ(FormatGrouped(100, 0), "100");
    EXPECT_EQ(FormatGrouped(0.5, 2), "0.50");
    EXPECT_EQ(FormatGrouped(1e21, 0), "1,000,000,000,000,000,000,000");

    const NumberFormat german = NumberFormat::ForLocale("de_DE");
    EXPECT_EQ(FormatGrouped(1234.5, 2, german), "1.234,50");
    EXPECT_EQ(FormatFixed(1234.5, 2, german), "1234,50");
    const NumberFormat hindi = NumberFormat::ForLocale("hi_IN");
    // Sizes count from the decimal point and the last one repeats: 1234567 splits into 567, then
    // 34, then 12.
    EXPECT_EQ(hindi.groupSizes, (std::vector<int>{3, 2}));
    // Only the nine characters of the integer part are compared, which leaves the decimal part
    // unchecked.
    EXPECT_EQ(FormatGrouped(1234567.5, 2, hindi).substr(0, 9), "12,34,567");
    const NumberFormat english = NumberFormat::ForLocale("en_US");
    EXPECT_EQ(FormatGrouped(1234.5, 2, english), "1,234.50");
    EXPECT_EQ(FormatGrouped(1234.5, 2, NumberFormat::ForLocale("xx_YY")), "1,234.50");  // no data: invariant
    // The device format is shared state, so it is saved here and put back below; otherwise later
    // tests in the same process would see German separators.
    const NumberFormat saved = NumberFormat::Device();
    NumberFormat::SetDevice(german);
    EXPECT_EQ(FormatGrouped(1234.5, 2, NumberFormat::Device()), "1.234,50");
    NumberFormat::SetDevice(saved);
    NumberFormat none;
    // A group size of 0 turns grouping off.
    none.groupSizes = {0};
    EXPECT_EQ(FormatGrouped(1234.5, 1, none), "1234.5");
}

TEST(Rounding, TiesGoToTheEvenInteger) {
    struct Case {
        double value;
        double even;
    };
    // The expected -0.0 for -0.4 also accepts 0.0, since the two compare equal; the sign of a zero
    // result is not tested.
    const std::vector<Case> cases = {{12.5, 12}, {13.5, 14}, {-12.5, -12}, {-13.5, -14}, {0.5, 0},
                                     {1.5, 2},   {2.4999, 2}, {2.5001, 3},  {-0.4, -0.0}, {7, 7}};
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.even) << c.value;
    EXPECT_EQ(RoundToEvenInt32(12.5f * 1.0f), 12);
    // Input that does not fit an int32 still has a defined result: NaN gives 0, and values beyond
    // either end stop at that limit.
    EXPECT_EQ(RoundToEvenInt32(std::nan("")), 0);
    EXPECT_EQ(RoundToEvenInt32(1e10), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(RoundToEvenInt32(-1e10), std::numeric_limits<std::int32_t>::min());
    // The contrast to the table above: rounding to even would take -2.5 to -2.
    EXPECT_EQ(RoundHalfAwayFromZero(-2.5), -3);
}

TEST(Parsing, IntegersAcceptSignDigitsAndSurroundingWhiteSpaceOnly) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // An empty {} means the text must be refused. Out-of-range values are refused rather than
    // clamped, as one past each int32 limit shows. Only ASCII digits count, so full-width digits
    // fail, and a no-break space is not skipped as white space.
    const std::vector<Case> cases = {
        {"42", 42},          {" 42 ", 42},          {"\t-17\r\n", -17},      {"+7", 7},
        {"-0", 0},           {"007", 7},            {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483648", {}},  {"-2147483649", {}},   {"", {}},                {"  ", {}},
        {"-", {}},           {"1.0", {}},           {"1e3", {}},             {"0x10", {}},
        {"- 1", {}},         {"1 2", {}},           {"１２", {}},            {"12abc", {}},
        {"\u00A012", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseInt32(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(ParseInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(ParseInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(ParseInt64("9223372036854775808").has_value());
    EXPECT_FALSE(ParseInt64("99999999999999999999999").has_value());
}

TEST(Parsing, FloatsUseTheInvariantFormat) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // A comma is a group separator whose position is not checked against groups of three, so "1,5"
    // reads as 15; a leading comma, a doubled one or one after the decimal point is refused.
    // Magnitudes too large become infinity and ones too small become 0, rather than failing.
    // "Infinity" is accepted in any of the cases shown, but "inf" is not.
    const std::vector<Case> cases = {
        {"1.5", 1.5},     {" -2.25 ", -2.25}, {"+3", 3},      {"1,234.5", 1234.5}, {"1,5", 15},
        {"1e3", 1000},    {"2.5E-3", 0.0025}, {".5", 0.5},    {"5.", 5},           {"1e400", kInf},
        {"-1e400", -kInf}, {"1e-400", 0},     {"Infinity", kInf}, {"-infinity", -kInf},
        {"abc", {}},      {"", {}},           {"1.2.3", {}},  {",5", {}},          {"1.5,0", {}},
        {"inf", {}},      {"0x1p3", {}},      {"1e", {}},     {"--1", {}},         {"1,,0", {}},
        {"1 000", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDouble(c.text), c.value) << '"' << c.text << '"';
    // NaN is unequal to itself, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(ParseDouble("NaN").value()));
    EXPECT_EQ(ParseFloat("0.1"), 0.1f);
    // 1e39 is finite as a double but above the largest float, about 3.4e38, so the float parser
    // gives infinity.
    EXPECT_EQ(ParseFloat("1e39"), kFloatInf);
    EXPECT_EQ(ParseFloat("1,234.50"), 1234.5f);
    EXPECT_FALSE(ParseFloat("1|2").has_value());
    // What the general formats write reads back to the same value.
    for (const double v : {0.1, 1.0 / 3.0, 1e15, 5e-324, -1.7976931348623157e308})
        EXPECT_EQ(ParseDouble(FormatDouble(v)), v);
}

}  // namespace
