#pragma once
// GameLuaInterface: the scripts' GameUtil table of 96 host functions (text and hashing, timers,
// preferences, build and device information, debug switches, object comparison, animation helpers,
// and the resource, file, HTTP, camera and vector functions of the other GameUtil parts).
//
// Register(L) registers the 96 entries in their fixed order. Entries whose subsystem is not
// connected raise the Lua error "GameUtil.<name>: not available yet"; a subsystem supplies its
// functions from its ShellModule::ProvideGameUtil (lua/module/shell_module.h). Main thread only.
#include <string>
#include <vector>

#include "lua/module/shell_module.h"
#include "lua/state/lua_static.h"

class GameLuaInterface {
public:
    // The names in registration order (96).
    static const std::vector<std::string>& Names();
    // Takes the functions the active list's shell modules provide (ShellModule::ProvideGameUtil)
    // over the defaults. A name that is not one of Names() changes nothing and gives false, with
    // the module and the name in *error.
    static bool UseProvided(std::string* error);

    // The names that still raise "not available yet" (no module provided them), in order.
    static std::vector<std::string> Unprovided();

    // Registers GameUtil (LuaL_Reg::LuaL_SetFuncs).
    static void Register(lua_State* L);
};

// The Lua host as a shell module ("lua"): the engine bindings and GameUtil (the modules' functions
// taken at run start, registered first when Lua starts).
class LuaHostModule final : public ShellModule {
public:
    std::string_view Name() const override { return "lua"; }
    void RegisterBindings(Lua_Register& bindings) override;
    bool OnRunStart() override;
    void OnLuaStart(lua_State* L) override;
};
