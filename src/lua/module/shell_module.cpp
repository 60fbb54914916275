/*
 * Runs each hook of the active shell modules in list order, CloseLua in reverse so that modules
 * end before those started ahead of them. StartLua makes two passes: every OnLuaStart is done
 * before the first binding class is registered.
 */
#include "lua/module/shell_module.h"

namespace shell_modules {

Lua_Register Bindings() {
    Lua_Register bindings;
    engine::ForEachActive<ShellModule>([&](ShellModule& m) { m.RegisterBindings(bindings); });
    return bindings;
}

void StartLua(lua_State* L) {
    engine::ForEachActive<ShellModule>([L](ShellModule& m) { m.OnLuaStart(L); });
    Bindings().RegisterCSFuncs(L);
}

void GameStarted(engine::Behaviour& entry) {
    engine::ForEachActive<ShellModule>([&](ShellModule& m) { m.OnGameStarted(entry); });
}

void BeforeTick() {
    engine::ForEachActive<ShellModule>([](ShellModule& m) { m.BeforeTick(); });
}

void CloseLua(lua_State* L) {
    engine::ForEachActiveReversed<ShellModule>([L](ShellModule& m) { m.OnLuaClose(L); });
}

void PlayEnd() {
    engine::ForEachActive<ShellModule>([](ShellModule& m) { m.OnPlayEnd(); });
}

}  // namespace shell_modules
