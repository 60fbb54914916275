#pragma once
// Development runs from loose scripts (`ecshell run --local DIR`): no boot scenes, the scene
// "MainGame" at once, ResourceMode::Local, scripts from ECGlobal::LuaPath() (DIR/Lua/).
#include "engine/module/module.h"

// The first scene of a local run.
inline constexpr const char* kLocalRunScene = "MainGame";

// Reads ECGlobal's deployment settings and selects Local mode for the script loader. Call after the
// settings are loaded and Application is configured, before the first scene loads.
void PrepareLocalRun();

// A local run as a module ("local-run"): PrepareLocalRun at run start.
class LocalRunModule final : public engine::Module {
public:
    std::string_view Name() const override { return "local-run"; }
    bool OnRunStart() override {
        PrepareLocalRun();
        return true;
    }
};
