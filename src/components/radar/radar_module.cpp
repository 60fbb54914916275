/*
 * Makes the radar chart known to the engine and to Lua. Both component types enter the type
 * registry, but only RadarChart gets a Lua class; scripts work on the chart as a whole and its
 * corners are created by InitHandlers.
 */
#include "components/radar/radar_module.h"

#include "components/radar/radar_chart.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/ui_names.h"

namespace components {

void RegisterRadarComponents() {
    // _points and _handlers are not registered, because InitPoint and InitHandlers derive them at
    // run time.
    engine::TypeRegistry::Register<RadarChart, engine::Image>("RadarChart")
        .Field("_radarPointRadio", &RadarChart::_radarPointRadio)
        .Field("_pointSize", &RadarChart::_pointSize)
        .Field("_pointSprite", &RadarChart::_pointSprite)
        .Field("_pointColor", &RadarChart::_pointColor)
        .Field("_pointCount", &RadarChart::_pointCount);
    engine::TypeRegistry::Register<RadarChartHandler>("RadarChartHandler");
}

void AddRadarBindings(Lua_Register& b) {
    using R = RadarChart;
    // A script that runs the steps one by one must call Clear before InitPoint and InitHandlers;
    // InitRadar does all three.
    b.Add(lua::bind::ClassBuilder<R>("RadarChart", "Image")
              .Method<[](R& r, float a, float b2, float c, float d, float e) { r.ChangeVertsTemplete(a, b2, c, d, e); }>(
                  "ChangeVertsTemplete")
              .Method<&R::InitRadar>("InitRadar")
              .Method<&R::Clear>("Clear")
              .Method<&R::InitPoint>("InitPoint")
              .Method<&R::InitHandlers>("InitHandlers")
              .Build());
}

}  // namespace components
