#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/text/strings.h"
#include "util/text/utf.h"

namespace {

using namespace util::text;

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidSubpart) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"日本語😀€", "日本語😀€"},
        {"a\x80" "b", "a" + kFFFD + "b"},                   // lone continuation byte
        {"\xC3\x28", kFFFD + "("},                          // lead byte without its continuation
        {"\xE2\x82", kFFFD},                                // truncated 3-byte sequence: one replacement
        {"\xF0\x9F\x98", kFFFD},                            // truncated 4-byte sequence at the end
        {"\xF0\x9F\x98" "x", kFFFD + "x"},                  // truncated 4-byte sequence in the middle
        {"\xC0\xAF", kFFFD + kFFFD},                        // overlong "/"
        {"\xE0\x80\xAF", kFFFD + kFFFD + kFFFD},            // overlong 3-byte form
        {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},            // encoded surrogate U+D800
        {"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},  // above U+10FFFF
        {"\xFF\xFE", kFFFD + kFFFD},
        {"\xEF\xBF\xBD", kFFFD},                            // a real U+FFFD stays one character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeUtf8Lossy(c.in), c.out) << "input bytes: " << c.in.size();
        EXPECT_EQ(IsValidUtf8(c.in), c.in == c.out);
        EXPECT_TRUE(IsValidUtf8(DecodeUtf8Lossy(c.in)));
    }
}

TEST(Utf16, ConversionsCountSupplementaryCharactersAsTwoUnits) {
    const std::string text = "a😀中";
    const std::u16string units = Utf8ToUtf16(text);
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[1], 0xD83D);
    EXPECT_EQ(units[2], 0xDE00);
    EXPECT_EQ(Utf16Length(text), 4u);
    EXPECT_EQ(Utf16ToUtf8(units), text);
    // Invalid UTF-8 converts as U+FFFD; lone surrogates convert back as U+FFFD.
    EXPECT_EQ(Utf8ToUtf16("x\xFFy"), u"x\uFFFDy");
    EXPECT_EQ(Utf16Length("x\xFFy"), 3u);
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), kFFFD + "x");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', 0xDC00}), "x" + kFFFD);
    // Little-endian bytes, as a binary reader holds them.
    const std::string bytes = Utf16ToLittleEndian(units);
    EXPECT_EQ(bytes, std::string("a\0\x3D\xD8\x00\xDE\x2D\x4E", 8));
    EXPECT_EQ(Utf16FromLittleEndian(bytes), units);
    EXPECT_EQ(Utf16FromLittleEndian(bytes + "x"), units);  // odd byte ignored
}

TEST(Utf16, PrefixesAndSubstringsCutByCodeUnits) {
    const std::string text = "a😀中b";
    EXPECT_EQ(Utf16Prefix(text, 0), "");
    EXPECT_EQ(Utf16Prefix(text, 1), "a");
    EXPECT_EQ(Utf16Prefix(text, 2), "a" + kFFFD);  // half a surrogate pair
    EXPECT_EQ(Utf16Prefix(text, 3), "a😀");
    EXPECT_EQ(Utf16Prefix(text, 4), "a😀中");
    EXPECT_EQ(Utf16Prefix(text, 100), text);
    EXPECT_EQ(Utf16Substring(text, 2, 2), kFFFD + "中");
    EXPECT_EQ(Utf16Substring(text, 3, 100), "中b");
    EXPECT_EQ(Utf16Substring(text, 9, 1), "");
    EXPECT_EQ(Utf16Substring(text, 1, SIZE_MAX), "😀中b");
}

TEST(Utf16, XorRepeatsTheKeyAndIsItsOwnInverse) {
    const std::u16string key = u"k1";
    const std::u16string data = u"hello 世界😀";
    const auto once = XorUtf16(key, data);
    ASSERT_TRUE(once.has_value());
    EXPECT_EQ((*once)[0], u'h' ^ u'k');
    EXPECT_EQ((*once)[1], u'e' ^ u'1');
    EXPECT_EQ((*once)[2], u'l' ^ u'k');
    EXPECT_EQ(XorUtf16(key, *once), data);
    EXPECT_EQ(XorUtf16(u"", u""), std::u16string());
    EXPECT_EQ(XorUtf16(u"k", u""), std::u16string());
    EXPECT_FALSE(XorUtf16(u"", u"x").has_value());
}

TEST(Strings, TrimRemovesEveryUnicodeWhiteSpaceAtBothEnds) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"   ", ""},
        {" \t\r\n\v\fkey\r\n", "key"},
        {"\u3000中文\u3000", "中文"},
        {"\u00A0x\u00A0", "x"},
        {"\u2000\u200A\u2028\u2029\u202F\u205F\u1680\u0085x", "x"},
        {"a b", "a b"},                        // inner white space stays
        {"\u200Bx\u200B", "\u200Bx\u200B"},    // zero-width space is not white space
        {"\uFEFFx", "\uFEFFx"},                // nor is the byte-order mark
        {"\xC2 x \xC2", "\xC2 x \xC2"},        // invalid bytes are not white space
        {"x\xE3\x80", "x\xE3\x80"},            // a truncated U+3000 is not either
    };
    for (const auto& c : cases) EXPECT_EQ(Trim(c.in), c.out) << c.in;
    EXPECT_EQ(TrimStart("  a  "), "a  ");
    EXPECT_EQ(TrimEnd("  a  "), "  a");
}

TEST(Strings, SplitKeepsEmptyPieces) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(Split("a,,b", ','), (V{"a", "", "b"}));
    EXPECT_EQ(Split("", ','), (V{""}));
    EXPECT_EQ(Split(",", ','), (V{"", ""}));
    EXPECT_EQ(Split("a::b::", "::"), (V{"a", "b", ""}));
    EXPECT_EQ(Split("abc", ""), (V{"abc"}));
}

TEST(Strings, OrdinalComparisonFollowsUtf16Order) {
    EXPECT_LT(CompareOrdinal("a", "b"), 0);
    EXPECT_GT(CompareOrdinal("abc", "ab"), 0);
    EXPECT_EQ(CompareOrdinal("中文", "中文"), 0);
    EXPECT_LT(CompareOrdinal("B", "a"), 0);  // case-sensitive
    // U+FFFD is above every surrogate in UTF-16 although its UTF-8 bytes sort lower.
    EXPECT_GT(CompareOrdinal("\uFFFD", "😀"), 0);
    EXPECT_GT(CompareOrdinal("x\uE000", "x😀"), 0);
    EXPECT_LT(CompareOrdinal("\uD7FF", "😀"), 0);
    EXPECT_TRUE(EqualsIgnoreAsciiCase("Hello", "hELLO"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase("Ä", "ä"));  // only ASCII letters fold
    EXPECT_EQ(CompareIgnoreAsciiCase("abc", "ABD"), -1);
    EXPECT_EQ(CountChar("{0}{{1}", U'{'), 3u);
    EXPECT_EQ(CountChar("中a中", U'中'), 2u);
    EXPECT_EQ(ReplaceAll("a{0}b{0}", "{0}", "x"), "axbx");
    EXPECT_EQ(BoolText(true), "True");
    EXPECT_EQ(BoolText(false), "False");
}

}  // namespace
