// Hexadecimal digits of bytes.
#include "util/text/hex.h"

#include <gtest/gtest.h>

namespace {

TEST(Hex, LowercaseDigitsHighNibbleFirst) {
    const struct {
        // A std::string rather than a C string, because one case begins with a zero byte.
        std::string bytes;
        const char* hex;
    } cases[] = {
        {"", ""},
        {std::string("\x00\x0f\xf0\xff", 4), "000ff0ff"},
        {"Az9", "417a39"},
    };
    for (const auto& c : cases) EXPECT_EQ(util::text::HexLower(c.bytes), c.hex);

    std::string out = "#";
    const unsigned char b[] = {0xab, 0x01};
    util::text::AppendHexLower(out, b, 2);
    // A zero length appends nothing, and neither call disturbs the "#" already there.
    util::text::AppendHexLower(out, b, 0);
    EXPECT_EQ(out, "#ab01");
    // The flag selects uppercase.
    EXPECT_EQ(util::text::HexDigit(10, true), 'A');
}

}  // namespace
