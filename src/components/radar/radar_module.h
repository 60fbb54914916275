#pragma once
// The radar chart module ("radar"): RadarChart (an Image; scene fields _radarPointRadio,
// _pointSize, _pointSprite, _pointColor, _pointCount) and RadarChartHandler, and the Lua class
// RadarChart.
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"
#include "lua/module/shell_module.h"

namespace components {
class RadarChart;

void RegisterRadarComponents();
void AddRadarBindings(Lua_Register& bindings);

class RadarModule final : public ShellModule {
public:
    std::string_view Name() const override { return "radar"; }
    void RegisterTypes() override { RegisterRadarComponents(); }
    void RegisterBindings(Lua_Register& bindings) override { AddRadarBindings(bindings); }
};
}  // namespace components

ECS_LUA_NAME(components::RadarChart, "RadarChart");
