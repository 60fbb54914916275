/*
 * Turns a JSON tree into Lua values, depth first. Each call leaves exactly one value on the stack,
 * which the level above then stores in its own table. The database bindings pass their query
 * results through it.
 */
#include "storage/lua/lua_json.h"

#include <string>

namespace storage::bindings {

void PushJson(lua_State* L, const util::json::Value& value) {
    // Nested containers recurse; keep room on the C stack of Lua for each level.
    luaL_checkstack(L, 3, "JSON value nested too deeply");
    switch (value.type()) {
        case util::json::Value::value_t::array: {
            lua_createtable(L, static_cast<int>(value.size()), 0);
            int i = 1;
            for (const auto& element : value) {
                PushJson(L, element);
                lua_rawseti(L, -2, i++);
            }
            return;
        }
        case util::json::Value::value_t::object: {
            lua_createtable(L, 0, static_cast<int>(value.size()));
            for (const auto& [name, member] : value.items()) {
                lua_pushlstring(L, name.data(), name.size());
                PushJson(L, member);
                // The table lies below key and value, hence -3; both are popped, leaving the table
                // on top for the next member.
                lua_rawset(L, -3);
            }
            return;
        }
        case util::json::Value::value_t::string: {
            const auto& s = value.get_ref<const std::string&>();
            lua_pushlstring(L, s.data(), s.size());
            return;
        }
        case util::json::Value::value_t::boolean: lua_pushboolean(L, value.get<bool>() ? 1 : 0); return;
        case util::json::Value::value_t::number_integer:
        case util::json::Value::value_t::number_unsigned:
        case util::json::Value::value_t::number_float:
            // Integers go through double as well, so beyond 2^53 they may be rounded:
            // 9007199254740993 arrives as 9007199254740992.
            lua_pushnumber(L, value.get<double>());
            return;
        default: lua_pushlstring(L, "", 0); return;
    }
}

}  // namespace storage::bindings
