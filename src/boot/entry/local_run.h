#pragma once
// Development runs from loose scripts (`ecshell run --local DIR`): no boot scenes, the scene
// "MainGame" at once, ResourceMode::Local, scripts from ECGlobal::LuaPath() (DIR/Lua/).

// The first scene of a local run.
inline constexpr const char* kLocalRunScene = "MainGame";

// Reads ECGlobal's deployment settings, selects Local mode for the script loader and registers the
// boot component types (EntryPoint). Call after the settings are loaded and Application is
// configured, before the first scene loads.
void PrepareLocalRun();
