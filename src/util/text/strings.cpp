/*
 * Trims, splits, compares and rewrites UTF-8 text held in string views. Trimming and splitting
 * return views into the caller's characters, so that storage must outlive the results, while the
 * case-changing and replacing functions build new strings. Trimming measures one white-space
 * character at a time from either end. Ordinal comparison works on bytes and decodes only where
 * byte order and UTF-16 order can disagree. No function keeps state between calls.
 */
#include "util/text/strings.h"

#include <algorithm>
#include <cstdint>

#include "util/text/utf.h"

namespace util::text {

bool IsWhiteSpace(char32_t cp) {
    if (cp <= 0x20) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
    if (cp < 0x85) return false;
    switch (cp) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return cp >= 0x2000 && cp <= 0x200A;
    }
}

namespace {

// Length of the white-space character that starts at `pos`, or 0.
std::size_t WhiteSpaceAt(std::string_view s, std::size_t pos) {
    const auto b = static_cast<std::uint8_t>(s[pos]);
    if (b < 0x80) return IsWhiteSpace(b) ? 1 : 0;
    // U+0085 and U+00A0 start with C2, U+1680 with E1, U+2000 to U+205F with E2 and U+3000 with
    // E3, so other lead bytes are ruled out without decoding. This list must stay in step with
    // IsWhiteSpace.
    if (b != 0xC2 && b != 0xE1 && b != 0xE2 && b != 0xE3) return 0;
    std::size_t next = pos;
    const char32_t cp = DecodeUtf8At(s, next);
    return cp != kReplacementChar && IsWhiteSpace(cp) ? next - pos : 0;
}

// Length of the white-space character that ends just before `end`, or 0.
std::size_t WhiteSpaceBefore(std::string_view s, std::size_t end) {
    const auto last = static_cast<std::uint8_t>(s[end - 1]);
    if (last < 0x80) return IsWhiteSpace(last) ? 1 : 0;
    // Every non-ASCII white-space character is 2 or 3 bytes long.
    for (std::size_t len = 2; len <= 3 && len <= end; ++len) {
        // Steps back over continuation bytes to the lead byte. For E3 80 80, length 2 lands on 80
        // and goes on, and length 3 finds E3.
        const std::size_t start = end - len;
        if ((static_cast<std::uint8_t>(s[start]) & 0xC0) == 0x80) continue;
        // The lengths must agree, or the character does not end exactly at `end`. In C2 A0 80 the
        // lead byte is found at length 3 but its character is 2 bytes long, so the stray 80 stops
        // the trimming.
        return WhiteSpaceAt(s, start) == len ? len : 0;
    }
    return 0;
}

}  // namespace

std::string_view TrimStart(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t len = WhiteSpaceAt(s, pos);
        if (len == 0) break;
        pos += len;
    }
    return s.substr(pos);
}

std::string_view TrimEnd(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0) {
        const std::size_t len = WhiteSpaceBefore(s, end);
        if (len == 0) break;
        end -= len;
    }
    return s.substr(0, end);
}

std::string_view Trim(std::string_view s) { return TrimEnd(TrimStart(s)); }

std::vector<std::string_view> Split(std::string_view s, std::string_view separator) {
    std::vector<std::string_view> parts;
    if (separator.empty()) {
        parts.push_back(s);
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t hit = s.find(separator, start);
        if (hit == std::string_view::npos) break;
        parts.push_back(s.substr(start, hit - start));
        // Resuming after the whole separator keeps matches from overlapping: "aaa" split at "aa"
        // gives "" and "a".
        start = hit + separator.size();
    }
    parts.push_back(s.substr(start));
    return parts;
}

std::vector<std::string_view> Split(std::string_view s, char separator) {
    // The pieces view `s`, not the separator, so pointing at the by-value parameter is fine for
    // the length of the call.
    return Split(s, std::string_view(&separator, 1));
}

namespace {

// A key that orders code points as their UTF-16 forms order.
std::uint32_t Utf16OrderKey(char32_t cp) {
    // The three ranges of keys do not overlap. U+1F600 becomes 0x1CE00 and U+FF5E becomes
    // 0x10FF5E, so the larger code point sorts first, as its high surrogate D83D is below FF5E.
    if (cp < 0xD800) return cp;
    if (cp >= 0x10000) return 0xD800 + (cp - 0x10000);  // high surrogate first
    return cp + 0x100000;                               // U+E000..U+FFFF sort after surrogates
}

}  // namespace

int CompareOrdinal(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    // One text is a prefix of the other here, and the shorter sorts first.
    if (i == n) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    const auto ba = static_cast<std::uint8_t>(a[i]);
    const auto bb = static_cast<std::uint8_t>(b[i]);
    // EE is the first lead byte of U+E000 and above. If either byte is lower, byte order already
    // matches UTF-16 order in well-formed text.
    if (ba >= 0xEE && bb >= 0xEE) {
        // Both are lead bytes, so two characters start here. Only U+E000..U+FFFF against a
        // character outside the basic plane orders differently from bytes.
        std::size_t pa = i;
        std::size_t pb = i;
        const char32_t ca = DecodeUtf8At(a, pa);
        const char32_t cb = DecodeUtf8At(b, pb);
        // The decoder returns U+FFFD for malformed bytes as well as for a real U+FFFD, so validity
        // is checked separately. Malformed text falls through to plain byte order.
        if (IsValidUtf8(a.substr(i, pa - i)) && IsValidUtf8(b.substr(i, pb - i))) {
            const std::uint32_t ka = Utf16OrderKey(ca);
            const std::uint32_t kb = Utf16OrderKey(cb);
            if (ka != kb) return ka < kb ? -1 : 1;
        }
    }
    return ba < bb ? -1 : 1;
}

namespace {
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
}  // namespace

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

int CompareIgnoreAsciiCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Letters are compared in lower case, which places '_' (0x5F) before 'a' (0x61) and so
        // before 'A' too.
        const auto ca = static_cast<std::uint8_t>(LowerAscii(a[i]));
        const auto cb = static_cast<std::uint8_t>(LowerAscii(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string ToLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

std::string ToUpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = UpperAscii(c);
    return out;
}

// substr clamps the length, so a text shorter than the prefix compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool EndsWith(std::string_view s, std::string_view suffix) {
    // The size test must come first, because the subtraction would wrap for a suffix longer than
    // the text.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::size_t CountChar(std::string_view s, char32_t ch) {
    // An ASCII byte never occurs inside a multi-byte sequence, so counting bytes is exact.
    if (ch < 0x80) return static_cast<std::size_t>(std::count(s.begin(), s.end(), static_cast<char>(ch)));
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < s.size()) {
        // DecodeUtf8At advances `pos`. Counting U+FFFD also counts each malformed part.
        if (DecodeUtf8At(s, pos) == ch) ++count;
    }
    return count;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
    // An empty `from` would match at `start` forever without advancing it.
    if (from.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t hit = s.find(from, start);
        if (hit == std::string_view::npos) break;
        out.append(s.substr(start, hit - start));
        out.append(to);
        // The search continues in the source, so inserted text is not scanned again: "a" to "aa"
        // turns "aba" into "aabaa".
        start = hit + from.size();
    }
    out.append(s.substr(start));
    return out;
}

}  // namespace util::text
