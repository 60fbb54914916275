// Shell services exposed as static classes: ExpandUtils (scene-graph helpers and the date
// functions) and DataTimeInterface.
#include "services/lua/services_module.h"

#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"
#include "services/datetime/data_time_interface.h"
#include "services/scene_utils/scene_utils.h"
#include "services/timer/ec_timer_manager.h"

namespace services {

using lua::bind::BindingClass;

// Builds the static class ExpandUtils. ToGetComponent is added three times and ToStringN2 twice
// under one name, with different first parameter types, so one Lua name accepts an object, a
// transform or a component, and a two- or three-part vector.
BindingClass BindExpandUtils() {
    // An empty local type that only fills the builder's template argument; the entries are static
    // functions and need no instance.
    struct ExpandUtilsType {};
    return lua::bind::ClassBuilder<ExpandUtilsType>("ExpandUtils", nullptr)
        .Static<[](engine::GameObject* target, std::string_view name) { return ExpandUtils::ToGetComponent(target, name); }>("ToGetComponent")
        .Static<[](engine::Transform* target, std::string_view name) { return ExpandUtils::ToGetComponent(target, name); }>("ToGetComponent")
        .Static<[](engine::Component* target, std::string_view name) { return ExpandUtils::ToGetComponent(target, name); }>("ToGetComponent")
        .Static<[](std::string_view s) { return ExpandUtils::ToVector3(s); }>("ToVector3")
        .Static<[](std::string_view s) { return ExpandUtils::ToVector3List(s); }>("ToVector3List")
        .Static<[](const glm::vec3& v) { return ExpandUtils::ToStringN2(v); }>("ToStringN2")
        .Static<[](const glm::vec2& v) { return ExpandUtils::ToStringN2(v); }>("ToStringN2")
        .Static<&ExpandUtilsDates::GetDayCountInMonth>("GetDayCountInMonth")
        .Static<&ExpandUtilsDates::GetTimestampByDate>("GetTimestampByDate")
        .Static<[] { ExpandUtils::InitFPSStype(); }>("InitFPSStype")
        .Build();
}

// Both functions take the zone first. In ConvertDateStringToTimeStamp the zone and the date text
// are both strings, so swapping them is not caught by the parameter types.
BindingClass BindDataTimeInterface() {
    return lua::bind::ClassBuilder<DataTimeInterface>("DataTimeInterface", nullptr)
        .Static<[](std::string_view zone) { return DataTimeInterface::GetSubscriptionEndTimeStamp(zone); }>("GetSubscriptionEndTimeStamp")
        .Static<[](std::string_view zone, std::string_view text) {
            return DataTimeInterface::ConvertDateStringToTimeStamp(zone, text);
        }>("ConvertDateStringToTimeStamp")
        .Build();
}

// Each class has to be added here by hand; a new Bind function has no effect until it gets its own
// line.
void AddServicesBindings(Lua_Register& bindings) {
    bindings.Add(BindExpandUtils());
    bindings.Add(BindDataTimeInterface());
}

// Only the timer components are registered; the two classes bound above consist of static
// functions and need no entry as scene components.
void ServicesModule::RegisterTypes() { RegisterTimerComponents(); }

}  // namespace services
