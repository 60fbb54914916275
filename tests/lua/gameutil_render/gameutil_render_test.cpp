// GameUtil.Capture and SetSpriteRendererColor from scripts, drawn headless.
#include "lua/gameutil_render/gameutil_render.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../bind/lua_fixture.h"
#include "engine/app/application.h"
#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "engine/module/module.h"
#include "engine/render/capture.h"
#include "engine/render/renderer.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/gameutil/game_lua_interface.h"
#include "picture/picture_test.h"

namespace fs = std::filesystem;

namespace {

// Checks from Lua the PNG files that GameUtil.Capture writes and the colour that
// SetSpriteRendererColor gives a sprite. A test pushes its camera or renderer as a Lua global,
// runs the script, and then looks at the decoded file, the disk or the renderer itself. The
// capture tests first ask for a headless screen of 32 x 32, and TearDown releases it after the Lua
// side.
class GameUtilRender : public bindtest::LuaTest {
protected:
    void AddBindings() override {
        modules.Add<gameutil_render::RenderGameUtilModule>();
        std::string error;
        ASSERT_TRUE(GameLuaInterface::UseProvided(&error)) << error;
        GameLuaInterface::Register(L);
        lua::bindings::AddEngineBindings(bindings);
    }
    void TearDown() override {
        LuaTest::TearDown();
        testing_support::ReleaseHeadlessScreen();
    }
    template <class T>
    void Push(T* obj, const char* cls, const char* global) {
        LuaStatic::addObject2Lua(L, LuaObject(engine::Share(obj)), cls);
        lua_setglobal(L, global);
    }
    // A camera filling the screen with one colour.
    engine::Camera* SolidCamera(glm::vec4 colour) {
        auto go = engine::GameObject::Create("cam");
        go->transform()->SetPosition({0, 0, -10});
        auto* cam = go->AddComponent<engine::Camera>();
        cam->orthographic = true;
        cam->clearFlags = int(engine::CameraClearFlags::SolidColor);
        cam->backgroundColor = colour;
        Push(cam, "Camera", "cam");
        return cam;
    }
    // Uses EXPECT because the fatal ASSERT macros of GoogleTest work only in functions that return
    // void.
    engine::RgbaImage Decode(const std::string& path) {
        engine::RgbaImage img;
        std::string error;
        EXPECT_TRUE(engine::RgbaImage::DecodeFile(path, &img, &error)) << error;
        return img;
    }
    testing_support::PlayerHarness h;
    engine::ModuleList modules;
    engine::ActiveModules active{modules};
};

TEST_F(GameUtilRender, CaptureWritesTheCamerasPartAsPng) {
    ECS_REQUIRE_HEADLESS_SCREEN(32, 32);
    engine::Camera* cam = SolidCamera({1, 0, 0, 0});
    // The camera covers the left half of the screen, so a capture asked for at 32 x 16 comes out
    // as 32 * 0.5 = 16 wide and 16 high.
    cam->rect = {0, 0, 0.5f, 1};
    const fs::path data = engine::Application::persistentDataPath();
    // Capture does not create folders: a name in a missing one is refused, as the next test shows.
    fs::create_directories(data / "shots");
    ASSERT_EQ(Run(R"(
        rgba = GameUtil.Capture(cam, 32, 16, 4, "shots/a.png")
        rgb = GameUtil.Capture(cam, 32, 16, 3, "b.png")
    )"), "");
    EXPECT_EQ(Eval("rgba"), (data / "shots/a.png").string());
    const engine::RgbaImage a = Decode(Eval("rgba"));
    ASSERT_EQ(a.width, 16);  // half the viewport's width
    ASSERT_EQ(a.height, 16);
    EXPECT_EQ(a.At(3, 3)[0], 255);
    EXPECT_EQ(a.At(3, 3)[2], 0);
    EXPECT_EQ(a.At(3, 3)[3], 0);  // the background's alpha
    const engine::RgbaImage b = Decode(Eval("rgb"));
    EXPECT_EQ(b.At(15, 15)[0], 255);
    EXPECT_EQ(b.At(15, 15)[3], 255);  // no alpha channel: opaque
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(GameUtilRender, CaptureRefusesBadSizesFormatsAndNamesLeavingTheDataFolder) {
    ECS_REQUIRE_HEADLESS_SCREEN(32, 32);
    SolidCamera({0, 1, 0, 1});
    const fs::path data = engine::Application::persistentDataPath();
    testing_support::TempDir outside;
    // The link lies inside the data folder but leads out of it, so 'out/x.png' looks harmless as
    // text and only resolving the path tells.
    fs::create_directory_symlink(outside.path(), data / "out");
    // Sizes of zero, below zero, NaN and 20000 are refused, as are channel counts other than the 3
    // and 4 used above. The names climb out with "..", are absolute, contain a backslash, pass
    // through the link, are empty or point into a missing folder. The four backslashes in C++
    // become two in the Lua source and one in the name.
    const char* refused[] = {
        "GameUtil.Capture(cam, 0, 16, 4, 'x.png')",
        "GameUtil.Capture(cam, -8, 16, 4, 'x.png')",
        "GameUtil.Capture(cam, 0/0, 16, 4, 'x.png')",
        "GameUtil.Capture(cam, 20000, 16, 4, 'x.png')",
        "GameUtil.Capture(cam, 16, 16, 5, 'x.png')",
        "GameUtil.Capture(cam, 16, 16, 1, 'x.png')",
        "GameUtil.Capture(cam, 16, 16, 4, '../x.png')",
        "GameUtil.Capture(cam, 16, 16, 4, 'a/../../x.png')",
        "GameUtil.Capture(cam, 16, 16, 4, '/tmp/x.png')",
        "GameUtil.Capture(cam, 16, 16, 4, 'a\\\\x.png')",
        "GameUtil.Capture(cam, 16, 16, 4, 'out/x.png')",
        "GameUtil.Capture(cam, 16, 16, 4, '')",
        "GameUtil.Capture(cam, 16, 16, 4, 'missing/x.png')",
    };
    for (const char* expr : refused) EXPECT_EQ(Eval(expr), "") << expr;
    // One entry for each row: a refusal that went unreported, or was reported twice, would change
    // the count.
    EXPECT_EQ(errors.size(), std::size(refused));
    EXPECT_TRUE(fs::is_empty(outside.path()));
    // Both names with ".." would have ended up here, one level above the data folder.
    EXPECT_FALSE(fs::exists(data.parent_path() / "x.png"));
    // A wrong camera raises a Lua error, whereas the refusals above let the script go on with an
    // empty result.
    EXPECT_TRUE(FailsWith("GameUtil.Capture(nil, 16, 16, 4, 'x.png')", "Capture: argument 1 is not a Camera"));
}

TEST_F(GameUtilRender, SpriteRendererColourGoesToThePropertyBlock) {
    auto go = engine::GameObject::Create("sprite");
    auto* sr = go->AddComponent<engine::SpriteRenderer>();
    Push(sr, "SpriteRenderer", "sr");
    // Kept from before the call, to show afterwards that colouring the sprite did not give it a
    // material of its own.
    const auto shared = sr->sharedMaterial();
    ASSERT_EQ(Run("GameUtil.SetSpriteRendererColor(sr, 1, 0.5, 0.25, 0.75)"), "");
    // Fatal on failure, because the next line reads through this pointer.
    ASSERT_NE(sr->propertyBlock(), nullptr);
    const engine::Color c = sr->propertyBlock()->GetColor("_Color");
    EXPECT_EQ(c, (engine::Color{1, 0.5f, 0.25f, 0.75f}));
    EXPECT_EQ(sr->sharedMaterial(), shared);  // still shared
    EXPECT_TRUE(FailsWith("GameUtil.SetSpriteRendererColor(nil, 1, 1, 1, 1)",
                          "SetSpriteRendererColor: argument 1 is not a Renderer"));
    EXPECT_TRUE(FailsWith("GameUtil.SetSpriteRendererColor(GameObject.GameObject('x'), 1, 1, 1, 1)",
                          "SetSpriteRendererColor: argument 1 is not a Renderer"));
}

}  // namespace
