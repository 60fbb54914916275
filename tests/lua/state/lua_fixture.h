/*
 * Gives each test a fresh Lua state and takes it down afterwards. SetUp puts the engine
 * configuration, script folder and load mode in place before it constructs the LuaState, then
 * hands the raw state to the native library. Tests write scripts with Script, drive the state with
 * Run or Eval, and compare the captured messages through Texts or LastLog.
 */
#pragma once
// A real Lua state over a temporary game folder in Local mode, with the demo's Types scripts, and
// the engine log captured.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "boot/config/ec_global.h"
#include "engine/app/application.h"
#include "engine/log/log.h"
#include "lua/state/lua_state.h"
#include "lua_script.h"
#include "temp_dir.h"

class LuaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetMainThread();
        engine::Log::SetConsole(false);
        listener_ = engine::Log::AddListener([this](const engine::LogMessage& m) { logs.push_back(m); });
        engine::ApplicationConfig config;
        config.gameDir = dir.str();
        engine::Application::Configure(config);
        std::filesystem::create_directories(dir / "Lua");
        std::filesystem::copy(testing_support::SourceDir() / "content/demo/Lua/Types", dir / "Lua/Types",
                              std::filesystem::copy_options::recursive);
        // Must precede the LuaState, which derives package.path and package.cpath from the mode
        // when it is constructed.
        ECGlobal::m_LoadResourcesMode = ResourceMode::Local;
        LuaScriptLoader::SetBundleTextSource(nullptr);
        ANativeRuntime::Init();
        state = std::make_unique<LuaState>();
        L = state->L;
        exp_clear_luastate();
        exp_setup_luastate(L);
    }
    void TearDown() override {
        // Closed explicitly while logs and the listener still exist; member destruction would
        // destroy logs before state. A test that moved state away leaves nothing to do here.
        state.reset();
        exp_clear_luastate();
        engine::Log::RemoveListener(listener_);
        engine::Log::SetConsole(true);
    }

    void Script(const std::string& rel, const std::string& code) { dir.Write("Lua/" + rel, code); }
    // A failed ASSERT returns from Run alone, so the calling test carries on.
    void Run(const std::string& code) { ASSERT_TRUE(state->DoString(code, "test")) << LastLog(); }
    // Evaluates an expression (protected) and returns tostring of the result or "error: <msg>".
    std::string Eval(const std::string& expr) { return testing_support::LuaEval(L, expr, {"=eval", "error: "}); }
    std::vector<std::string> Texts(engine::LogType type) const {
        std::vector<std::string> out;
        for (auto& m : logs)
            if (m.type == type) out.push_back(m.text);
        return out;
    }
    std::string LastLog() const { return logs.empty() ? std::string() : logs.back().text; }

    testing_support::TempDir dir;
    std::unique_ptr<LuaState> state;
    // Borrowed from state, and dangling once that state is closed.
    lua_State* L = nullptr;
    std::vector<engine::LogMessage> logs;

private:
    int listener_ = 0;
};
