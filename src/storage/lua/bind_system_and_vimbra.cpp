// SystemAndVimbra: the native command channel. The registered Lua function is kept as a registry
// reference and called through LuaState::Call for every incoming message.
#include <string>
#include <utility>

#include "lua/bind/bind.h"
#include "lua/state/lua_state.h"
#include "storage/lua/storage_bindings.h"
#include "storage/lua/storage_names.h"
#include "storage/native/system_and_vimbra.h"

namespace storage::bindings {

namespace {

// The Lua callback of the state it was registered in: called only while that state is the
// current one (wLua, told by LuaStateToken), else the message does not reach Lua. The reference
// lives in the state's registry, so it is pushed on the main thread even when a coroutine
// registered it.
SystemAndVimbra::MessageCallback LuaMessageCallback(lua_State* L, LUACALLBACKFUNC func) {
    return [token = LuaStateToken(L), func](const std::string& message) {
        if (!LuaStateIsCurrent(token)) return;
        LuaState* state = wLua::L.get();
        if (!func.Push(state->L)) return;
        lua_pushlstring(state->L, message.data(), message.size());
        state->Call(1);
    };
}

}  // namespace

lua::bind::BindingClass BindSystemAndVimbra() {
    using S = SystemAndVimbra;
    return lua::bind::ClassBuilder<S>("SystemAndVimbra", "Behaviour")
        .StaticGet<&S::GetInstance>("GetInstance")
        .Method<[](S& s, lua_State* L, LUACALLBACKFUNC func) {
            // A function registers it; any other value clears the callback.
            s.RegCallBackFunc(func ? LuaMessageCallback(L, std::move(func)) : S::MessageCallback());
        }>("RegCallBackFunc")
        .Method<&S::VimbraCallSystem>("VimbraCallSystem")
        .Method<&S::HandleCmdProcess>("HandleCmdProcess")
        .Build();
}

}  // namespace storage::bindings
