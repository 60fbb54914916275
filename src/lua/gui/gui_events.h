#pragma once
// Small behaviours that forward one event each:
//   CommonClickEvent      a click calls the Lua global "OnCommonClickEvent"(eventKey, eventValue)
//   AnimationEndEvent     the animation event "OnAnimationFinished"(name) calls the Lua function set
//                         with SetLuaCallback (callbackRef, a registry reference; <= 0 is none)
//   CommonAnimationEvent  the animation event "OnDayChange"(value) calls the registered callback
//                         with "OnDayChange" and value
//   UIPlayEvent           the animation event "OnAnimationFinished"(clip) sends "onAnimationFinish"
//                         to the nearest GUIMsgHandler on this object or above
//   PointerClickListener  a click calls a host function with the pointer data
// Lua is called only while the state the function was given in is the current one.
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/events/event_system.h"
#include "lua/state/lua_static.h"

class CommonClickEvent : public engine::Behaviour, public engine::IPointerClickHandler {
public:
    std::string eventKey;
    std::string eventValue;
    void OnPointerClick(engine::PointerEventData& e) override;
    std::string_view TypeName() const override { return "CommonClickEvent"; }
};

class AnimationEndEvent : public engine::Behaviour {
public:
    int32_t callbackRef = 0;
    // A new registry reference to the function at index of L's stack.
    void SetLuaCallback(lua_State* L, int index);
    void OnAnimationFinished(const std::string& eventName);
    std::string_view TypeName() const override { return "AnimationEndEvent"; }
    bool ReceiveMessage(std::string_view method, const std::string& argument) override;

private:
    std::uint64_t stateToken_ = 0;
};

class CommonAnimationEvent : public engine::Behaviour {
public:
    LUACALLBACKFUNC luaCallback;
    void RegCallBackFunc(LUACALLBACKFUNC callback);
    void OnDayChange(const std::string& value);
    std::string_view TypeName() const override { return "CommonAnimationEvent"; }
    bool ReceiveMessage(std::string_view method, const std::string& argument) override;

private:
    std::uint64_t stateToken_ = 0;
};

class UIPlayEvent : public engine::Behaviour {
public:
    void OnAnimationFinished(const std::string& clipName);
    std::string_view TypeName() const override { return "UIPlayEvent"; }
    bool ReceiveMessage(std::string_view method, const std::string& argument) override;
};

class PointerClickListener : public engine::Behaviour, public engine::IPointerClickHandler {
public:
    using Delegate = std::function<void(engine::PointerEventData&)>;
    Delegate mDelegate;
    static PointerClickListener* Get(engine::GameObject* sceneObject, Delegate function);
    void OnPointerClick(engine::PointerEventData& e) override;
    std::string_view TypeName() const override { return "PointerClickListener"; }
};
