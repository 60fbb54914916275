#pragma once
// JSON values handed to the scripts as Lua tables: arrays at keys 1 to n, objects keyed by member
// name, strings, numbers and booleans as themselves, null as the empty string.
#include "native/varnel/varnel.h"
#include "util/json/json_text.h"

namespace storage::bindings {

// Pushes one Lua value for `value`.
void PushJson(lua_State* L, const util::json::Value& value);

}  // namespace storage::bindings
