#include "resources/module/resources_module.h"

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
    auto& tables = DataConfig::Source();
    if (!tables.loadAsset)
        tables.loadAsset = [](const std::string& assetName) {
            return AssetBundleLoader::LoadTextSync(ECGlobal::m_dataAssetBundle, assetName);
        };
    return true;
}

}  // namespace resources
