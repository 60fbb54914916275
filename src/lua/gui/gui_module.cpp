/*
 * Registers the GUI behaviours with the engine by type name and describes three of them to Lua.
 * The registry entries and the Lua classes are separate lists: a new field or method shows up only
 * where it is added. Each Bind function returns a finished class description, with small lambdas
 * that adapt Lua's arguments to the C++ methods.
 */
#include "lua/gui/gui_module.h"

#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/type_registry.h"
#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/physics_names.h"
#include "lua/bindings/ui_names.h"
#include "lua/gui/gui_event_listener.h"
#include "lua/gui/gui_events.h"
#include "lua/gui/gui_msg_handler.h"

void RegisterGuiComponents() {
    using engine::TypeRegistry;
    TypeRegistry::Register<GUIMsgHandler>("GUIMsgHandler");
    // Only the two settings are listed. The press and drag flags and the scroll references are
    // run-time state that the listener sets itself.
    TypeRegistry::Register<GUIEventListener>("GUIEventListener")
        .Field("useDragBreak", &GUIEventListener::useDragBreak)
        .Field("longPressInterval", &GUIEventListener::longPressInterval);
    TypeRegistry::Register<CommonClickEvent>("CommonClickEvent")
        .Field("eventKey", &CommonClickEvent::eventKey)
        .Field("eventValue", &CommonClickEvent::eventValue);
    // Registered without callbackRef, since a registry reference has a meaning only in the Lua
    // state that made it.
    TypeRegistry::Register<AnimationEndEvent>("AnimationEndEvent");
    TypeRegistry::Register<CommonAnimationEvent>("CommonAnimationEvent");
    TypeRegistry::Register<UIPlayEvent>("UIPlayEvent");
    TypeRegistry::Register<PointerClickListener>("PointerClickListener");
}

lua::bind::BindingClass BindGUIMsgHandler() {
    using H = GUIMsgHandler;
    return lua::bind::ClassBuilder<H>("GUIMsgHandler", "Behaviour")
        .Method<[](H& h, lua_State* L) {
            // Index 1 is the handler itself, so the script's arguments begin at 2. Both are
            // checked before the first luaL_ref, so a wrong third argument leaves no reference
            // behind in the registry.
            if (!lua_istable(L, 2)) LuaStatic::Error(L, "SetMsgTable #2 must be a table");
            if (!lua_istable(L, 3)) LuaStatic::Error(L, "SetMsgTable #3 must be a table");
            // luaL_ref takes its value off the top of the stack, so a copy is pushed for it and
            // the arguments keep their indices 2 and 3.
            lua_pushvalue(L, 2);
            const int table = luaL_ref(L, LUA_REGISTRYINDEX);
            lua_pushvalue(L, 3);
            const int instance = luaL_ref(L, LUA_REGISTRYINDEX);
            // The handler receives the bare reference numbers; nothing here releases them
            // afterwards.
            h.SetMsgTable(table, instance);
        }>("SetMsgTable")
        .Method<[](H& h) { h.Touch(); }>("Touch")
        .Method<[](H& h) { h.OnLocalization(); }>("OnLocalization")
        .Build();
}

lua::bind::BindingClass BindGUIEventListener() {
    using G = GUIEventListener;
    using engine::PointerEventData;
    // The pointer methods let a script run the same steps as a real event, including the flags and
    // the forwarding to a scroll control. OnTriggerStay is callable but does nothing, and the
    // trigger methods bound here are the 3D ones.
    return lua::bind::ClassBuilder<G>("GUIEventListener", "Behaviour")
        .Field<&G::useDragBreak>("useDragBreak")
        .Field<&G::longPressInterval>("longPressInterval")
        .Method<[](G& g, PointerEventData& e) { g.OnPointerClick(e); }>("OnPointerClick")
        .Method<[](G& g, PointerEventData& e) { g.OnPointerDown(e); }>("OnPointerDown")
        .Method<[](G& g, PointerEventData& e) { g.OnBeginDrag(e); }>("OnBeginDrag")
        .Method<[](G& g, PointerEventData& e) { g.OnDrag(e); }>("OnDrag")
        .Method<[](G& g, PointerEventData& e) { g.OnEndDrag(e); }>("OnEndDrag")
        .Method<[](G& g, PointerEventData& e) { g.OnPointerUp(e); }>("OnPointerUp")
        .Method<[](G& g, engine::Collider* c) { g.OnTriggerEnter(c); }>("OnTriggerEnter")
        .Method<[](G& g, engine::Collider* c) { g.OnTriggerExit(c); }>("OnTriggerExit")
        .Method<[](G& g, engine::Collider* c) { g.OnTriggerStay(c); }>("OnTriggerStay")
        .Static<[](engine::GameObject* go, GUIMsgHandler* h) { return G::Get(go, h); }>("Get")
        .Build();
}

lua::bind::BindingClass BindAnimationEndEvent() {
    using A = AnimationEndEvent;
    // The function is at index 2, after the object. callbackRef is the bare registry number, 0
    // until a function is set.
    return lua::bind::ClassBuilder<A>("AnimationEndEvent", "Behaviour")
        .Method<[](A& a, lua_State* L) { a.SetLuaCallback(L, 2); }>("SetLuaCallback")
        .Field<&A::callbackRef>("callbackRef")
        .Build();
}
