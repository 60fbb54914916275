#pragma once
// The update check as a shell module ("update"): the types ResourcesManager, ResourceDownloader,
// UIResourcesUpdate and UIMessageBox; GameUtil's GetIsRealtimeResources, GetAppUpdateInfo,
// GetLocalResourceVersionString and GetNewestResourceVersionString; the update panel's removal once
// the game has started; and the download progress on the terminal (a bar on a terminal, plain lines
// otherwise).
#include <string>

#include "lua/module/shell_module.h"

namespace resources {

class UpdateModule final : public ShellModule {
public:
    std::string_view Name() const override { return "update"; }
    void RegisterTypes() override;
    void ProvideGameUtil(GameUtilTable& table) override;
    bool OnRunStart() override;
    void OnGameStarted(engine::Behaviour& entry) override;
    void OnRunEnd() override;
};

// The version of the resources in a version file's text: the value under the platform name.
std::string ResourceVersionOf(const std::string& versionFileText);

}  // namespace resources
