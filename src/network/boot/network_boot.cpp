#include "network/boot/network_boot.h"

#include "boot/entry/entry_point.h"
#include "lua/bind/lua_register.h"
#include "network/lua/network_event_mgr_lua.h"
#include "network/tcp/network_event_mgr.h"

namespace Network {

void InstallNetworking() {
    Lua_Register::Add(NetworkEventMgrLua::Binding());
    auto& hooks = EntryPoint::hooks();
    hooks.startNetwork = [] { NetworkEventMgrLua::Manager().Start(); };
    hooks.deliverNetworkEvents = [] { NetworkEventMgrLua::Manager().Update(); };
    hooks.stopNetwork = [] { NetworkEventMgrLua::Manager().Stop(); };
}

}  // namespace Network
