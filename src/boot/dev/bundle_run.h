#pragma once
// Development runs from bundles already in the download folder (`ecshell run --bundles DIR`): no
// consent and no update check. The scene "BundleBoot" (the shell's own) loads the script and data
// bundles from ECGlobal::AssetBundlesDownloadPath() in Internet mode, decrypting them, then loads
// "MainGame", whose entry behaviour starts Lua from the script bundle. A bundle that cannot load is
// logged and the run quits with the reason.
#include <string>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/module/module.h"

inline constexpr const char* kBundleRunScene = "BundleBoot";

class BundleBoot : public engine::Behaviour {
public:
    std::string nextScene = "MainGame";

    std::string_view TypeName() const override { return "BundleBoot"; }
    void Start() override;

private:
    engine::Routine Boot();
};

// Reads ECGlobal's deployment settings and selects Internet mode for the script loader. Call before
// the first scene loads.
void PrepareBundleRun();
// Registers BundleBoot with the type registry (field "nextScene").
void RegisterBundleRunComponents();

// A bundle run as a module ("bundle-run"): the BundleBoot type, PrepareBundleRun at run start.
class BundleRunModule final : public engine::Module {
public:
    std::string_view Name() const override { return "bundle-run"; }
    void RegisterTypes() override { RegisterBundleRunComponents(); }
    bool OnRunStart() override {
        PrepareBundleRun();
        return true;
    }
};
