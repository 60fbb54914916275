// TextureMask_Oval drawn: the image's material of its own takes the oval's parameters and the
// image draws through the game's oval shader (a stand-in shipped as a shader asset here).
#include <gtest/gtest.h>

#include <array>

#include "../../lua/bind/lua_fixture.h"
#include "components/effects/effect_components.h"
#include "components/effects/effects_module.h"
#include "engine/assets/asset_ref.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/render/shader.h"
#include "engine/scene/resources.h"
#include "engine/ui/graphic.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/bindings/ui_names.h"
#include "picture/picture_test.h"
#include "picture/shader_asset.h"
#include "picture/ui_place.h"

namespace {

using components::TextureMask_Oval;
using engine::GameObject;

// Alpha 1 inside the oval (radii in uv units around the centre), fading to 0 over the outer
// Softness part of the radius.
const std::string kOvalShader = testing_support::UiShaderAsset(
    R"({"name": "Test/OvalMask", "blend": "alpha",
 "properties": {"_RadiusX": "float", "_RadiusY": "float", "_Softness": "float", "_CenterX": "float", "_CenterY": "float"}})",
    R"(uniform float _RadiusX, _RadiusY, _Softness, _CenterX, _CenterY;
out vec4 fragColor;
void main() {
    vec2 d = (v_uv - vec2(_CenterX, _CenterY)) / vec2(max(_RadiusX, 0.0001), max(_RadiusY, 0.0001));
    float edge = clamp(_Softness, 0.0001, 1.0);
    float a = 1.0 - smoothstep(1.0 - edge, 1.0, length(d));
    vec4 c = texture(_MainTex, v_uv) * v_color;
    fragColor = vec4(c.rgb, c.a * a);
}
)");

class OvalMaskPicture : public bindtest::LuaTest {
protected:
    void SetUp() override {
        module.RegisterTypes();
        bindtest::LuaTest::SetUp();
        std::string why;
        if (!testing_support::UseHeadlessScreen(48, 48, &why)) GTEST_SKIP() << "no OpenGL ES device: " << why;
        std::string error;
        auto shader = engine::Shader::Parse("oval", kOvalShader, &error);
        ASSERT_TRUE(shader) << error;
        engine::Shader::Register(shader);
        // The game's material asset, as scene data names it.
        h.Write("resources/Materials/Oval.mat", R"({"shader": "Test/OvalMask"})");
        shared = engine::AssetCast<engine::Material>(
            engine::AssetRefs::Resolve({"", "Materials/Oval"}, engine::AssetKind::Material, &error));
        ASSERT_TRUE(shared) << error;
    }
    void TearDown() override {
        testing_support::ReleaseHeadlessScreen();
        bindtest::LuaTest::TearDown();
    }
    void AddBindings() override {
        lua::bindings::AddEngineBindings(bindings);
        lua::bindings::AddUiBindings(bindings);
        module.RegisterBindings(bindings);
    }

    // An image of x, y, w, h pixels on the canvas with the shared oval material and a mask.
    TextureMask_Oval* Portrait(GameObject* canvas, const char* name, float x, float y, float w, float h) {
        GameObject* go = testing_support::PutObject(canvas, name, x, y, w, h);
        auto* image = go->AddComponent<engine::Image>();
        image->color = {1.0f, 0.8f, 0.2f, 1};
        image->material = shared;
        return go->AddComponent<TextureMask_Oval>();
    }

    components::EffectsModule module;
    testing_support::PlayerHarness h;
    std::shared_ptr<engine::Material> shared;
};

using testing_support::Pixel;

TEST_F(OvalMaskPicture, ImageDrawsAsAnOvalThroughItsOwnMaterial) {
    auto canvas = GameObject::Create("Canvas", true);
    canvas->AddComponent<engine::Canvas>();
    // A wide oval filling most of a 40 x 40 image, and a small default one in the corner from a
    // template naming the material.
    TextureMask_Oval* wide = Portrait(canvas.get(), "Portrait", 4, 4, 40, 40);
    wide->RadiusX = 0.45f;
    wide->RadiusY = 0.25f;
    wide->Softness = 0.15f;
    h.Write("resources/Prefabs/Badge.json", R"({"name":"Badge",
     "rectTransform":{"anchorMin":[0,0],"anchorMax":[0,0],"pivot":[0,0],"anchoredPosition":[0,36],"sizeDelta":[12,12]},
     "components":[{"type":"Image","fields":{"material":"Materials/Oval","color":[1,0.8,0.2,1]}},{"type":"TextureMask_Oval"}]})");
    auto tpl = engine::Resources::LoadTemplate("Prefabs/Badge");
    ASSERT_TRUE(tpl);
    auto badge = engine::Object::Instantiate(tpl.get());
    badge->transform()->SetParent(canvas->transform(), false);
    ASSERT_EQ(badge->GetComponent<engine::Image>()->material, shared);
    TextureMask_Oval* small = badge->GetComponent<TextureMask_Oval>();
    h.Frame();
    auto shot = testing_support::ReadScreen();
    EXPECT_TRUE(testing_support::MatchesPicture(shot, "tests/components/effects/pictures/oval_mask.png"));
    EXPECT_EQ(Pixel(shot, 24, 24), (std::array<int, 4>{255, 204, 51, 255}));  // the centre
    EXPECT_GT(Pixel(shot, 38, 24)[0], 200);                                  // 0.35 across: inside
    EXPECT_EQ(Pixel(shot, 24, 38), (std::array<int, 4>{0, 0, 0, 255}));     // 0.35 up: outside
    EXPECT_EQ(Pixel(shot, 6, 6), (std::array<int, 4>{0, 0, 0, 255}));       // the image's corner
    EXPECT_GT(Pixel(shot, 6, 42)[0], 200);                                   // the badge's centre

    // Each mask has a material of its own; the shared one is never written.
    auto* image = wide->GetComponent<engine::Image>();
    EXPECT_NE(image->material, shared);
    EXPECT_EQ(image->material, wide->material());
    EXPECT_NE(small->material(), wide->material());
    EXPECT_EQ(image->material->shader, "Test/OvalMask");
    EXPECT_FALSE(shared->HasProperty("_RadiusX"));

    // Scripts see the image's material; a material a script gives the image is copied again and
    // takes the oval's parameters at once.
    ASSERT_EQ(Run("img = GameObject.Find('Portrait'):GetComponent('Image')\n"
                  "assert(img.material:GetFloat('_RadiusX') > 0.44)"),
              "");
    image->material = shared;
    h.Frame();
    EXPECT_NE(image->material, shared);
    EXPECT_FLOAT_EQ(image->material->GetFloat("_RadiusY"), 0.25f);
    EXPECT_FALSE(shared->HasProperty("_RadiusY"));
    EXPECT_TRUE(testing_support::MatchesPicture(testing_support::ReadScreen(),
                                                "tests/components/effects/pictures/oval_mask.png"));
}

}  // namespace
