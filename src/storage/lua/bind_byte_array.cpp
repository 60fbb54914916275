// ByteArray: bytes as a Lua array of byte values; made by scripts from a string or such an array.
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua/bind/bind.h"
#include "storage/io/byte_array.h"
#include "storage/lua/storage_bindings.h"
#include "storage/lua/storage_names.h"

namespace storage::bindings {

namespace {

// ByteArray(s): the raw bytes of the Lua string s, or the values at keys 1 to n of a table
// (integers 0 to 255); nothing gives an empty array.
std::shared_ptr<ByteArray> Create(lua_State* L) {
    std::vector<uint8_t> bytes;
    switch (lua_type(L, 1)) {
        case LUA_TNONE:
        case LUA_TNIL: break;
        case LUA_TSTRING: {
            size_t len = 0;
            const char* s = lua_tolstring(L, 1, &len);
            bytes.assign(reinterpret_cast<const uint8_t*>(s), reinterpret_cast<const uint8_t*>(s) + len);
            break;
        }
        case LUA_TTABLE: {
            const size_t n = lua_objlen(L, 1);
            bytes.reserve(n);
            for (size_t i = 1; i <= n; ++i) {
                lua_rawgeti(L, 1, static_cast<int>(i));
                const bool isNumber = lua_type(L, -1) == LUA_TNUMBER;
                const double v = lua_tonumber(L, -1);
                lua_pop(L, 1);
                if (!isNumber || v < 0 || v > 255 || std::floor(v) != v)
                    throw std::invalid_argument("ByteArray: element " + std::to_string(i) +
                                                " is not a byte value (an integer from 0 to 255)");
                bytes.push_back(static_cast<uint8_t>(v));
            }
            break;
        }
        default:
            throw std::invalid_argument(std::string("ByteArray: expected a string or a table of byte values, got ") +
                                        luaL_typename(L, 1));
    }
    return std::make_shared<ByteArray>(std::move(bytes));
}

lua::bind::Results ToLuaString(const ByteArray& a, lua_State* L) {
    lua_pushlstring(L, reinterpret_cast<const char*>(a.bytes.data()), a.bytes.size());
    return lua::bind::Results{1};
}

}  // namespace

lua::bind::BindingClass BindByteArray() {
    return lua::bind::ClassBuilder<ByteArray>("ByteArray", nullptr)
        .Ctor<&Create>()
        .Get<&ByteArray::bytes>("bytes")
        .Get<[](const ByteArray& a) { return static_cast<double>(a.bytes.size()); }>("Length")
        .Method<&ToLuaString>("ToLuaString")
        .Build();
}

}  // namespace storage::bindings
