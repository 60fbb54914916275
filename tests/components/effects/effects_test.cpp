/*
 * Tests the effect components on objects from one template, which SetUp shows anew for each test.
 * Fields come from the template, are changed in C++ or through Lua, and a call to Frame lets the
 * components act on them before the results are read from meshes, materials and colours.
 * Visibility is driven by hand with frame numbers. Captures are read back from the data folder as
 * image files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "component/component_fixture.h"
#include "components/effects/effect_components.h"
#include "components/effects/effects_module.h"
#include "engine/app/application.h"
#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/effects/particle_system.h"
#include "engine/render/capture.h"
#include "engine/render/renderer.h"
#include "engine/scene/resources.h"
#include "engine/ui/graphic.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/bindings/ui_names.h"
#include "picture/picture_test.h"

namespace {

using namespace components;
using engine::GameObject;

// The objects differ on purpose: Puddle has a width of 0, Badge keeps the default mask values, C
// under Glow and Sparks has nothing to colour itself but a child that has, and Lone has no
// children. The $ref paths start at the root name Fx, so renaming it breaks Marker's links.
const char* kTemplate = R"({"name":"Fx","children":[
 {"name":"Sea","components":[{"type":"MeshFilter"},{"type":"MeshRenderer"},{"type":"SeaRenderer"}]},
 {"name":"Ocean","components":[{"type":"MeshFilter"},{"type":"MeshRenderer"},{"type":"SeaRenderer","fields":{"seaWidth":300,"seaHeight":60}}]},
 {"name":"Puddle","components":[{"type":"MeshFilter"},{"type":"SeaRenderer","fields":{"seaWidth":0}}]},
 {"name":"Canvas","components":[{"type":"Canvas"}],"children":[
   {"name":"Portrait","components":[{"type":"Image"},{"type":"TextureMask_Oval","fields":{"RadiusX":0.3,"CenterY":0.4}}]},
   {"name":"Badge","components":[{"type":"Image"},{"type":"TextureMask_Oval"}]}]},
 {"name":"Glow","components":[{"type":"SpriteRenderer","fields":{"color":[1,0,0,0.5]}},{"type":"SpriteRendererColorFollow"}],
  "children":[{"name":"A","components":[{"type":"SpriteRenderer"}]},{"name":"B","components":[{"type":"SpriteRenderer"}]},
              {"name":"C","children":[{"name":"Deep","components":[{"type":"SpriteRenderer"}]}]}]},
 {"name":"Sparks","components":[{"type":"ParticleSystem"},{"type":"ParticleSystemRenderer"},{"type":"MaterialRendererColorFollow","fields":{"color":[0,1,0,0.5]}}],
  "children":[{"name":"A","components":[{"type":"ParticleSystem"},{"type":"ParticleSystemRenderer"}]},
              {"name":"C","children":[{"name":"Deep","components":[{"type":"ParticleSystem"},{"type":"ParticleSystemRenderer"}]}]}]},
 {"name":"Lone","components":[{"type":"ParticleSystem"},{"type":"ParticleSystemRenderer"},{"type":"MaterialRendererColorFollow","fields":{"color":[0,1,0,1]}}]},
 {"name":"Marker","components":[{"type":"SpriteRenderer"},{"type":"GUIObjectIsVisible","fields":{"main":{"$ref":"Fx/Label"},"follows":[{"$ref":"Fx/Arrow"}]}}]},
 {"name":"Label"},{"name":"Arrow"},
 {"name":"Effect","components":[{"type":"UIEffect","fields":{"UseBgBlur":true}},{"type":"CommonImageAlphaHit","fields":{"alpahThreshold":0.25}}]}
]})";

class EffectsTest : public componenttest::ComponentTest<EffectsModule> {
protected:
    void SetUp() override {
        // The base class sets up first, since the template is written and shown through it.
        ComponentTest::SetUp();
        auto tpl = WriteTemplate("Fx", kTemplate);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // objects without checking for them.
        ASSERT_TRUE(tpl);
        Show(tpl.get(), "Fx");
    }
};

TEST_F(EffectsTest, DefaultSeaIsCentredAndFadesDownwards) {
    auto* sea = Find<SeaRenderer>("Sea");
    const auto& mesh = sea->seaMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(Find<engine::MeshFilter>("Sea")->sharedMesh, mesh);
    EXPECT_EQ(mesh->name(), "seaMesh");
    // The sea is 3000 by 1500 in cells of 100, which makes 30 * 15 = 450 cells. Four vertices a
    // cell give 1800, six indices a cell give 2700.
    EXPECT_EQ(mesh->vertexCount(), 1800);
    EXPECT_EQ(mesh->triangles().size(), 2700u);
    // 1800 vertices are well within the 65536 that a 16-bit index can reach.
    EXPECT_FALSE(mesh->uses32BitIndices());
    EXPECT_EQ(mesh->boundsCenter(), glm::vec3(0));
    EXPECT_EQ(mesh->boundsExtents(), glm::vec3(1500, 750, 0));
    // Cell 0: the bottom left; its triangles and the fade from 0.55 at the bottom edge.
    EXPECT_EQ(std::vector<int>(mesh->triangles().begin(), mesh->triangles().begin() + 6), (std::vector<int>{0, 2, 1, 0, 3, 2}));
    // Vertex 0 is the bottom left corner of the cell and vertex 2 the top right one, 100 further
    // on both axes.
    EXPECT_EQ(mesh->vertices()[0], glm::vec3(-1500, -750, 0));
    EXPECT_EQ(mesh->vertices()[2], glm::vec3(-1400, -650, 0));
    EXPECT_NEAR(mesh->colors()[0].a, 0.55f, 1e-5f);
    // Cells run up a column first. With 15 rows, cell 14 is the top one of the first column, and 4
    // * 14 + 2 = 58 is its top right vertex.
    EXPECT_NEAR(mesh->colors()[4 * 14 + 2].a, 1.0f, 1e-5f);  // top edge of the first column
    // The colour is 137, 63, 128 out of 255; the alpha alone changes with the height.
    EXPECT_NEAR(mesh->colors()[0].r, 0.5372549f, 1e-6f);
    EXPECT_NEAR(mesh->colors()[0].g, 0.2470588f, 1e-6f);
    EXPECT_NEAR(mesh->colors()[0].b, 0.5019608f, 1e-6f);
}

TEST_F(EffectsTest, LargeSeaTakes32BitIndicesAndBadSizesAreRefused) {
    const auto& ocean = Find<SeaRenderer>("Ocean")->seaMesh();
    ASSERT_TRUE(ocean);
    // 300 * 60 = 18000 cells with four vertices each.
    EXPECT_EQ(ocean->vertexCount(), 72000);
    EXPECT_TRUE(ocean->uses32BitIndices());
    // The highest index is the last vertex, which shows that the indices were not cut to 16 bits,
    // where 71999 would have become 6463.
    EXPECT_EQ(*std::max_element(ocean->triangles().begin(), ocean->triangles().end()), 71999);
    // A width of 0 gives no mesh rather than an empty one.
    EXPECT_FALSE(Find<SeaRenderer>("Puddle")->seaMesh());
    auto* sea = Find<SeaRenderer>("Sea");
    // 65536 * 65536 is 2^32 cells, a product that would wrap to 0 in 32 bits, so it must be
    // refused by its real size and not pass as a small one.
    sea->seaWidth = 1 << 16;
    sea->seaHeight = 1 << 16;
    EXPECT_FALSE(sea->BuildMesh());
    EXPECT_EQ(sea->seaMesh()->vertexCount(), 1800);  // the last good mesh stays
}

TEST_F(EffectsTest, OvalMaskWritesItsOwnMaterialOnceAndAfterApply) {
    auto* portrait = Find<TextureMask_Oval>("Canvas/Portrait");
    auto* badge = Find<TextureMask_Oval>("Canvas/Badge");
    ASSERT_TRUE(portrait->material());
    ASSERT_TRUE(badge->material());
    // Two masks with one material would overwrite each other's radii.
    EXPECT_NE(portrait->material(), badge->material());
    h.Frame();
    // Written once after creation, without Apply.
    EXPECT_FALSE(portrait->Running);
    EXPECT_FLOAT_EQ(portrait->material()->GetFloat("_RadiusX"), 0.3f);
    EXPECT_FLOAT_EQ(portrait->material()->GetFloat("_CenterY"), 0.4f);
    // Badge sets no fields, so these are the defaults.
    EXPECT_FLOAT_EQ(badge->material()->GetFloat("_RadiusX"), 0.2f);
    EXPECT_FLOAT_EQ(badge->material()->GetFloat("_Softness"), 0.6f);
    // The version counts writes to the material. Comparing it shows that nothing was written, even
    // a value equal to the old one.
    const uint64_t version = portrait->material()->version();
    // m is a global in Lua on purpose: the Apply call further down is a separate chunk and must
    // still find it.
    ASSERT_EQ(Run("m = GameObject.Find('Portrait'):GetComponent('TextureMask_Oval') m.RadiusY = 0.7"), "");
    h.Frame();
    EXPECT_EQ(portrait->material()->version(), version);  // not running: nothing written
    ASSERT_EQ(Run("m:Apply()"), "");
    h.Frame();
    EXPECT_FLOAT_EQ(portrait->material()->GetFloat("_RadiusY"), 0.7f);
    // The change to Portrait has not reached the other mask.
    EXPECT_FLOAT_EQ(badge->material()->GetFloat("_RadiusY"), 0.2f);
}

TEST_F(EffectsTest, ColourFollowersVisibilityAndDataHolders) {
    // The followers pass their colour on during a frame, so one has to run before the children are
    // read.
    h.Frame();
    for (const char* child : {"Glow/A", "Glow/B"}) EXPECT_EQ(Find<engine::SpriteRenderer>(child)->color, glm::vec4(1, 0, 0, 0.5f)) << child;
    EXPECT_EQ(Find<engine::SpriteRenderer>("Glow/C/Deep")->color, glm::vec4(1));  // direct children only
    // The follower's colour (an animated field) goes to the own and the direct children's materials.
    auto colorOf = [&](const char* path) {
        const auto m = Find<engine::ParticleSystemRenderer>(path)->sharedMaterial();
        return m ? m->color() : engine::Color{1, 1, 1, 1};  // none: the default particle material's white
    };
    const engine::Color green{0, 1, 0, 0.5f}, white{1, 1, 1, 1}, red{1, 0, 0, 1};
    EXPECT_EQ(colorOf("Sparks"), green);
    EXPECT_EQ(colorOf("Sparks/A"), green);
    EXPECT_EQ(colorOf("Sparks/C/Deep"), white);
    EXPECT_FALSE(Find<engine::ParticleSystemRenderer>("Lone")->sharedMaterial());  // no child renderers: it does not run
    // No Apply is needed here: the follower reads its field again in the next frame.
    Find<MaterialRendererColorFollow>("Sparks")->color = {1, 0, 0, 1};
    h.Frame();
    EXPECT_EQ(colorOf("Sparks"), red);
    EXPECT_EQ(colorOf("Sparks/A"), red);

    // Hidden at start; shown while the marker's renderer is seen, hidden again when it is not.
    EXPECT_FALSE(Object("Label")->activeSelf());
    EXPECT_FALSE(Object("Arrow")->activeSelf());
    auto* marker = Find<engine::SpriteRenderer>("Marker");
    // The frame number is passed by hand, so no camera has to draw. Seen in 1000 and updated for
    // 1000 means visible; the update for 1001 without a new mark means hidden.
    marker->internal_MarkSeen(1000);
    marker->internal_UpdateVisibility(1000);
    EXPECT_TRUE(Object("Label")->activeSelf());
    EXPECT_TRUE(Object("Arrow")->activeSelf());
    marker->internal_UpdateVisibility(1001);
    EXPECT_FALSE(Object("Label")->activeSelf());
    EXPECT_FALSE(Object("Arrow")->activeSelf());
    // With an empty list Arrow is no longer switched and stays hidden as it was, while the main
    // object, Label, still follows the marker.
    ASSERT_EQ(Run("GameObject.Find('Marker'):GetComponent('GUIObjectIsVisible'):SetFollows({})"), "");
    marker->internal_MarkSeen(1002);
    marker->internal_UpdateVisibility(1002);
    EXPECT_TRUE(Object("Label")->activeSelf());
    EXPECT_FALSE(Object("Arrow")->activeSelf());

    EXPECT_EQ(Eval("GameObject.Find('Effect'):GetComponent('UIEffect').UseBgBlur"), "true");
    // The odd spelling of the field is the one the template uses too; both must change together.
    EXPECT_FLOAT_EQ(Find<CommonImageAlphaHit>("Effect")->alpahThreshold, 0.25f);
}

TEST_F(EffectsTest, CaptureWritesAPngInsideTheDataFolder) {
    ECS_REQUIRE_HEADLESS_SCREEN(64, 64);
    auto cam = GameObject::Create("Shot");
    auto* camera = cam->AddComponent<engine::Camera>();
    h.Frame();
    const std::string path = CommonCapture::Capture(camera, 40, 24, 4, "capture.png");
    ASSERT_FALSE(path.empty());
    // Capture takes a name relative to the data folder and returns the full path of the file.
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::path(engine::Application::persistentDataPath()) / "capture.png");
    engine::RgbaImage img;
    std::string error;
    ASSERT_TRUE(engine::RgbaImage::DecodeFile(path, &img, &error)) << error;
    EXPECT_EQ(img.width, 40);
    EXPECT_EQ(img.height, 24);
    EXPECT_FALSE(camera->targetTexture());  // its own target is back
    // The picture takes the size of the camera's part of the target: 40 * 0.5 = 20 wide, the
    // height still 24.
    camera->rect = {0, 0, 0.5f, 1};  // half the width
    ASSERT_TRUE(engine::RgbaImage::DecodeFile(CommonCapture::Capture(camera, 40, 24, 4, "half.png"), &img, &error)) << error;
    EXPECT_EQ(img.width, 20);
    EXPECT_EQ(img.height, 24);

    // Refused calls return an empty path. The names cover a backslash, a parent step, an absolute
    // path, an empty name and x/../../a.png, which ends one level above the folder; the sizes
    // cover 0 and a height of 100000.
    struct Case {
        engine::Camera* camera;
        int w, h;
        const char* name;
    } refused[] = {{nullptr, 8, 8, "a.png"},       {camera, 0, 8, "a.png"},        {camera, 8, 8, "a\\b.png"},
                   {camera, 8, 8, "../a.png"},     {camera, 8, 8, "/tmp/a.png"},  {camera, 8, 8, ""},
                   {camera, 8, 8, "x/../../a.png"}, {camera, 8, 100000, "a.png"}};
    for (const auto& c : refused) EXPECT_EQ(CommonCapture::Capture(c.camera, c.w, c.h, 4, c.name), "") << c.name << " " << c.w << "x" << c.h;
    // An empty result alone would not show that nothing was written outside the folder.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(engine::Application::persistentDataPath()) / "../a.png"));
    testing_support::ReleaseHeadlessScreen();
}

}  // namespace
