#pragma once
// The asset-reference module ("asset_refs"): AssetReload, TextureReload, SingleImageReload,
// AnimatorReload and SpineDestroyAssetRef with their scene fields, and the Lua classes
// TextureReload and SpineDestroyAssetRef.
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"
#include "lua/module/shell_module.h"

namespace resources {
class TextureReload;
class SpineDestroyAssetRef;

void RegisterAssetRefComponents();
void AddAssetRefBindings(Lua_Register& bindings);

class AssetRefsModule final : public ShellModule {
public:
    std::string_view Name() const override { return "asset_refs"; }
    void RegisterTypes() override { RegisterAssetRefComponents(); }
    void RegisterBindings(Lua_Register& bindings) override { AddAssetRefBindings(bindings); }
};
}  // namespace resources

ECS_LUA_NAME(resources::TextureReload, "TextureReload");
ECS_LUA_NAME(resources::SpineDestroyAssetRef, "SpineDestroyAssetRef");
