/*
 * Pins the composite format language: placeholders, alignment, standard and custom number formats,
 * and the errors for malformed templates. Most successful cases go through F, which also checks
 * that formatting succeeded, while the failure cases call Format or AppendFormat directly to see
 * the error. Expected texts are exact, so a change in rounding, padding or separators shows up
 * here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "util/text/format.h"

namespace {

using namespace util::text;

// The check is not fatal: after a failure the caller still gets r.text and its own comparison runs
// too.
std::string F(std::string_view fmt, std::initializer_list<FormatArg> args) {
    FormatResult r = Format(fmt, args);
    EXPECT_TRUE(r.ok) << fmt << ": " << r.error;
    return r.text;
}

TEST(Format, PlaceholdersBracesAndArgumentKinds) {
    EXPECT_EQ(F("plain", {}), "plain");
    EXPECT_EQ(F("", {}), "");
    EXPECT_EQ(F("{0}", {42}), "42");
    EXPECT_EQ(F("{1}-{0}-{1}", {"a", "b"}), "b-a-b");
    // Doubled braces are literals, so "{{0}}" needs no argument. In "{{{0}}}" below, the outer
    // pairs become single braces around the real placeholder {0}, giving "{7}".
    EXPECT_EQ(F("{{0}}", {}), "{0}");
    EXPECT_EQ(F("{{{0}}}", {7}), "{7}");
    EXPECT_EQ(F("更新包大小 {0}MB", {std::string("1.50")}), "更新包大小 1.50MB");
    EXPECT_EQ(F("{0}|{1}", {true, false}), "True|False");
    EXPECT_EQ(F("[{0}]", {nullptr}), "[]");
    EXPECT_EQ(F("{0}", {0.5f}), "0.5");
    EXPECT_EQ(F("{0}", {6.389123e17f}), "6.389123E+17");
    EXPECT_EQ(F("{0}", {0.1 + 0.2}), "0.30000000000000004");
    // This magnitude is 2^53 + 1, which a double cannot hold, so the case fails if integers are
    // ever routed through floating point.
    EXPECT_EQ(F("{0}", {std::int64_t{-9007199254740993}}), "-9007199254740993");
    EXPECT_EQ(F("{0}", {std::uint64_t{18446744073709551615ull}}), "18446744073709551615");
    EXPECT_EQ(F("{0}", {'x'}), "x");
    EXPECT_EQ(F("{0:F2}", {"text ignores formats"}), "text ignores formats");
    EXPECT_EQ(F("{0}", {"{1}"}), "{1}");  // argument texts are not formatted again
    // A space is accepted after the index but not before it; "{ 0}" is among the malformed
    // templates below.
    EXPECT_EQ(F("{0 }", {1}), "1");
    EXPECT_EQ(F("{0:}", {1.5}), "1.5");
}

TEST(Format, NumberFormats) {
    struct Case {
        const char* fmt;
        FormatArg arg;
        const char* text;
    };
    // Points that are easy to break: the digits of a negative hex value follow the argument's
    // width, so -1 gives "ff" as int8 and "ffffffff" as int. Percent formats multiply by 100, so
    // 12 under P0 is "1,200 %". A comma that ends the integer digits divides by 1000, so 12345
    // under "0," is "12". A negative that rounds to zero loses its sign, so -0.04 under f1 is
    // "0.0".
    const std::vector<Case> cases = {
        {"{0:F2}", 0.125, "0.13"},
        {"{0:F2}", 0.125f, "0.13"},
        {"{0:F2}", 3, "3.00"},
        {"{0:f1}", -0.04, "0.0"},
        {"{0:F}", 1.0, "1.00"},
        {"{0:F0}", 2.5, "3"},
        {"{0:F2}%", 12.345f * 1.0f, "12.35%"},  // 12.3450002670288...
        {"{0:N2}", 1234.5, "1,234.50"},
        {"{0:N0}", 1234567, "1,234,567"},
        {"{0:N2}", -0.001, "0.00"},
        {"{0:D5}", 42, "00042"},
        {"{0:D5}", -42, "-00042"},
        {"{0:D}", std::int64_t{-9223372036854775807LL - 1}, "-9223372036854775808"},
        {"{0:X2}", std::uint8_t{255}, "FF"},
        {"{0:x02}", std::uint8_t{10}, "0a"},
        {"{0:x2}", std::uint8_t{5}, "05"},
        {"{0:x}", -1, "ffffffff"},
        {"{0:X}", std::int64_t{-1}, "FFFFFFFFFFFFFFFF"},
        {"{0:x}", std::int8_t{-1}, "ff"},
        {"{0:x4}", std::uint16_t{0xBEEF}, "beef"},
        {"{0:E2}", 1234.5678, "1.23E+003"},
        {"{0:e}", -0.00012345, "-1.234500e-004"},
        {"{0:P1}", 0.125, "12.5 %"},
        {"{0:P0}", 12, "1,200 %"},
        {"{0:G4}", 123.456, "123.5"},
        {"{0:G2}", 12345, "1.2E+04"},
        {"{0:G}", 1e-7, "1E-07"},
        {"{0:g}", 1e20, "1e+20"},
        {"{0:R}", 0.1f, "0.1"},
        {"{0:00}", 5, "05"},
        {"{0:00}", 123, "123"},
        {"{0:0.00}", 3.14159, "3.14"},
        {"{0:0.##}", 2.5, "2.5"},
        {"{0:#.##}", 0.5, ".5"},
        {"{0:#}", 0, ""},
        {"{0:#,##0}", 1234567, "1,234,567"},
        {"{0:#,##0.00}", -1234.565, "-1,234.57"},  // -1234.5650000000000546...
        {"{0:0.0%}", 0.5, "50.0%"},
        {"{0:0,}", 12345, "12"},
        {"{0:第0名}", 3, "第3名"},
        {"{0:F2}", std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {"{0:N2}", -std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) {
        const FormatResult r = Format(c.fmt, std::span<const FormatArg>(&c.arg, 1));
        EXPECT_TRUE(r.ok) << c.fmt << " " << r.error;
        EXPECT_EQ(r.text, c.text) << c.fmt;
    }
}

TEST(Format, LongGroupedDigitPatterns) {
    // 900 forced digits, grouped by one: every digit gets its separator.
    NumberFormat ones;
    ones.groupSizes = {1};
    // The 900 zeros demand at least 900 digits, so 12 is padded with 898 leading zeros. With
    // groups of one digit, 899 separators fall between them, 1799 characters in all.
    const FormatResult r = Format("{0:#," + std::string(900, '0') + "}", {12}, ones);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text.size(), 900u + 899u);
    EXPECT_EQ(r.text.substr(r.text.size() - 7), "0,0,1,2");
    EXPECT_EQ(std::count(r.text.begin(), r.text.end(), ','), 899);
}

TEST(Format, AlignmentPadsToUtf16Width) {
    EXPECT_EQ(F("[{0,5}]", {42}), "[   42]");
    EXPECT_EQ(F("[{0,-5}]", {42}), "[42   ]");
    EXPECT_EQ(F("[{0, 6:F2}]", {1.5}), "[  1.50]");
    // Width counts UTF-16 code units, not bytes or characters: the first character takes one and
    // the emoji, a surrogate pair, takes two, so width 3 adds no padding.
    EXPECT_EQ(F("[{0,3}]", {"中😀"}), "[中😀]");  // already three code units
    EXPECT_EQ(F("[{0,4}]", {"中"}), "[   中]");
    // The width is a minimum; longer text is not cut.
    EXPECT_EQ(F("[{0,2}]", {"long"}), "[long]");
}

TEST(Format, MalformedTemplatesAndMissingArgumentsFail) {
    // The number is how many arguments are passed, each of them 1.5. So "{1}" with one argument is
    // out of range, and "{0:D2}" and "{0:x2}" fail because integer formats refuse a floating-point
    // value.
    const std::vector<std::pair<const char*, std::size_t>> bad = {
        {"{", 1},        {"}", 1},         {"a}b", 1},      {"{0", 1},      {"{a}", 1},
        {"{-1}", 1},     {"{ 0}", 1},      {"{}", 1},       {"{1}", 1},     {"{0}{1}", 1},
        {"{0:F2", 1},    {"{0:{1}}", 2},   {"{0,}", 1},     {"{0,x}", 1},   {"{0,5", 1},
        {"{0:Q}", 1},    {"{0:F123}", 1},  {"{0:D2}", 1},   {"{0:x2}", 1},  {"{0:C}", 1},
        {"{0:0.0.0}", 1}, {"{99999999}", 1}, {"{0,99999999}", 1}, {"{0:0\\0}", 1},
    };
    // "{0:{1}}" gets two arguments, so its failure cannot be blamed on a missing one.
    for (const auto& [fmt, count] : bad) {
        std::vector<FormatArg> args(count, FormatArg(1.5));
        const FormatResult r = Format(fmt, args);
        EXPECT_FALSE(r.ok) << fmt << " gave " << r.text;
        EXPECT_FALSE(r.error.empty()) << fmt;
        EXPECT_TRUE(r.text.empty()) << fmt;
    }
    std::string out = "kept";
    std::string error;
    // The literal "x " and {0} are valid and come before the bad {1}, yet none of their output may
    // reach the string.
    EXPECT_FALSE(AppendFormat(out, "x {0} {1}", std::vector<FormatArg>{1}, NumberFormat::Invariant(), &error));
    EXPECT_EQ(out, "kept");
    EXPECT_NE(error.find("{1}"), std::string::npos) << error;
}

TEST(Format, DeviceNumberFormatAndConvenienceForms) {
    const NumberFormat german = NumberFormat::ForLocale("de_DE");
    // The locale also affects a placeholder without a format, so 1.5 becomes "1,5"; 0.25 with one
    // decimal is an exact tie and rounds up to "0,3".
    const FormatResult r = Format("{0:N2}|{1:F1}|{2}", {1234.5, 0.25, 1.5}, german);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text, "1.234,50|0,3|1,5");
    EXPECT_EQ(FormatText("存在相同的key={0}", "k"), "存在相同的key=k");
    EXPECT_EQ(FormatText("需要下载资源数量={0}", 3), "需要下载资源数量=3");
    // FormatText has no error result: when formatting fails it returns the template unchanged.
    EXPECT_EQ(FormatText("bad {1}", 3), "bad {1}");
    EXPECT_EQ(FormatText("no args"), "no args");
    EXPECT_EQ(FormatArg(2.0f).ToString(), "2");
    EXPECT_EQ(FormatArg(true).ToString(), "True");
}

}  // namespace
