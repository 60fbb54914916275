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
