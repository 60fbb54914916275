// Geometry and simulation of the line, particle, tile-map and skinned-mesh renderers, and the light
// and render settings, without GL.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/batching/static_batching.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "engine/effects/line_renderer.h"
#include "engine/effects/particle_system.h"
#include "engine/lighting/lighting.h"
#include "engine/render/renderer.h"
#include "engine/scene/resources.h"
#include "engine/skinning/skinned_mesh_renderer.h"
#include "engine/tilemap/tilemap.h"
#include "harness/player_harness.h"
#include "log_capture.h"

using namespace engine;
using testing_support::PlayerHarness;

namespace {

// Sum of the triangles' areas.
float Area(const DrawGeometry& g) {
    float a = 0;
    // Writing i + 2 < size instead of i < size - 2 matters for an empty list, where the unsigned
    // subtraction would wrap round. Overlapping triangles are counted twice, so the result can
    // exceed the area that is covered.
    for (size_t i = 0; i + 2 < g.indices.size(); i += 3) {
        const glm::vec3& p = g.positions[g.indices[i]];
        const glm::vec3& q = g.positions[g.indices[i + 1]];
        const glm::vec3& r = g.positions[g.indices[i + 2]];
        a += 0.5f * glm::length(glm::cross(q - p, r - p));
    }
    return a;
}

// Also checks that there is one colour and one uv for each position. The tests call it before
// Area, which uses the indices without a check.
bool IndicesInRange(const DrawGeometry& g) {
    for (uint32_t i : g.indices)
        if (i >= g.positions.size()) return false;
    return g.colors.size() == g.positions.size() && g.uvs.size() == g.positions.size();
}

}  // namespace

TEST(LineRenderer, StraightLineIsAQuadOfItsLengthTimesItsWidth) {
    PlayerHarness h;
    auto go = GameObject::Create("line");
    auto* line = go->AddComponent<LineRenderer>();
    line->SetPositions({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}});
    line->startWidth = line->endWidth = 0.5f;
    line->startColor = {1, 0, 0, 1};
    line->endColor = {0, 0, 1, 1};
    DrawGeometry g;
    line->BuildGeometry({0, 0, 1}, g);
    ASSERT_TRUE(IndicesInRange(g));
    // Each point gives a pair of vertices, so 3 points make 6 and the 2 segments between them make
    // 4 triangles. Index 2 therefore belongs to the middle point and index 5 to the last one.
    EXPECT_EQ(g.vertexCount(), 6u);
    EXPECT_EQ(g.triangleCount(), 4u);
    EXPECT_NEAR(Area(g), 4 * 0.5f, 1e-4f);
    // The colour and u follow the length: the middle point is half way.
    EXPECT_NEAR(g.colors[2].r, 0.5f, 1e-5f);
    EXPECT_NEAR(g.uvs[2].x, 0.5f, 1e-5f);
    EXPECT_NEAR(g.uvs[5].x, 1.0f, 1e-5f);
    for (const auto& p : g.positions) EXPECT_NEAR(std::fabs(p.y), 0.25f, 1e-5f);

    // widthMultiplier and a tapering width; positions in local space follow the object.
    line->widthMultiplier = 2;
    line->endWidth = 0;
    line->useWorldSpace = false;
    go->transform()->SetPosition({0, 10, 0});
    // g still holds the first build. The expected area of 2 comes out only if the builder replaces
    // the old triangles instead of adding to them.
    line->BuildGeometry({0, 0, 1}, g);
    EXPECT_NEAR(Area(g), 4 * 1.0f / 2, 1e-4f);  // a triangle of base 1 and length 4
    // The start width is 0.5 * 2 = 1, so the first vertex lies half a unit above the line, which
    // the object has moved to y = 10.
    EXPECT_NEAR(g.positions[0].y, 10.5f, 1e-5f);
}

TEST(LineRenderer, LoopsCornersAndCapsAddTheirVertices) {
    // A unit square of width 0.2 (seen along +z), as a loop.
    const std::vector<glm::vec3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Counts are exact, but areas are ranges, as rounded parts are built from flat triangles. A
    // fan of n triangles has a centre and n + 1 rim points: 4 triangles take 6 vertices at a joint
    // and 5 take 7 at a cap. The ring of the mitred loop is 1.2 * 1.2 - 0.8 * 0.8 = 0.8.
    struct Case {
        bool loop;
        int corners, caps;
        size_t vertices, triangles;
        float areaLo, areaHi;
    } cases[] = {
        // Open, mitred: 4 pairs, 3 quads. Mitred corners give 3 * 0.2 ± the half-width overlaps.
        {false, 0, 0, 8, 6, 0.55f, 0.65f},
        // A mitred loop: 5 pairs (the first point again), 4 quads; the ring between squares of 1.2 and 0.8.
        {true, 0, 0, 10, 8, 0.8f - 1e-3f, 0.8f + 1e-3f},
        // Rounded corners: per-segment quads (6 vertices... 2 pairs each) plus a fan of 4 at 2 joints.
        {false, 4, 0, 3 * 4 + 2 * 6, 3 * 2 + 2 * 4, 0.6f, 0.64f},
        // Caps on an open line: two half discs of 5 triangles.
        {false, 0, 5, 8 + 2 * 7, 6 + 2 * 5, 0.62f, 0.66f},
        // A loop has no caps.
        {true, 0, 5, 10, 8, 0.79f, 0.81f},
    };
    for (const Case& c : cases) {
        LineStyle style;
        style.startWidth = style.endWidth = 0.2f;
        style.loop = c.loop;
        style.cornerVertices = c.corners;
        style.capVertices = c.caps;
        DrawGeometry g;
        // The builder needs just points, a style and a view direction, so this test runs without a
        // harness or objects.
        BuildLineGeometry(square, style, {0, 0, 1}, g);
        SCOPED_TRACE("loop " + std::to_string(c.loop) + " corners " + std::to_string(c.corners) + " caps " +
                     std::to_string(c.caps));
        ASSERT_TRUE(IndicesInRange(g));
        EXPECT_EQ(g.vertexCount(), c.vertices);
        EXPECT_EQ(g.triangleCount(), c.triangles);
        const float area = Area(g);
        EXPECT_GE(area, c.areaLo);
        EXPECT_LE(area, c.areaHi);
    }
}

TEST(LineRenderer, BadPointsAreSkippedAndPositionsAreBounded) {
    PlayerHarness h;
    auto* line = GameObject::Create("line")->AddComponent<LineRenderer>();
    line->SetPositionCount(2);
    EXPECT_EQ(line->GetPosition(1), glm::vec3(0.0f));
    EXPECT_TRUE(line->SetPosition(1, {1, 0, 0}));
    // An index past either end is refused with false, and reading one below gives the zero vector
    // instead of touching memory outside the list.
    EXPECT_FALSE(line->SetPosition(2, {1, 0, 0}));
    EXPECT_FALSE(line->SetPosition(-1, {1, 0, 0}));
    EXPECT_EQ(line->GetPosition(7), glm::vec3(0.0f));
    line->SetPositionCount(4);  // copies of the last point
    EXPECT_EQ(line->GetPosition(3), glm::vec3(1, 0, 0));
    // A negative count is taken as 0, which also gives the next block an empty list to start from.
    line->SetPositionCount(-3);
    EXPECT_EQ(line->positionCount(), 0);
    {
        testing_support::LogCapture log(true);
        // Both setters refuse one position above the limit. Each logs an error and leaves the list
        // as it was, here empty; the request is not cut down to the limit.
        line->SetPositionCount(LineRenderer::kMaxPositions + 1);
        line->SetPositions(std::vector<glm::vec3>(size_t(LineRenderer::kMaxPositions) + 1));
        EXPECT_EQ(line->positionCount(), 0);
        ASSERT_EQ(log.errors.size(), 2u);
        EXPECT_NE(log.errors[0].find("1048577 positions refused (at most 1048576)"), std::string::npos) << log.errors[0];
    }

    const float nan = std::nanf("");
    DrawGeometry g;
    // The points with NaN and infinity are dropped. That leaves (0,0,0) twice in a row and
    // (1,0,0); the repeated point has no direction to the next and goes too, so two points give 4
    // vertices.
    BuildLineGeometry({{0, 0, 0}, {nan, 0, 0}, {0, 0, 0}, {1, 0, 0}, {INFINITY, 1, 0}}, {}, {0, 0, 1}, g);
    EXPECT_EQ(g.vertexCount(), 4u);  // two points left
    for (const auto& p : g.positions) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    // One point has no segment, so nothing is drawn, and the 4 vertices of the build before must
    // be gone.
    BuildLineGeometry({{0, 0, 0}}, {}, {0, 0, 1}, g);
    EXPECT_EQ(g.vertexCount(), 0u);
    // A line along the view still gets a width.
    BuildLineGeometry({{0, 0, 0}, {0, 0, 5}}, {}, {0, 0, 1}, g);
    // The line and the view direction are parallel, so their cross product is zero and gives no
    // side to widen towards. An area of 5 means that the length of 5 still got the default width
    // of 1.
    EXPECT_NEAR(Area(g), 5.0f, 1e-4f);
}

// The order of the members matters: the harness is declared first, so it exists when the object is
// created and is destroyed after the object's pointer is released.
struct ParticleTest : ::testing::Test {
    PlayerHarness h;
    std::shared_ptr<GameObject> go = GameObject::Create("fx");
    ParticleSystem* ps = nullptr;
    void SetUp() override {
        ps = go->AddComponent<ParticleSystem>();
        // Stops the system and drops its particles, so that each test sets its fields before
        // anything is emitted.
        ps->Stop(true, true);
    }
};

TEST_F(ParticleTest, BurstsAndRateEmitOnTheEngineClock) {
    ps->rateOverTime = 10;
    // A burst lists its time, count, cycles and interval. The second one gives 5 particles at 0.5
    // s and 5 more at 0.75 s.
    ps->bursts = {{0.0f, 25, 1, 0.01f}, {0.5f, 5, 2, 0.25f}};
    ps->duration = 2;
    ps->loop = false;
    // The lifetime of 10 s is longer than the whole test, so no particle dies and the count equals
    // the number emitted.
    ps->startLifetime = MinMaxFloat(10);
    ps->Play();
    EXPECT_TRUE(ps->isPlaying());
    h.Frame();  // 1/60 s: the burst at 0
    EXPECT_EQ(ps->particleCount(), 25);
    h.FramesFor(1.0);  // ~1 s: 10 from the rate, 5 at 0.5 and 5 at 0.75
    // The clock stands slightly past 1 s here, so the rate may have given one particle more or
    // less. The count after the cycle has ended is exact: 10 a second for 2 s.
    EXPECT_NEAR(ps->particleCount(), 25 + 10 + 10, 1);
    h.FramesFor(1.5);  // past the end of the one cycle: 20 from the rate in all
    EXPECT_EQ(ps->particleCount(), 25 + 20 + 10);
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->isPlaying());  // particles still alive
    ps->Stop(true, true);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_TRUE(ps->isStopped());
}

TEST_F(ParticleTest, ParticlesAgeMoveUnderGravityAndFadeOverTheirLifetime) {
    ps->rateOverTime = 0;
    ps->bursts = {{0, 1, 1, 0.01f}};
    ps->shape = int(ParticleShape::None);
    ps->startSpeed = MinMaxFloat(2);
    ps->startLifetime = MinMaxFloat(1);
    ps->gravityModifier = 1;
    ps->startColor = {1, 1, 1, 1};
    ps->colorOverLifetime = ColorGradient::TwoColors({1, 0, 0, 1}, {0, 0, 1, 0});
    // Simulate moves the system on by the given time and leaves it paused, which is why the frames
    // below change nothing until Play.
    ps->Simulate(0.5f);
    EXPECT_TRUE(ps->isPaused());
    ASSERT_EQ(ps->particleCount(), 1);
    const Particle& p = ps->particles()[0];
    // 2 units/s along +z for 0.5 s (a particle starts moving in the step after the one it was born in).
    EXPECT_NEAR(p.position.z, 1.0f, 0.05f);
    EXPECT_NEAR(p.position.y, -0.5f * 9.81f * 0.25f, 0.06f);  // falling
    // Half of the lifetime of 1 s has passed, so alpha has gone from 1 to 0.5 and red from 1 to
    // 0.5. The tolerances here and above leave room for the step of birth.
    EXPECT_NEAR(p.color.a, 0.5f, 0.03f);
    EXPECT_NEAR(p.color.r, 0.5f, 0.03f);
    // The position is copied out as a value, so the check below compares it with the later state
    // and not with itself.
    const glm::vec3 at = p.position;
    h.Frames(10);  // paused: nothing moves
    EXPECT_EQ(ps->particles()[0].position, at);
    ps->Play();  // resumes
    // 0.5 s simulated and 0.6 s played make 1.1 s, which is past the lifetime.
    h.FramesFor(0.6);
    EXPECT_EQ(ps->particleCount(), 0);  // died at 1 s
}

TEST_F(ParticleTest, AFixedSeedGivesTheSameParticlesAndShapesHoldTheirBounds) {
    ps->rateOverTime = 0;
    ps->bursts = {{0, 200, 1, 0.01f}};
    ps->startSpeed = MinMaxFloat(1, 3);
    ps->startSize = MinMaxFloat(0.1f, 0.5f);
    ps->startLifetime = MinMaxFloat(5);
    auto run = [&](int seed) {
        Random::InitState(seed);
        // Simulate starts over each time: repeated runs hold 200 particles, not 400 or 600. The
        // tiny time keeps the particles next to the place where they were born.
        ps->Simulate(0.0001f);
        // The lambda returns a copy of the list. This is needed because the next run replaces the
        // particles and the three results are compared afterwards.
        return ps->particles();
    };
    for (ParticleShape shape : {ParticleShape::Sphere, ParticleShape::Cone, ParticleShape::Box}) {
        ps->shape = int(shape);
        ps->shapeRadius = 2;
        ps->shapeAngle = 30;
        ps->shapeBoxSize = {4, 2, 1};
        const auto a = run(7), b = run(7), c = run(8);
        ASSERT_EQ(a.size(), 200u);
        ASSERT_EQ(b.size(), 200u);
        // The same seed has to match in all particles, while for another seed one different
        // position is enough.
        bool same = true, differs = false;
        for (size_t i = 0; i < a.size(); ++i) {
            same = same && a[i].position == b[i].position && a[i].velocity == b[i].velocity;
            differs = differs || a[i].position != c[i].position;
            const glm::vec3 v = a[i].velocity;
            const float speed = glm::length(v);
            EXPECT_GE(speed, 1 - 1e-3f);
            EXPECT_LE(speed, 3 + 1e-3f);
            EXPECT_GE(a[i].startSize, 0.1f);
            EXPECT_LE(a[i].startSize, 0.5f);
            // Takes back the movement of the simulated time to get the birth position. Whether or
            // not the particle has moved yet, the error is at most 3 * 0.0001, which fits in the
            // margin of 0.001 below.
            const glm::vec3 p = a[i].position - v * 0.0001f;
            switch (shape) {
                case ParticleShape::Sphere: EXPECT_LE(glm::length(p), 2.001f); break;
                case ParticleShape::Cone:
                    EXPECT_LE(glm::length(glm::vec2(p)), 2.001f);
                    // v.z / speed is the cosine of the angle to the z axis. A larger cosine means
                    // a smaller angle, so at least cos(30°), about 0.866, keeps the direction
                    // within 30 degrees.
                    EXPECT_GE(v.z / speed, std::cos(glm::radians(30.0f)) - 1e-3f);  // inside the cone
                    break;
                case ParticleShape::Box:
                    // The box size is the full extent, so a width of 4 and a height of 2 allow 2
                    // and 1 to each side of the centre.
                    EXPECT_LE(std::fabs(p.x), 2.001f);
                    EXPECT_LE(std::fabs(p.y), 1.001f);
                    break;
                default: break;
            }
        }
        EXPECT_TRUE(same);
        EXPECT_TRUE(differs);
    }
    // maxParticles caps the burst, and Emit.
    ps->maxParticles = 50;
    ps->Simulate(0.1f);
    EXPECT_EQ(ps->particleCount(), 50);
    // 50 + INT32_MAX does not fit in an int, so the request has to be limited to the room left
    // without forming that sum. There is no room here and the count stays.
    ps->Emit(INT32_MAX);
    EXPECT_EQ(ps->particleCount(), 50);
}

TEST_F(ParticleTest, RendererBuildsAQuadAParticleAndChildrenFollowPlayAndStop) {
    auto child = GameObject::Create("child");
    child->transform()->SetParent(go->transform(), false);
    auto* childPs = child->AddComponent<ParticleSystem>();
    childPs->Stop(true, true);
    ps->Play();
    EXPECT_TRUE(childPs->isPlaying());
    // Stop without arguments ends the emission in the child system as well. Clear then removes
    // particles that are left, so that the count below starts from none.
    ps->Stop();
    EXPECT_FALSE(childPs->isEmitting());
    ps->Clear();

    ps->rateOverTime = 0;
    // Without a shape or speed all three particles sit on the object's origin, so the distances of
    // the corners can be checked exactly.
    ps->shape = int(ParticleShape::None);
    ps->startSpeed = MinMaxFloat(0);
    ps->startSize = MinMaxFloat(2);
    // A quarter turn maps a square onto itself. With size 2 each corner is therefore still 1 away
    // from the centre in x and y, whichever way the rotation goes.
    ps->startRotation = MinMaxFloat(90);
    ps->Emit(3);
    go->transform()->SetPosition({5, 0, 0});
    auto* renderer = go->AddComponent<ParticleSystemRenderer>();
    DrawGeometry g;
    renderer->BuildGeometry({1, 0, 0}, {0, 1, 0}, g);
    ASSERT_TRUE(IndicesInRange(g));
    EXPECT_EQ(g.vertexCount(), 12u);
    EXPECT_NEAR(Area(g), 3 * 4.0f, 1e-3f);
    for (const auto& p : g.positions) {  // local space: around the moved object
        EXPECT_NEAR(std::fabs(p.x - 5), 1.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(p.y), 1.0f, 1e-4f);
    }
}

TEST_F(ParticleTest, SceneFieldsLoad) {
    testing_support::LogCapture log(true);
    // startLifetime is a pair, read as min 1 and max 2, while startSpeed is a single number. The
    // colour keys are lists led by their time, and the key for time 1 comes first, so loading has
    // to sort them.
    h.Write("resources/Prefabs/Fx.json", R"({"name":"Fx","components":[{"type":"ParticleSystem","fields":{
        "duration":1,"loop":false,"startLifetime":[1,2],"startSpeed":3,"startColor":[1,0,0,1],"shape":1,
        "bursts":[{"time":0.2,"count":7}],"colorOverLifetime":[[1,0,0,0,0],[0,1,1,1,1]],"playOnAwake":false}},
        {"type":"ParticleSystemRenderer"}]})");
    auto tpl = Resources::LoadTemplate("Prefabs/Fx");
    ASSERT_TRUE(tpl) << log.All();
    auto fx = Object::Instantiate(tpl.get());
    auto* p = fx->GetComponent<ParticleSystem>();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->startLifetime.min, 1);
    EXPECT_EQ(p->startLifetime.max, 2);
    EXPECT_EQ(p->startSpeed.min, 3);
    ASSERT_EQ(p->bursts.size(), 1u);
    EXPECT_EQ(p->bursts[0].count, 7);
    ASSERT_EQ(p->colorOverLifetime.keys.size(), 2u);
    EXPECT_EQ(p->colorOverLifetime.keys[0].time, 0);  // sorted by time
    // playOnAwake is false in the data, so the copy made from the template must not start by
    // itself.
    EXPECT_FALSE(p->isPlaying());
    EXPECT_TRUE(log.errors.empty()) << log.All();
}

namespace {
// The pivot is the centre of the sprite. Its size in units is the rectangle divided by ppu, so 32
// px at a ppu of 32 make one unit.
std::shared_ptr<Sprite> MakeSprite(const std::shared_ptr<Texture2D>& tex, Rect r, float ppu = 100) {
    return std::make_shared<Sprite>("s", tex, r, Vec2{0.5f, 0.5f}, ppu);
}
}  // namespace

TEST(Tilemap, SetGetAndRemoveTilesOnCellsOfTheGrid) {
    PlayerHarness h;
    auto gridGo = GameObject::Create("Grid");
    auto* grid = gridGo->AddComponent<Grid>();
    grid->cellSize = {2, 1, 0};
    auto mapGo = GameObject::Create("Tilemap");
    mapGo->transform()->SetParent(gridGo->transform(), false);
    auto* map = mapGo->AddComponent<Tilemap>();
    // The map has no grid of its own and takes the layout from the Grid on its parent.
    EXPECT_EQ(map->layoutGrid(), grid);

    auto tex = std::make_shared<Texture2D>("atlas", 64, 32);
    auto tile = Tile::Create(MakeSprite(tex, {0, 0, 32, 32}, 32));
    // InitData(3, 2, s) of the debug grid: x -94..-92, y -9..-8.
    for (int x = -94; x < -94 + 3; ++x)
        for (int y = -9; y < -9 + 2; ++y) map->SetTile({x, y, 0}, tile);
    EXPECT_EQ(map->GetUsedTilesCount(), 6);
    EXPECT_TRUE(map->HasTile({-92, -8, 0}));
    EXPECT_FALSE(map->HasTile({-91, -8, 0}));
    EXPECT_EQ(map->GetTile({-94, -9, 0}), tile);
    EXPECT_EQ(map->GetTile({0, 0, 0}), nullptr);
    // The origin is the lowest used cell, and the size counts cells with both ends included: -94
    // to -92 is 3, -9 to -8 is 2, and the single layer in z is 1.
    EXPECT_EQ(map->origin(), glm::ivec3(-94, -9, 0));
    EXPECT_EQ(map->size(), glm::ivec3(3, 2, 1));
    // The version must grow when a tile is removed, not just when one is set, so that a change can
    // be noticed by comparing numbers.
    const uint64_t v = map->version();
    map->SetTile({-94, -9, 0}, nullptr);  // none removes
    EXPECT_FALSE(map->HasTile({-94, -9, 0}));
    EXPECT_GT(map->version(), v);
    map->ClearAllTiles();
    EXPECT_EQ(map->GetUsedTilesCount(), 0);
    EXPECT_EQ(map->size(), glm::ivec3(0));

    // Cells and world positions, through the grid's layout and both transforms.
    gridGo->transform()->SetPosition({10, 0, 0});
    // The cell is the floor of the position in the grid divided by the cell size. For x = 9.9 that
    // is (9.9 - 10) / 2 = -0.05 and so cell -1; cutting off the fraction would wrongly give 0. For
    // x = -178 it is -188 / 2 = -94.
    struct {
        glm::vec3 world;
        glm::ivec3 cell;
    } table[] = {{{10, 0, 0}, {0, 0, 0}}, {{11.9f, 0.99f, 0}, {0, 0, 0}}, {{12, 1, 0}, {1, 1, 0}},
                 {{9.9f, -0.1f, 0}, {-1, -1, 0}}, {{-178, -9, 0}, {-94, -9, 0}}};
    for (const auto& c : table) EXPECT_EQ(map->WorldToCell(c.world), c.cell) << c.world.x << "," << c.world.y;
    EXPECT_EQ(map->CellToWorld({-94, -9, 0}), glm::vec3(-178, -9, 0));
    // CellToWorld gives the lower left corner of a cell and this gives the middle: half of the 2 x
    // 1 cell is added to the grid's position of 10.
    EXPECT_EQ(map->GetCellCenterWorld({0, 0, 0}), glm::vec3(11, 0.5f, 0));
    EXPECT_EQ(grid->WorldToCell({13, 2.5f, 0}), glm::ivec3(1, 2, 0));
    grid->cellGap = {1, 0, 0};  // pitch 3
    // The gap counts towards the distance between cells: 10 + 2 * 3 = 16.
    EXPECT_EQ(map->CellToWorld({2, 0, 0}), glm::vec3(16, 0, 0));
    // Not finite: cell 0.
    EXPECT_EQ(map->WorldToCell({NAN, INFINITY, 0}), glm::ivec3(0));
}

TEST(Tilemap, RendererBatchesByTextureAndRefreshTakesNewSprites) {
    PlayerHarness h;
    auto gridGo = GameObject::Create("Grid");
    gridGo->AddComponent<Grid>();
    auto mapGo = GameObject::Create("Tilemap");
    mapGo->transform()->SetParent(gridGo->transform(), false);
    auto* map = mapGo->AddComponent<Tilemap>();
    auto* renderer = mapGo->AddComponent<TilemapRenderer>();
    auto atlasA = std::make_shared<Texture2D>("a", 64, 64);
    auto atlasB = std::make_shared<Texture2D>("b", 32, 32);
    auto plain = Tile::Create(MakeSprite(atlasA, {32, 0, 32, 32}, 32));  // 1x1 unit
    auto red = Tile::Create(MakeSprite(atlasB, {0, 0, 32, 32}, 32), {1, 0, 0, 1});
    map->SetTile({0, 0, 0}, plain);
    map->SetTile({1, 0, 0}, red);
    map->SetTile({2, 0, 0}, plain);
    auto batches = renderer->BuildGeometry();
    // The tiles lie in the order plain, red, plain, but batches are made by texture and not by
    // neighbours. Both plain quads share the first batch with 8 vertices.
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].texture, atlasA);
    EXPECT_EQ(batches[0].geometry.vertexCount(), 8u);
    EXPECT_EQ(batches[1].geometry.vertexCount(), 4u);
    // The tile's colour goes into the vertices, so tiles of different colours can share a batch.
    EXPECT_EQ(batches[1].geometry.colors[0], glm::vec4(1, 0, 0, 1));
    // The quad fills its cell (anchor at the centre, pivot at the sprite's centre).
    EXPECT_EQ(batches[0].geometry.positions[0], glm::vec3(0, 0, 0));
    EXPECT_EQ(batches[0].geometry.positions[2], glm::vec3(1, 1, 0));
    // The sprite covers x from 32 to 64 and y from 0 to 32 of a 64 x 64 texture, which is u from
    // 0.5 to 1 and v from 0 to 0.5.
    EXPECT_EQ(batches[0].geometry.uvs[0], glm::vec2(0.5f, 0));
    EXPECT_EQ(batches[0].geometry.uvs[2], glm::vec2(1, 0.5f));

    // A tile's new sprite shows after RefreshAllTiles.
    plain->sprite = MakeSprite(atlasB, {0, 0, 16, 16}, 32);
    // The map is not told of a change made inside a tile, so the old two batches remain until the
    // refresh.
    EXPECT_EQ(renderer->BuildGeometry().size(), 2u);
    map->RefreshAllTiles();
    // All three tiles now use the second texture, so one batch holds 3 * 4 = 12 vertices.
    batches = renderer->BuildGeometry();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].geometry.vertexCount(), 12u);
    // A tile without a sprite takes its cell but draws nothing.
    map->SetTile({5, 5, 0}, Tile::Create(nullptr));
    EXPECT_TRUE(map->HasTile({5, 5, 0}));
    EXPECT_EQ(renderer->BuildGeometry()[0].geometry.vertexCount(), 12u);
}

TEST(SkinnedMeshRenderer, BakesVerticesMovedByTheirBones) {
    PlayerHarness h;
    auto root = GameObject::Create("Body");
    auto* smr = root->AddComponent<SkinnedMeshRenderer>();
    auto boneA = GameObject::Create("A");
    auto boneB = GameObject::Create("B");
    boneA->transform()->SetParent(root->transform(), false);
    boneB->transform()->SetParent(root->transform(), false);
    boneB->transform()->SetLocalPosition({0, 1, 0});
    auto mesh = std::make_shared<Mesh>("arm");
    mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}});
    ASSERT_TRUE(mesh->SetTriangles({0, 1, 2}));
    smr->sharedMesh = mesh;
    smr->bones = {Share(boneA->transform()), Share(boneB->transform())};
    // The first weight sets no bone index and relies on the default of 0, which is bone A.
    BoneWeight onA, onB, half;
    onA.weight = {1, 0, 0, 0};
    onB.boneIndex = {1, 0, 0, 0};
    onB.weight = {1, 0, 0, 0};
    half.boneIndex = {0, 1, 0, 0};
    half.weight = {0.5f, 0.5f, 0, 0};  // normalised: equal parts
    // There is one entry for each vertex, in the order of the mesh: the bottom follows A, the
    // middle both bones and the top B.
    smr->boneWeights = {onA, half, onB};
    // The bind poses record where the bones stand now, so this has to come after the bones are
    // placed and before one is moved. Called later, it would take the moved pose as the rest pose
    // and the bake would show no change.
    smr->RecalculateBindPoses();

    std::vector<glm::vec3> out;
    std::string error;
    ASSERT_TRUE(smr->BakeMesh(out, &error)) << error;
    EXPECT_EQ(out, mesh->vertices());  // the bind pose bakes to itself

    boneB->transform()->SetLocalPosition({3, 1, 0});  // moves B by +3 in x
    root->transform()->SetPosition({100, 0, 0});      // moving everything changes nothing locally
    Mesh baked("baked");
    ASSERT_TRUE(smr->BakeMesh(baked, &error)) << error;
    ASSERT_EQ(baked.vertexCount(), 3);
    EXPECT_NEAR(glm::distance(baked.vertices()[0], glm::vec3(0, 0, 0)), 0, 1e-5f);
    // Half of the vertex stays with A and half moves 3 with B, so x is 0.5 * 0 + 0.5 * 3 = 1.5.
    // The top vertex follows B alone and moves the full 3.
    EXPECT_NEAR(glm::distance(baked.vertices()[1], glm::vec3(1.5f, 1, 0)), 0, 1e-5f);
    EXPECT_NEAR(glm::distance(baked.vertices()[2], glm::vec3(3, 2, 0)), 0, 1e-5f);
    EXPECT_EQ(baked.triangles(), mesh->triangles());

    // A destroyed bone leaves its vertices at the bind pose.
    Object::DestroyImmediate(boneB.get());
    ASSERT_TRUE(smr->BakeMesh(out, &error));
    EXPECT_EQ(out[2], glm::vec3(0, 2, 0));
    // Mismatched data is refused; drawing it logs the reason once.
    smr->boneWeights.pop_back();
    EXPECT_FALSE(smr->BakeMesh(out, &error));
    EXPECT_NE(error.find("3 vertices but 2 bone weights"), std::string::npos) << error;
    // A failed bake empties the output, so the positions of the last good bake cannot be mistaken
    // for new ones.
    EXPECT_TRUE(out.empty());
    testing_support::LogCapture log(true);
    DrawList list;
    RenderContext ctx;
    ctx.list = &list;
    // Two calls stand for two frames. The same bad data must give one error in total, or it would
    // fill the log while the object is on screen.
    smr->Render(ctx);
    smr->Render(ctx);
    EXPECT_TRUE(list.items.empty());
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], "SkinnedMeshRenderer Body: the mesh has 3 vertices but 2 bone weights");
}

TEST(RenderSettings, FogAndQualityLevels) {
    // The settings are static and shared by the whole program, so they are reset before use and
    // again afterwards to keep the changes out of other tests.
    RenderSettings::Reset();
    EXPECT_EQ(RenderSettings::FogFactor(50), 1.0f);
    RenderSettings::fog = true;
    RenderSettings::fogMode = int(FogMode::Linear);
    RenderSettings::fogStartDistance = 10;
    RenderSettings::fogEndDistance = 30;
    // Linear fog gives (30 - 20) / (30 - 10) = 0.5. At distance 0 the formula gives 1.5 and at 100
    // it gives -3.5; both are cut to the range 0 to 1. A factor of 1 means no fog.
    EXPECT_FLOAT_EQ(RenderSettings::FogFactor(20), 0.5f);
    EXPECT_FLOAT_EQ(RenderSettings::FogFactor(0), 1.0f);
    EXPECT_FLOAT_EQ(RenderSettings::FogFactor(100), 0.0f);
    RenderSettings::fogMode = int(FogMode::Exponential);
    RenderSettings::fogDensity = 0.1f;
    EXPECT_NEAR(RenderSettings::FogFactor(10), std::exp(-1.0f), 1e-6f);
    EXPECT_EQ(RenderSettings::FogFactor(NAN), 1.0f);
    RenderSettings::Reset();
    EXPECT_FALSE(RenderSettings::fog);

    QualitySettings::Reset();
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 3);
    EXPECT_EQ(QualitySettings::names()[3], "High");
    // Levels outside the list are cut to its ends: 99 becomes the top level 5, and -4 becomes 0.
    QualitySettings::SetQualityLevel(99);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 5);
    // Choosing a level also sets the single quality values, here and again at level 1 below.
    EXPECT_EQ(QualitySettings::antiAliasing, 8);
    QualitySettings::SetQualityLevel(-4);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
    QualitySettings::IncreaseLevel();
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);
    EXPECT_EQ(QualitySettings::masterTextureLimit, 1);
    QualitySettings::Reset();

    Light light;
    light.color = {1, 0.5f, 0, 1};
    light.intensity = 2;
    // The intensity of 2 scales red, green and blue and leaves alpha at 1.
    EXPECT_EQ(light.finalColor(), glm::vec4(2, 1, 0, 1));
}

TEST(StaticBatchingUtility, MergesMeshesUnderTheRootByMaterial) {
    PlayerHarness h;
    auto root = GameObject::Create("Level");
    // The root is moved away from the origin so that root space and world space differ in the
    // vertices checked below.
    root->transform()->SetPosition({10, 0, 0});
    auto tri = std::make_shared<Mesh>("tri");
    tri->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    ASSERT_TRUE(tri->SetTriangles({0, 1, 2}));
    auto stone = std::make_shared<Material>("stone");
    auto grass = std::make_shared<Material>("grass");
    std::vector<MeshRenderer*> renderers;
    auto add = [&](const char* name, glm::vec3 pos, std::shared_ptr<Material> m) {
        auto go = GameObject::Create(name);
        go->transform()->SetParent(root->transform(), false);
        go->transform()->SetLocalPosition(pos);
        go->AddComponent<MeshFilter>()->sharedMesh = tri;
        auto* r = go->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(std::move(m));
        renderers.push_back(r);
        return go;
    };
    add("a", {0, 0, 0}, stone);
    add("b", {5, 0, 0}, grass);
    add("c", {0, 5, 0}, stone);
    // Three renderers with two materials become two combined ones. The originals are switched off,
    // not removed, so that nothing is drawn twice.
    EXPECT_EQ(StaticBatchingUtility::Combine(root.get()), 2);
    for (MeshRenderer* r : renderers) EXPECT_FALSE(r->enabled());
    std::vector<MeshRenderer*> combined;
    // As the originals are disabled, the enabled renderers that are left are just the combined
    // ones.
    for (MeshRenderer* r : root->GetComponentsInChildren<MeshRenderer>())
        if (r->enabled()) combined.push_back(r);
    ASSERT_EQ(combined.size(), 2u);
    EXPECT_EQ(combined[0]->gameObject()->name(), "Combined Mesh (root: Level)");
    EXPECT_EQ(combined[0]->sharedMaterial(), stone);
    const auto& mesh = *combined[0]->gameObject()->GetComponent<MeshFilter>()->sharedMesh;
    ASSERT_EQ(mesh.vertexCount(), 6);
    // a and c use stone and give 3 vertices each, so index 3 is the first vertex of c. It holds
    // the local offset (0, 5, 0) without the root's 10.
    EXPECT_EQ(mesh.vertices()[3], glm::vec3(0, 5, 0));  // in the root's space
    EXPECT_EQ(mesh.triangles().size(), 6u);
    EXPECT_EQ(combined[1]->sharedMaterial(), grass);
    // Batched objects are not batched again, nor the combined ones.
    EXPECT_EQ(StaticBatchingUtility::Combine(root.get()), 0);
    EXPECT_EQ(StaticBatchingUtility::Combine(nullptr), 0);
}
