// The UI event objects (AddListener with Lua functions), EventSystem and PointerEventData.
#include <memory>

#include "engine/log/log.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/ui_bindings_list.h"
#include "lua/bindings/ui_names.h"
#include "lua/state/lua_state.h"

using namespace engine;

namespace lua::bindings {
namespace {

// A Lua function held by a listener; the reference goes when the last copy of the listener does
// (and only into the state that made it).
class LuaListener {
public:
    // ref must already be a registry reference made in L; from here on this object owns it. The
    // token is read now so that later calls can tell whether that state is still the current one.
    LuaListener(lua_State* L, int ref) : L_(L), ref_(ref), token_(LuaStateToken(L)) {}
    ~LuaListener() {
        // Once the state is gone its registry is gone too, and luaL_unref would work on freed
        // memory. In that case there is nothing left to release.
        if (ref_ != LUA_NOREF && LuaStateIsCurrent(token_)) luaL_unref(L_, LUA_REGISTRYINDEX, ref_);
    }
    // A copy would release the same reference twice, and the second release could hit a slot
    // already given to another value. Sharing goes through the shared_ptr in AddLuaListener.
    LuaListener(const LuaListener&) = delete;
    LuaListener& operator=(const LuaListener&) = delete;

    // push must push exactly nargs values. The stack is left at the height it had before, whether
    // the function succeeds or fails.
    template <class Push>
    void Call(int nargs, Push&& push) const {
        if (!LuaStateIsCurrent(token_) || !wLua::L) return;
        lua_State* L = L_;
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
        // The function is pushed twice: the call consumes the upper one and the lower one stays
        // beneath it. With one argument the stack is f, f, arg before the call, then f after
        // success or f, error after a failure, hence one pop below and two in the other branch.
        lua_pushvalue(L, -1);
        push(L);
        if (wLua::L->PCallWithFunctionInfo(nargs, 0)) {
            lua_pop(L, 1);
        } else {
            size_t len = 0;
            const char* s = lua_tolstring(L, -1, &len);
            // The text is copied before the pop, since Lua may collect the string once it has left
            // the stack. The length is passed so that embedded zeros survive, and s is null for an
            // error object that is neither a string nor a number.
            std::string error = s ? std::string(s, len) : std::string("(error object is not a string)");
            lua_pop(L, 2);
            Log::Error(error);
        }
    }

private:
    lua_State* L_;
    int ref_;
    std::uint64_t token_;
};

// One overload for each type of event argument; an event with a new argument type needs another
// one here.
void PushArg(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
void PushArg(lua_State* L, float v) { lua_pushnumber(L, v); }
void PushArg(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
void PushArg(lua_State* L, const glm::vec2& v) { LuaStatic::WriteVector2ToLua(L, v); }

// Returns the id that RemoveListener takes. index must be an absolute position such as 2, since
// the push below would shift a negative one.
template <class E>
int AddLuaListener(E& event, lua_State* L, int index) {
    if (!lua_isfunction(L, index)) throw std::runtime_error("AddListener: a function is expected");
    // luaL_ref pops the value it stores, so a copy is pushed first and the argument itself stays
    // in place.
    lua_pushvalue(L, index);
    auto holder = std::make_shared<LuaListener>(L, luaL_ref(L, LUA_REGISTRYINDEX));
    // The lambda holds the shared_ptr, so copies of the listener share one registry reference.
    return event.AddListener([holder](auto... args) {
        holder->Call(int(sizeof...(args)), [&]([[maybe_unused]] lua_State* S) { (PushArg(S, args), ...); });
    });
}

// One template serves the five event types. Invoke has an effect for UIEventVoid alone, because
// the other events would need a value to pass on.
template <class E>
BindingClass BindEvent(const char* name) {
    return lua::bind::ClassBuilder<E>(name, nullptr)
        .template Method<[](E& e, lua_State* L) { return AddLuaListener(e, L, 2); }>("AddListener")
        .template Method<[](E& e, int id) { e.RemoveListener(id); }>("RemoveListener")
        .template Method<[](E& e) { e.RemoveAllListeners(); }>("RemoveAllListeners")
        .template Method<[](const E& e) { return e.GetPersistentEventCount(); }>("GetPersistentEventCount")
        .template Method<[](E& e) {
            if constexpr (std::is_same_v<E, UIEventVoid>) e.Invoke();
        }>("Invoke")
        .Build();
}

}  // namespace

// which runs from 0 to 4 in AddUiBindings; any number outside 0 to 3 gives the ScrollRectEvent
// class.
BindingClass BindUIEvents(int which) {
    switch (which) {
        case 0: return BindEvent<UIEventVoid>("ButtonClickedEvent");
        case 1: return BindEvent<UIEventBool>("ToggleEvent");
        case 2: return BindEvent<UIEventFloat>("SliderEvent");
        case 3: return BindEvent<UIEventString>("InputFieldEvent");
        default: return BindEvent<UIEventVector2>("ScrollRectEvent");
    }
}

// IsPointerOverGameObject is registered twice under one name: without an id the call passes -1,
// otherwise the id from the script.
BindingClass BindEventSystem() {
    return lua::bind::ClassBuilder<EventSystem>("EventSystem", "Behaviour")
        .StaticGet<[] { return EventSystem::current(); }>("current")
        .Get<&EventSystem::currentSelectedGameObject>("currentSelectedGameObject")
        .Method<[](EventSystem& es, GameObject* go) { es.SetSelectedGameObject(go); }>("SetSelectedGameObject")
        .Field<&EventSystem::pixelDragThreshold>("pixelDragThreshold")
        .Field<&EventSystem::sendNavigationEvents>("sendNavigationEvents")
        .Method<[](const EventSystem& es) { return es.IsPointerOverGameObject(-1); }>("IsPointerOverGameObject")
        .Method<[](const EventSystem& es, int id) { return es.IsPointerOverGameObject(id); }>("IsPointerOverGameObject")
        .Build();
}

// button is handed over as an integer, and pointerCurrentRaycast gives just the game object of the
// raycast result, not the whole result.
BindingClass BindPointerEventData() {
    return lua::bind::ClassBuilder<PointerEventData>("PointerEventData", nullptr)
        .Field<&PointerEventData::pointerId>("pointerId")
        .Field<&PointerEventData::position>("position")
        .Field<&PointerEventData::delta>("delta")
        .Field<&PointerEventData::pressPosition>("pressPosition")
        .Field<&PointerEventData::clickCount>("clickCount")
        .Field<&PointerEventData::clickTime>("clickTime")
        .Field<&PointerEventData::dragging>("dragging")
        .Get<[](const PointerEventData& d) { return int(d.button); }>("button")
        .Get<&PointerEventData::pointerEnter>("pointerEnter")
        .Get<&PointerEventData::pointerPress>("pointerPress")
        .Get<&PointerEventData::pointerDrag>("pointerDrag")
        .Get<[](const PointerEventData& d) { return d.pointerCurrentRaycast.gameObject; }>("pointerCurrentRaycast")
        .Build();
}

}  // namespace lua::bindings
