// The skeleton types: SkeletonDataAsset, SkeletonRenderer, SkeletonAnimation, SkeletonGraphic, and
// the handles of an animated skeleton's state (SpineAnimationState, its AnimationState property)
// and of its track entries (TrackEntry).
// AddListener(fn) on an animated skeleton calls fn(kind, track, animationName[, eventName, int,
// float, string]) for every entry notice: kind "start", "interrupt", "end", "complete" or "event".
// On the state, AddListener(fn) calls fn(kind, entry[, eventName, int, float, string]) for the
// notices of every entry; on an entry, AddListener(fn) the same for that entry only.
#include <cmath>
#include <optional>

#include "engine/skeleton/skeleton_components.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"
#include "lua/state/lua_state.h"

namespace lua::bindings {

namespace {

// Gives scripts control of skeletal animation and sends its notices back into Lua. A skeleton
// component offers its members directly and also hands out two kinds of weak handle, one for its
// animation state and one for a single track entry, which scripts may keep longer than the thing
// they refer to. Each call through a handle looks its target up again and gives a neutral result
// such as nil, 0 or false when it is gone. Listeners hold a token of the Lua state that made them
// and stay silent once that state is no longer current.
const char* KindName(engine::skel::TrackEntry::EventType t) {
    switch (t) {
        case engine::skel::TrackEntry::EventType::Start: return "start";
        case engine::skel::TrackEntry::EventType::Interrupt: return "interrupt";
        case engine::skel::TrackEntry::EventType::End: return "end";
        case engine::skel::TrackEntry::EventType::Complete: return "complete";
        // Covers the user event kind and any kind added later, so the result is never null.
        default: return "event";
    }
}

// A user event's name, int, float and string (nothing for the other notices); returns the count.
int PushEventArgs(lua_State* S, const engine::skel::Event* ev) {
    // Only user events carry data. For other notices nothing is pushed and 0 is returned, so
    // callers can add the result to their own argument count.
    if (!ev) return 0;
    // Name and string are pushed with their lengths, so embedded zero bytes survive.
    lua_pushlstring(S, ev->data.name.data(), ev->data.name.size());
    lua_pushinteger(S, ev->data.intValue);
    lua_pushnumber(S, ev->data.floatValue);
    lua_pushlstring(S, ev->data.stringValue.data(), ev->data.stringValue.size());
    return 4;
}

// Returns the id to give to RemoveListener, or 0 when nothing was added because the skeleton has
// no state yet or the argument is not a function.
int AddLuaListener(engine::SkeletonAnimation& s, lua_State* L) {
    if (s.state() == nullptr || lua_type(L, 2) != LUA_TFUNCTION) return 0;
    // The token and the function reference are captured by value, as the listener runs long after
    // this call. The raw lua_State pointer is deliberately left out, because it may be closed by
    // then.
    return s.state()->AddListener([token = LuaStateToken(L), func = LUACALLBACKFUNC(L, 2)](
                                      engine::skel::TrackEntry& e, engine::skel::TrackEntry::EventType t,
                                      const engine::skel::Event* ev) {
        // Checked before anything else: the function reference belongs to the state that made it
        // and must not be used on a newer one.
        if (!LuaStateIsCurrent(token)) return;
        LuaState* state = wLua::L.get();
        // Puts the function under its arguments; when that fails there is nothing to call and the
        // notice is dropped.
        if (!func.Push(state->L)) return;
        lua_State* S = state->L;
        lua_pushstring(S, KindName(t));
        lua_pushinteger(S, e.trackIndex);
        const std::string name = e.animationName();
        lua_pushlstring(S, name.data(), name.size());
        // The event arguments are pushed while the count is being computed, which happens before
        // Call runs. The total is 3 for a plain notice and 3 + 4 = 7 for a user event.
        state->Call(3 + PushEventArgs(S, ev));
    });
}

// Two conditions must hold: the component's memory still exists, and the engine still counts the
// object as alive, since a destroyed object can be kept in memory by other references. The result
// is a borrowed pointer, to be used at once and not stored.
engine::skel::AnimationState* StateOf(const SkeletonStateHandle& h) {
    auto owner = h.owner.lock();
    return owner && engine::IsAlive(owner.get()) ? owner->state() : nullptr;
}

// Turns a possibly null entry into an optional handle, so callers can pass on an engine result
// without checking it. The handle is weak and does not keep the entry alive.
std::optional<TrackEntryHandle> HandleOf(engine::skel::TrackEntry* e) {
    if (!e) return std::nullopt;
    return TrackEntryHandle{e->weak_from_this()};
}

// fn(kind, entry[, eventName, int, float, string]) on the Lua state that made it.
engine::skel::TrackEntry::Listener EntryListener(lua_State* L, int index) {
    // Same guard and capture scheme as AddLuaListener, but the script gets an entry handle in
    // place of track number and name.
    return [token = LuaStateToken(L), func = LUACALLBACKFUNC(L, index)](
               engine::skel::TrackEntry& e, engine::skel::TrackEntry::EventType t, const engine::skel::Event* ev) {
        if (!LuaStateIsCurrent(token)) return;
        LuaState* state = wLua::L.get();
        if (!func.Push(state->L)) return;
        lua_State* S = state->L;
        lua_pushstring(S, KindName(t));
        // The address of a reference is never null, so the optional always holds a handle here and
        // can be dereferenced.
        lua::bind::detail::PushResult(S, *HandleOf(&e));
        // Two fixed arguments, kind and entry, plus none or four from the event: 2 or 6 in total.
        state->Call(2 + PushEventArgs(S, ev));
    };
}

// Adds the members that SkeletonAnimation and SkeletonGraphic have in common, so both classes
// offer the same script interface. T must be SkeletonAnimation or derive from it, as the members
// and the cast below rely on that. The builder is moved in and returned unfinished, and the caller
// still has to call Build. The template keyword is required because the builder's type depends on
// T.
template <class T>
lua::bind::ClassBuilder<T> AnimatedMembers(lua::bind::ClassBuilder<T> b) {
    using engine::SkeletonAnimation;
    return std::move(b)
        .template Prop<&SkeletonAnimation::AnimationName, &SkeletonAnimation::AnimationName>("AnimationName")
        .template Prop<&SkeletonAnimation::loop, &SkeletonAnimation::loop>("loop")
        .template Prop<&SkeletonAnimation::timeScale, &SkeletonAnimation::timeScale>("timeScale")
        .template Get<[](T& s) { return s.state() != nullptr; }>("hasState")
        .template Get<[](T& s) -> std::optional<SkeletonStateHandle> {
            // The state may not exist yet, so each member tests it first. Here the script gets an
            // empty result and no handle.
            if (!s.state()) return std::nullopt;
            return SkeletonStateHandle{std::static_pointer_cast<engine::SkeletonAnimation>(engine::Share(&s))};
        }>("AnimationState")
        .template Method<[](T& s, int track, std::string name, bool loop) {
            // Scripts get a plain bool: false if there is no state or the engine returned no
            // entry. The variant on the state handle returns the entry itself.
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
            // A missing state and a track with nothing playing lead to the same empty result.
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

// users is worked out on each access by asking the engine which components use this asset.
BindingClass BindSkeletonDataAsset() {
    using engine::SkeletonData;
    return lua::bind::ClassBuilder<SkeletonData>("SkeletonDataAsset", "Object")
        .Get<[](SkeletonData& d) { return engine::SkeletonUsers(engine::Share(&d)); }>("users")
        .Build();
}

// SetSkin gives false both when no skeleton has been built yet and when the engine refuses the
// name. Data asset and initial skin are plain members; assigning them does not call Initialize
// here.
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

// Everything beyond the SkeletonRenderer base comes from AnimatedMembers; a member meant for this
// class alone would be added before Build.
BindingClass BindSkeletonAnimation() {
    return AnimatedMembers(
               lua::bind::ClassBuilder<engine::SkeletonAnimation>("SkeletonAnimation", "SkeletonRenderer"))
        .Build();
}

// Each method resolves the handle anew through StateOf, because the component may have been
// destroyed since the last call. Methods that start an animation return an entry handle or
// nothing, and the others quietly do nothing. Scripts can test valid to tell a dead handle from a
// real 0.
BindingClass BindSpineAnimationState() {
    using H = SkeletonStateHandle;
    using engine::skel::AnimationState;
    return lua::bind::ClassBuilder<H>("SpineAnimationState", "")
        .Method<[](H& h, int track, std::string name, bool loop) {
            auto* st = StateOf(h);
            return HandleOf(st ? st->SetAnimation(track, name, loop) : nullptr);
        }>("SetAnimation")
        .Method<[](H& h, int track, std::string name, bool loop, float delay) {
            auto* st = StateOf(h);
            return HandleOf(st ? st->AddAnimation(track, name, loop, delay) : nullptr);
        }>("AddAnimation")
        .Method<[](H& h, int track, float mix) {
            auto* st = StateOf(h);
            return HandleOf(st ? st->SetEmptyAnimation(track, mix) : nullptr);
        }>("SetEmptyAnimation")
        .Method<[](H& h, int track, float mix, float delay) {
            auto* st = StateOf(h);
            return HandleOf(st ? st->AddEmptyAnimation(track, mix, delay) : nullptr);
        }>("AddEmptyAnimation")
        .Method<[](H& h, int track) {
            if (auto* st = StateOf(h)) st->ClearTrack(track);
        }>("ClearTrack")
        .Method<[](H& h) {
            if (auto* st = StateOf(h)) st->ClearTracks();
        }>("ClearTracks")
        .Method<[](H& h, int track) {
            auto* st = StateOf(h);
            return HandleOf(st ? st->GetCurrent(track) : nullptr);
        }>("GetCurrent")
        .Method<[](H& h, std::string from, std::string to, float duration) {
            if (auto* st = StateOf(h)) st->SetMix(from, to, duration);
        }>("SetMix")
        .Prop<[](H& h) {
            auto* st = StateOf(h);
            return st ? st->timeScale : 0.0f;
        }, [](H& h, float v) {
            // Infinity and NaN are ignored and the old speed stays, since either would spoil every
            // later time computed from it. Negative speeds are let through.
            if (auto* st = StateOf(h); st && std::isfinite(v)) st->timeScale = v;
        }>("TimeScale")
        .Prop<[](H& h) {
            auto* st = StateOf(h);
            return st ? st->defaultMix : 0.0f;
        }, [](H& h, float v) {
            // A mix is a duration, so negative values are ignored as well as non-finite ones.
            if (auto* st = StateOf(h); st && std::isfinite(v) && v >= 0) st->defaultMix = v;
        }>("DefaultMix")
        .Get<[](H& h) { return StateOf(h) != nullptr; }>("valid")
        .Method<[](H& h, lua_State* L) {
            auto* st = StateOf(h);
            // 0 means that no listener was added, the same convention as AddLuaListener.
            return st && lua_type(L, 2) == LUA_TFUNCTION ? st->AddListener(EntryListener(L, 2)) : 0;
        }>("AddListener")
        .Method<[](H& h, int id) {
            if (auto* st = StateOf(h)) st->RemoveListener(id);
        }>("RemoveListener")
        .Build();
}

// Every member locks the weak pointer for the length of the call, so the entry cannot vanish
// halfway through. For an entry that is gone, reads give nil, -1, 0 or false and writes are
// ignored.
BindingClass BindTrackEntry() {
    using H = TrackEntryHandle;
    return lua::bind::ClassBuilder<H>("TrackEntry", "")
        .Get<[](H& h) -> std::optional<std::string> {
            auto e = h.entry.lock();
            if (!e) return std::nullopt;
            return e->animationName();
        }>("AnimationName")
        .Get<[](H& h) {
            auto e = h.entry.lock();
            // -1 marks a dead handle, since 0 is a usable track number.
            return e ? e->trackIndex : -1;
        }>("TrackIndex")
        .Prop<[](H& h) {
            auto e = h.entry.lock();
            return e && e->loop;
        }, [](H& h, bool v) {
            if (auto e = h.entry.lock()) e->loop = v;
        }>("Loop")
        .Prop<[](H& h) {
            auto e = h.entry.lock();
            return e ? e->timeScale : 0.0f;
        }, [](H& h, float v) {
            if (auto e = h.entry.lock(); e && std::isfinite(v)) e->timeScale = v;
        }>("TimeScale")
        .Prop<[](H& h) {
            auto e = h.entry.lock();
            return e ? e->trackTime : 0.0f;
        }, [](H& h, float v) {
            // Only finite times from 0 upward are accepted; anything else leaves the playback
            // position as it was.
            if (auto e = h.entry.lock(); e && std::isfinite(v) && v >= 0) e->trackTime = v;
        }>("TrackTime")
        .Get<[](H& h) {
            auto e = h.entry.lock();
            return e ? e->delay : 0.0f;
        }>("Delay")
        .Prop<[](H& h) {
            auto e = h.entry.lock();
            return e ? e->mixDuration : 0.0f;
        }, [](H& h, float v) {
            if (auto e = h.entry.lock(); e && std::isfinite(v) && v >= 0) e->mixDuration = v;
        }>("MixDuration")
        .Get<[](H& h) {
            auto e = h.entry.lock();
            // With a duration of 2.0, a track time of 1.9 gives false and 2.0 gives true. The loop
            // flag is not consulted, and an entry without an animation is never complete.
            return e && e->animation && e->trackTime >= e->animation->duration;
        }>("IsComplete")
        .Get<[](H& h) { return !h.entry.expired(); }>("valid")
        .Method<[](H& h, lua_State* L) {
            auto e = h.entry.lock();
            // Tells the script by false that nothing was attached, either because the entry is
            // gone or because the argument is not a function.
            if (!e || lua_type(L, 2) != LUA_TFUNCTION) return false;
            // Chained after the entry's own listener.
            e->listener = [prev = std::move(e->listener), lua = EntryListener(L, 2)](
                              engine::skel::TrackEntry& en, engine::skel::TrackEntry::EventType t,
                              const engine::skel::Event* ev) {
                // The first script listener may find no earlier one, and calling an empty
                // std::function would throw. Earlier listeners run first, in the order they were
                // added.
                if (prev) prev(en, t, ev);
                lua(en, t, ev);
            };
            return true;
        }>("AddListener")
        .Build();
}

// Registered with SkeletonRenderer as its base, beside SkeletonAnimation and not below it, so it
// needs the shared members added to it directly.
BindingClass BindSkeletonGraphic() {
    return AnimatedMembers(lua::bind::ClassBuilder<engine::SkeletonGraphic>("SkeletonGraphic", "SkeletonRenderer"))
        .Build();
}

}  // namespace lua::bindings
