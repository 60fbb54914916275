// The skeleton types: SkeletonDataAsset, SkeletonRenderer, SkeletonAnimation, SkeletonGraphic.
// AddListener(fn) on an animated skeleton calls fn(kind, track, animationName[, eventName, int,
// float, string]) for every entry notice: kind "start", "interrupt", "end", "complete" or "event".
#include "engine/skeleton/skeleton_components.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"
#include "lua/state/lua_state.h"

namespace lua::bindings {

namespace {

const char* KindName(engine::skel::TrackEntry::EventType t) {
    switch (t) {
        case engine::skel::TrackEntry::EventType::Start: return "start";
        case engine::skel::TrackEntry::EventType::Interrupt: return "interrupt";
        case engine::skel::TrackEntry::EventType::End: return "end";
        case engine::skel::TrackEntry::EventType::Complete: return "complete";
        default: return "event";
    }
}

int AddLuaListener(engine::SkeletonAnimation& s, lua_State* L) {
    if (s.state() == nullptr || lua_type(L, 2) != LUA_TFUNCTION) return 0;
    return s.state()->AddListener([token = LuaStateToken(L), func = LUACALLBACKFUNC(L, 2)](
                                      engine::skel::TrackEntry& e, engine::skel::TrackEntry::EventType t,
                                      const engine::skel::Event* ev) {
        if (!LuaStateIsCurrent(token)) return;
        LuaState* state = wLua::L.get();
        if (!func.Push(state->L)) return;
        lua_State* S = state->L;
        lua_pushstring(S, KindName(t));
        lua_pushinteger(S, e.trackIndex);
        const std::string name = e.animationName();
        lua_pushlstring(S, name.data(), name.size());
        int n = 3;
        if (ev) {
            lua_pushlstring(S, ev->data.name.data(), ev->data.name.size());
            lua_pushinteger(S, ev->data.intValue);
            lua_pushnumber(S, ev->data.floatValue);
            lua_pushlstring(S, ev->data.stringValue.data(), ev->data.stringValue.size());
            n += 4;
        }
        state->Call(n);
    });
}

template <class T>
lua::bind::ClassBuilder<T> AnimatedMembers(lua::bind::ClassBuilder<T> b) {
    using engine::SkeletonAnimation;
    return std::move(b)
        .template Prop<&SkeletonAnimation::AnimationName, &SkeletonAnimation::AnimationName>("AnimationName")
        .template Prop<&SkeletonAnimation::loop, &SkeletonAnimation::loop>("loop")
        .template Prop<&SkeletonAnimation::timeScale, &SkeletonAnimation::timeScale>("timeScale")
        .template Get<[](T& s) { return s.state() != nullptr; }>("hasState")
        .template Method<[](T& s, int track, std::string name, bool loop) {
            return s.state() && s.state()->SetAnimation(track, name, loop) != nullptr;
        }>("SetAnimation")
        .template Method<[](T& s, int track, std::string name, bool loop, float delay) {
            return s.state() && s.state()->AddAnimation(track, name, loop, delay) != nullptr;
        }>("AddAnimation")
        .template Method<[](T& s, int track, float mix) {
            if (s.state()) s.state()->SetEmptyAnimation(track, mix);
        }>("SetEmptyAnimation")
        .template Method<[](T& s, int track) {
            if (s.state()) s.state()->ClearTrack(track);
        }>("ClearTrack")
        .template Method<[](T& s) {
            if (s.state()) s.state()->ClearTracks();
        }>("ClearTracks")
        .template Method<[](T& s, int track) -> std::optional<std::string> {
            auto* e = s.state() ? s.state()->GetCurrent(track) : nullptr;
            if (!e) return std::nullopt;
            return e->animationName();
        }>("GetCurrentName")
        .template Method<[](T& s, lua_State* L) { return AddLuaListener(s, L); }>("AddListener")
        .template Method<[](T& s, int id) {
            if (s.state()) s.state()->RemoveListener(id);
        }>("RemoveListener");
}

}  // namespace

BindingClass BindSkeletonDataAsset() {
    using engine::SkeletonData;
    return lua::bind::ClassBuilder<SkeletonData>("SkeletonDataAsset", "Object")
        .Get<[](SkeletonData& d) { return engine::SkeletonUsers(engine::Share(&d)); }>("users")
        .Build();
}

BindingClass BindSkeletonRenderer() {
    using engine::SkeletonRenderer;
    return lua::bind::ClassBuilder<SkeletonRenderer>("SkeletonRenderer", "Behaviour")
        .Prop<&SkeletonRenderer::skeletonDataAsset, &SkeletonRenderer::skeletonDataAsset>("skeletonDataAsset")
        .Prop<&SkeletonRenderer::initialSkinName, &SkeletonRenderer::initialSkinName>("initialSkinName")
        .Get<[](SkeletonRenderer& s) { return s.valid(); }>("valid")
        .Method<[](SkeletonRenderer& s, bool overwrite) { s.Initialize(overwrite); }>("Initialize")
        .Method<[](SkeletonRenderer& s) { s.ClearState(); }>("ClearState")
        .Method<[](SkeletonRenderer& s, std::string skin) { return s.skeleton() && s.skeleton()->SetSkin(skin); }>(
            "SetSkin")
        .Build();
}

BindingClass BindSkeletonAnimation() {
    return AnimatedMembers(
               lua::bind::ClassBuilder<engine::SkeletonAnimation>("SkeletonAnimation", "SkeletonRenderer"))
        .Build();
}

BindingClass BindSkeletonGraphic() {
    return AnimatedMembers(lua::bind::ClassBuilder<engine::SkeletonGraphic>("SkeletonGraphic", "SkeletonRenderer"))
        .Build();
}

}  // namespace lua::bindings
