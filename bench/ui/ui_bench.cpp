// Touch routing through 1 000 raycast targets against a flat loop over the same rectangles, and text
// layout of 10 000 CJK characters with a warm glyph cache against FreeType's own metrics calls.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <random>
#include <vector>

#include "engine/app/application.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/events/event_system.h"
#include "engine/input/input.h"
#include "engine/registration/register_all.h"
#include "engine/text/text_layout.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphic_raycaster.h"

namespace {

using namespace engine;

constexpr int kTargets = 1000;

// One tally serves all three events, so a press, release and click on the same target add 3. The
// benchmarks read it or call the handlers directly.
struct Counter : Behaviour, IPointerDownHandler, IPointerUpHandler, IPointerClickHandler {
    long n = 0;
    void OnPointerDown(PointerEventData&) override { ++n; }
    void OnPointerUp(PointerEventData&) override { ++n; }
    void OnPointerClick(PointerEventData&) override { ++n; }
};

// The scene both routing benchmarks share: a canvas of square images, each with a Counter, plus
// the event system. rects[i] and counters[i] describe the same target, in creation order, and the
// flat loop depends on that pairing.
struct Screen1000 {
    std::shared_ptr<GameObject> canvas, system;
    std::vector<RectF> rects;
    std::vector<Counter*> counters;
    Screen1000() {
        RegisterEngineTypes();
        World::Clear();
        Input::Reset();
        Screen::SetResolution(1080, 1920);
        canvas = GameObject::Create("Canvas", true);
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        system = GameObject::Create("EventSystem");
        system->AddComponent<EventSystem>();
        Canvas::ForceUpdateCanvases();
        // The fixed seed gives both benchmarks the same rectangles, so the same targets lie under
        // the touch point in each.
        std::mt19937 rng(7);
        // With 80-unit squares these ranges keep every target on the 1080 x 1920 screen: 1000 + 80
        // = 1080 and 1840 + 80 = 1920.
        std::uniform_real_distribution<float> x(0, 1000), y(0, 1840);
        for (int i = 0; i < kTargets; ++i) {
            auto go = GameObject::Create("T", true);
            go->transform()->SetParent(canvas->transform(), false);
            auto* rt = static_cast<RectTransform*>(go->transform());
            // Anchors and pivot all sit in the lower-left corner, so the anchored position below
            // is simply where the square's own lower-left corner goes.
            rt->SetAnchorMin({0, 0});
            rt->SetAnchorMax({0, 0});
            rt->SetPivot({0, 0});
            rt->SetSizeDelta({80, 80});
            rt->SetAnchoredPosition({x(rng), y(rng)});
            go->AddComponent<Image>();
            counters.push_back(go->AddComponent<Counter>());
            rects.push_back(RectTransformUtility::ScreenRect(rt));
        }
        World::RunStarts();
    }
};

// Press and release alternately at a point covered by a few targets.
void BM_RouteTouch_EventSystem(benchmark::State& state) {
    Screen1000 s;
    EventSystem* es = EventSystem::current();
    int frame = 0;
    const glm::vec2 p(500, 900);
    for (auto _ : state) {
        // frame is still the old number here, so even iterations press and odd ones release; a
        // full tap takes two iterations, and the reported time is the mean of the two halves.
        Input::InjectTouch(0, (frame & 1) ? TouchPhase::Ended : TouchPhase::Began, p);
        Input::BeginFrame(++frame);
        es->Process();
    }
    long total = 0;
    // Summing the tallies gives the handlers' work a visible result, which DoNotOptimize then
    // keeps alive.
    for (auto* c : s.counters) total += c->n;
    benchmark::DoNotOptimize(total);
    state.counters["targets"] = kTargets;
    World::Clear();
}
BENCHMARK(BM_RouteTouch_EventSystem);

// Baseline: the topmost rectangle under the touch by a backwards loop, then its handler.
void BM_RouteTouch_FlatLoop(benchmark::State& state) {
    Screen1000 s;
    int frame = 0;
    const glm::vec2 p(500, 900);
    PointerEventData data;
    Counter* pressed = nullptr;
    for (auto _ : state) {
        const bool up = frame & 1;
        Input::InjectTouch(0, up ? TouchPhase::Ended : TouchPhase::Began, p);
        Input::BeginFrame(++frame);
        const glm::vec2 at = Input::GetTouch(0).position;
        Counter* hit = nullptr;
        // Later siblings draw on top, so searching from the last index makes the first match the
        // topmost one and allows the early exit.
        for (int i = kTargets - 1; i >= 0; --i) {
            const RectF& r = s.rects[size_t(i)];
            // Edges count as inside: with the touch at x = 500, squares whose left edge is
            // anywhere from 420 to 500 match horizontally.
            if (at.x >= r.x && at.x <= r.x + r.width && at.y >= r.y && at.y <= r.y + r.height) {
                hit = s.counters[size_t(i)];
                break;
            }
        }
        // The press target is remembered until the release. It gets the up event wherever the
        // touch ends, but a click only if the release hits the same target.
        if (!up && hit) {
            hit->OnPointerDown(data);
            pressed = hit;
        } else if (up && pressed) {
            pressed->OnPointerUp(data);
            if (pressed == hit) pressed->OnPointerClick(data);
            pressed = nullptr;
        }
    }
    state.counters["targets"] = kTargets;
    World::Clear();
}
BENCHMARK(BM_RouteTouch_FlatLoop);

// Builds n pseudo-random characters as UTF-8. The bounds are inclusive, U+4E00 to U+55D0, and
// every code point there takes exactly three bytes: U+4E00 becomes E4 B8 80. The fixed seed makes
// repeated calls return the same text, so both layout benchmarks measure equal input.
std::string CjkText(int n) {
    std::string s;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> d(0x4E00, 0x4E00 + 2000);
    for (int i = 0; i < n; ++i) {
        char32_t c = char32_t(d(rng));
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

void BM_LayoutCjk_WarmCache(benchmark::State& state) {
    const std::string text = CjkText(10000);
    text::TextSettings s;
    // Size 24 and width 1000 must match the pixel size and wrap limit written out in the FreeType
    // baseline, or the two would lay out different lines.
    s.fontSize = 24;
    s.width = 1000;
    text::Layout(text, s);  // warm
    for (auto _ : state) {
        auto r = text::Layout(text, s);
        benchmark::DoNotOptimize(r.glyphs.data());
    }
    state.counters["chars"] = 10000;
}
BENCHMARK(BM_LayoutCjk_WarmCache)->Unit(benchmark::kMicrosecond);

// Baseline: FreeType's metrics per character (char index, load, advance) and the same greedy
// wrapping between CJK characters, positions into a plain array.
void BM_LayoutCjk_FreeTypeCalls(benchmark::State& state) {
    const std::string text = CjkText(10000);
    std::u32string chars;
    // Undoes CjkText's encoding by joining 4, 6 and 6 payload bits. The step of three bytes holds
    // only because that function emits nothing but three-byte sequences. Decoding stays outside
    // the timed loop.
    for (size_t i = 0; i + 2 < text.size() + 2 && i < text.size(); i += 3)
        chars.push_back(char32_t(((text[i] & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F)));
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    FT_New_Face(lib, text::Font::kDefaultPath, 0, &face);
    FT_Set_Pixel_Sizes(face, 0, 24);
    struct Pos {
        float x, y;
        unsigned glyph;
    };
    // Sized once up front, so the timed loop only overwrites entries and never allocates.
    std::vector<Pos> out(chars.size());
    // FreeType gives scaled metrics in 1/64 pixel, so 1536 means 24 pixels; the advance below is
    // converted the same way.
    const float lineHeight = float(face->size->metrics.height) / 64.0f;
    for (auto _ : state) {
        float x = 0, y = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            const FT_UInt g = FT_Get_Char_Index(face, chars[i]);
            // Each load overwrites the face's single glyph slot, so the advance has to be read
            // before the next character is loaded.
            FT_Load_Glyph(face, g, FT_LOAD_DEFAULT);
            const float adv = float(face->glyph->advance.x) / 64.0f;
            // Wraps before placing a glyph that would cross the limit: with advances of 24, 41
            // glyphs end at 984 and the 42nd would reach 1008. The x > 0 test keeps an overwide
            // glyph from leaving an empty line before it.
            if (x + adv > 1000 && x > 0) {
                x = 0;
                y -= lineHeight;
            }
            out[i] = {x, y, g};
            x += adv;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["chars"] = 10000;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_LayoutCjk_FreeTypeCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
