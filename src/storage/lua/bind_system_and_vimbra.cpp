// SystemAndVimbra: the native command channel. The registered Lua function is kept as a registry
// reference and called through LuaState::Call for every incoming message.
#include <string>
#include <utility>

#include "lua/bind/bind.h"
#include "lua/state/lua_callback.h"
#include "storage/lua/storage_bindings.h"
#include "storage/lua/storage_names.h"
#include "storage/native/system_and_vimbra.h"

namespace storage::bindings {

lua::bind::BindingClass BindSystemAndVimbra() {
    using S = SystemAndVimbra;
    return lua::bind::ClassBuilder<S>("SystemAndVimbra", "Behaviour")
        .StaticGet<&S::GetInstance>("GetInstance")
        .Method<[](S& s, lua_State* L, LUACALLBACKFUNC func) {
            // A function registers it; any other value clears the callback.
            s.RegCallBackFunc(func ? lua::LuaCallback<const std::string&>(L, std::move(func), &lua::PushText)
                                    : S::MessageCallback());
        }>("RegCallBackFunc")
        .Method<&S::VimbraCallSystem>("VimbraCallSystem")
        .Method<&S::HandleCmdProcess>("HandleCmdProcess")
        .Build();
}

}  // namespace storage::bindings
