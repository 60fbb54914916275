#include "engine/render/pipeline.h"
#include "engine/render/renderer.h"
#include "render_fixture.h"

namespace render_test {
namespace {

using engine::GameObject;
using engine::SpriteRenderer;

TEST_F(RenderTest, SpriteIsDrawnUprightWithItsTextureOrigin) {
    OrthoCamera(1.0f);
    auto go = GameObject::Create("Sprite");
    auto* sr = go->AddComponent<SpriteRenderer>();
    sr->sprite = std::make_shared<engine::Sprite>("q", Quadrants(), engine::Rect{0, 0, 8, 8}, engine::Vec2{0.5f, 0.5f}, 8.0f);
    auto img = Draw();
    ASSERT_EQ(img.width, 32);
    // The sprite covers the middle 16x16 pixels; the texture's bottom-left quadrant (red) is at
    // the screen's bottom left.
    EXPECT_EQ(Pixel(img, 10, 10), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(img, 21, 10), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(img, 10, 21), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(img, 21, 21), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(img, 2, 2), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_TRUE(testing_support::MatchesPicture(img, "tests/engine/render/pictures/sprite.png"));
    EXPECT_EQ(engine::RenderPipeline::lastFrameStats().drawCalls, 1);
    // Flipped on both axes the red quadrant is at the top right.
    sr->flipX = sr->flipY = true;
    img = Draw();
    EXPECT_EQ(Pixel(img, 21, 21), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(img, 10, 10), (std::array<int, 4>{255, 255, 255, 255}));
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

// Tiled: the corners stay, the edges repeat along their length and the centre both ways (a
// stretched patch would show each half-colour once); sliced stretches the same patches.
TEST_F(RenderTest, TiledSpriteRepeatsItsEdgesAndCentre) {
    OrthoCamera(1.0f);  // 16 pixels a unit
    auto go = GameObject::Create("Tiled");
    auto* sr = go->AddComponent<SpriteRenderer>();
    sr->sprite = EdgeSprite(16.0f);  // a texel a pixel
    sr->drawMode = SpriteRenderer::Tiled;
    sr->size = {1.75f, 1.5f};  // 28x24 pixels from (2, 4)
    auto img = Draw();
    EXPECT_TRUE(testing_support::MatchesPicture(img, "tests/engine/render/pictures/tiled_sprite.png"));
    using P = std::array<int, 4>;
    EXPECT_EQ(Pixel(img, 3, 5), (P{255, 0, 0, 255}));    // corner
    EXPECT_EQ(Pixel(img, 6, 5), (P{0, 0, 255, 255}));    // bottom edge, first tile
    EXPECT_EQ(Pixel(img, 8, 5), (P{0, 255, 0, 255}));    // bottom edge, its second half
    EXPECT_EQ(Pixel(img, 12, 5), (P{0, 0, 255, 255}));   // the next tile
    EXPECT_EQ(Pixel(img, 3, 10), (P{0, 255, 0, 255}));   // left edge repeats upwards
    EXPECT_EQ(Pixel(img, 8, 10), (P{0, 0, 0, 255}));     // centre
    EXPECT_EQ(Pixel(img, 12, 10), (P{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(img, 25, 5), (P{0, 0, 255, 255}));   // the cut last tile
    sr->drawMode = SpriteRenderer::Sliced;
    img = Draw();
    EXPECT_EQ(Pixel(img, 3, 5), (P{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(img, 8, 5), (P{0, 0, 255, 255}));    // stretched: blue over the first half
    EXPECT_EQ(Pixel(img, 20, 5), (P{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(img, 8, 10), (P{255, 255, 255, 255}));
}

}  // namespace
}  // namespace render_test
