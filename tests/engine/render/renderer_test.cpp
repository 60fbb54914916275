/*
 * Draws small scenes through the render pipeline and checks single pixels, draw-call counts and
 * log lines. A test puts a camera and renderers into the world, Draw() runs one frame and reads
 * the screen back, and the frame statistics or the captured log are looked at after that. The
 * expected pixels follow from the 32x32 screen and a camera half-height of 1: one world unit is 16
 * pixels and the world origin lies at pixel (16, 16). Batching, the active render texture and the
 * scheduled screenshots are static state, so a test that touches them sets them back or clears
 * them first.
 */
#include <cmath>
#include <filesystem>

#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/capture.h"
#include "engine/render/pipeline.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "log_capture.h"
#include "render_fixture.h"
#include "util/file/read_file.h"

namespace render_test {
namespace {

using engine::GameObject;
using engine::SpriteRenderer;

// Four texels at 4 pixels per unit make the sprite one world unit wide, 16 screen pixels under
// OrthoCamera(1). A page passed in is used as it is, and c is then ignored.
std::shared_ptr<engine::Sprite> Solid(const char* name, engine::Color c, std::shared_ptr<engine::Texture2D> page = nullptr) {
    if (!page) {
        page = std::make_shared<engine::Texture2D>(name, 4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) page->SetPixel(x, y, c);
        page->Apply();
    }
    return std::make_shared<engine::Sprite>(name, page, engine::Rect{0, 0, 4, 4}, engine::Vec2{0.5f, 0.5f}, 4.0f);
}

int CountOf(testing_support::LogCapture& log, const std::string& text) {
    // Pending messages have to be delivered before the captured lines are counted, or the last
    // frame's errors could be missed. The capture is not emptied here, so a second call in one
    // test counts from the start of the capture again.
    engine::Log::DispatchPending();
    int n = 0;
    for (const auto& l : log.lines) n += l.find(text) != std::string::npos;
    return n;
}

SpriteRenderer* AddSprite(std::shared_ptr<engine::Sprite> s, glm::vec3 at, int order = 0) {
    // The name matters: the test of bad meshes looks for a log line that begins with "Renderer
    // S:".
    auto go = GameObject::Create("S");
    go->transform()->SetPosition(at);
    auto* sr = go->AddComponent<SpriteRenderer>();
    sr->sprite = std::move(s);
    sr->sortingOrder = order;
    return sr;
}

TEST_F(RenderTest, SortingOrderDecidesOverlapsAndOneAtlasIsOneDrawCall) {
    OrthoCamera(1.0f);
    auto page = Quadrants();
    auto red = std::make_shared<engine::Sprite>("r", page, engine::Rect{0, 0, 4, 4}, engine::Vec2{0.5f, 0.5f}, 4.0f);
    auto white = std::make_shared<engine::Sprite>("w", page, engine::Rect{4, 4, 4, 4}, engine::Vec2{0.5f, 0.5f}, 4.0f);
    // The white one is nearer the camera but has the lower order: the red one covers it.
    AddSprite(red, {0, 0, 1}, 2);
    // Red spans x -0.5 to 0.5, pixels 8 to 24; white spans -0.25 to 0.75, pixels 12 to 28. Pixel
    // 16 is therefore in the overlap and pixel 26 in white alone.
    AddSprite(white, {0.25f, 0, -1}, 1);
    // These reach up to y -0.4, about pixel row 9, so they add to the sprite count without
    // touching the row that is sampled.
    for (int i = 0; i < 20; ++i) AddSprite(red, {-0.9f + 0.01f * float(i), -0.9f, 0}, 0);
    auto shot = Draw();
    EXPECT_EQ(Pixel(shot, 16, 16), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(shot, 26, 16), (std::array<int, 4>{255, 255, 255, 255}));
    // 22 sprites of one texture: in sorted order they are neighbours, so one draw call.
    EXPECT_EQ(engine::RenderPipeline::lastFrameStats().drawCalls, 1);
    // With batching off each of the 22 sprites costs a call, which shows that the single call
    // above came from merging and not from culling. The switch goes back on because it outlives
    // this test.
    engine::RenderPipeline::SetBatching(false);
    Draw();
    engine::RenderPipeline::SetBatching(true);
    EXPECT_EQ(engine::RenderPipeline::lastFrameStats().drawCalls, 22);
}

// Writes the events into one string, so a single comparison checks their order and that none was
// repeated.
class Watcher : public engine::Behaviour, public engine::VisibilityHandler {
public:
    void OnBecameVisible() override { events += "+"; }
    void OnBecameInvisible() override { events += "-"; }
    std::string events;
};

TEST_F(RenderTest, CullingSendsVisibilityEventsAndSkipsOtherLayers) {
    auto* cam = OrthoCamera(1.0f);
    auto* sr = AddSprite(Solid("g", {0, 1, 0, 1}), {0, 0, 0});
    auto* w = sr->gameObject()->AddComponent<Watcher>();
    Draw();
    EXPECT_TRUE(sr->isVisible());
    // At x 5 the sprite spans 4.5 to 5.5, while the camera sees only -1 to 1.
    sr->transform()->SetPosition({5, 0, 0});  // out of view
    Draw();
    EXPECT_FALSE(sr->isVisible());
    EXPECT_EQ(engine::RenderPipeline::lastFrameStats().drawCalls, 0);
    sr->transform()->SetPosition({0, 0, 0});
    sr->gameObject()->SetLayer(9);
    // The sprite is back in view, so the black pixel below can only come from the mask. Being
    // masked out counts as not visible: this frame adds no event, and the "+" follows once the
    // mask lets layer 9 through.
    cam->cullingMask = ~(1u << 9);
    auto shot = Draw();
    EXPECT_EQ(Pixel(shot, 16, 16), (std::array<int, 4>{0, 0, 0, 255}));
    cam->cullingMask = ~0u;
    Draw();
    EXPECT_EQ(w->events, "+-+");
}

TEST_F(RenderTest, ViewportRectClearFlagsAndDepthOrder) {
    auto* back = OrthoCamera(1.0f, {0, 0, 1, 1});
    back->depth = 0;
    auto* front = OrthoCamera(1.0f, {1, 0, 0, 1});
    // The camera with the higher depth draws later, so its clear colour replaces the blue in its
    // own half, pixels 16 to 31.
    front->depth = 1;
    front->rect = {0.5f, 0, 0.5f, 1};  // the right half only
    auto shot = Draw();
    EXPECT_EQ(Pixel(shot, 4, 16), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(shot, 28, 16), (std::array<int, 4>{255, 0, 0, 255}));
    front->clearFlags = int(engine::CameraClearFlags::Depth);  // keeps what the other drew
    shot = Draw();
    EXPECT_EQ(Pixel(shot, 28, 16), (std::array<int, 4>{0, 0, 255, 255}));
    // An empty viewport is refused with one logged error (the camera then covers the screen).
    testing_support::LogCapture log;
    // Two frames are drawn with the zero-width rect to show that the error is not repeated each
    // frame.
    front->rect = {0.5f, 0, 0, 1};
    Draw();
    Draw();
    EXPECT_EQ(CountOf(log, "the viewport rect has no area"), 1) << log.All();
}

TEST_F(RenderTest, CameraRenderIntoATargetRestoresItsOwnAndReadPixelsTakesASubRect) {
    auto* cam = OrthoCamera(1.0f, {0, 1, 0, 1});
    auto own = std::make_shared<engine::RenderTexture>(8, 8, 0);
    // The camera's own 8x8 target differs from the 16x8 one passed to RenderCamera, so a target
    // left switched after the call would show.
    cam->SetTargetTexture(own);
    auto given = engine::RenderTexture::GetTemporary(16, 8, 0);
    std::string error;
    ASSERT_TRUE(engine::RenderPipeline::RenderCamera(*cam, given.get(), &error)) << error;
    EXPECT_EQ(cam->targetTexture(), own);
    // ReadPixels reads from the active render texture, so the target is made active first and
    // released again below.
    engine::RenderTexture::SetActive(given);
    engine::Texture2D tex("read", 4, 4, engine::TextureFormat::RGB24);
    // The rect ends at x 12 + 4 = 16 and y 4 + 4 = 8, exactly the corner of the 16x8 target, the
    // last position that fits. Starting at x 14 it would end at 18 and is refused; so is writing 4
    // pixels from offset 2 into a 4-pixel texture.
    ASSERT_TRUE(engine::FrameCapture::ReadPixels(tex, engine::Rect{12, 4, 4, 4}, 0, 0, &error)) << error;
    EXPECT_EQ(tex.GetPixel(3, 3), (engine::Color{0, 1, 0, 1}));
    EXPECT_FALSE(engine::FrameCapture::ReadPixels(tex, engine::Rect{14, 4, 4, 4}, 0, 0, &error));
    EXPECT_NE(error.find("not inside the 16x8 target"), std::string::npos) << error;
    EXPECT_FALSE(engine::FrameCapture::ReadPixels(tex, engine::Rect{0, 0, 4, 4}, 2, 2, &error));
    EXPECT_NE(error.find("does not fit the 4x4 texture"), std::string::npos) << error;
    engine::RenderTexture::SetActive(nullptr);
    auto zero = std::make_shared<engine::RenderTexture>(0, 8, 0);
    EXPECT_FALSE(zero->Create(&error));
    EXPECT_NE(error.find("size 0x8 must be positive"), std::string::npos) << error;
}

// A renderer whose triangles point past its vertices.
class BadIndexRenderer : public engine::Renderer {
public:
    // The bounds are finite and in view, so the renderer gets as far as Render() and its indices
    // are what is refused.
    bool WorldBounds(glm::vec3* c, glm::vec3* e) const override {
        *c = glm::vec3(0.0f);
        *e = glm::vec3(1.0f);
        return true;
    }
    void Render(engine::RenderContext& ctx) override {
        const engine::render::Vertex v[3] = {{{-1, -1, 0}}, {{-1, 1, 0}}, {{1, 1, 0}}};
        // Valid indices are 0 to 2; 7 would read past the vertex array if the list took it
        // unchecked.
        const uint32_t idx[3] = {0, 1, 7};
        engine::render::DrawState s;
        s.shader = engine::Shader::Find("Unlit/Color").get();
        ctx.list->Add(s, v, idx).queue = 2000;
    }
};

TEST_F(RenderTest, BadMeshesAreRefusedAndUnknownShadersDrawTheErrorShader) {
    OrthoCamera(1.0f);
    testing_support::LogCapture log;
    auto go = GameObject::Create("Bad");
    auto mesh = std::make_shared<engine::Mesh>("nan");
    mesh->SetVertices({{0, 0, 0}, {std::nanf(""), 1, 0}, {1, 1, 0}});
    std::string error;
    // A refused call reports the first index out of range; the mesh is then given valid triangles,
    // so that only the NaN vertex keeps it from being drawn.
    EXPECT_FALSE(mesh->SetTriangles({0, 1, 5}, &error));
    EXPECT_EQ(error, "triangle index 5 is outside the 3 vertices");
    ASSERT_TRUE(mesh->SetTriangles({0, 1, 2}));
    go->AddComponent<engine::MeshFilter>()->SetMesh(mesh);
    go->AddComponent<engine::MeshRenderer>();
    Draw();
    Draw();
    EXPECT_EQ(CountOf(log, "has vertices that are not finite numbers; not drawn"), 1) << log.All();
    // Finite vertices make the same mesh drawable with the triangles set earlier. Pixel (6, 20) is
    // near world (-0.59, 0.28), above the diagonal and so inside this triangle.
    mesh->SetVertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}});
    auto mat = std::make_shared<engine::Material>("m");
    mat->shader = "Custom/Missing";
    go->GetComponent<engine::MeshRenderer>()->SetSharedMaterial(mat);
    auto shot = Draw();
    EXPECT_EQ(Pixel(shot, 6, 20), (std::array<int, 4>{255, 0, 255, 255}));  // magenta
    Draw();
    EXPECT_EQ(CountOf(log, "no shader \"Custom/Missing\""), 1) << log.All();
    // A sprite placed at a position that is not a number is left out, said once; the rest draws.
    AddSprite(Solid("nan", {0, 1, 0, 1}), {std::nanf(""), 0, 0}, 5);
    shot = Draw();
    Draw();
    EXPECT_EQ(Pixel(shot, 6, 20), (std::array<int, 4>{255, 0, 255, 255}));
    EXPECT_EQ(CountOf(log, "Renderer S: its bounds are not finite numbers"), 1) << log.All();
    // Triangles of a renderer that point past its vertices are not drawn.
    GameObject::Create("BadIndices")->AddComponent<BadIndexRenderer>();
    shot = Draw();
    EXPECT_EQ(Pixel(shot, 6, 20), (std::array<int, 4>{255, 0, 255, 255}));
    // Only a minimum is checked here, so the message may be logged more than once.
    EXPECT_GE(CountOf(log, "a triangle index 7 is outside its 3 vertices; not drawn"), 1) << log.All();
}

TEST_F(RenderTest, ShaderAssetsCarryTheirOwnPropertiesAndVertexColours) {
    std::string error;
    auto shader = engine::Shader::Parse("sea", R"({"name": "Custom/Sea", "blend": "opaque",
 "properties": {"_SeaColor": "color", "_Softness": "float"}}
@vertex
#version 300 es
in vec3 a_position;
in vec4 a_color;
uniform mat4 u_MVP;
out vec4 v_color;
void main() { v_color = a_color; gl_Position = u_MVP * vec4(a_position, 1.0); }
@fragment
#version 300 es
precision mediump float;
in vec4 v_color;
uniform vec4 _SeaColor;
uniform float _Softness;
out vec4 fragColor;
void main() { fragColor = vec4(_SeaColor.rgb * _Softness + v_color.rgb * (1.0 - _Softness), 1.0); }
)", &error);
    ASSERT_TRUE(shader) << error;
    // The material finds the shader by "Custom/Sea", the name in the JSON header, and not by the
    // "sea" given to Parse.
    engine::Shader::Register(shader);
    EXPECT_FALSE(engine::Shader::Parse("x", "{}\nno sections", &error));
    EXPECT_NE(error.find("@vertex"), std::string::npos);
    OrthoCamera(1.0f);
    auto go = GameObject::Create("Quad");
    auto mesh = std::make_shared<engine::Mesh>("quad");
    mesh->SetVertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}});
    ASSERT_TRUE(mesh->SetColors({{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}}));
    // The two triangles share the edge from vertex 0 to 2 and fill the whole view, -1 to 1 on both
    // axes.
    ASSERT_TRUE(mesh->SetTriangles({0, 1, 2, 2, 3, 0}));
    go->AddComponent<engine::MeshFilter>()->SetMesh(mesh);
    auto mat = std::make_shared<engine::Material>("sea");
    mat->shader = "Custom/Sea";
    mat->SetColor("_SeaColor", {0, 0, 1, 1});
    mat->SetFloat("_Softness", 0.5f);
    go->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(mat);
    auto shot = Draw();
    auto p = Pixel(shot, 16, 16);
    // Half of blue _SeaColor plus half of the red vertex colour gives 0.5 in both channels, 127.5
    // of 255; the tolerance takes either rounding.
    EXPECT_NEAR(p[0], 128, 2);
    EXPECT_EQ(p[1], 0);
    EXPECT_NEAR(p[2], 128, 2);
}

TEST_F(RenderTest, ScreenshotsAreWrittenAtTheirFrame) {
    OrthoCamera(1.0f, {1, 1, 0, 1});
    const std::string path = (harness_.temp().path() / "shot.png").string();
    engine::Screenshots::Clear();
    // Two frames ahead: the first Frame() must leave no file and the second must write it.
    engine::Screenshots::Schedule(engine::Time::frameCount() + 2, path);
    harness_.Frame();
    EXPECT_FALSE(std::filesystem::exists(path));
    harness_.Frame();
    engine::RgbaImage img;
    std::string error;
    ASSERT_TRUE(engine::RgbaImage::DecodeFile(path, &img, &error)) << error;
    EXPECT_EQ(img.width, 32);
    EXPECT_EQ(Pixel(img, 3, 3), (std::array<int, 4>{255, 255, 0, 255}));
    int frame = 0;
    std::string file;
    EXPECT_TRUE(engine::Screenshots::Parse("120:out/a.png", &frame, &file, &error));
    EXPECT_EQ(frame, 120);
    EXPECT_EQ(file, "out/a.png");
    // Refused in turn: no colon, no frame number, frame zero, no path, and a frame that is not a
    // number.
    for (const char* bad : {"a.png", ":a.png", "0:a.png", "12:", "x1:a.png"})
        EXPECT_FALSE(engine::Screenshots::Parse(bad, &frame, &file, &error)) << bad;
}

// Installing the render module on a second player in one process registers its asset kinds again
// without an error.
TEST(RenderModule, ASecondPlayerRegistersTheKindsQuietly) {
    { testing_support::PlayerHarness first; }
    // The capture starts after the first player is gone and before the second is built, so it
    // holds only what the second installation logs.
    testing_support::LogCapture log;
    testing_support::PlayerHarness second;
    EXPECT_EQ(CountOf(log, "cannot register"), 0) << log.All();
    EXPECT_EQ(engine::AssetKinds::ForFileName("sea.shader").name, "Shader");
}

}  // namespace
}  // namespace render_test
