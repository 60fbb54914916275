/*
 * Writes bytes as lowercase hexadecimal text, with the string form built on the appending one.
 */
#include "util/text/hex.h"

namespace util::text {

void AppendHexLower(std::string& out, const unsigned char* bytes, std::size_t size) {
    const std::size_t start = out.size();
    // One resize up front keeps p valid for the whole loop.
    out.resize(start + size * 2);
    char* p = out.data() + start;
    for (std::size_t i = 0; i < size; ++i) {
        *p++ = HexDigit(bytes[i] >> 4);
        *p++ = HexDigit(bytes[i]);
    }
}

std::string HexLower(std::string_view bytes) {
    std::string out;
    AppendHexLower(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return out;
}

}  // namespace util::text
