#pragma once
// The resource layer as a shell module ("resources"): the AssetBundleLoader component type,
// GameUtil.ABS (logs the loaded bundles) and the asset functions (gameutil_assets.h), and at run
// start the loader's texts as the source of `require` (LuaScriptLoader's bundle text source) and of
// the configuration tables
// (DataConfig::Source().loadAsset, when not set). Web requests and bundle loads are polled by the
// engine's own modules (engine/registration).
#include "lua/module/shell_module.h"

namespace resources {

class ResourcesModule final : public ShellModule {
public:
    std::string_view Name() const override { return "resources"; }
    void RegisterTypes() override;
    void ProvideGameUtil(GameUtilTable& table) override;
    bool OnRunStart() override;
};

}  // namespace resources
