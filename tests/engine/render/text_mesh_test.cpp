#include "engine/core/transform.h"
#include "engine/render/pipeline.h"
#include "engine/render/renderer.h"
#include "engine/ui/graphic.h"
#include "render_fixture.h"

namespace render_test {
namespace {

using engine::GameObject;

engine::TextMesh* AddText(const char* name, glm::vec3 at, glm::vec4 color, bool withRenderer) {
    auto go = GameObject::Create(name);
    go->transform()->SetPosition(at);
    auto* t = go->AddComponent<engine::TextMesh>();
    t->text = "Hi";
    t->fontSize = 20;
    t->characterSize = 0.625f;  // a font pixel is a screen pixel at 16 pixels a unit
    t->anchor = 4;              // middle centre
    t->color = color;
    if (withRenderer) go->AddComponent<engine::MeshRenderer>();
    return t;
}

// Pixels of a colour (each channel within 40) inside [x0, x1) of the screen.
int CountColour(const engine::RgbaImage& img, int x0, int x1, std::array<int, 3> c) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = x0; x < x1; ++x) {
            auto p = Pixel(img, x, y);
            if (std::abs(p[0] - c[0]) < 40 && std::abs(p[1] - c[1]) < 40 && std::abs(p[2] - c[2]) < 40) ++n;
        }
    return n;
}

// 3D text draws from the glyph atlas among the transparent objects: through its MeshRenderer
// (sorting order, enabled) or alone on an object without a renderer.
TEST_F(RenderTest, TextMeshDrawsAmongTransparentObjects) {
    UseScreen(64, 32);
    OrthoCamera(1.0f);
    auto grey = std::make_shared<engine::Texture2D>("grey", 2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) grey->SetPixel(x, y, {0.3f, 0.3f, 0.3f, 1});
    grey->Apply();
    auto panel = GameObject::Create("Panel");
    panel->transform()->SetPosition({-1, 0, 0});
    auto* sr = panel->AddComponent<engine::SpriteRenderer>();
    sr->sprite = std::make_shared<engine::Sprite>("grey", grey, engine::Rect{0, 0, 2, 2}, engine::Vec2{0.5f, 0.5f}, 1.0f);
    sr->sortingOrder = 0;
    engine::TextMesh* left = AddText("Left", {-1, 0, 0}, {1, 1, 0, 1}, true);
    auto* leftRenderer = left->gameObject()->GetComponent<engine::MeshRenderer>();
    leftRenderer->sortingOrder = 1;
    AddText("Right", {1, 0, 0}, {0, 1, 1, 1}, false);

    auto shot = Draw();
    EXPECT_TRUE(testing_support::MatchesPicture(shot, "tests/engine/render/pictures/text_mesh.png"));
    EXPECT_GT(CountColour(shot, 0, 32, {255, 255, 0}), 20);  // over the grey panel
    EXPECT_GT(CountColour(shot, 32, 64, {0, 255, 255}), 20);
    EXPECT_EQ(CountColour(shot, 0, 32, {0, 255, 255}), 0);
    EXPECT_TRUE(leftRenderer->isVisible());

    // Below the panel in sorting order the panel hides it.
    leftRenderer->sortingOrder = -1;
    shot = Draw();
    EXPECT_EQ(CountColour(shot, 0, 32, {255, 255, 0}), 0);
    leftRenderer->sortingOrder = 1;
    leftRenderer->SetEnabled(false);
    shot = Draw();
    EXPECT_EQ(CountColour(shot, 0, 32, {255, 255, 0}), 0);
    EXPECT_GT(CountColour(shot, 32, 64, {0, 255, 255}), 20);
}

}  // namespace
}  // namespace render_test
