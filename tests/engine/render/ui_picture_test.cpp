#include "engine/core/transform.h"
#include "engine/render/pipeline.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/ui/graphic.h"
#include "picture/ui_place.h"
#include "render_fixture.h"

namespace render_test {
namespace {

using engine::GameObject;
using testing_support::MakeCanvas;
using testing_support::Put;

// A 12x12 frame: 3-pixel red border around a white centre.
std::shared_ptr<engine::Sprite> FrameSprite() {
    auto t = std::make_shared<engine::Texture2D>("frame", 12, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool border = x < 3 || y < 3 || x >= 9 || y >= 9;
            t->SetPixel(x, y, border ? engine::Color{1, 0, 0, 1} : engine::Color{1, 1, 1, 1});
        }
    t->filterMode = int(engine::FilterMode::Point);
    t->Apply();
    auto s = std::make_shared<engine::Sprite>("frame", t, engine::Rect{0, 0, 12, 12});
    s->SetBorder({3, 3, 3, 3});
    return s;
}

TEST_F(RenderTest, SlicedImageKeepsItsBorders) {
    UseScreen(48, 32);
    GameObject* canvas = MakeCanvas();
    auto* img = Put<engine::Image>(canvas, "Sliced", 4, 4, 40, 24);
    img->SetSprite(FrameSprite());
    img->type = engine::Image::Sliced;
    img->SetAllDirty();
    auto shot = Draw();
    // Borders stay 3 pixels wide however wide the image is.
    EXPECT_EQ(Pixel(shot, 5, 16), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(shot, 8, 16), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(shot, 41, 16), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(shot, 24, 6), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(shot, 24, 16), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_TRUE(testing_support::MatchesPicture(shot, "tests/engine/render/pictures/sliced_image.png"));
}

// Tiled: corners fixed, edges repeated along their length, the centre repeated both ways (stretched
// patches would show each half-colour of the sprite's edges once).
TEST_F(RenderTest, TiledImageRepeatsItsEdgesAndCentre) {
    UseScreen(48, 32);
    GameObject* canvas = MakeCanvas();
    auto* img = Put<engine::Image>(canvas, "Tiled", 4, 4, 40, 24);
    img->SetSprite(EdgeSprite());
    img->type = engine::Image::Tiled;
    img->SetAllDirty();
    auto shot = Draw();
    EXPECT_TRUE(testing_support::MatchesPicture(shot, "tests/engine/render/pictures/tiled_image.png"));
    using P = std::array<int, 4>;
    EXPECT_EQ(Pixel(shot, 5, 5), (P{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(shot, 11, 5), (P{0, 255, 0, 255}));  // bottom edge: 6-pixel tiles from x 7
    EXPECT_EQ(Pixel(shot, 14, 5), (P{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(shot, 5, 11), (P{0, 255, 0, 255}));  // left edge: tiles from y 7
    EXPECT_EQ(Pixel(shot, 11, 11), (P{0, 0, 0, 255}));   // centre
    EXPECT_EQ(Pixel(shot, 14, 11), (P{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(shot, 42, 26), (P{255, 0, 0, 255}));  // top right corner
}

TEST_F(RenderTest, RadialFillAtThreeTenths) {
    UseScreen(32, 32);
    GameObject* canvas = MakeCanvas();
    auto* img = Put<engine::Image>(canvas, "Fill", 0, 0, 32, 32);
    img->color = {0.2f, 0.8f, 0.2f, 1};
    img->type = engine::Image::Filled;
    img->fillMethod = engine::Image::Radial360;
    img->fillOrigin = 0;  // bottom
    img->SetFillAmount(0.3f);
    auto shot = Draw();
    EXPECT_TRUE(testing_support::MatchesPicture(shot, "tests/engine/render/pictures/radial_fill_030.png"));
    // 30 % of a turn from the bottom, clockwise: the lower left is filled, the right half is not.
    EXPECT_GT(Pixel(shot, 6, 10)[1], 150);
    EXPECT_EQ(Pixel(shot, 26, 16)[1], 0);
}

TEST_F(RenderTest, ChineseTextWithAColourTag) {
    UseScreen(96, 32);
    GameObject* canvas = MakeCanvas();
    auto* text = Put<engine::Text>(canvas, "Label", 2, 2, 92, 28);
    text->fontSize = 20;
    text->color = {1, 1, 1, 1};
    text->SetText("你好<color=#ff0000>世界</color>");
    auto shot = Draw();
    EXPECT_TRUE(testing_support::MatchesPicture(shot, "tests/engine/render/pictures/chinese_text_color.png"));
    // Some white pixels on the left half, some red ones on the right half.
    int white = 0, red = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x) {
            auto p = Pixel(shot, x, y);
            if (x < 44 && p[0] > 200 && p[1] > 200) ++white;
            if (x >= 44 && p[0] > 200 && p[1] < 60) ++red;
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(red, 20);
}

TEST_F(RenderTest, MaskedListShowsOnlyWhatIsInsideItsMask) {
    UseScreen(32, 32);
    GameObject* canvas = MakeCanvas();
    auto* viewport = Put<engine::Image>(canvas, "Viewport", 8, 8, 16, 16);
    viewport->color = {0.1f, 0.1f, 0.3f, 1};
    auto* mask = viewport->gameObject()->AddComponent<engine::Mask>();
    mask->showMaskGraphic = true;
    // Rows of the list run past the viewport on both sides.
    for (int i = 0; i < 4; ++i) {
        auto* row = Put<engine::Image>(viewport->gameObject(), "Row", -8, float(i) * 6 - 2, 32, 4);
        row->color = (i % 2) ? glm::vec4(1, 1, 0, 1) : glm::vec4(0, 1, 1, 1);
    }
    auto* after = Put<engine::Image>(canvas, "After", 0, 28, 32, 4);
    after->color = {1, 1, 1, 1};
    auto shot = Draw();
    EXPECT_TRUE(testing_support::MatchesPicture(shot, "tests/engine/render/pictures/masked_list.png"));
    EXPECT_EQ(Pixel(shot, 2, 13), (std::array<int, 4>{0, 0, 0, 255}));      // a row outside the mask
    EXPECT_EQ(Pixel(shot, 12, 13), (std::array<int, 4>{255, 255, 0, 255}));  // the same row inside
    EXPECT_EQ(Pixel(shot, 30, 29), (std::array<int, 4>{255, 255, 255, 255}));  // after the mask: drawn
}

// A mask clips to its graphic's shape: where the mask's sprite is transparent, nothing is drawn.
TEST_F(RenderTest, MaskClipsToTheOpaquePartOfItsSprite) {
    UseScreen(32, 32);
    auto disc = std::make_shared<engine::Texture2D>("disc", 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
            disc->SetPixel(x, y, engine::Color{1, 1, 1, dx * dx + dy * dy < 49.0f ? 1.0f : 0.0f});
        }
    disc->filterMode = int(engine::FilterMode::Point);
    disc->Apply();
    GameObject* canvas = MakeCanvas();
    auto* avatar = Put<engine::Image>(canvas, "Avatar", 8, 8, 16, 16);
    avatar->SetSprite(std::make_shared<engine::Sprite>("disc", disc, engine::Rect{0, 0, 16, 16}));
    avatar->gameObject()->AddComponent<engine::Mask>()->showMaskGraphic = false;
    auto* face = Put<engine::Image>(avatar->gameObject(), "Face", 0, 0, 16, 16);
    face->color = {1, 1, 0, 1};
    auto shot = Draw();
    EXPECT_EQ(Pixel(shot, 16, 16), (std::array<int, 4>{255, 255, 0, 255}));  // inside the disc
    EXPECT_EQ(Pixel(shot, 9, 9), (std::array<int, 4>{0, 0, 0, 255}));       // the mask's transparent corner
    EXPECT_EQ(Pixel(shot, 22, 22), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST_F(RenderTest, RectMask2DClipsWithAScissor) {
    UseScreen(32, 32);
    GameObject* canvas = MakeCanvas();
    auto* panel = Put<engine::Image>(canvas, "Panel", 8, 8, 16, 16);
    panel->color = {0, 0, 0, 0};
    panel->gameObject()->AddComponent<engine::RectMask2D>();
    auto* wide = Put<engine::Image>(panel->gameObject(), "Wide", -8, 4, 32, 8);
    wide->color = {1, 0.5f, 0, 1};
    auto shot = Draw();
    EXPECT_EQ(Pixel(shot, 4, 16), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(shot, 16, 16)[0], 255);
    EXPECT_EQ(Pixel(shot, 28, 16), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST_F(RenderTest, TexturedMeshInPerspective) {
    auto camGo = GameObject::Create("Camera");
    camGo->transform()->SetPosition({0, 0, -3});
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->clearFlags = int(engine::CameraClearFlags::SolidColor);
    cam->backgroundColor = {0.1f, 0.1f, 0.1f, 1};
    auto go = GameObject::Create("Quad");
    go->transform()->SetEulerAngles({0, 30, 0});
    auto mesh = std::make_shared<engine::Mesh>("quad");
    mesh->SetVertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}});
    ASSERT_TRUE(mesh->SetUV({{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
    ASSERT_TRUE(mesh->SetTriangles({0, 1, 2, 2, 3, 0}));
    go->AddComponent<engine::MeshFilter>()->SetMesh(mesh);
    auto* mr = go->AddComponent<engine::MeshRenderer>();
    auto mat = std::make_shared<engine::Material>("tex");
    mat->shader = "Unlit/Texture";
    mat->SetTexture("_MainTex", Quadrants());
    mr->SetSharedMaterial(mat);
    auto shot = Draw();
    EXPECT_TRUE(testing_support::MatchesPicture(shot, "tests/engine/render/pictures/textured_mesh.png"));
    EXPECT_EQ(Pixel(shot, 1, 1), (std::array<int, 4>{26, 26, 26, 255}));
}

TEST_F(RenderTest, CameraIntoARenderTextureShownOnARawImage) {
    // A camera that sees a sprite draws into a render texture; a raw image shows it, upside up.
    auto rt = std::make_shared<engine::RenderTexture>(16, 16, 24);
    auto* offscreen = OrthoCamera(0.5f, {0, 0, 0.5f, 1});
    offscreen->SetTargetTexture(rt);
    auto go = GameObject::Create("Sprite");
    go->AddComponent<engine::SpriteRenderer>()->sprite =
        std::make_shared<engine::Sprite>("q", Quadrants(), engine::Rect{0, 0, 8, 8}, engine::Vec2{0.5f, 0.5f}, 16.0f);
    GameObject* canvas = MakeCanvas();
    auto* raw = Put<engine::RawImage>(canvas, "Raw", 8, 8, 16, 16);
    raw->texture = rt;
    auto shot = Draw();
    EXPECT_TRUE(testing_support::MatchesPicture(shot, "tests/engine/render/pictures/camera_to_raw_image.png"));
    EXPECT_EQ(Pixel(shot, 1, 1), (std::array<int, 4>{0, 0, 0, 255}));  // the screen outside the image
    EXPECT_EQ(Pixel(shot, 9, 9), (std::array<int, 4>{0, 0, 128, 255}));  // the render texture's background
    EXPECT_EQ(Pixel(shot, 13, 13)[0], 255);                             // the sprite's red quadrant, bottom left
}

}  // namespace
}  // namespace render_test
