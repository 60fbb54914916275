#pragma once
// Trimming, splitting and comparing UTF-8 texts the way the scripts' host runtime does.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace util::text {

// Unicode White_Space: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000.
bool IsWhiteSpace(char32_t cp);

// Removes white space at both ends (or one end). The result views the argument's characters.
std::string_view Trim(std::string_view s);
std::string_view TrimStart(std::string_view s);
std::string_view TrimEnd(std::string_view s);

// Splits at every occurrence of the separator, keeping empty pieces: "a,,b" gives three pieces,
// "" gives one empty piece. An empty separator gives the whole text as one piece.
std::vector<std::string_view> Split(std::string_view s, std::string_view separator);
std::vector<std::string_view> Split(std::string_view s, char separator);

// Ordinal comparison in UTF-16 code unit order (what the host's ordinal comparison sees; differs
// from byte order only between U+E000..U+FFFF and characters outside the basic plane).
// Negative, zero or positive.
int CompareOrdinal(std::string_view a, std::string_view b);

// ASCII letters compared without case; every other byte exactly.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
int CompareIgnoreAsciiCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);

bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);

// Booleans as text: "True" and "False".
constexpr std::string_view BoolText(bool value) { return value ? "True" : "False"; }

// How many characters of the text equal `ch` (a character outside the basic plane counts once).
std::size_t CountChar(std::string_view s, char32_t ch);

// Replaces every occurrence of `from` (non-empty) with `to`.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

}  // namespace util::text
