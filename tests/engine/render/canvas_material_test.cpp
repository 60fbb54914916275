// UI graphics with materials of their own, and camera-mode canvases drawn through their camera.
#include "engine/core/transform.h"
#include "engine/render/pipeline.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/ui/graphic.h"
#include "picture/shader_asset.h"
#include "picture/ui_place.h"
#include "render_fixture.h"

namespace render_test {
namespace {

using engine::GameObject;
using testing_support::MakeCanvas;
using testing_support::Put;
using Rgba = std::array<int, 4>;

// Left of uv.x = _Split: texture x vertex colour; right of it: the same inverted.
const std::string kSplitShader = testing_support::UiShaderAsset(
    R"({"name": "Test/Split", "blend": "alpha", "properties": {"_Split": "float"}})",
    R"(uniform float _Split;
out vec4 fragColor;
void main() {
    vec4 t = texture(_MainTex, v_uv) * v_color;
    fragColor = v_uv.x < _Split ? t : vec4(1.0 - t.rgb, t.a);
}
)");

std::shared_ptr<engine::Material> SplitMaterial(float split) {
    std::string error;
    auto shader = engine::Shader::Parse("split", kSplitShader, &error);
    EXPECT_TRUE(shader) << error;
    engine::Shader::Register(shader);
    auto m = std::make_shared<engine::Material>("split");
    m->shader = "Test/Split";
    m->SetFloat("_Split", split);
    return m;
}

std::shared_ptr<engine::Sprite> WholeSprite(std::shared_ptr<engine::Texture2D> t) {
    const float w = float(t->width()), h = float(t->height());
    return std::make_shared<engine::Sprite>("whole", std::move(t), engine::Rect{0, 0, w, h});
}

TEST_F(RenderTest, GraphicsDrawWithTheirOwnMaterialAndBatchOnlyWhereItIsShared) {
    UseScreen(64, 16);
    GameObject* canvas = MakeCanvas();
    auto split = SplitMaterial(0.5f);
    auto sprite = WholeSprite(Quadrants());
    auto* plain = Put<engine::Image>(canvas, "Plain", 0, 0, 16, 16);
    plain->color = {0, 0, 1, 1};
    // Two images sharing one material (one draw call), the first tinted by its vertex colour.
    auto* a = Put<engine::Image>(canvas, "A", 16, 0, 16, 16);
    a->SetSprite(sprite);
    a->material = split;
    a->color = {1, 0.5f, 1, 1};
    auto* b = Put<engine::Image>(canvas, "B", 32, 0, 16, 16);
    b->SetSprite(sprite);
    b->material = split;
    // A copy of the material is another material: its own call.
    auto* c = Put<engine::Image>(canvas, "C", 48, 0, 16, 16);
    c->SetSprite(sprite);
    c->material = std::make_shared<engine::Material>(*split);
    c->material->SetFloat("_Split", 1.0f);
    auto shot = Draw();
    EXPECT_EQ(Pixel(shot, 4, 4), (Rgba{0, 0, 255, 255}));
    // A: red quadrant (bottom left) tinted; green quadrant inverted on the right of the split.
    EXPECT_EQ(Pixel(shot, 18, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(shot, 18, 13), (Rgba{0, 0, 255, 255}));
    EXPECT_NEAR(Pixel(shot, 29, 2)[1], 255 - 128, 2);  // 1 - 0.5 * green
    EXPECT_EQ(Pixel(shot, 29, 2)[0], 255);
    EXPECT_EQ(Pixel(shot, 45, 2), (Rgba{255, 0, 255, 255}));   // B: green inverted
    EXPECT_EQ(Pixel(shot, 61, 2), (Rgba{0, 255, 0, 255}));     // C: split at 1, nothing inverted
    EXPECT_EQ(engine::RenderPipeline::lastFrameStats().drawCalls, 3);
    EXPECT_EQ(split->GetFloat("_Split"), 0.5f);  // the copy's change stays in the copy

    // Taking the material away draws with the default UI material again (and batches A and B).
    a->material = nullptr;
    b->material = nullptr;
    shot = Draw();
    EXPECT_EQ(Pixel(shot, 45, 2), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(engine::RenderPipeline::lastFrameStats().drawCalls, 3);
}

TEST_F(RenderTest, GraphicsWithTheirOwnMaterialStayInsideMasksAndClips) {
    UseScreen(64, 32);
    GameObject* canvas = MakeCanvas();
    auto split = SplitMaterial(2.0f);  // never inverted: the white texture times the colour
    // Left: a stencil mask (its graphic hidden); right: a RectMask2D.
    auto* viewport = Put<engine::Image>(canvas, "Viewport", 8, 8, 16, 16);
    viewport->gameObject()->AddComponent<engine::Mask>()->showMaskGraphic = false;
    auto* row = Put<engine::Image>(viewport->gameObject(), "Row", -8, 4, 32, 8);
    row->material = split;
    row->color = {1, 1, 0, 1};
    auto* clip = Put<engine::Image>(canvas, "Clip", 40, 8, 16, 16);
    clip->color = {0, 0, 0, 0};
    clip->gameObject()->AddComponent<engine::RectMask2D>();
    auto* wide = Put<engine::Image>(clip->gameObject(), "Wide", -8, 4, 32, 8);
    wide->material = split;
    wide->color = {0, 1, 1, 1};
    auto shot = Draw();
    EXPECT_EQ(Pixel(shot, 4, 16), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(shot, 12, 16), (Rgba{255, 255, 0, 255}));
    EXPECT_EQ(Pixel(shot, 12, 10), (Rgba{0, 0, 0, 255}));  // the hidden mask graphic
    EXPECT_EQ(Pixel(shot, 28, 16), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(shot, 36, 16), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(shot, 48, 16), (Rgba{0, 255, 255, 255}));
    EXPECT_EQ(Pixel(shot, 60, 16), (Rgba{0, 0, 0, 255}));
}

// A white sprite of one world unit, tinted.
engine::SpriteRenderer* Square(const char* name, glm::vec3 at, float scale, glm::vec4 color) {
    static auto white = [] {
        auto t = std::make_shared<engine::Texture2D>("white", 4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) t->SetPixel(x, y, {1, 1, 1, 1});
        t->Apply();
        return t;
    }();
    auto go = GameObject::Create(name);
    go->transform()->SetPosition(at);
    go->transform()->SetLocalScale(glm::vec3(scale));
    auto* sr = go->AddComponent<engine::SpriteRenderer>();
    sr->sprite = std::make_shared<engine::Sprite>("white", white, engine::Rect{0, 0, 4, 4}, engine::Vec2{0.5f, 0.5f}, 4.0f);
    sr->color = color;
    return sr;
}

// Left half: a camera (viewport the left half) with a camera-mode canvas at plane distance 5
// holding a red square, a green sprite in front of the plane and a magenta one behind it. Right
// half: an overlay raw image showing a render texture that another camera draws its own
// camera-mode canvas into (a yellow square in its lower left quarter).
TEST_F(RenderTest, CameraModeCanvasesDrawThroughTheirCamera) {
    UseScreen(64, 32);
    engine::Camera* left = OrthoCamera(1.0f, {0, 0, 0.2f, 1});
    left->rect = {0, 0, 0.5f, 1};
    GameObject* c1 = MakeCanvas("CameraCanvas");
    auto* canvas1 = c1->GetComponent<engine::Canvas>();
    canvas1->renderMode = int(engine::RenderMode::ScreenSpaceCamera);
    canvas1->worldCamera = left;
    canvas1->planeDistance = 5;
    Put<engine::Image>(c1, "Red", 8, 8, 16, 16)->color = {1, 0, 0, 1};
    Square("Front", {0.5f, 0.5f, -7}, 0.5f, {0, 1, 0, 1});
    Square("Behind", {-0.5f, -0.5f, 0}, 0.5f, {1, 0, 1, 1});
    // An opaque quad in front of the plane hides the canvas where it is.
    auto quad = GameObject::Create("Opaque");
    quad->transform()->SetPosition({0.25f, -0.25f, -6});
    auto mesh = std::make_shared<engine::Mesh>("quad");
    mesh->SetVertices({{-0.15f, -0.15f, 0}, {-0.15f, 0.15f, 0}, {0.15f, 0.15f, 0}, {0.15f, -0.15f, 0}});
    ASSERT_TRUE(mesh->SetTriangles({0, 1, 2, 2, 3, 0}));
    quad->AddComponent<engine::MeshFilter>()->SetMesh(mesh);
    auto grey = std::make_shared<engine::Material>("grey");
    grey->shader = "Unlit/Color";
    grey->SetColor("_Color", {0.6f, 0.6f, 0.6f, 1});
    quad->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(grey);

    auto rt = std::make_shared<engine::RenderTexture>(16, 16, 24);
    engine::Camera* offscreen = OrthoCamera(1.0f, {0, 0.2f, 0, 1});
    offscreen->transform()->SetPosition({100, 0, -10});
    offscreen->SetTargetTexture(rt);
    GameObject* c2 = MakeCanvas("TextureCanvas");
    auto* canvas2 = c2->GetComponent<engine::Canvas>();
    canvas2->renderMode = int(engine::RenderMode::ScreenSpaceCamera);
    canvas2->worldCamera = offscreen;
    Put<engine::Image>(c2, "Yellow", 0, 0, 8, 8)->color = {1, 1, 0, 1};

    GameObject* overlay = MakeCanvas("Overlay");
    Put<engine::RawImage>(overlay, "Shown", 32, 0, 32, 32)->texture = rt;

    auto shot = Draw();
    EXPECT_TRUE(testing_support::MatchesPicture(shot, "tests/engine/render/pictures/camera_mode_canvas.png"));
    EXPECT_EQ(Pixel(shot, 2, 29), (Rgba{0, 0, 51, 255}));     // the left camera's background
    EXPECT_EQ(Pixel(shot, 16, 16), (Rgba{255, 0, 0, 255}));   // the canvas, in the left viewport's centre
    EXPECT_EQ(Pixel(shot, 22, 22), (Rgba{0, 255, 0, 255}));   // the sprite in front of the plane covers it
    EXPECT_EQ(Pixel(shot, 5, 5), (Rgba{255, 0, 255, 255}));   // the sprite behind shows beside it
    EXPECT_EQ(Pixel(shot, 10, 10), (Rgba{255, 0, 0, 255}));   // ... and is hidden under it
    EXPECT_EQ(Pixel(shot, 20, 12), (Rgba{153, 153, 153, 255}));  // the opaque quad in front
    EXPECT_EQ(Pixel(shot, 36, 4), (Rgba{255, 255, 0, 255}));  // the render texture's canvas
    EXPECT_EQ(Pixel(shot, 60, 28), (Rgba{0, 51, 0, 255}));

    // Without a live camera a camera-mode canvas is an overlay over the whole screen.
    left->SetEnabled(false);
    shot = Draw();
    EXPECT_EQ(Pixel(shot, 16, 16), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(shot, 2, 29), (Rgba{0, 0, 0, 255}));
}

}  // namespace
}  // namespace render_test
