#pragma once
// UTF-8 <-> UTF-16 helpers. Strings live in memory as UTF-8; operations that count, index, cut or
// XOR "characters" work on UTF-16 code units (a character outside the basic plane is two units).
// Nothing here throws on bad input: an invalid UTF-8 sequence and a lone surrogate both become
// U+FFFD, one per maximal invalid subpart (the W3C/Unicode recommended practice).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace util::text {

inline constexpr char32_t kReplacementChar = 0xFFFD;
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The text without its leading UTF-8 byte-order mark, if it has one.
constexpr std::string_view WithoutByteOrderMark(std::string_view text) {
    return text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark ? text.substr(kUtf8ByteOrderMark.size())
                                                                            : text;
}

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Valid UTF-8 for any bytes: each invalid subpart becomes U+FFFD, valid text is copied unchanged.
std::string DecodeUtf8Lossy(std::string_view bytes);

// Decodes one code point at `pos` and advances `pos` past it. An invalid subpart yields U+FFFD and
// advances past that subpart only. `pos` must be below bytes.size().
char32_t DecodeUtf8At(std::string_view bytes, std::size_t& pos);

// Appends the UTF-8 form of a code point (surrogates and values above U+10FFFF become U+FFFD).
void AppendUtf8(std::string& out, char32_t cp);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// UTF-16 little-endian bytes <-> code units (an odd last byte is ignored).
std::u16string Utf16FromLittleEndian(std::string_view bytes);
std::string Utf16ToLittleEndian(std::u16string_view units);

// Number of UTF-16 code units of the text (invalid subparts count as one unit each).
std::size_t Utf16Length(std::string_view utf8);

// The first `count` UTF-16 code units of the text, as UTF-8. When the cut falls between the two
// units of a surrogate pair, the lone high unit is kept and so appears as U+FFFD.
std::string Utf16Prefix(std::string_view utf8, std::size_t count);

// `length` code units from code unit `start` (clamped to the text), as UTF-8.
std::string Utf16Substring(std::string_view utf8, std::size_t start, std::size_t length);

// Each code unit of `data` XOR the key's unit at the same position modulo the key's length.
// Empty data gives empty text; an empty key with non-empty data has no result.
std::optional<std::u16string> XorUtf16(std::u16string_view key, std::u16string_view data);

}  // namespace util::text
