#pragma once
// The host-independent parts of the GameUtil core functions: Base64, GUIDs, URL escaping and the
// past-days count. The Lua functions in game_lua_interface.cpp wrap these.
#include <cstdint>
#include <string>
#include <string_view>

namespace gameutil {

// Standard Base64 with "=" padding.
std::string Base64Encode(std::string_view bytes);
// Standard Base64; white space is skipped. On failure returns false and *error is the host's
// message for a malformed Base64 text.
bool Base64Decode(std::string_view text, std::string* out, std::string* error);

// 32 lowercase hexadecimal digits in groups 8-4-4-4-12, random (version 4).
std::string NewGuid();

// Escapes a text for a URL query value: letters, digits and "-_.*" stay, a space becomes "+",
// every other byte of the UTF-8 text becomes "%XX".
std::string EscapeUrl(std::string_view text);

// On which calendar day, in a zone at the given offset east of UTC, `now` falls, counting the day
// of `start` as day 1 (both Unix seconds).
int32_t PastDays(int64_t start, int64_t now, int32_t zoneOffsetSeconds);

}  // namespace gameutil
