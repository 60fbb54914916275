#pragma once
// Development runs from bundles already in the download folder (`ecshell run --bundles DIR`): no
// consent and no update check. The scene "BundleBoot" (the shell's own) loads the script and data
// bundles from ECGlobal::AssetBundlesDownloadPath() in Internet mode, decrypting them, then loads
// "MainGame", whose entry behaviour starts Lua from the script bundle. A bundle that cannot load is
// logged and the run quits with the reason.
#include <string>

#include "engine/core/component.h"
#include "engine/core/routine.h"

inline constexpr const char* kBundleRunScene = "BundleBoot";

class BundleBoot : public engine::Behaviour {
public:
    std::string nextScene = "MainGame";

    std::string_view TypeName() const override { return "BundleBoot"; }
    void Start() override;

private:
    engine::Routine Boot();
};

// Reads ECGlobal's deployment settings, selects Internet mode for the script loader and registers
// BundleBoot and the boot component types. Call before the first scene loads.
void PrepareBundleRun();
