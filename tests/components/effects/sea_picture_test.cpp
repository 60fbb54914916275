#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/effects/effect_components.h"
#include "components/effects/effects_module.h"
#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/render/capture.h"
#include "engine/render/shader.h"
#include "engine/scene/resources.h"
#include "harness/player_harness.h"
#include "picture/picture_test.h"
#include "picture/shader_asset.h"

namespace {

using engine::GameObject;

// A sea shader as a game ships one: the vertex colour carries the wave amplitude (red) and wave
// number (blue), its alpha the fade towards the bottom row; "_SeaColor" is the base colour.
const std::string kSeaShader = testing_support::ShaderAsset(
    R"({"name": "Custom/Sea", "blend": "alpha", "properties": {"_SeaColor": "color"}})",
    std::string(engine::Shader::StandardVertexInputs()) + R"(out vec2 v_pos;
void main() {
    v_color = a_color;
    v_pos = a_position.xy;
    gl_Position = u_MVP * vec4(a_position, 1.0);
}
)",
    R"(#version 300 es
precision highp float;
in vec4 v_color;
in vec2 v_pos;
uniform vec4 _SeaColor;
out vec4 fragColor;
void main() {
    float crest = sin(v_pos.x * v_color.b * 0.02 + v_pos.y * 0.03);
    fragColor = vec4(_SeaColor.rgb * (1.0 + 0.6 * v_color.r * crest), v_color.a * _SeaColor.a);
}
)");

// The default sea (3000 x 1500 units) seen by an orthographic camera 3200 x 1600 units wide on a
// 120 x 60 screen: 112.5 x 56.25 pixels of sea centred in black.
const char* kSea = R"({"name":"Bay","children":[
 {"name":"Sea","components":[{"type":"MeshFilter"},{"type":"MeshRenderer"},
   {"type":"SeaRenderer","fields":{"seaMaterial":"Materials/Sea","seaColor":[0.1,0.5,0.8,1]}}]},
 {"name":"Camera","transform":{"position":[0,0,-10]},
  "components":[{"type":"Camera","fields":{"orthographic":true,"orthographicSize":800,"clearFlags":2,
    "backgroundColor":[0,0,0,1]}}]}]})";

TEST(SeaPicture, DefaultSeaFadesTowardsTheBottom) {
    components::EffectsModule module;
    module.RegisterTypes();
    testing_support::PlayerHarness h;
    ECS_REQUIRE_HEADLESS_SCREEN(120, 60);
    h.Write("resources/Materials/Sea.mat", R"({"shader": "Custom/Sea"})");
    h.Write("resources/Prefabs/Bay.json", kSea);
    std::string error;
    auto shader = engine::Shader::Parse("Custom/Sea", kSeaShader, &error);
    ASSERT_TRUE(shader) << error;
    engine::Shader::Register(shader);
    auto bay = engine::Object::Instantiate(engine::Resources::LoadTemplate("Prefabs/Bay").get());
    ASSERT_TRUE(bay);
    h.Frames(30);  // half a second on the manual clock
    const engine::RgbaImage shot = testing_support::ReadScreen();
    ASSERT_EQ(shot.width, 120);
    auto blue = [&](int x, int y) { return int(shot.At(x, y)[2]); };
    // Centred: the same black margin on every side (2 pixels, 3 at the sides).
    for (int y = 2; y < 58; ++y) {
        EXPECT_EQ(blue(2, y) + blue(117, y), 0) << y;
        EXPECT_GT(blue(4, y) * blue(115, y), 0) << y;
    }
    for (int x : {5, 60, 114}) {
        EXPECT_EQ(blue(x, 1) + blue(x, 58), 0) << x;
        EXPECT_GT(blue(x, 2) * blue(x, 57), 0) << x;
    }
    // The fade: about 0.55 of the colour at the bottom row, all of it at the top.
    auto row = [&](int y) {
        int sum = 0;
        for (int x = 4; x < 116; ++x) sum += blue(x, y);
        return float(sum) / 112.0f;
    };
    EXPECT_NEAR(row(2) / row(57), 0.55f, 0.08f);
    EXPECT_LT(row(10), row(50));
    EXPECT_TRUE(testing_support::MatchesPicture(shot, "tests/components/effects/pictures/sea.png"));
    testing_support::ReleaseHeadlessScreen();
}

}  // namespace
