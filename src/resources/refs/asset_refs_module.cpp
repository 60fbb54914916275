/*
 * Makes the asset-reference components known by name to the engine's type registry and two of them
 * to Lua. The registered fields are the settings a component needs before its Start runs; the
 * bindings let scripts read those names and wait for a skeleton's data.
 */
#include "resources/refs/asset_refs_module.h"

#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"
#include "lua/state/lua_callback.h"
#include "resources/refs/asset_refs.h"

namespace resources {

void RegisterAssetRefComponents() {
    using engine::TypeRegistry;
    TypeRegistry::Register<AssetReload>("AssetReload")
        .Field("assetbundleName", &AssetReload::assetbundleName)
        .Field("assetName", &AssetReload::assetName)
        .Field("localPosition", &AssetReload::localPosition);
    TypeRegistry::Register<TextureReload>("TextureReload")
        .Field("assetbundleName", &TextureReload::assetbundleName)
        .Field("spriteName", &TextureReload::spriteName)
        .Field("needReload", &TextureReload::needReload);
    TypeRegistry::Register<SingleImageReload>("SingleImageReload")
        .Field("assetbundleName", &SingleImageReload::assetbundleName)
        .Field("assetPath", &SingleImageReload::assetPath)
        .Field("needReload", &SingleImageReload::needReload);
    TypeRegistry::Register<AnimatorReload>("AnimatorReload")
        .Field("assetbundleName", &AnimatorReload::assetbundleName)
        .Field("assetName", &AnimatorReload::assetName);
    // Only the two names are registered. The remaining public members are state that is worked out
    // while running, and the copy constructor leaves them out in the same way.
    TypeRegistry::Register<SpineDestroyAssetRef>("SpineDestroyAssetRef")
        .Field("assetbundleName", &SpineDestroyAssetRef::assetbundleName)
        .Field("assetName", &SpineDestroyAssetRef::assetName);
}

// Field names here repeat the registered ones, so scripts and scene data use the same spelling. A
// renamed member needs both places changed.
void AddAssetRefBindings(Lua_Register& b) {
    using T = TextureReload;
    b.Add(lua::bind::ClassBuilder<T>("TextureReload", "Behaviour")
              .Field<&T::assetbundleName>("assetbundleName")
              .Field<&T::spriteName>("spriteName")
              .Field<&T::needReload>("needReload")
              .Build());
    using S = SpineDestroyAssetRef;
    b.Add(lua::bind::ClassBuilder<S>("SpineDestroyAssetRef", "Behaviour")
              .Field<&S::assetbundleName>("assetbundleName")
              .Field<&S::assetName>("assetName")
              .Method<[](S& s, lua_State* L, LUACALLBACKFUNC f) {
                  // A null Lua function becomes an empty std::function, which GetDataAssetIsLoaded
                  // stores in place of the earlier callback without calling it. Any other function
                  // is wrapped as a callback without arguments.
                  s.GetDataAssetIsLoaded(f ? lua::LuaCallback<>(L, f, &lua::PushNothing) : std::function<void()>());
              }>("GetDataAssetIsLoaded")
              .Build());
}

}  // namespace resources
