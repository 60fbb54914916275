// Line renderers, particle systems, lights and the render and quality settings driven by scripts.
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/lighting/lighting.h"
#include "engine/registration/register_all.h"
#include "engine/render/renderer.h"
#include "engine_lua_fixture.h"

namespace {

// Adds nothing to the engine fixture; it gives these tests a suite name of their own. They drive
// the engine from Lua and check the outcome from Lua, from C++ or from both.
class EffectsBindingsTest : public bindtest::EngineLuaTest {};

TEST_F(EffectsBindingsTest, ScriptDrawsALineAndRunsAParticleSystem) {
    // emissionRate is set to 0 before Emit, so the count comes from the explicit burst of 12
    // alone. Each state is copied into a global straight after its call, because the next call
    // changes it: Simulate leaves the system paused and Clear empties it.
    ASSERT_EQ(Run(R"(
        local go = GameObject.GameObject("line")
        line = go:AddComponent("LineRenderer")
        line.positionCount = 2
        line:SetPosition(0, Vector3(1, 2, 3))
        line:SetPosition(1, Vector3(4, 5, 6))
        line.startWidth = 0.1
        line.endWidth = 0.1
        line.startColor = Color.green
        line.numCornerVertices = 500
        grown = line.positionCount
        line:SetPositions({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0)})
        count = line.positionCount
        second = line:GetPosition(1)

        local fx = GameObject.GameObject("fx")
        ps = fx:AddComponent("ParticleSystem")
        ps:Stop_3(true, 0)
        stopped = ps.isStopped
        ps.emissionRate = 0
        ps:Emit(12)
        emitted = ps.particleCount
        ps:Simulate(1)
        paused = ps.isPaused
        ps:Clear()
        cleared = ps.particleCount
    )"), "");
    // Read before SetPositions, so it still shows the two points set through positionCount.
    EXPECT_EQ(Eval("grown"), "2");
    // SetPositions sets the count from the table's length, 3. GetPosition counts from 0, so index
    // 1 is the second vector, (1, 0, 0).
    EXPECT_EQ(Eval("count .. ' ' .. second.x .. ' ' .. second.y"), "3 1 0");
    EXPECT_EQ(Eval("line.startColor.g .. ' ' .. line.startColor.r"), "1 0");
    // The 500 given by the script is limited to 90.
    EXPECT_EQ(Eval("line.numCornerVertices"), "90");
    // AddComponent takes a type name and returns a userdata with that type's class table, not a
    // general component one.
    EXPECT_EQ(Eval("getmetatable(line) == LineRenderer"), "true");
    EXPECT_EQ(Eval("tostring(stopped) .. ' ' .. emitted .. ' ' .. tostring(paused) .. ' ' .. cleared"),
              "true 12 true 0");
    // An argument that is not a table is refused with an error naming the member, so a script
    // author can find the call.
    EXPECT_TRUE(FailsWith("line:SetPositions(5)", "LineRenderer.SetPositions: expected a table of vectors"));
}

TEST_F(EffectsBindingsTest, LightsAndStaticSettings) {
    // Quality levels count from 0 while the Lua table of names counts from 1, hence names[level +
    // 1].
    ASSERT_EQ(Run(R"(
        local go = GameObject.GameObject("sun")
        light = go:AddComponent("Light")
        light.intensity = 2
        light.color = Color.red
        RenderSettings.fog = true
        RenderSettings.fogDensity = 0.5
        RenderSettings.ambientLight = Color.white
        QualitySettings.SetQualityLevel(1)
        level = QualitySettings.GetQualityLevel()
        name = QualitySettings.names[level + 1]
    )"), "");
    EXPECT_EQ(Eval("light.intensity .. ' ' .. light.color.r .. ' ' .. light.color.g"), "2 1 0");
    // Reads the engine's own static settings, which proves that the script's write reached the
    // engine and not just a field in a Lua table.
    EXPECT_TRUE(engine::RenderSettings::fog);
    EXPECT_FLOAT_EQ(engine::RenderSettings::fogDensity, 0.5f);
    EXPECT_EQ(Eval("RenderSettings.ambientLight.b"), "1");
    // Level 1 reads names[2], which is "Low".
    EXPECT_EQ(Eval("level .. ' ' .. name"), "1 Low");
}

TEST_F(EffectsBindingsTest, CombineExBatchesTheListedObjectsUnderTheRoot) {
    auto tri = std::make_shared<engine::Mesh>("tri");
    // Three vertices per mesh make the combined vertex count easy to check.
    tri->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    ASSERT_TRUE(tri->SetTriangles({0, 1, 2}));
    auto root = engine::GameObject::Create("Root");
    std::vector<engine::MeshRenderer*> renderers;
    // Three like objects are made but the script lists two, so c shows that being under the root
    // is not enough to be batched. The script finds them by these names.
    for (const char* name : {"a", "b", "c"}) {
        auto go = engine::GameObject::Create(name);
        go->transform()->SetParent(root->transform(), false);
        go->AddComponent<engine::MeshFilter>()->sharedMesh = tri;
        renderers.push_back(go->AddComponent<engine::MeshRenderer>());
    }
    ASSERT_EQ(Run(R"(
        StaticBatchingUtility.CombineEx({GameObject.Find("a"), GameObject.Find("b")}, GameObject.Find("Root"))
    )"), "");
    // Batched objects have their own renderer switched off, since the combined mesh now draws
    // them.
    EXPECT_FALSE(renderers[0]->enabled());
    EXPECT_FALSE(renderers[1]->enabled());
    EXPECT_TRUE(renderers[2]->enabled());  // not listed
    // The combined object is a child of the root, and its name contains the root's name.
    auto* combined = root->transform()->Find("Combined Mesh (root: Root)");
    ASSERT_TRUE(combined);
    // Two listed objects with 3 vertices each give 6; a result of 9 would mean c was included.
    EXPECT_EQ(combined->gameObject()->GetComponent<engine::MeshFilter>()->sharedMesh->vertexCount(), 6);
    EXPECT_TRUE(FailsWith("StaticBatchingUtility.CombineEx(5, GameObject.Find('Root'))",
                          "StaticBatchingUtility.CombineEx: expected a table of objects"));
}

}  // namespace

namespace {

// Bursts as tables (missing keys take defaults), the shape and space values kept in range, and the
// renderer types reaching Renderer's members.
TEST_F(EffectsBindingsTest, ParticleBurstsShapeAndRenderers) {
    // The first burst leaves out cycles and the second leaves out time, so each shows one default.
    // The second also gives cycles = 0 explicitly, which must be kept and not mistaken for a
    // missing key.
    ASSERT_EQ(Run(R"(
        local fx = GameObject.GameObject("fx")
        ps = fx:AddComponent("ParticleSystem")
        ps:SetBursts({{time = 0.5, count = 20}, {count = 5, cycles = 0, repeatInterval = 0.25}})
        bursts = ps:GetBursts()
        ps.shapeType = 9
        ps.simulationSpace = 1
        ps.shapeRadius = 0.5
        psr = fx:AddComponent("ParticleSystemRenderer")
        psr.sortingOrder = 4
        line = GameObject.GameObject("l"):AddComponent("LineRenderer")
        lineActive = line.isActiveAndEnabled
        lineMaterial = line.sharedMaterial
    )"), "");
    // The missing cycles of the first burst reads back as 1.
    EXPECT_EQ(Eval("ps.burstCount .. ' ' .. bursts[1].time .. ' ' .. bursts[1].count .. ' ' .. bursts[1].cycles"), "2 0.5 20 1");
    // The missing time becomes 0, while the explicit 0 for cycles stays 0.
    EXPECT_EQ(Eval("bursts[2].time .. ' ' .. bursts[2].cycles .. ' ' .. bursts[2].repeatInterval"), "0 0 0.25");
    // A shapeType of 9 is out of range and is brought down to 3; the other two values are in range
    // and stay as set.
    EXPECT_EQ(Eval("ps.shapeType .. ' ' .. ps.simulationSpace .. ' ' .. ps.shapeRadius"), "3 1 0.5");
    // sortingOrder and isActiveAndEnabled are reached through the renderer's base classes. No
    // material was assigned, so sharedMaterial gives nil.
    EXPECT_EQ(Eval("psr.sortingOrder .. ' ' .. tostring(lineActive) .. ' ' .. tostring(lineMaterial)"), "4 true nil");
    // The entry number in the message counts from 1, as the Lua table does.
    EXPECT_TRUE(FailsWith("ps:SetBursts({5})", "ParticleSystem.SetBursts: burst 1 is not a table"));
    // The refused list must not replace the two bursts set earlier.
    EXPECT_EQ(Eval("ps.burstCount"), "2");
}

// A one-bone skin bound from Lua follows its bone when baked; a bad bind pose list is refused.
TEST_F(EffectsBindingsTest, SkinBoundFromScripts) {
    // The bind poses are computed while body and bone are both still at the origin, and the bone
    // moves afterwards. Done the other way round, the move would become part of the bind pose and
    // the baked vertices would not shift.
    ASSERT_EQ(Run(R"(
        local body = GameObject.GameObject("body")
        local bone = GameObject.GameObject("bone")
        skin = body:AddComponent("SkinnedMeshRenderer")
        local m = Mesh.Mesh()
        m.vertices = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)}
        m.triangles = {0, 1, 2}
        skin.sharedMesh = m
        skin.bones = {bone.transform}
        skin:SetBoneWeights({{weight0 = 1}, {weight0 = 1}, {boneIndex0 = 0, weight0 = 1}})
        skin:RecalculateBindPoses()
        poses = #skin.bindposes
        bone.transform.position = Vector3(2, 0, 0)
        local baked = Mesh.Mesh()
        skin:BakeMesh(baked)
        x = baked.vertices[1].x
    )"), "");
    // The first vertex starts at x = 1 and follows its bone by 2, giving 3. One bone means one
    // bind pose.
    EXPECT_EQ(Eval("poses .. ' ' .. x .. ' ' .. #skin.bones"), "1 3 1");
    EXPECT_TRUE(FailsWith("skin.bindposes = {5}", "SkinnedMeshRenderer.bindposes: entry 1 is not a Matrix4x4"));
    // The bad list was refused as a whole, so the earlier pose is still there.
    EXPECT_EQ(Eval("#skin.bindposes"), "1");
}

}  // namespace
