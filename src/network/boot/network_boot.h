#pragma once
// TCP networking as a shell module ("network"): the NetworkEventMgr binding class; the manager
// starts after StartGame, delivers its queued events every frame before TickGame and stops after
// ReleaseGame (before the Lua state closes).
#include "lua/module/shell_module.h"

namespace Network {

class NetworkModule final : public ShellModule {
public:
    std::string_view Name() const override { return "network"; }
    void RegisterBindings(Lua_Register& bindings) override;
    void OnGameStarted(engine::Behaviour& entry) override;
    void BeforeTick() override;
    void OnLuaClose(lua_State* L) override;
};

}  // namespace Network
