// The tile grid with highlighted cells and the pointer trail, drawn headless and compared with
// reference pictures.
#include <gtest/gtest.h>

#include "../../engine/render/render_fixture.h"
#include "engine/core/transform.h"
#include "engine/effects/line_renderer.h"
#include "engine/render/render_texture.h"
#include "engine/tilemap/tilemap.h"
#include "engine/ui/graphic.h"
#include "services/debug_draw/debug_draw_module.h"
#include "services/debug_draw/ec_line_grid_mgr.h"
#include "services/debug_draw/line.h"

namespace render_test {
namespace {

using engine::GameObject;

// An 8 x 8 tile of `fill` with a one-pixel `edge` around it, one unit at 8 pixels a unit.
std::shared_ptr<engine::Sprite> TileSprite(const char* name, engine::Color fill, engine::Color edge) {
    auto t = std::make_shared<engine::Texture2D>(name, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) t->SetPixel(x, y, (x == 0 || y == 0 || x == 7 || y == 7) ? edge : fill);
    t->filterMode = int(engine::FilterMode::Point);
    t->Apply();
    return std::make_shared<engine::Sprite>(name, t, engine::Rect{0, 0, 8, 8}, engine::Vec2{0.5f, 0.5f}, 8.0f);
}

class DebugDrawPictureTest : public RenderTest {
protected:
    void SetUp() override {
        module.RegisterTypes();
        UseScreen(64, 64);
    }
    services::DebugDrawModule module;
};

// A 6 x 4 level from cell (-94, -9), cells (-93, -8) and (-90, -7) highlighted, 8 pixels a cell.
TEST_F(DebugDrawPictureTest, TileGridWithHighlightedCells) {
    engine::Camera* cam = OrthoCamera(4.0f, {0.05f, 0.05f, 0.1f, 1});
    cam->transform()->SetPosition({-91, -7, -10});
    auto grid = GameObject::Create("Grid");
    grid->AddComponent<engine::Grid>();
    auto mapGo = GameObject::Create("Tilemap");
    mapGo->transform()->SetParent(grid->transform(), false);
    mapGo->AddComponent<engine::Tilemap>();
    mapGo->AddComponent<engine::TilemapRenderer>();

    auto* m = services::ECLineGridMgr::GetInstance();
    m->CreatGrid(grid.get(), mapGo.get());
    ASSERT_TRUE(m->InitData(6, 4, TileSprite("plain", {0.6f, 0.6f, 0.6f, 1}, {0.3f, 0.3f, 0.3f, 1})));
    auto red = TileSprite("red", {0.9f, 0.1f, 0.1f, 1}, {0.5f, 0, 0, 1});
    ASSERT_TRUE(m->SetRedTile({{-94, -9, 0}}, TileSprite("unused", {0, 1, 0, 1}, {0, 1, 0, 1}), red));
    // The first highlight goes back to plain (the level's tile) when the highlight moves on.
    auto plain = mapGo->GetComponent<engine::Tilemap>()->GetTile({-94, -8, 0})->sprite;
    ASSERT_TRUE(m->SetRedTile({{-93, -8, 0}, {-89.5f, -6.5f, 0}}, plain, red));

    auto img = Draw();
    EXPECT_EQ(Pixel(img, 2, 2), (std::array<int, 4>{13, 13, 26, 255}));     // outside the level
    EXPECT_EQ(Pixel(img, 12, 20), (std::array<int, 4>{153, 153, 153, 255}));  // cell (-94, -9): plain again
    EXPECT_EQ(Pixel(img, 20, 28), (std::array<int, 4>{230, 26, 26, 255}));   // cell (-93, -8): red
    EXPECT_EQ(Pixel(img, 16, 28), (std::array<int, 4>{128, 0, 0, 255}));     // its left edge
    EXPECT_TRUE(testing_support::MatchesPicture(img, "tests/services/debug_draw/pictures/tile_grid.png"));
}

// A zig-zag trail drawn by its own camera into a render texture shown by a raw image over a scene.
TEST_F(DebugDrawPictureTest, PointerTrailThroughItsOwnCamera) {
    constexpr int kTrailLayer = 8;
    engine::Camera* main = OrthoCamera(1.0f, {0.1f, 0.2f, 0.3f, 1});
    main->cullingMask = ~(1u << kTrailLayer);
    engine::Camera* trailCam = OrthoCamera(1.0f, {0, 0, 0, 0});
    trailCam->gameObject()->SetName("TrailCamera");
    trailCam->cullingMask = 1u << kTrailLayer;

    auto trailGo = GameObject::Create("Trail");
    trailGo->SetLayer(kTrailLayer);
    auto* r = trailGo->AddComponent<engine::LineRenderer>();
    r->startWidth = r->endWidth = 0.15f;
    r->startColor = {1, 1, 0, 1};
    r->endColor = {1, 0, 1, 1};
    r->numCornerVertices = 2;
    auto* line = trailGo->AddComponent<services::Line>();
    line->SetCamera(trailCam);

    auto canvas = GameObject::Create("Canvas", true);
    canvas->AddComponent<engine::Canvas>();
    auto shown = GameObject::Create("Shown", true);
    shown->transform()->SetParent(canvas->transform(), false);
    auto* rt = static_cast<engine::RectTransform*>(shown->transform());
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetSizeDelta({0, 0});
    shown->AddComponent<engine::RawImage>();
    ASSERT_TRUE(line->SetRenderTexture(shown.get()));
    harness_.Frame();  // Start takes the line renderer

    for (glm::vec3 p : {glm::vec3{8, 8, 0}, {20, 52, 0}, {32, 12, 0}, {44, 52, 0}, {56, 8, 0}, {57, 8, 0}})
        line->SetLine(p);
    ASSERT_EQ(r->positionCount(), 5);
    auto img = Draw();
    EXPECT_EQ(Pixel(img, 60, 60), (std::array<int, 4>{26, 51, 76, 255}));  // the main camera's background
    EXPECT_TRUE(testing_support::MatchesPicture(img, "tests/services/debug_draw/pictures/pointer_trail.png"));

    // A new texture releases the one before; the trail shows the same through it.
    auto first = line->texRender();
    ASSERT_TRUE(first->IsCreated());
    ASSERT_TRUE(line->SetRenderTexture(shown.get()));
    EXPECT_FALSE(first->IsCreated());
    EXPECT_TRUE(testing_support::MatchesPicture(Draw(), "tests/services/debug_draw/pictures/pointer_trail.png"));
}

}  // namespace
}  // namespace render_test
