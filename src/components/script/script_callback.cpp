/*
 * Puts a stored Lua function on the stack for a call, checking its type at the moment of use.
 */
#include "components/script/script_callback.h"

#include "engine/log/log.h"

namespace components {

bool PushCallback(lua_State* L, const LUACALLBACKFUNC& func, const char* what) {
    if (!func.Push(L)) return false;
    if (lua_isfunction(L, -1)) return true;
    // Removes the non-function value, so a failed call leaves nothing behind.
    lua_pop(L, 1);
    engine::Log::Warning(std::string(what) + ": the callback is no longer a function; not called");
    return false;
}

}  // namespace components
