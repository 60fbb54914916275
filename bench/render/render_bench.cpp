// Renderer benchmarks on the headless host (Mesa llvmpipe):
//   - 2 000 sprites of one atlas: batched (neighbours sharing material and texture are one draw
//     call) against one draw call per sprite, the same frame otherwise; the same with sprites of a
//     fifth of a pixel, where the rasterizer has next to nothing to do;
//   - a 1080x1920 UI screen of 300 images (one atlas) and 50 labels: frame time, draw calls and
//     state changes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/application.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/host/headless_host.h"
#include "engine/registration/register_all.h"
#include "engine/render/capture.h"
#include "engine/render/pipeline.h"
#include "engine/render/renderer.h"
#include "engine/ui/graphic.h"

namespace {

using engine::GameObject;

// Waits for the frame to be drawn (reading a pixel back finishes the GPU's work).
void Finish() {
    engine::RgbaImage px;
    engine::FrameCapture::ReadActive(0, 0, 1, 1, &px, nullptr);
}

bool Host(int w, int h) {
    static bool registered = [] {
        engine::RegisterEngineTypes();
        return true;
    }();
    (void)registered;
    engine::Screen::SetResolution(w, h);
    std::string error;
    if (auto* ctx = engine::host::CurrentContext()) return ctx->Resize(w, h, &error);
    return engine::host::UseHeadlessContext(w, h, &error);
}

// A 256x256 atlas of 16 sprites of 64x64.
std::vector<std::shared_ptr<engine::Sprite>> Atlas() {
    auto page = std::make_shared<engine::Texture2D>("atlas", 256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) page->SetPixel(x, y, {float(x) / 255.0f, float(y) / 255.0f, 0.5f, 1.0f});
    page->Apply();
    std::vector<std::shared_ptr<engine::Sprite>> sprites;
    for (int i = 0; i < 16; ++i) {
        std::string name = "s";
        name += std::to_string(i);
        sprites.push_back(std::make_shared<engine::Sprite>(name, page,
                                                           engine::Rect{float(i % 4) * 64, float(i / 4) * 64, 64, 64},
                                                           engine::Vec2{0.5f, 0.5f}, 64.0f));
    }
    return sprites;
}

// `screen` pixels square; the camera's half height `orthoSize` world units (20: sprites of about 3
// pixels, 80 on a 128-pixel screen: a fifth of a pixel, so next to nothing is rasterized and what is
// measured is the cost of the draws themselves).
void Sprites(benchmark::State& state, bool batched, int count = 2000, int screen = 512, float orthoSize = 20) {
    if (!Host(screen, screen)) {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    engine::World::Clear();
    auto cam = GameObject::Create("Camera");
    cam->transform()->SetPosition({0, 0, -10});
    auto* c = cam->AddComponent<engine::Camera>();
    c->orthographic = true;
    c->orthographicSize = orthoSize;
    c->clearFlags = int(engine::CameraClearFlags::SolidColor);
    auto sprites = Atlas();
    for (int i = 0; i < count; ++i) {
        auto go = GameObject::Create("S");
        go->transform()->SetPosition({float(i % 50) * 0.8f - 20, float(i / 50) * 1.0f - 20, 0});
        go->transform()->SetLocalScale({0.25f, 0.25f, 1});
        go->AddComponent<engine::SpriteRenderer>()->sprite = sprites[size_t(i) % sprites.size()];
    }
    engine::RenderPipeline::SetBatching(batched);
    for (auto _ : state) {
        engine::RenderPipeline::RenderFrame();
        engine::host::CurrentContext()->Present();
        Finish();
    }
    engine::RenderPipeline::SetBatching(true);
    state.counters["draw_calls"] = engine::RenderPipeline::lastFrameStats().drawCalls;
    state.counters["state_changes"] = engine::RenderPipeline::lastFrameStats().stateChanges;
    engine::World::Clear();
}

void BM_Sprites2000Batched(benchmark::State& state) { Sprites(state, true); }
// The same frame without sprites: what every frame costs (clears, read-back), to subtract.
void BM_SpritesNoneSameFrame(benchmark::State& state) { Sprites(state, true, 0); }
void BM_Sprites2000OneDrawEach(benchmark::State& state) { Sprites(state, false); }
void BM_TinySprites2000Batched(benchmark::State& state) { Sprites(state, true, 2000, 128, 80); }
void BM_TinySprites2000OneDrawEach(benchmark::State& state) { Sprites(state, false, 2000, 128, 80); }
void BM_TinySpritesNoneSameFrame(benchmark::State& state) { Sprites(state, true, 0, 128, 80); }

void BM_UiScreen300Images50Labels(benchmark::State& state) {
    if (!Host(1080, 1920)) {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    engine::World::Clear();
    auto root = GameObject::Create("Canvas", true);
    root->AddComponent<engine::Canvas>();
    auto sprites = Atlas();
    for (int i = 0; i < 300; ++i) {
        auto go = GameObject::Create("Image", true);
        go->transform()->SetParent(root->transform(), false);
        auto* rt = static_cast<engine::RectTransform*>(go->transform());
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetSizeDelta({96, 96});
        rt->SetAnchoredPosition({60.0f + float(i % 10) * 100, 60.0f + float(i / 10) * 60});
        go->AddComponent<engine::Image>()->SetSprite(sprites[size_t(i) % sprites.size()]);
    }
    for (int i = 0; i < 50; ++i) {
        auto go = GameObject::Create("Label", true);
        go->transform()->SetParent(root->transform(), false);
        auto* rt = static_cast<engine::RectTransform*>(go->transform());
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetSizeDelta({400, 40});
        rt->SetAnchoredPosition({300.0f + float(i % 2) * 480, 40.0f + float(i / 2) * 75});
        auto* t = go->AddComponent<engine::Text>();
        t->fontSize = 28;
        t->SetText("第" + std::to_string(i) + "关 Level <color=#ffcc00>" + std::to_string(i * 7) + "</color>");
    }
    engine::Canvas::ForceUpdateCanvases();
    for (auto _ : state) {
        engine::RenderPipeline::RenderFrame();  // lays the canvases out itself, as a frame does
        engine::host::CurrentContext()->Present();
        Finish();
    }
    state.counters["draw_calls"] = engine::RenderPipeline::lastFrameStats().drawCalls;
    state.counters["state_changes"] = engine::RenderPipeline::lastFrameStats().stateChanges;
    engine::World::Clear();
}

BENCHMARK(BM_Sprites2000Batched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sprites2000OneDrawEach)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesNoneSameFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinySprites2000Batched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinySprites2000OneDrawEach)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinySpritesNoneSameFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UiScreen300Images50Labels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
