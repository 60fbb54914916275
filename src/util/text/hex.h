#pragma once
// Hexadecimal digits of bytes and nibbles.
#include <cstddef>
#include <string>
#include <string_view>

namespace util::text {

// The digit of a nibble (0..15): "0".."9", then "a".."f" (upper: "A".."F").
constexpr char HexDigit(unsigned nibble, bool upper = false) {
    return (upper ? "0123456789ABCDEF" : "0123456789abcdef")[nibble & 15];
}

// Two lowercase digits per byte, high nibble first, appended to out.
void AppendHexLower(std::string& out, const unsigned char* bytes, std::size_t size);
std::string HexLower(std::string_view bytes);

}  // namespace util::text
