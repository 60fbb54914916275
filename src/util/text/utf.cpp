/*
 * Validates, decodes and encodes UTF-8 and converts it to and from UTF-16, putting U+FFFD in place
 * of malformed input. Lead and SequenceAt hold the rules for well-formed sequences, and the
 * functions that read UTF-8 reach them through NextInvalid or DecodeUtf8At. Each malformed part is
 * at least one byte long, so the scanning loops always move forward. The little-endian and XOR
 * functions work on raw code units and do not check surrogates.
 */
#include "util/text/utf.h"

#include <cstdint>

namespace util::text {

namespace {

// Length of the sequence a lead byte starts and the allowed range of its second byte
// (later continuation bytes are always 0x80..0xBF). Length 0: not a lead byte.
struct LeadInfo {
    std::uint8_t length;
    std::uint8_t lo;
    std::uint8_t hi;
};

// The tests depend on their order: E0 and ED must be picked out before the general 3-byte case,
// and F0 before the general 4-byte one. The range is unused for lengths 0 and 1.
constexpr LeadInfo Lead(std::uint8_t b) {
    if (b < 0x80) return {1, 0, 0};
    // Continuation bytes 80 to BF, and C0 and C1, which could only begin overlong forms.
    if (b < 0xC2) return {0, 0, 0};
    if (b < 0xE0) return {2, 0x80, 0xBF};
    // A second byte below A0 would encode a character that fits in 2 bytes.
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    // A second byte above 9F would encode a surrogate, U+D800 to U+DFFF.
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b < 0xF0) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b < 0xF4) return {4, 0x80, 0xBF};
    // A second byte above 8F would pass U+10FFFF.
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Length of the well-formed sequence at `pos`, or 0 with `bad` set to the length of the maximal
// invalid subpart there (at least 1).
std::size_t SequenceAt(std::string_view s, std::size_t pos, std::size_t& bad) {
    const auto b0 = static_cast<std::uint8_t>(s[pos]);
    const LeadInfo info = Lead(b0);
    if (info.length == 1) return 1;
    if (info.length == 0) {
        bad = 1;
        return 0;
    }
    // `i` counts the bytes accepted so far. For E2 82 41 it stops at 2, so `bad` is 2 and the 41
    // is read afresh as "A". A text that ends early stops the same way.
    std::size_t i = 1;
    for (; i < info.length; ++i) {
        if (pos + i >= s.size()) break;
        const auto b = static_cast<std::uint8_t>(s[pos + i]);
        const std::uint8_t lo = i == 1 ? info.lo : 0x80;
        const std::uint8_t hi = i == 1 ? info.hi : 0xBF;
        if (b < lo || b > hi) break;
    }
    if (i == info.length) return i;
    bad = i;
    return 0;
}

// `len` must come from SequenceAt, as nothing is checked again here. E2 82 AC gives 2, then 0x82,
// then 0x20AC.
char32_t DecodeValid(std::string_view s, std::size_t pos, std::size_t len) {
    const auto b0 = static_cast<std::uint8_t>(s[pos]);
    char32_t cp;
    switch (len) {
        case 1: return b0;
        case 2: cp = b0 & 0x1F; break;
        case 3: cp = b0 & 0x0F; break;
        default: cp = b0 & 0x07; break;
    }
    for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<std::uint8_t>(s[pos + i]) & 0x3F);
    return cp;
}

// Where the first invalid subpart at or after `pos` starts (bytes.size() when there is none), with
// its length in `bad`.
std::size_t NextInvalid(std::string_view s, std::size_t pos, std::size_t& bad) {
    while (pos < s.size()) {
        if (static_cast<std::uint8_t>(s[pos]) < 0x80) {
            ++pos;
            continue;
        }
        // `bad` is written only on failure, so callers may use it only when the returned position
        // is before the end.
        const std::size_t len = SequenceAt(s, pos, bad);
        if (len == 0) return pos;
        pos += len;
    }
    return s.size();
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    std::size_t bad = 0;
    return NextInvalid(bytes, 0, bad) == bytes.size();
}

// `pos` must be below bytes.size(), since the first byte is read unchecked. It moves past the
// character or the malformed part, and the result alone cannot tell a real U+FFFD from an error.
char32_t DecodeUtf8At(std::string_view bytes, std::size_t& pos) {
    std::size_t bad = 0;
    const std::size_t len = SequenceAt(bytes, pos, bad);
    if (len == 0) {
        pos += bad;
        return kReplacementChar;
    }
    const char32_t cp = DecodeValid(bytes, pos, len);
    pos += len;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Replacing surrogates and values above U+10FFFF here keeps everything appended well-formed.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementChar;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // U+1F600 becomes F0 9F 98 80.
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string DecodeUtf8Lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    for (;;) {
        std::size_t bad = 0;
        const std::size_t hit = NextInvalid(bytes, pos, bad);
        // Copies the whole valid stretch at once. The bytes 61 FF 62 come out as 61 EF BF BD 62,
        // so the result can be longer than the input.
        out.append(bytes.data() + pos, hit - pos);
        if (hit == bytes.size()) return out;
        AppendUtf8(out, kReplacementChar);
        pos = hit + bad;
    }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough in every case, as no character or malformed part gives more units than it has bytes.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto b = static_cast<std::uint8_t>(utf8[pos]);
        if (b < 0x80) {
            out.push_back(b);
            ++pos;
            continue;
        }
        const char32_t cp = DecodeUtf8At(utf8, pos);
        if (cp >= 0x10000) {
            // The remaining 20 bits are split in halves: U+1F600 leaves 0xF600, which gives D83D
            // and DE00.
            const char32_t v = cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
                   utf16[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            // Skips the low surrogate, which has been consumed with the high one.
            ++i;
        } else {
            AppendUtf8(out, u);  // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

std::u16string Utf16FromLittleEndian(std::string_view bytes) {
    // An odd last byte is dropped. A byte order mark is kept as an ordinary unit.
    std::u16string out(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                       (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    return out;
}

std::string Utf16ToLittleEndian(std::u16string_view units) {
    std::string out(units.size() * 2, '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Shifts and masks fix the byte order whatever the machine's own order is.
        out[2 * i] = static_cast<char>(units[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return out;
}

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (static_cast<std::uint8_t>(utf8[pos]) < 0x80) {
            ++pos;
            ++units;
            continue;
        }
        // A malformed part counts as one unit, matching the single U+FFFD that Utf8ToUtf16 writes
        // for it.
        units += DecodeUtf8At(utf8, pos) >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::string Utf16Substring(std::string_view utf8, std::size_t start, std::size_t length) {
    std::string out;
    std::size_t unit = 0;  // code unit index of the character at pos
    std::size_t pos = 0;
    // Saturates so that a huge `length`, meaning up to the end, does not wrap around.
    const std::size_t end = length > SIZE_MAX - start ? SIZE_MAX : start + length;
    while (pos < utf8.size() && unit < end) {
        const std::size_t begin = pos;
        const char32_t cp = DecodeUtf8At(utf8, pos);
        const std::size_t width = cp >= 0x10000 ? 2 : 1;
        // Skips only characters that lie wholly before `start`. A pair that straddles it goes on
        // to the last branch.
        if (unit + width <= start) {
            unit += width;
            continue;
        }
        if (unit >= start && unit + width <= end) {
            // Malformed bytes also decode to U+FFFD, so copying the source bytes would carry them
            // into the result.
            if (cp == kReplacementChar) AppendUtf8(out, cp);  // keeps the output valid UTF-8
            else out.append(utf8.data() + begin, pos - begin);
        } else {
            // For U+1F600 with start 1 and length 1, the pair covers units 0 and 1 and only its
            // second half is wanted, so one U+FFFD stands for it.
            AppendUtf8(out, kReplacementChar);  // one half of a surrogate pair
        }
        unit += width;
    }
    return out;
}

std::string Utf16Prefix(std::string_view utf8, std::size_t count) { return Utf16Substring(utf8, 0, count); }

// The key repeats over the data, and applying the same key again restores it. Empty data is tested
// first, so it succeeds even with an empty key, which otherwise gives no result and would make the
// modulo divide by zero. The output may hold lone surrogates, which Utf16ToUtf8 would not
// preserve.
std::optional<std::u16string> XorUtf16(std::u16string_view key, std::u16string_view data) {
    if (data.empty()) return std::u16string();
    if (key.empty()) return std::nullopt;
    std::u16string out(data.size(), u'\0');
    for (std::size_t i = 0; i < data.size(); ++i) out[i] = static_cast<char16_t>(data[i] ^ key[i % key.size()]);
    return out;
}

}  // namespace util::text
