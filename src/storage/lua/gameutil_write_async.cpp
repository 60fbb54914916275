// GameUtil.WriteStringAsync: hands a script's text to the background file writer.
#include <string>
#include <string_view>

#include "lua/bind/bind.h"
#include "storage/io/ec_thread_manager.h"
#include "storage/lua/storage_bindings.h"

namespace storage::bindings {

namespace {

// (path, text): queued for ECThreadManager; nothing returned. Empty texts and paths already
// queued are dropped there.
int WriteStringAsync(lua_State* L) {
    if (!lua_isstring(L, 1) || !lua_isstring(L, 2)) LuaStatic::Error(L, "WriteStringAsync: param 1 or 2 must be string");
    size_t pathLen = 0, textLen = 0;
    const char* path = lua_tolstring(L, 1, &pathLen);
    const char* text = lua_tolstring(L, 2, &textLen);
    if (auto* writer = ECThreadManager::GetInstance())
        writer->WriteAsync(std::string_view(text, textLen), std::string(path, pathLen));
    return 0;
}

}  // namespace

void ProvideStorageGameUtil(GameUtilTable& table) {
    table.Provide("WriteStringAsync", &lua::bind::Guarded<&WriteStringAsync>);
    ProvideFileGameUtil(table);
}

}  // namespace storage::bindings
