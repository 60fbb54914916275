#pragma once
// Scenes drawn headless on a small screen: a harness player, a headless context, helpers that make
// cameras, textures and sprites.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "harness/player_harness.h"
#include "picture/picture_test.h"

namespace render_test {

class RenderTest : public ::testing::Test {
protected:
    void UseScreen(int w, int h) {
        std::string why;
        ok_ = testing_support::UseHeadlessScreen(w, h, &why);
        if (!ok_) GTEST_SKIP() << "no OpenGL ES device: " << why;
    }
    void SetUp() override { UseScreen(32, 32); }
    void TearDown() override { testing_support::ReleaseHeadlessScreen(); }

    // An orthographic camera at z -10 looking down +Z, half-height `size` world units.
    engine::Camera* OrthoCamera(float size = 1.0f, glm::vec4 background = {0, 0, 0, 1}) {
        auto go = engine::GameObject::Create("Camera");
        go->transform()->SetPosition({0, 0, -10});
        auto* cam = go->AddComponent<engine::Camera>();
        cam->orthographic = true;
        cam->orthographicSize = size;
        cam->clearFlags = int(engine::CameraClearFlags::SolidColor);
        cam->backgroundColor = background;
        return cam;
    }

    // A texture of four quadrants: bottom left red, bottom right green, top left blue, top right
    // white (w x h pixels).
    static std::shared_ptr<engine::Texture2D> Quadrants(int w = 8, int h = 8) {
        auto t = std::make_shared<engine::Texture2D>("quadrants", w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool right = x >= w / 2, top = y >= h / 2;
                t->SetPixel(x, y, !top ? (right ? engine::Color{0, 1, 0, 1} : engine::Color{1, 0, 0, 1})
                                       : (right ? engine::Color{1, 1, 1, 1} : engine::Color{0, 0, 1, 1}));
            }
        t->filterMode = int(engine::FilterMode::Point);
        t->Apply();
        return t;
    }

    // A 12x12 sprite with 3-pixel borders that shows how its patches are laid: red corners; each
    // edge blue for the first half of its length and green for the second; the centre white on
    // its left half and black on its right. Stretched patches show each colour once, tiled ones
    // repeat them every 6 pixels.
    static std::shared_ptr<engine::Sprite> EdgeSprite(float pixelsPerUnit = 100.0f) {
        auto t = std::make_shared<engine::Texture2D>("edges", 12, 12);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool edgeX = x < 3 || x >= 9, edgeY = y < 3 || y >= 9;
                engine::Color c{1, 1, 1, 1};
                if (edgeX && edgeY) c = {1, 0, 0, 1};
                else if (edgeX) c = y < 6 ? engine::Color{0, 0, 1, 1} : engine::Color{0, 1, 0, 1};
                else if (edgeY) c = x < 6 ? engine::Color{0, 0, 1, 1} : engine::Color{0, 1, 0, 1};
                else if (x >= 6) c = {0, 0, 0, 1};
                t->SetPixel(x, y, c);
            }
        t->filterMode = int(engine::FilterMode::Point);
        t->Apply();
        auto s = std::make_shared<engine::Sprite>("edges", t, engine::Rect{0, 0, 12, 12}, engine::Vec2{0.5f, 0.5f},
                                                  pixelsPerUnit);
        s->SetBorder({3, 3, 3, 3});
        return s;
    }

    engine::RgbaImage Draw() {
        harness_.Frame();
        return testing_support::ReadScreen();
    }

    testing_support::PlayerHarness harness_;
    bool ok_ = false;
};

using testing_support::Pixel;

}  // namespace render_test
