/*
 * Passes the shell's lifecycle hooks on to the manager that NetworkEventMgrLua::Manager() returns,
 * so the module itself keeps no state between the calls.
 */
#include "network/boot/network_boot.h"

#include "network/lua/network_event_mgr_lua.h"
#include "network/tcp/network_event_mgr.h"

namespace Network {

void NetworkModule::RegisterBindings(Lua_Register& bindings) { bindings.Add(NetworkEventMgrLua::Binding()); }
void NetworkModule::OnGameStarted(engine::Behaviour&) { NetworkEventMgrLua::Manager().Start(); }
void NetworkModule::BeforeTick() { NetworkEventMgrLua::Manager().Update(); }
void NetworkModule::OnLuaClose(lua_State*) { NetworkEventMgrLua::Manager().Stop(); }

}  // namespace Network
