/*
 * Connects the sound components to Lua and to the engine's type registry. The binding lambdas take
 * the typed arguments, while LuaFunctionAt reads the optional callback straight from the stack and
 * wraps it as a plain C++ function. The sound manager can then hold that wrapper and call it
 * frames later without knowing about Lua.
 */
#include "services/sound/sound_module.h"

#include "engine/assets/asset_ref.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"
#include "lua/state/lua_state.h"
#include "services/sound/common_voice_play.h"
#include "services/sound/ec_sound_manager.h"
#include "services/sound/sound_play_ui.h"

namespace {

// The argument at `index` as a callback when it is a function; anything else is none.
ECSoundManager::Callback LuaFunctionAt(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TFUNCTION) return {};
    return [token = LuaStateToken(L), func = LUACALLBACKFUNC(L, index)] {
        // The Lua state may have been replaced while the music or fade was running; the token
        // taken at creation detects this, and the callback is then dropped.
        if (!LuaStateIsCurrent(token)) return;
        LuaState* state = wLua::L.get();
        if (func.Push(state->L)) state->Call(0);
    };
}

}  // namespace

lua::bind::BindingClass BindECSoundManager() {
    using M = ECSoundManager;
    using engine::AudioClip;
    return lua::bind::ClassBuilder<M>("ECSoundManager", "Behaviour")
        .Static<[] { return M::GetInstance(); }>("GetInstance")
        .Method<[](M& m, lua_State* L, std::shared_ptr<AudioClip> clip, bool loop, float volume) {
            // Index 5 follows from the method call: the object is 1, clip 2, loop 3 and volume 4.
            // BackgroundMusicFadeTo has one argument fewer, hence its 4.
            m.PlayBackgroundMusic(std::move(clip), loop, volume, LuaFunctionAt(L, 5));
        }>("PlayBackgroundMusic")
        .Method<[](M& m) { m.StopBackgroundMusic(); }>("StopBackgroundMusic")
        .Method<[](M& m, lua_State* L, float to, float duration) {
            m.BackgroundMusicFadeTo(to, duration, LuaFunctionAt(L, 4));
        }>("BackgroundMusicFadeTo")
        .Method<[](M& m, std::shared_ptr<AudioClip> clip, float volume) { m.PlaySound(std::move(clip), volume); }>(
            "PlaySound")
        .Build();
}

void RegisterSoundComponents() {
    engine::TypeRegistry::Register<ECSoundManager>("ECSoundManager");
    engine::TypeRegistry::Register<SoundPlayUI>("SoundPlayUI")
        .Field("triggerType", &SoundPlayUI::triggerType)
        .Field("clip", &SoundPlayUI::clip)
        .Field("isNeed", &SoundPlayUI::isNeed)
        .Field("volume", &SoundPlayUI::volume);
    engine::TypeRegistry::Register<CommonVoicePlay>("CommonVoicePlay");
}
