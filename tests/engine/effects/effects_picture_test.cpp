// The line, tile-map and particle renderers drawn headless, compared with reference pictures.
#include <gtest/gtest.h>

#include "../render/render_fixture.h"
#include "engine/core/random.h"
#include "engine/effects/line_renderer.h"
#include "engine/effects/particle_system.h"
#include "engine/render/pipeline.h"
#include "engine/tilemap/tilemap.h"

namespace render_test {
namespace {

using engine::GameObject;

class EffectsPictureTest : public RenderTest {
protected:
    void SetUp() override { UseScreen(64, 64); }
};

// A square loop of width 0.15 around the centre, red to blue along its length, rounded corners.
TEST_F(EffectsPictureTest, LineRendererLoop) {
    OrthoCamera(1.0f, {0.1f, 0.1f, 0.1f, 1});
    auto* line = GameObject::Create("Line")->AddComponent<engine::LineRenderer>();
    line->SetPositions({{-0.6f, -0.6f, 0}, {0.6f, -0.6f, 0}, {0.6f, 0.6f, 0}, {-0.6f, 0.6f, 0}});
    line->loop = true;
    line->startWidth = line->endWidth = 0.15f;
    line->startColor = {1, 0, 0, 1};
    line->endColor = {0, 0, 1, 1};
    line->numCornerVertices = 4;
    auto img = Draw();
    ASSERT_EQ(img.width, 64);
    // The bottom edge starts red; the inside stays the background.
    EXPECT_GT(Pixel(img, 16, 13)[0], 200);
    EXPECT_EQ(Pixel(img, 32, 32), (std::array<int, 4>{26, 26, 26, 255}));
    EXPECT_TRUE(testing_support::MatchesPicture(img, "tests/engine/effects/pictures/line_loop.png"));
    EXPECT_EQ(engine::RenderPipeline::lastFrameStats().drawCalls, 1);
}

// Tiles of two textures on a grid of half-unit cells: a checkerboard of 4 x 4 cells.
TEST_F(EffectsPictureTest, Tilemap) {
    OrthoCamera(1.0f);
    auto gridGo = GameObject::Create("Grid");
    gridGo->AddComponent<engine::Grid>()->cellSize = {0.5f, 0.5f, 0};
    auto mapGo = GameObject::Create("Tilemap");
    mapGo->transform()->SetParent(gridGo->transform(), false);
    auto* map = mapGo->AddComponent<engine::Tilemap>();
    mapGo->AddComponent<engine::TilemapRenderer>();
    auto quadrants = Quadrants(8, 8);
    auto plain = std::make_shared<engine::Texture2D>("plain", 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) plain->SetPixel(x, y, engine::Color{1, 0.8f, 0, 1});
    plain->Apply();
    // 8 px a sprite at 16 px a unit: half a unit, one cell.
    auto a = engine::Tile::Create(std::make_shared<engine::Sprite>("a", quadrants, engine::Rect{0, 0, 8, 8},
                                                                   engine::Vec2{0.5f, 0.5f}, 16.0f));
    auto b = engine::Tile::Create(std::make_shared<engine::Sprite>("b", plain, engine::Rect{0, 0, 4, 4},
                                                                   engine::Vec2{0.5f, 0.5f}, 8.0f));
    for (int y = -2; y < 2; ++y)
        for (int x = -2; x < 2; ++x) map->SetTile({x, y, 0}, ((x + y) & 1) ? b : a);
    map->SetTile({1, 1, 0}, nullptr);  // a hole at the top right
    auto img = Draw();
    EXPECT_EQ(Pixel(img, 52, 52), (std::array<int, 4>{0, 0, 0, 255}));    // the hole
    EXPECT_EQ(Pixel(img, 2, 2), (std::array<int, 4>{255, 0, 0, 255}));    // cell (-2,-2): a's red corner
    EXPECT_EQ(Pixel(img, 20, 4), (std::array<int, 4>{255, 204, 0, 255}));  // cell (-1,-2): b
    EXPECT_TRUE(testing_support::MatchesPicture(img, "tests/engine/effects/pictures/tilemap.png"));
    EXPECT_EQ(engine::RenderPipeline::lastFrameStats().drawCalls, 2);  // one batch per texture
}

// A burst of 60 particles from a sphere at a fixed seed, half a second in, fading from yellow to red.
TEST_F(EffectsPictureTest, ParticleBurstAtAFixedSeed) {
    OrthoCamera(2.0f);
    auto go = GameObject::Create("Burst");
    auto* ps = go->AddComponent<engine::ParticleSystem>();
    ps->Stop(true, true);
    ps->rateOverTime = 0;
    ps->bursts = {{0, 60, 1, 0.01f}};
    ps->shape = int(engine::ParticleShape::Sphere);
    ps->shapeRadius = 0.2f;
    ps->startSpeed = engine::MinMaxFloat(1, 3);
    ps->startSize = engine::MinMaxFloat(0.2f, 0.5f);
    ps->startLifetime = engine::MinMaxFloat(2);
    ps->colorOverLifetime = engine::ColorGradient::TwoColors({1, 1, 0, 1}, {1, 0, 0, 0});
    go->AddComponent<engine::ParticleSystemRenderer>();
    engine::Random::InitState(1234);
    ps->Simulate(0.5f);
    auto img = Draw();
    EXPECT_EQ(ps->particleCount(), 60);
    EXPECT_TRUE(testing_support::MatchesPicture(img, "tests/engine/effects/pictures/particle_burst.png"));
    EXPECT_EQ(engine::RenderPipeline::lastFrameStats().drawCalls, 1);
}

}  // namespace
}  // namespace render_test
