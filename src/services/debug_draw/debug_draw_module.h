#pragma once
// The debug drawing module ("debug_draw"): the component types ECGizmosManager, Line and HUDFPS with
// their scene fields, and the Lua classes ECGizmosManager (GetInstance, CleanLines, DrawLine with a
// table of Vector3, StopwatchStart, StopwatchStop), ECLineGridMgr (GetInstance, CreatGrid, InitData,
// SetRedTile with a table of Vector3, ActiveTilemap, HideTilemap, DeleteTile) and Line (camera,
// SetRenderTexture with the raw image's object or the RawImage itself, SetLine) and HUDFPS (Instance,
// Init).
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"
#include "lua/module/shell_module.h"

namespace services {
class ECGizmosManager;
class ECLineGridMgr;
class Line;
class HUDFPS;

void RegisterDebugDrawComponents();
void AddDebugDrawBindings(Lua_Register& bindings);

class DebugDrawModule final : public ShellModule {
public:
    std::string_view Name() const override { return "debug_draw"; }
    void RegisterTypes() override { RegisterDebugDrawComponents(); }
    void RegisterBindings(Lua_Register& bindings) override { AddDebugDrawBindings(bindings); }
};

}  // namespace services

ECS_LUA_NAME(services::ECGizmosManager, "ECGizmosManager");
ECS_LUA_NAME(services::ECLineGridMgr, "ECLineGridMgr");
ECS_LUA_NAME(services::Line, "Line");
ECS_LUA_NAME(services::HUDFPS, "HUDFPS");
