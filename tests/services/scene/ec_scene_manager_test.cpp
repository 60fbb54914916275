// ECSceneManager through a real script on the manual clock.
#include "services/scene/ec_scene_manager.h"

#include <gtest/gtest.h>

#include "../../lua/bind/lua_fixture.h"
#include "engine/core/singleton.h"
#include "engine/scene/scene_manager.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "services/scene/bind_ec_scene_manager.h"

namespace {

class SceneManagerLua : public bindtest::LuaTest {
protected:
    void AddBindings() override {
        lua::bindings::AddEngineBindings(bindings);
        SceneManagerModule module;
        module.RegisterTypes();
        module.RegisterBindings(bindings);
        h.Write("scenes/A.json", R"({"objects":[{"name":"InA"}]})");
        h.Write("scenes/B.json", R"({"objects":[{"name":"InB"}]})");
    }
    void TearDown() override {
        LuaTest::TearDown();
        ECSceneManager::m_Instance = nullptr;
        engine::SetSingletonInstance<ECSceneManager>(nullptr);
    }
    std::string Active() { return engine::SceneManager::GetActiveScene().name; }
    testing_support::PlayerHarness h;
};

TEST_F(SceneManagerLua, SwitchesTwoFramesLaterAndReportsEveryLaterLoad) {
    ASSERT_EQ(Run("loaded = {} sm = ECSceneManager.GetInstance() sm:LoadScene('A', nil)"), "");
    h.Frame();
    EXPECT_NE(Active(), "A");
    h.Frames(2);
    EXPECT_EQ(Active(), "A");
    EXPECT_EQ(Eval("#loaded"), "0");  // no callback given: no Lua call

    ASSERT_EQ(Run("sm:LoadScene('B', function(name) loaded[#loaded + 1] = name end)"), "");
    h.Frames(4);
    EXPECT_EQ(Active(), "B");
    // Any later load reaches the callback too, also one not asked through the manager; the manager
    // itself survives the scene changes.
    engine::SceneManager::LoadScene("A");
    h.Frames(2);
    EXPECT_EQ(Eval("table.concat(loaded, ',')"), "B,A");
    EXPECT_EQ(Eval("sm.isnil"), "false");
    ASSERT_EQ(Run("sm:OnDisable()"), "");
    engine::SceneManager::LoadScene("B");
    h.Frames(2);
    EXPECT_EQ(Eval("#loaded"), "2");
}

}  // namespace
