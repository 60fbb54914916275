#pragma once
// A game folder for a local run of the shell: the demo's scenes and Types scripts with the given
// Lua/preload.lua, and the run's configuration (the shell's built-in resources, frames back to back).
#include <filesystem>
#include <string>

#include "boot/entry/local_run.h"
#include "engine/runner/game_runner.h"
#include "engine/scene/resources.h"
#include "temp_dir.h"

namespace shelltest {

inline engine::RunConfig LocalGame(const testing_support::TempDir& dir, const std::string& preload, int frames) {
    namespace fs = std::filesystem;
    engine::Resources::SetBuiltinDir((testing_support::SourceDir() / "resources").string());
    const fs::path demo = testing_support::SourceDir() / "content/demo";
    fs::create_directories(dir / "game/Lua");
    fs::copy(demo / "scenes", dir / "game/scenes", fs::copy_options::recursive);
    fs::copy(demo / "Lua/Types", dir / "game/Lua/Types", fs::copy_options::recursive);
    dir.Write("game/Lua/preload.lua", preload);
    engine::RunConfig config;
    config.gameDir = (dir / "game").string();
    config.dataDir = (dir / "data").string();
    config.frames = frames;
    config.fps = 0;
    config.firstScene = kLocalRunScene;
    return config;
}

}  // namespace shelltest
