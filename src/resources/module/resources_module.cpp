/*
 * Connects the bundle loader to the rest of the shell: its component type, the GameUtil functions,
 * and at run start the hooks through which scripts, asset references and configuration tables get
 * their content. The asset reference hook looks the loader up at each call, so it can be installed
 * before a loader exists and gives null until then.
 */
#include "resources/module/resources_module.h"

#include "engine/assets/asset_ref.h"
#include "lua/bind/bind.h"
#include "lua/state/lua_state.h"
#include "resources/loader/asset_bundle_loader.h"
#include "resources/module/gameutil_assets.h"
#include "storage/config/data_config.h"

namespace resources {

void ResourcesModule::RegisterTypes() { RegisterResourcesLoaderComponents(); }

void ResourcesModule::ProvideGameUtil(GameUtilTable& table) {
    table.Provide("ABS", &lua::bind::detail::StaticThunk<[] {
        if (auto* loader = AssetBundleLoader::GetInstance()) loader->ABS();
    }>);
    ProvideAssetGameUtil(table);
}

bool ResourcesModule::OnRunStart() {
    LuaScriptLoader::SetBundleTextSource(&AssetBundleLoader::LoadTextSync);
    // Asset references of scene and template fields to bundle assets go through the loader.
    engine::AssetRefs::SetBundleResolver(
        [](const std::string& bundle, const std::string& asset, engine::AssetKind kind) -> engine::AssetPtr {
            auto* loader = AssetBundleLoader::GetInstance();
            return loader ? loader->LoadAssetSync(bundle, asset, kind) : nullptr;
        });
    auto& tables = DataConfig::Source();
    // A source that was set beforehand is kept, and so is the one from an earlier run start.
    if (!tables.loadAsset)
        tables.loadAsset = [](const std::string& assetName) {
            return AssetBundleLoader::LoadTextSync(ECGlobal::m_dataAssetBundle, assetName);
        };
    return true;
}

}  // namespace resources
