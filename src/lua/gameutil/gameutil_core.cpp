/*
 * Turns bytes into Base64 text and back, makes random GUIDs, escapes text for URL queries and
 * counts calendar days between two times. The functions share no changing state, so they can be
 * called in any order. Only Base64Decode reports bad input, through its return value and *error.
 */
#include "lua/gameutil/gameutil_core.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>

#include "util/text/hex.h"

namespace gameutil {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the six-bit value 0 to 63, or -1 for anything outside the alphabet. The = sign also gives
// -1, so one that stands before the trailing padding makes Base64Decode fail.
int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsBase64Space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr char kBadBase64[] =
    "The input is not a valid Base-64 string as it contains a non-base 64 character, more than two "
    "padding characters, or an illegal character among the padding characters.";
constexpr char kBadBase64Length[] =
    "Invalid length for a Base-64 char array or string.";

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The uint8_t casts keep a byte of 0x80 or more from being sign-extended over its
        // neighbours where char is signed.
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero bits: the single byte 0x41 gives the values 16 and 16, so
        // the text is QQ==.
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool Base64Decode(std::string_view text, std::string* out, std::string* error) {
    std::string clean;
    clean.reserve(text.size());
    for (unsigned char c : text)
        if (!IsBase64Space(c)) clean += static_cast<char>(c);
    if (clean.size() % 4 != 0) {
        *error = kBadBase64Length;
        return false;
    }
    size_t padding = 0;
    while (padding < clean.size() && padding < 3 && clean[clean.size() - 1 - padding] == '=') ++padding;
    if (padding > 2) {
        *error = kBadBase64;
        return false;
    }
    // Filled apart from *out, so a bad character midway leaves the caller's string as it was.
    std::string result;
    result.reserve(clean.size() / 4 * 3);
    const size_t dataLen = clean.size() - padding;
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < dataLen; ++i) {
        const int v = Base64Value(static_cast<unsigned char>(clean[i]));
        if (v < 0) {
            *error = kBadBase64;
            return false;
        }
        // Old bits run off the top of the unsigned value; at most 12 are pending. For QQ== the two
        // values make 1040, 1040 >> 4 is 65, and the last 4 bits are dropped.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            result += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    *out = std::move(result);
    return true;
}

std::string NewGuid() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) {
        std::random_device rd;
        for (unsigned char& c : b) c = static_cast<unsigned char>(rd());
    }
    // The fixed version and variant bits make the third group begin with 4 and the fourth with 8,
    // 9, a or b.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        util::text::AppendHexLower(out, b + i, 1);
    }
    return out;
}

std::string EscapeUrl(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3 / 2);
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '*') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += util::text::HexDigit(c >> 4, true);
            out += util::text::HexDigit(c, true);
        }
    }
    return out;
}

int32_t PastDays(int64_t start, int64_t now, int32_t zoneOffsetSeconds) {
    int64_t local = (start + zoneOffsetSeconds) % 86400;
    // The % operator keeps the sign of its left side, so a local time before 1970 must be lifted
    // into 0 to 86399.
    if (local < 0) local += 86400;
    const int64_t r = 86400 - local;  // seconds from start to the end of its local day
    const int64_t e = now - start;
    // The day count is taken in 32-bit floating point, as the scripts have always seen it.
    const float d = std::floor(static_cast<float>(e) / 86400.0f);
    const double rest = static_cast<double>(e) - static_cast<double>(d) * 86400.0;
    // Adds one more day when the remainder reaches local midnight. For a start at 20:00, r is
    // 14400: three hours later 10800 gives day 1, five hours later 18000 gives day 2.
    const double days = static_cast<double>(d) + (rest >= static_cast<double>(r) ? 2 : 1);
    // A count beyond 32 bits saturates.
    return static_cast<int32_t>(std::clamp(days, double{INT32_MIN}, double{INT32_MAX}));
}

}  // namespace gameutil
