/*
 * Makes two text components available to scenes and to Lua: one function registers their fields by
 * name, the other adds their Lua classes. The raw bindings read the script's arguments from the
 * Lua stack, starting at index 2. The callback variants turn a Lua function into a registry
 * reference and pass true as the last argument, while the others hand on a reference number from
 * the script and pass false.
 */
#include "components/story/story_module.h"

#include <string>

#include "components/story/story_components.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/ui_names.h"
#include "lua/state/lua_state.h"

namespace components {

void RegisterStoryComponents() {
    using engine::TypeRegistry;
    TypeRegistry::Register<TextTypewriter>("TextTypewriter")
        .Field("charPerSecond", &TextTypewriter::charPerSecond)
        .Field("myText", &TextTypewriter::myText);
    TypeRegistry::Register<CommonStoryText>("CommonStoryText")
        .Field("m_timeover", &CommonStoryText::m_timeover)
        .Field("m_Text", &CommonStoryText::m_Text);
}

namespace {

// A new registry reference to the function at `index`; 0 (none) for anything else.
int RefFunction(lua_State* L, int index) {
    // Tested first because luaL_ref would answer LUA_REFNIL for a nil, not the 0 used here for
    // none.
    if (!lua_isfunction(L, index)) return 0;
    // luaL_ref pops the value it stores, so a copy is pushed and the argument keeps its slot.
    lua_pushvalue(L, index);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// The wait argument as the scripts pass it: a number or a text.
std::string WaitText(lua_State* L, int index) {
    size_t n = 0;
    // A number is converted to its text; a table or boolean yields null and so an empty string.
    // Passing the length keeps embedded zero bytes.
    const char* s = lua_isnoneornil(L, index) ? nullptr : lua_tolstring(L, index, &n);
    return s ? std::string(s, n) : std::string();
}

int TypewriterPlayWithCallback(lua_State* L) {
    auto* self = lua::bind::detail::Self<TextTypewriter, 0>(L);
    std::string words = WaitText(L, 2);
    std::string wait = WaitText(L, 4);
    int ref = RefFunction(L, 3);
    self->Play(words, LuaStateToken(L), ref, wait, true);
    return 0;
}

int TypewriterPlay(lua_State* L) {
    auto* self = lua::bind::detail::Self<TextTypewriter, 0>(L);
    // lua_tointeger gives 0 when argument 3 is missing or not a number, the same value RefFunction
    // uses for none.
    self->Play(WaitText(L, 2), LuaStateToken(L), static_cast<int>(lua_tointeger(L, 3)), WaitText(L, 4), false);
    return 0;
}

int StoryPlayWithCallback(lua_State* L) {
    auto* self = lua::bind::detail::Self<CommonStoryText, 0>(L);
    std::string words = WaitText(L, 2);
    self->playAni(words, LuaStateToken(L), RefFunction(L, 3), true);
    return 0;
}

}  // namespace

void AddStoryBindings(Lua_Register& b) {
    using T = TextTypewriter;
    b.Add(lua::bind::ClassBuilder<T>("TextTypewriter", "Behaviour")
              .Raw("PlayWithCallback", &lua::bind::Guarded<&TypewriterPlayWithCallback>)
              .Field<&T::charPerSecond>("charPerSecond")
              .Raw("Play", &lua::bind::Guarded<&TypewriterPlay>)
              .Build());
    using S = CommonStoryText;
    b.Add(lua::bind::ClassBuilder<S>("CommonStoryText", nullptr)
              .Raw("PlayWithCallback", &lua::bind::Guarded<&StoryPlayWithCallback>)
              .Field<&S::m_timeover>("m_timeover")
              .Method<[](S& s, LuaObject vh) {
                  // An argument that holds no VertexHelper is ignored without an error.
                  if (auto* v = vh.Get<engine::VertexHelper>()) s.ModifyMesh(*v);
              }>("ModifyMesh")
              .Method<[](S& s, lua_State* L, std::string words, int ref) {
                  s.playAni(words, LuaStateToken(L), ref, false);
              }>("playAni")
              .Method<&S::stopAni>("stopAni")
              .Method<&S::showText>("showText")
              .Build());
}

}  // namespace components
