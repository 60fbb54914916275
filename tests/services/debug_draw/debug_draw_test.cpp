/*
 * Checks the debug-drawing services from two sides: Lua chunks call them as scripts would, and C++
 * pointers to the same objects then show what changed. The fixture registers the types, opens Lua,
 * loads a small scene and publishes two sprites as Lua globals, and the tests find their objects
 * in that scene by name. Frames and the engine clock advance when a test moves them, so timings
 * come out exact. Scene changes in the middle of a test show which objects live on and which have
 * to be named again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../lua/bind/lua_fixture.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/scene_query.h"
#include "engine/core/transform.h"
#include "engine/effects/line_renderer.h"
#include "engine/render/render_texture.h"
#include "engine/scene/resources.h"
#include "engine/tilemap/tilemap.h"
#include "engine/ui/graphic.h"
#include "engine/ui/gui.h"
#include "harness/player_harness.h"
#include "log_capture.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/bindings/ui_names.h"
#include "services/debug_draw/debug_draw_module.h"
#include "services/debug_draw/ec_gizmos_manager.h"
#include "services/debug_draw/ec_line_grid_mgr.h"
#include "services/debug_draw/hud_fps.h"
#include "services/debug_draw/line.h"
#include "services/lua/services_module.h"

namespace {

using engine::GameObject;
using services::ECGizmosManager;
using services::ECLineGridMgr;
using services::HUDFPS;
using services::Line;

// A grid of 1-unit cells, a trail with its own orthographic camera (10 units high, 1080 x 1920 screen)
// and a raw image to show what it draws.
const char* kScene = R"({"objects":[
 {"name":"Grid","components":[{"type":"Grid"}],
  "children":[{"name":"Tilemap","components":[{"type":"Tilemap"},{"type":"TilemapRenderer"}]}]},
 {"name":"TrailCamera","transform":{"position":[0,0,-10]},
  "components":[{"type":"Camera","fields":{"orthographic":true,"orthographicSize":5}}]},
 {"name":"Trail","components":[{"type":"LineRenderer"},{"type":"Line","fields":{"camera":{"$ref":"TrailCamera"}}}]},
 {"name":"Bare","components":[{"type":"LineRenderer"},{"type":"Line"}]},
 {"name":"Canvas","rectTransform":{},"components":[{"type":"Canvas"}],
  "children":[{"name":"Shown","rectTransform":{},"components":[{"type":"RawImage"}]}]}
]})";

// Four pixels at 4 pixels a unit make the sprite one unit wide, the size of a grid cell. No pixel
// is written, because the tests here compare sprites by pointer and not by look.
std::shared_ptr<engine::Sprite> SolidSprite(const char* name) {
    auto t = std::make_shared<engine::Texture2D>(name, 4, 4);
    return std::make_shared<engine::Sprite>(name, t, engine::Rect{0, 0, 4, 4}, engine::Vec2{0.5f, 0.5f}, 4.0f);
}

class DebugDrawTest : public bindtest::LuaTest {
protected:
    void SetUp() override {
        // Both modules register before the scene loads, since kScene names Line as a component
        // type and a type has to be known by then.
        module.RegisterTypes();
        services.RegisterTypes();
        bindtest::LuaTest::SetUp();
        // The trail numbers rest on this size: 1920 pixels over the camera's 10 units make 192
        // pixels a unit.
        engine::Screen::SetResolution(1080, 1920);
        h.Write("scenes/Level.json", kScene);
        h.Write("scenes/Empty.json", R"({"objects":[]})");
        ASSERT_TRUE(h.LoadScene("Level"));
        plain = SolidSprite("plain");
        red = SolidSprite("red");
        // Push works on the Lua state, so it has to come after the base class SetUp.
        Push("plain", plain);
        Push("red", red);
    }
    void AddBindings() override {
        lua::bindings::AddEngineBindings(bindings);
        lua::bindings::AddUiBindings(bindings);
        services.RegisterBindings(bindings);
        module.RegisterBindings(bindings);
    }
    // Wraps the sprite as a Lua object of type "Sprite". addObject2Lua leaves it on top of the
    // stack, and lua_setglobal pops it into the global, so the stack ends as it began.
    void Push(const char* global, std::shared_ptr<engine::Sprite> s) {
        LuaStatic::addObject2Lua(L, LuaObject(std::move(s)), "Sprite");
        lua_setglobal(L, global);
    }
    static GameObject* Find(const char* name) { return GameObject::Find(name); }
    template <class T>
    static T* Get(const char* name) {
        // A missing object and a missing component both give null, so a caller can't tell the two
        // apart.
        GameObject* go = Find(name);
        return go ? go->GetComponent<T>() : nullptr;
    }

    // The modules are declared before the harness and are therefore destroyed after it, once the
    // player and its scene are gone.
    services::DebugDrawModule module;
    services::ServicesModule services;
    testing_support::PlayerHarness h;
    std::shared_ptr<engine::Sprite> plain, red;
};

// ---- ECGizmosManager

TEST_F(DebugDrawTest, PoolLinesAreReusedAfterCleanAndDestroyedOnesSkipped) {
    // The pool starts empty, so two DrawLine calls without a clean between them make two lines,
    // kept in call order.
    ASSERT_EQ(Run(R"(
        local g = ECGizmosManager.GetInstance()
        g:DrawLine({Vector3(0, 0, 0), Vector3(1, 2, 3)})
        g:DrawLine({Vector3(5, 5, 5), Vector3(6, 6, 6), Vector3(7, 7, 7)})
    )"), "");
    ECGizmosManager* g = ECGizmosManager::GetInstance();
    ASSERT_EQ(g->gameObject()->name(), "ECGizmosManager");
    // This is a copy of the list. lines[0] and lines[1] go on naming the same two renderers while
    // the pool changes below.
    auto lines = g->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->positions, (std::vector<glm::vec3>{{0, 0, 0}, {1, 2, 3}}));
    EXPECT_EQ(lines[1]->positionCount(), 3);
    for (auto* l : lines) {
        EXPECT_EQ(l->gameObject()->name(), "line");
        EXPECT_EQ(l->transform()->parent(), g->transform());
        EXPECT_FLOAT_EQ(l->startWidth, 0.1f);
        EXPECT_FLOAT_EQ(l->endWidth, 0.1f);
        EXPECT_EQ(l->startColor, glm::vec4(0, 1, 0, 1));
        EXPECT_EQ(l->endColor, glm::vec4(0, 1, 0, 1));
        EXPECT_TRUE(l->useWorldSpace);
    }

    ASSERT_EQ(Run("ECGizmosManager.GetInstance():CleanLines()"), "");
    // Cleaning switches the line objects off and keeps them; an inactive object is what marks a
    // line as free.
    EXPECT_FALSE(lines[0]->gameObject()->activeSelf());
    EXPECT_FALSE(lines[1]->gameObject()->activeSelf());
    ASSERT_EQ(Run("ECGizmosManager.GetInstance():DrawLine({Vector3(9, 9, 9)})"), "");
    EXPECT_TRUE(lines[0]->gameObject()->activeSelf());
    // The reused line drops its old points: one position is left where there were two.
    EXPECT_EQ(lines[0]->positions, (std::vector<glm::vec3>{{9, 9, 9}}));
    EXPECT_FALSE(lines[1]->gameObject()->activeSelf());

    // A line a script destroyed leaves the pool; the next free one is taken instead.
    engine::Object::Destroy(lines[0]->gameObject());
    // Destroy is deferred, so a frame has to pass before the pool can see that the line is gone.
    // Tests that use DestroyImmediate check at once.
    h.Frame();
    g->CleanLines();
    // The dead line is passed over and lines[1], freed by the clean, is taken. The pool shrinks to
    // 1 because the dead entry is removed.
    EXPECT_EQ(g->DrawLine({{1, 1, 1}}), lines[1]);
    EXPECT_EQ(g->lines().size(), 1u);
    EXPECT_NE(g->DrawLine({{2, 2, 2}}), lines[1]);  // all in use: a new one
    EXPECT_EQ(g->lines().size(), 2u);

    // The manager and its lines survive a scene change.
    ASSERT_TRUE(h.LoadScene("Empty"));
    // The same pointer comes back, so the manager was kept through the load and not created anew.
    EXPECT_EQ(ECGizmosManager::GetInstance(), g);
    EXPECT_EQ(g->lines().size(), 2u);
}

TEST_F(DebugDrawTest, StopwatchLogsWholeMillisecondsOnTheEngineClock) {
    testing_support::LogCapture log;
    // A stop with no start before it has nothing to measure and logs no time.
    ASSERT_EQ(Run("ECGizmosManager.GetInstance():StopwatchStop('early')"), "");
    EXPECT_FALSE(log.Contains("运行时长"));
    ASSERT_EQ(Run("ECGizmosManager.GetInstance():StopwatchStart()"), "");
    // The clock is moved by hand and no real time passes. 0.2507 s is 250.7 ms, logged as 250: the
    // fraction is cut off, where rounding would give 251.
    h.clock().Advance(0.2507);
    ASSERT_EQ(Run("ECGizmosManager.GetInstance():StopwatchStop('load')"), "");
    EXPECT_EQ(log.Last(), "运行时长 load=250");
    // A new start measures from zero again.
    ASSERT_EQ(Run("ECGizmosManager.GetInstance():StopwatchStart()"), "");
    h.clock().Advance(0.004);
    ASSERT_EQ(Run("ECGizmosManager.GetInstance():StopwatchStop('tick')"), "");
    // Had the second start kept the first one's origin, this would read 254 and not 4.
    EXPECT_EQ(log.Last(), "运行时长 tick=4");
}

// ---- ECLineGridMgr

TEST_F(DebugDrawTest, GridFillsTheLevelAndMovesTheHighlight) {
    // Width 3 and height 2 count from cell (-94, -9): x runs from -94 to -92 and y from -9 to -8,
    // which makes 6 cells, listed row by row.
    ASSERT_EQ(Run(R"(
        local m = ECLineGridMgr.GetInstance()
        m:CreatGrid(GameObject.Find("Grid"), GameObject.Find("Tilemap"))
        m:InitData(3, 2, plain)
    )"), "");
    auto* map = Get<engine::Tilemap>("Tilemap");
    ASSERT_EQ(map->GetUsedTilesCount(), 6);
    EXPECT_EQ(map->UsedCells(), (std::vector<glm::ivec3>{{-94, -9, 0}, {-93, -9, 0}, {-92, -9, 0},
                                                        {-94, -8, 0}, {-93, -8, 0}, {-92, -8, 0}}));
    // Kept to show later that a cell put back gets this very Tile object again, not another one
    // with the same sprite.
    const auto plainTile = map->GetTile({-94, -9, 0});
    EXPECT_EQ(plainTile->sprite, plain);

    // Positions are floored to cells: (-92.5, -7.5) becomes (-93, -8). Cutting towards zero would
    // give (-92, -7), which lies outside the two rows filled above.
    ASSERT_EQ(Run(R"(ECLineGridMgr.GetInstance():SetRedTile({Vector3(-93, -9, 0), Vector3(-92.5, -7.5, 0)}, plain, red))"), "");
    EXPECT_EQ(map->GetTile({-93, -9, 0})->sprite, red);
    EXPECT_EQ(map->GetTile({-93, -8, 0})->sprite, red);  // -92.5 lies in cell -93
    EXPECT_EQ(map->GetTile({-94, -9, 0}), plainTile);
    // The manager remembers the floored cells, which is how the next call knows what to put back.
    EXPECT_EQ(ECLineGridMgr::GetInstance()->OldVectorList(), (std::vector<glm::ivec3>{{-93, -9, 0}, {-93, -8, 0}}));

    // The call first restores the two remembered cells and then paints the new one, so (-93, -9)
    // is plain again and (-94, -8) turns red.
    ASSERT_EQ(Run(R"(ECLineGridMgr.GetInstance():SetRedTile({Vector3(-94, -8, 0)}, plain, red))"), "");
    EXPECT_EQ(map->GetTile({-93, -9, 0}), plainTile);
    EXPECT_EQ(map->GetTile({-94, -8, 0})->sprite, red);
    // One tile per sprite, however often the highlight moves.
    std::set<engine::Tile*> tiles;
    // Gathering the tile pointers in a set counts distinct Tile objects: one for plain and one for
    // red, over six cells.
    for (const auto& [cell, c] : map->cells()) tiles.insert(c.tile.get());
    EXPECT_EQ(tiles.size(), 2u);

    // An empty list puts every highlighted cell back and leaves nothing highlighted.
    ASSERT_EQ(Run("ECLineGridMgr.GetInstance():SetRedTile({}, plain, red)"), "");
    for (const auto& [cell, c] : map->cells()) EXPECT_EQ(c.tile, plainTile);
    EXPECT_TRUE(ECLineGridMgr::GetInstance()->OldVectorList().empty());
    EXPECT_EQ(map->GetUsedTilesCount(), 6);

    // Hiding acts on the Grid object, the parent of the map, so that is where the active flag is
    // checked.
    GameObject* grid = Find("Grid");
    ASSERT_EQ(Run("ECLineGridMgr.GetInstance():HideTilemap()"), "");
    EXPECT_FALSE(grid->activeSelf());
    ASSERT_EQ(Run("ECLineGridMgr.GetInstance():ActiveTilemap()"), "");
    EXPECT_TRUE(grid->activeSelf());
    ASSERT_EQ(Run("ECLineGridMgr.GetInstance():DeleteTile()"), "");
    // Deleting the tiles empties the cells but leaves the map itself in place.
    EXPECT_EQ(map->GetUsedTilesCount(), 0);
}

TEST_F(DebugDrawTest, GridRefusesBadSizesAndAMapGoneWithItsScene) {
    auto* m = ECLineGridMgr::GetInstance();
    m->CreatGrid(Find("Grid"), Find("Tilemap"));
    auto* map = Get<engine::Tilemap>("Tilemap");
    testing_support::LogCapture log(true);
    struct Case {
        int w, h;
    };
    // Covers zero, negative and oversized levels. 1024 x 1025 is 1,049,600 cells, refused though
    // both sides are positive. 2^30 x 2^30 is 2^60, which a 32-bit product would wrap to 0, so the
    // size check must not multiply in int.
    for (Case c : {Case{0, 5}, Case{4, 0}, Case{-3, 2}, Case{1024, 1025}, Case{1 << 30, 1 << 30}}) {
        EXPECT_FALSE(m->InitData(c.w, c.h, plain)) << c.w << " x " << c.h;
        EXPECT_TRUE(log.Contains("ECLineGridMgr.InitData: a level of " + std::to_string(c.w) + " x " + std::to_string(c.h)));
    }
    EXPECT_FALSE(m->InitData(2, 2, nullptr));
    EXPECT_FALSE(m->SetRedTile({{-94, -9, 0}}, plain, nullptr));
    // None of the refused calls left a tile behind, so a refusal comes before the map is touched.
    EXPECT_EQ(map->GetUsedTilesCount(), 0);

    // The map goes with its scene: logged once, nothing done, until CreatGrid names a new one.
    ASSERT_TRUE(h.LoadScene("Empty"));
    // Drops the errors of the refused sizes, so the count below starts at the scene change.
    log.errors.clear();
    EXPECT_FALSE(m->InitData(3, 2, plain));
    EXPECT_FALSE(m->SetRedTile({{-94, -9, 0}}, plain, red));
    m->DeleteTile();
    m->HideTilemap();
    // Four calls ran without a map, but one error came out, and it carries the name of the first
    // of them, InitData.
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("ECLineGridMgr.InitData: no tile map"), std::string::npos);
    ASSERT_TRUE(h.LoadScene("Level"));
    // The reloaded scene has new objects under the old names, so the manager has to be given them
    // again.
    m->CreatGrid(Find("Grid"), Find("Tilemap"));
    EXPECT_TRUE(m->InitData(3, 2, plain));
    EXPECT_EQ(Get<engine::Tilemap>("Tilemap")->GetUsedTilesCount(), 6);
}

// ---- Line

TEST_F(DebugDrawTest, TrailDrawsOnePointPerCallInOrderThroughItsCamera) {
    // A point counts when it lies at least 1 unit from the last kept one, not from the last one
    // passed in. (540.5, 960) and (540, 960.5) are both 0.5 away from (540, 960) and are dropped,
    // and 732.6 is 0.6 away from 732, which leaves three of six points.
    ASSERT_EQ(Run(R"(
        local line = GameObject.Find("Trail"):GetComponent("Line")
        line:SetLine(Vector3(540, 960, 0))
        line:SetLine(Vector3(540.5, 960, 0))   -- under 1 unit from the last point: nothing
        line:SetLine(Vector3(540, 960.5, 0))
        line:SetLine(Vector3(732, 960, 0))
        line:SetLine(Vector3(732, 1152, 0))
        line:SetLine(Vector3(732.6, 1152, 0))  -- nothing again
    )"), "");
    auto* line = Get<Line>("Trail");
    EXPECT_EQ(line->list(), (std::vector<glm::vec3>{{540, 960, 0}, {732, 960, 0}, {732, 1152, 0}}));
    // The renderer follows one point behind: the screen's centre, then 192 px (one unit) right.
    auto* r = line->lineRenderer();
    // Three points are kept and two are on the renderer: the newest one waits until the next
    // accepted point arrives.
    ASSERT_EQ(r->positionCount(), 2);
    EXPECT_NEAR(r->positions[0].x, 0, 1e-4);
    EXPECT_NEAR(r->positions[0].y, 0, 1e-4);
    // (732 - 540) / 192 = 1 unit to the right of the centre.
    EXPECT_NEAR(r->positions[1].x, 1, 1e-4);
    EXPECT_NEAR(r->positions[1].y, 0, 1e-4);
    // The camera stands at z -10, yet the trail points lie at z 0.
    EXPECT_EQ(r->positions[1].z, 0);
    EXPECT_EQ(Eval("GameObject.Find('Trail'):GetComponent('Line').camera.gameObject.name"), "TrailCamera");
}

TEST_F(DebugDrawTest, TrailWithoutCameraLogsOnceAndCatchesUpOnceOneIsSet) {
    auto* line = Get<Line>("Bare");
    testing_support::LogCapture log(true);
    // Steps of 10 pixels are well over the minimum distance, so four points are recorded although
    // nothing can be drawn.
    for (float x : {0.f, 10.f, 20.f, 30.f}) line->SetLine({540 + x, 960, 0});
    EXPECT_EQ(line->list().size(), 4u);
    EXPECT_EQ(line->lineRenderer()->positionCount(), 0);
    // Four calls log a single error, so a script that moves the pointer every frame doesn't flood
    // the log.
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], "Line Bare: no camera to draw the trail with; nothing is drawn");
    ASSERT_EQ(Run(R"(GameObject.Find("Bare"):GetComponent("Line").camera = GameObject.Find("TrailCamera"):GetComponent("Camera"))"), "");
    // The renderer takes up the backlog from its start, one position a call: this call adds the
    // point at 540 and the next one the point at 550.
    line->SetLine({600, 960, 0});
    line->SetLine({620, 960, 0});
    ASSERT_EQ(line->lineRenderer()->positionCount(), 2);
    EXPECT_NEAR(line->lineRenderer()->positions[1].x, 10.0f / 192, 1e-4);  // the second trail point
    // A destroyed camera counts as none.
    engine::Object::DestroyImmediate(Find("TrailCamera"));
    line->SetLine({700, 960, 0});
    EXPECT_EQ(line->lineRenderer()->positionCount(), 2);
    // The message comes a second time because a working camera was set since the first one.
    EXPECT_EQ(log.errors.size(), 2u);
}

TEST_F(DebugDrawTest, RenderTextureIsScreenSizedAndReplacesTheLastOne) {
    ASSERT_EQ(Run(R"(
        local line = GameObject.Find("Trail"):GetComponent("Line")
        line:SetRenderTexture(GameObject.Find("Shown"))
    )"), "");
    auto* line = Get<Line>("Trail");
    auto first = line->texRender();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), engine::Screen::width());
    EXPECT_EQ(first->height(), engine::Screen::height());
    EXPECT_EQ(first->depth(), 24);
    auto* raw = Get<engine::RawImage>("Shown");
    auto* cam = Get<engine::Camera>("TrailCamera");
    // The texture links both ends: the trail camera draws into it and the raw image shows it.
    EXPECT_EQ(raw->texture, first);
    EXPECT_EQ(cam->targetTexture(), first);

    // The raw image component itself does as well; the first texture is let go.
    ASSERT_EQ(Run(R"(
        local line = GameObject.Find("Trail"):GetComponent("Line")
        line:SetRenderTexture(GameObject.Find("Shown"):GetComponent("RawImage"))
    )"), "");
    auto second = line->texRender();
    EXPECT_NE(second, first);
    EXPECT_EQ(raw->texture, second);
    EXPECT_EQ(cam->targetTexture(), second);
    // The local variable is the last owner, so the trail, the camera and the raw image have all
    // dropped the first texture.
    EXPECT_EQ(first.use_count(), 1);

    testing_support::LogCapture log(true);
    EXPECT_FALSE(line->SetRenderTexture(Find("Grid")));
    EXPECT_EQ(log.errors.back(), "Line Trail.SetRenderTexture: the object Grid has no RawImage");
    // A target without a raw image is refused before anything is replaced, so the second texture
    // stays in use.
    EXPECT_EQ(line->texRender(), second);

    // Destroying the trail lets its texture go and gives the camera back to the screen.
    engine::Object::DestroyImmediate(line);
    // Just the Line component was destroyed. The camera is another object and lives on, so a
    // target left on it would keep it drawing off screen.
    EXPECT_EQ(cam->targetTexture(), nullptr);
}

// ---- HUDFPS

TEST_F(DebugDrawTest, FrameRateDisplayFromInitFPSStypeCountsRealTimeAndHidesWithRenderHide) {
    // The second call finds the display already there and adds no other.
    ASSERT_EQ(Run("ExpandUtils.InitFPSStype() ExpandUtils.InitFPSStype()"), "");
    ASSERT_EQ(engine::FindObjectsOfType<HUDFPS>().size(), 1u);
    HUDFPS* hud = HUDFPS::Instance();
    ASSERT_EQ(hud->gameObject()->name(), "HUDFPS");
    // On a 1080 x 1920 screen the label starts at x 920 and y 960.
    EXPECT_FLOAT_EQ(hud->labelRect.x, float(engine::Screen::width() - 160));
    EXPECT_FLOAT_EQ(hud->labelRect.y, float(engine::Screen::height() / 2));
    EXPECT_FLOAT_EQ(hud->labelRect.width, 100);
    EXPECT_FLOAT_EQ(hud->labelRect.height, 30);
    EXPECT_FLOAT_EQ(hud->updateInterval, 0.5f);
    hud->updateInterval = 0.49f;  // keeps the update off the frame boundary at 60 frames a second
    // Start, then 29 frames: 0.483 s, no update yet. The 30th passes the interval: 31 frames in 0.5 s.
    h.Frames(30);
    // The text stays at its starting value until the first interval has passed.
    EXPECT_EQ(hud->Text(), "0.00 FPS ");
    h.Frame();
    // 31 frames over 0.5 s give 62: the starting frame is counted, but no time is added for it.
    EXPECT_EQ(hud->Text(), "62.00 FPS ");
    const auto& labels = engine::GUI::labels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, "62.00 FPS ");
    EXPECT_EQ(labels[0].style.fontSize, 30);
    EXPECT_FLOAT_EQ(labels[0].rect.x, hud->labelRect.x);

    // It survives a scene change; RenderHide takes its label away and brings it back.
    ASSERT_TRUE(h.LoadScene("Empty"));
    // The pointer is the same as before the load, so the display was carried over and not made
    // again.
    ASSERT_EQ(HUDFPS::Instance(), hud);
    ASSERT_EQ(Run("GameObject.Find('HUDFPS'):RenderHide(true)"), "");
    h.Frame();
    // Hiding stops the label from being issued in the next frame, while the object can still be
    // found by name to show it again.
    EXPECT_TRUE(engine::GUI::labels().empty());
    ASSERT_EQ(Run("GameObject.Find('HUDFPS'):RenderHide(false)"), "");
    h.Frame();
    EXPECT_EQ(engine::GUI::labels().size(), 1u);
}

}  // namespace
