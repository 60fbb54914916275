/*
 * Registers two skeleton animation components with one scene field each and binds them to Lua.
 * SpineAnimation offers playing, extra tracks and skins; SpineGraphAnimation offers playing only.
 */
#include "components/skeleton_anim/skeleton_anim_module.h"

#include "components/script/stack_value.h"
#include "components/skeleton_anim/spine_animation.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"

namespace components {

void RegisterSkeletonAnimComponents() {
    // The skeleton references and the current action are not scene fields: they are found or set
    // at run time.
    engine::TypeRegistry::Register<SpineAnimation>("SpineAnimation").Field("idle", &SpineAnimation::idle);
    engine::TypeRegistry::Register<SpineGraphAnimation>("SpineGraphAnimation").Field("idle", &SpineGraphAnimation::idle);
}

void AddSkeletonAnimBindings(Lua_Register& b) {
    using S = SpineAnimation;
    b.Add(lua::bind::ClassBuilder<S>("SpineAnimation", "Behaviour")
              .Field<&S::idle>("idle")
              .Method<[](S& s, std::string name, bool loop) { s.PlayAction(name, loop); }>("PlayAction")
              .Method<[](S& s, int index, std::string name) { s.AddAction(index, name); }>("AddAction")
              .Method<[](S& s, int index) { s.RemoveAction(index); }>("RemoveAction")
              .Method<[](S& s, std::string base, LuaStackValue skins) {
                  // Tells a missing table from an empty one. ReadTextList returns an empty list
                  // for both, and UpdateSkin with an empty list would still replace the current
                  // skin with the base skin alone.
                  if (lua_istable(skins.L, skins.index)) s.UpdateSkin(base, ReadTextList(skins));
              }>("UpdateSkin")
              .Build());
    using G = SpineGraphAnimation;
    b.Add(lua::bind::ClassBuilder<G>("SpineGraphAnimation", "Behaviour")
              .Field<&G::idle>("idle")
              .Method<[](G& g, std::string name, bool loop) { g.PlayAction(name, loop); }>("PlayAction")
              .Build());
}

}  // namespace components
