#pragma once
// GameLuaInterface: the scripts' GameUtil table of 96 host functions (text and hashing, timers,
// preferences, build and device information, debug switches, object comparison, animation helpers,
// and the resource, file, HTTP, camera and vector functions of the other GameUtil parts).
//
// Register(L) registers the 96 entries in their fixed order. Entries whose subsystem is not
// connected raise the Lua error "GameUtil.<name>: not available yet"; a subsystem connects its
// functions with Provide(name, function) before Register runs, and its services through hooks().
// Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "lua/state/lua_static.h"

class GameLuaInterface {
public:
    // The services other subsystems plug in (unset: the GameUtil function that needs it raises
    // "not available yet"; Base64ToString then only logs its failure reports).
    struct Hooks {
        std::function<void()> logLoadedBundles;                    // ABS: the asset bundle loader
        std::function<bool()> isRealtimeResources;                 // the update manager
        std::function<std::string()> appUpdateInfo;                // the start-up configuration JSON text
        std::function<void(const std::string&)> setCrashUserId;    // the crash-report service
        std::function<void(const std::string& name, const std::string& message, const std::string& stack)>
            reportException;
        // Animation components (the legacy animation system): state names, or nullopt when the
        // argument is not an animation component.
        std::function<std::optional<std::vector<std::string>>(const LuaObject&)> animationStateNames;
        // The state of a clip pushed with the animation-state class table, nil when there is no such
        // clip; false when the argument is not an animation component.
        std::function<bool(lua_State*, const LuaObject&, const std::string&)> pushAnimationState;
        std::function<bool(const LuaObject&, const std::string&)> animationStopAtEnd;
    };
    static Hooks& hooks();

    // The names in registration order (96).
    static const std::vector<std::string>& Names();
    // Replaces the function registered under name (one of Names()); false for an unknown name.
    static bool Provide(const std::string& name, lua_CFunction function);

    // Registers GameUtil (LuaL_Reg::LuaL_SetFuncs).
    static void Register(lua_State* L);
};

// Connects the Lua host at start-up: the engine bindings, the timer component type, and the entry
// behaviour's GameUtil registration. Call once before the entry behaviour initializes.
void ConnectLuaHost();
