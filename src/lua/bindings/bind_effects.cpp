// LineRenderer, ParticleSystem, SkinnedMeshRenderer, Light, RenderSettings and QualitySettings.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/assets/assets.h"
#include "engine/batching/static_batching.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/effects/line_renderer.h"
#include "engine/effects/particle_system.h"
#include "engine/lighting/lighting.h"
#include "engine/skinning/skinned_mesh_renderer.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/effects_names.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/physics_names.h"

using engine::LineRenderer;
using engine::ParticleSystem;

namespace lua::bindings {
namespace {

// Binds line, particle, skinned mesh, light, batching, render and quality settings to Lua. Simple
// members are bound as fields or small lambdas, with colours converted between Color and vec4.
// Members that take a Lua table use hand-written stack functions instead: they check the table,
// build a complete native vector and only then hand it to the engine, so a bad entry that throws
// leaves the target as it was. These functions report errors by throwing and are registered
// through Guarded. The settings classes work on static engine values and need no instance.
engine::Color ToColor(const glm::vec4& v) { return {v.x, v.y, v.z, v.w}; }
// Inverse of ToColor; the component order of the two must match, with alpha in w.
glm::vec4 FromColor(const engine::Color& c) { return {c.r, c.g, c.b, c.a}; }

// SetPositions(points): a table of Lua vectors at keys 1 to n.
int SetLinePositions(lua_State* L) {
    // The receiver is the first argument, which puts the table at stack index 2.
    LineRenderer* line = lua::bind::detail::Self<LineRenderer, 0>(L);
    if (!lua_istable(L, 2)) throw std::runtime_error("LineRenderer.SetPositions: expected a table of vectors");
    std::vector<glm::vec3> points;
    const int n = static_cast<int>(lua_objlen(L, 2));
    // The clamp keeps a negative count from turning into a huge size_t when converted for reserve.
    points.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        // lua_gettop gives the absolute index of the entry just pushed. The pop after it keeps the
        // stack level, so a long table does not fill the Lua stack.
        points.push_back(LuaStatic::ReadVector3FromLua(L, lua_gettop(L)));
        lua_pop(L, 1);
    }
    // Replaces the whole line at once, so an empty table passes an empty list of points.
    line->SetPositions(std::move(points));
    return 0;
}

// CombineEx(objects, root): the scene objects of the table at keys 1 to n, combined under root.
int CombineEx(lua_State* L) {
    // This is a static function with no receiver, so the table is argument 1 and the root argument
    // 2.
    if (!lua_istable(L, 1)) throw std::runtime_error("StaticBatchingUtility.CombineEx: expected a table of objects");
    std::vector<engine::GameObject*> objects;
    const int n = static_cast<int>(lua_objlen(L, 1));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 1, i);
        // Entries without a native object behind them, and objects that are not a GameObject, are
        // left out without an error: two game objects and a number in the table give a list of
        // two.
        const LuaObject* o = LuaStatic::FindObj(L, lua_gettop(L));
        if (o != nullptr)
            if (auto* go = o->Get<engine::GameObject>()) objects.push_back(go);
        lua_pop(L, 1);
    }
    const LuaObject* r = LuaStatic::FindObj(L, 2);
    engine::GameObject* root = r ? r->Get<engine::GameObject>() : nullptr;
    // Unlike a bad entry, a bad root stops the call, and it does so before anything is combined.
    if (root == nullptr) throw std::runtime_error("StaticBatchingUtility.CombineEx: the root is not a scene object");
    engine::StaticBatchingUtility::Combine(objects, root);
    return 0;
}

// Reads one number from a table and leaves the stack as it found it. The fallback covers a missing
// key as well as a value of another type. lua_isnumber also accepts strings that convert to a
// number, so "2" reads as 2.
float NumberField(lua_State* L, int table, const char* key, float fallback) {
    lua_getfield(L, table, key);
    const float v = lua_isnumber(L, -1) ? static_cast<float>(lua_tonumber(L, -1)) : fallback;
    lua_pop(L, 1);
    return v;
}

// SetBursts({{time = 0, count = 30, cycles = 1, repeatInterval = 0.01}, ...}): missing keys take
// those defaults; the bursts start over with the next cycle.
int SetBursts(lua_State* L) {
    ParticleSystem* p = lua::bind::detail::Self<ParticleSystem, 0>(L);
    if (!lua_istable(L, 2)) throw std::runtime_error("ParticleSystem.SetBursts: expected a table of bursts");
    std::vector<engine::ParticleBurst> bursts;
    const int n = static_cast<int>(lua_objlen(L, 2));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        // The absolute index stays valid while NumberField pushes and pops values above the entry.
        const int t = lua_gettop(L);
        if (!lua_istable(L, t))
            throw std::runtime_error("ParticleSystem.SetBursts: burst " + std::to_string(i) + " is not a table");
        // A default-constructed burst supplies the fallbacks, so the defaults live in
        // ParticleBurst and are not repeated here.
        engine::ParticleBurst b;
        b.time = NumberField(L, t, "time", b.time);
        // The fraction is dropped before the clamp: 2.9 becomes 2 and -5 becomes 0.
        b.count = std::max(0, static_cast<int>(NumberField(L, t, "count", float(b.count))));
        b.cycles = std::max(0, static_cast<int>(NumberField(L, t, "cycles", float(b.cycles))));
        // The interval has a floor of 0.0001, so 0 or a negative value ends up there. std::max
        // returns its first argument when the second is NaN, so a NaN interval also becomes
        // 0.0001, and only an infinite one reaches the check below.
        b.repeatInterval = std::max(0.0001f, NumberField(L, t, "repeatInterval", b.repeatInterval));
        lua_pop(L, 1);
        // Rejects a NaN or infinite time. The throw drops the local list, including the bursts
        // already read from earlier entries.
        if (!std::isfinite(b.time) || !std::isfinite(b.repeatInterval))
            throw std::runtime_error("ParticleSystem.SetBursts: burst " + std::to_string(i) + " has a time that is not a number");
        bursts.push_back(b);
    }
    // Reached only when all entries have passed, so the system never holds half of a new list. An
    // empty table removes all bursts.
    p->bursts = std::move(bursts);
    return 0;
}

// Builds a new table in the layout that SetBursts reads, so a script can fetch the bursts, change
// them and pass them back. Editing the table alone does not touch the particle system, because the
// values are copied.
int GetBursts(lua_State* L) {
    ParticleSystem* p = lua::bind::detail::Self<ParticleSystem, 0>(L);
    lua_createtable(L, static_cast<int>(p->bursts.size()), 0);
    for (size_t i = 0; i < p->bursts.size(); ++i) {
        const engine::ParticleBurst& b = p->bursts[i];
        // The outer table is now just below this one. Each value is pushed on top, which puts the
        // burst table at -2, and lua_setfield pops the value again.
        lua_createtable(L, 0, 4);
        lua_pushnumber(L, b.time);
        lua_setfield(L, -2, "time");
        lua_pushinteger(L, b.count);
        lua_setfield(L, -2, "count");
        lua_pushinteger(L, b.cycles);
        lua_setfield(L, -2, "cycles");
        lua_pushnumber(L, b.repeatInterval);
        lua_setfield(L, -2, "repeatInterval");
        // Stores the burst table in the outer one and pops it. The shift by one turns the native
        // index 0 into Lua key 1.
        lua_rawseti(L, -2, static_cast<int>(i) + 1);
    }
    return 1;
}

// bones = {Transform, ...}: entries that are not transforms leave an empty bone (a vertex weighted
// to it keeps its bind-pose position).
int SetBones(lua_State* L) {
    auto* s = lua::bind::detail::Self<engine::SkinnedMeshRenderer, 0>(L);
    if (!lua_istable(L, 2)) throw std::runtime_error("SkinnedMeshRenderer.bones: expected a table of transforms");
    // Weak pointers, so the renderer does not keep a bone's transform alive after the scene drops
    // it.
    std::vector<std::weak_ptr<engine::Transform>> bones;
    const int n = static_cast<int>(lua_objlen(L, 2));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        const LuaObject* o = LuaStatic::FindObj(L, lua_gettop(L));
        engine::Transform* t = o ? o->Get<engine::Transform>() : nullptr;
        // A game object is accepted in place of its transform, so a script may list either kind.
        if (t == nullptr && o != nullptr)
            if (auto* go = o->Get<engine::GameObject>()) t = go->transform();
        lua_pop(L, 1);
        // One element is added for each entry, even an empty one, because bone weights refer to
        // bones by position. With {hip, false, knee} the knee must stay at index 2; skipping the
        // middle entry would move it to 1.
        bones.push_back(t ? std::weak_ptr<engine::Transform>(engine::Share(t)) : std::weak_ptr<engine::Transform>());
    }
    s->bones = std::move(bones);
    return 0;
}

// Takes a table of matrices at keys 1 to n and stores them at 0 to n - 1. It is stricter than
// SetBones: an entry that is not a matrix raises an error instead of leaving a gap.
int SetBindposes(lua_State* L) {
    auto* s = lua::bind::detail::Self<engine::SkinnedMeshRenderer, 0>(L);
    if (!lua_istable(L, 2)) throw std::runtime_error("SkinnedMeshRenderer.bindposes: expected a table of Matrix4x4");
    std::vector<glm::mat4> poses;
    const int n = static_cast<int>(lua_objlen(L, 2));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        const LuaObject* o = LuaStatic::FindObj(L, lua_gettop(L));
        // Points into an object owned by Lua. It stays valid after the pop because the table at
        // index 2 still refers to that object, and the matrix is copied before the next entry is
        // read.
        const glm::mat4* m = o ? o->Get<glm::mat4>() : nullptr;
        lua_pop(L, 1);
        // Dropping the entry instead would shift each later matrix by one and pair it with the
        // wrong bone. The error gives the Lua position, counted from 1.
        if (m == nullptr)
            throw std::runtime_error("SkinnedMeshRenderer.bindposes: entry " + std::to_string(i) + " is not a Matrix4x4");
        poses.push_back(*m);
    }
    s->bindposes = std::move(poses);
    return 0;
}

// SetBoneWeights({{boneIndex0 = 0, weight0 = 1, boneIndex1 = ..., weight1 = ...}, ...}): one per
// vertex; missing keys are 0.
int SetBoneWeights(lua_State* L) {
    auto* s = lua::bind::detail::Self<engine::SkinnedMeshRenderer, 0>(L);
    if (!lua_istable(L, 2)) throw std::runtime_error("SkinnedMeshRenderer.SetBoneWeights: expected a table of weights");
    // The list follows the order of the table, so the weights at Lua key 1 belong to vertex 0.
    std::vector<engine::BoneWeight> weights;
    const int n = static_cast<int>(lua_objlen(L, 2));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        const int t = lua_gettop(L);
        if (!lua_istable(L, t))
            throw std::runtime_error("SkinnedMeshRenderer.SetBoneWeights: weight " + std::to_string(i) + " is not a table");
        engine::BoneWeight w;
        // The key names are built from the slot number, boneIndex0 to boneIndex3 and weight0 to
        // weight3. An entry with boneIndex0 = 2, weight0 = 0.75, boneIndex1 = 5 and weight1 = 0.25
        // gives indices 2, 5, 0, 0 and weights 0.75, 0.25, 0, 0. Indices count from 0, unlike Lua
        // keys, and the weights are stored as given, without being scaled to a sum of 1.
        for (int k = 0; k < 4; ++k) {
            const std::string suffix = std::to_string(k);
            w.boneIndex[size_t(k)] = static_cast<int>(NumberField(L, t, ("boneIndex" + suffix).c_str(), 0));
            w.weight[size_t(k)] = NumberField(L, t, ("weight" + suffix).c_str(), 0);
        }
        lua_pop(L, 1);
        weights.push_back(w);
    }
    // Neither the number of vertices nor the range of the bone indices is checked at this point;
    // the list is stored as the script gave it.
    s->boneWeights = std::move(weights);
    return 0;
}

// Empty types that only give ClassBuilder a distinct type for each class made up of static
// members. No object of them is created here.
struct StaticBatchingType {};
struct RenderSettingsType {};
struct QualitySettingsType {};

}  // namespace

// The corner and cap counts are clamped between 0 and kMaxRoundVertices on assignment, so a script
// may read back a smaller number than it wrote. SetPositions takes a Lua table and so is
// registered as a raw function, while GetPositions returns the stored vector through the normal
// conversion.
BindingClass BindLineRenderer() {
    return lua::bind::ClassBuilder<LineRenderer>("LineRenderer", "Renderer")
        .Prop<&LineRenderer::positionCount, &LineRenderer::SetPositionCount>("positionCount")
        .Field<&LineRenderer::startWidth>("startWidth")
        .Field<&LineRenderer::endWidth>("endWidth")
        .Field<&LineRenderer::widthMultiplier>("widthMultiplier")
        .Prop<[](const LineRenderer& l) { return ToColor(l.startColor); },
              [](LineRenderer& l, const engine::Color& c) { l.startColor = FromColor(c); }>("startColor")
        .Prop<[](const LineRenderer& l) { return ToColor(l.endColor); },
              [](LineRenderer& l, const engine::Color& c) { l.endColor = FromColor(c); }>("endColor")
        .Field<&LineRenderer::loop>("loop")
        .Field<&LineRenderer::useWorldSpace>("useWorldSpace")
        .Prop<[](const LineRenderer& l) { return l.numCornerVertices; },
              [](LineRenderer& l, int n) { l.numCornerVertices = std::clamp(n, 0, LineRenderer::kMaxRoundVertices); }>(
            "numCornerVertices")
        .Prop<[](const LineRenderer& l) { return l.numCapVertices; },
              [](LineRenderer& l, int n) { l.numCapVertices = std::clamp(n, 0, LineRenderer::kMaxRoundVertices); }>(
            "numCapVertices")
        .Prop<[](const LineRenderer& l) { return l.sortingOrder; }, [](LineRenderer& l, int v) { l.sortingOrder = v; }>(
            "sortingOrder")
        .Prop<[](const LineRenderer& l) { return l.sortingLayerName; },
              [](LineRenderer& l, std::string v) { l.sortingLayerName = std::move(v); }>("sortingLayerName")
        .Method<[](const LineRenderer& l, int i) { return l.GetPosition(i); }>("GetPosition")
        .Method<[](LineRenderer& l, int i, const glm::vec3& p) { l.SetPosition(i, p); }>("SetPosition")
        .Raw("SetPositions", &lua::bind::Guarded<&SetLinePositions>)
        .Method<[](const LineRenderer& l) { return l.positions; }>("GetPositions")
        .Method<[](LineRenderer& l, float start, float end) {
            // Sets both ends in one call and leaves widthMultiplier alone.
            l.startWidth = start;
            l.endWidth = end;
        }>("SetWidth")
        .Method<[](LineRenderer& l, const engine::Color& start, const engine::Color& end) {
            l.startColor = FromColor(start);
            l.endColor = FromColor(end);
        }>("SetColors")
        .Build();
}

// Names and ranges differ from the native fields in places: emissionRate is rateOverTime,
// simulationSpace is clamped to 0 or 1, and shapeType to 0 through 3, so 7 is stored as 3. The
// start values are ranges natively, but a script assigns a single number and reads back the
// range's min. Overloads with fewer arguments leave the rest to the engine's own defaults. In the
// longest Stop, the behaviour number becomes a flag that is true only for 0.
BindingClass BindParticleSystem() {
    using P = ParticleSystem;
    return lua::bind::ClassBuilder<P>("ParticleSystem", "Behaviour")
        .Get<&P::isPlaying>("isPlaying")
        .Get<&P::isPaused>("isPaused")
        .Get<&P::isStopped>("isStopped")
        .Get<&P::isEmitting>("isEmitting")
        .Get<&P::particleCount>("particleCount")
        .Get<&P::time>("time")
        .Field<&P::duration>("duration")
        .Field<&P::loop>("loop")
        .Field<&P::playOnAwake>("playOnAwake")
        .Field<&P::startDelay>("startDelay")
        .Field<&P::gravityModifier>("gravityModifier")
        .Field<&P::maxParticles>("maxParticles")
        .Field<&P::rateOverTime>("emissionRate")
        .Prop<[](const P& p) { return p.simulationSpace; }, [](P& p, int v) { p.simulationSpace = std::clamp(v, 0, 1); }>(
            "simulationSpace")
        .Prop<[](const P& p) { return p.shape; }, [](P& p, int v) { p.shape = std::clamp(v, 0, 3); }>("shapeType")
        .Field<&P::shapeRadius>("shapeRadius")
        .Field<&P::shapeAngle>("shapeAngle")
        .Field<&P::shapeBoxSize>("shapeBoxSize")
        .Raw("SetBursts", &lua::bind::Guarded<&SetBursts>)
        .Raw("GetBursts", &lua::bind::Guarded<&GetBursts>)
        .Get<[](const P& p) { return int(p.bursts.size()); }>("burstCount")
        .Method<[](P& p, const engine::Color& start, const engine::Color& end) {
            // Replaces any earlier gradient with a new one between the two colours, alpha
            // included.
            p.colorOverLifetime = engine::ColorGradient::TwoColors(FromColor(start), FromColor(end));
        }>("SetColorOverLifetime")
        .Prop<[](const P& p) { return p.startLifetime.min; }, [](P& p, float v) { p.startLifetime = v; }>("startLifetime")
        .Prop<[](const P& p) { return p.startSpeed.min; }, [](P& p, float v) { p.startSpeed = v; }>("startSpeed")
        .Prop<[](const P& p) { return p.startSize.min; }, [](P& p, float v) { p.startSize = v; }>("startSize")
        .Prop<[](const P& p) { return p.startRotation.min; }, [](P& p, float v) { p.startRotation = v; }>("startRotation")
        .Prop<[](const P& p) { return ToColor(p.startColor); },
              [](P& p, const engine::Color& c) { p.startColor = FromColor(c); }>("startColor")
        .Method<[](P& p) { p.Play(); }>("Play")
        .Method<[](P& p, bool withChildren) { p.Play(withChildren); }>("Play")
        .Method<[](P& p) { p.Stop(); }>("Stop")
        .Method<[](P& p, bool withChildren) { p.Stop(withChildren); }>("Stop")
        .Method<[](P& p, bool withChildren, int behavior) { p.Stop(withChildren, behavior == 0); }>("Stop")
        .Method<[](P& p) { p.Pause(); }>("Pause")
        .Method<[](P& p, bool withChildren) { p.Pause(withChildren); }>("Pause")
        .Method<[](P& p) { p.Clear(); }>("Clear")
        .Method<[](P& p, bool withChildren) { p.Clear(withChildren); }>("Clear")
        .Method<[](P& p, float t) { p.Simulate(t); }>("Simulate")
        .Method<[](P& p, float t, bool withChildren) { p.Simulate(t, withChildren); }>("Simulate")
        .Method<[](P& p, float t, bool withChildren, bool restart) { p.Simulate(t, withChildren, restart); }>("Simulate")
        .Method<[](P& p, int count) { p.Emit(count); }>("Emit")
        .Build();
}

// Has no members of its own; it registers the class name and places it under Renderer.
BindingClass BindParticleSystemRenderer() {
    return lua::bind::ClassBuilder<engine::ParticleSystemRenderer>("ParticleSystemRenderer", "Renderer").Build();
}

// bones and bindposes are registered as getters, with the writing side under set_bones and
// set_bindposes, since those read Lua tables by hand. Changing a returned list therefore has no
// effect until it is passed back through the setter. rootBone is held weakly and can be cleared
// with a null transform.
BindingClass BindSkinnedMeshRenderer() {
    using S = engine::SkinnedMeshRenderer;
    return lua::bind::ClassBuilder<S>("SkinnedMeshRenderer", "Renderer")
        .Prop<[](const S& s) { return s.sharedMesh; }, [](S& s, std::shared_ptr<engine::Mesh> m) { s.sharedMesh = std::move(m); }>(
            "sharedMesh")
        .Prop<[](const S& s) { return s.rootBone.lock(); },
              [](S& s, engine::Transform* t) { s.rootBone = t ? engine::Share(t) : nullptr; }>("rootBone")
        .Get<[](const S& s) {
            // A bone that is empty or already destroyed comes out as a null entry and is not
            // skipped, so positions in the list still match the indices in the bone weights.
            std::vector<std::shared_ptr<engine::Transform>> out;
            for (const auto& b : s.bones) out.push_back(b.lock());
            return out;
        }>("bones")
        .Raw("set_bones", &lua::bind::Guarded<&SetBones>)
        .Get<[](const S& s) { return s.bindposes; }>("bindposes")
        .Raw("set_bindposes", &lua::bind::Guarded<&SetBindposes>)
        .Raw("SetBoneWeights", &lua::bind::Guarded<&SetBoneWeights>)
        .Method<&S::RecalculateBindPoses>("RecalculateBindPoses")
        .Method<[](const S& s, std::shared_ptr<engine::Mesh> mesh) {
            // A null mesh makes the call do nothing.
            if (mesh) s.BakeMesh(*mesh);
        }>("BakeMesh")
        .Build();
}

// Only the colour needs converting; the other members are bound directly to their fields, so
// assigned values are stored without a range check here.
BindingClass BindLight() {
    using L = engine::Light;
    return lua::bind::ClassBuilder<L>("Light", "Behaviour")
        .Field<&L::type>("type")
        .Prop<[](const L& l) { return ToColor(l.color); }, [](L& l, const engine::Color& c) { l.color = FromColor(c); }>("color")
        .Field<&L::intensity>("intensity")
        .Field<&L::range>("range")
        .Field<&L::spotAngle>("spotAngle")
        .Field<&L::cullingMask>("cullingMask")
        .Build();
}

// Combine takes just a root, while CombineEx takes an explicit list of objects plus the root to
// put them under.
BindingClass BindStaticBatchingUtility() {
    return lua::bind::ClassBuilder<StaticBatchingType>("StaticBatchingUtility", nullptr)
        .Static<[](engine::GameObject* root) { engine::StaticBatchingUtility::Combine(root); }>("Combine")
        .Raw("CombineEx", &lua::bind::Guarded<&CombineEx>)
        .Build();
}

// Each setting is a static engine variable with a getter and a setter under one name. A change
// holds for the whole program, not for one scene object, and values are stored without clamping.
BindingClass BindRenderSettings() {
    using R = engine::RenderSettings;
    return lua::bind::ClassBuilder<RenderSettingsType>("RenderSettings", "Object")
        .StaticGet<[] { return ToColor(R::ambientLight); }>("ambientLight")
        .StaticSet<[](const engine::Color& c) { R::ambientLight = FromColor(c); }>("ambientLight")
        .StaticGet<[] { return R::ambientIntensity; }>("ambientIntensity")
        .StaticSet<[](float v) { R::ambientIntensity = v; }>("ambientIntensity")
        .StaticGet<[] { return R::fog; }>("fog")
        .StaticSet<[](bool v) { R::fog = v; }>("fog")
        .StaticGet<[] { return ToColor(R::fogColor); }>("fogColor")
        .StaticSet<[](const engine::Color& c) { R::fogColor = FromColor(c); }>("fogColor")
        .StaticGet<[] { return R::fogMode; }>("fogMode")
        .StaticSet<[](int v) { R::fogMode = v; }>("fogMode")
        .StaticGet<[] { return R::fogDensity; }>("fogDensity")
        .StaticSet<[](float v) { R::fogDensity = v; }>("fogDensity")
        .StaticGet<[] { return R::fogStartDistance; }>("fogStartDistance")
        .StaticSet<[](float v) { R::fogStartDistance = v; }>("fogStartDistance")
        .StaticGet<[] { return R::fogEndDistance; }>("fogEndDistance")
        .StaticSet<[](float v) { R::fogEndDistance = v; }>("fogEndDistance")
        .Build();
}

// The quality level is changed through functions, while the single settings are static variables
// written directly. SetQualityLevel has two forms, and the short one leaves the apply flag to the
// engine's default. names has no setter, so a script can only read it.
BindingClass BindQualitySettings() {
    using Q = engine::QualitySettings;
    return lua::bind::ClassBuilder<QualitySettingsType>("QualitySettings", "Object")
        .StaticGet<[] { return Q::names(); }>("names")
        .Static<[] { return Q::GetQualityLevel(); }>("GetQualityLevel")
        .Static<[](int level) { Q::SetQualityLevel(level); }>("SetQualityLevel")
        .Static<[](int level, bool apply) { Q::SetQualityLevel(level, apply); }>("SetQualityLevel")
        .Static<[] { Q::IncreaseLevel(); }>("IncreaseLevel")
        .Static<[] { Q::DecreaseLevel(); }>("DecreaseLevel")
        .StaticGet<[] { return Q::vSyncCount; }>("vSyncCount")
        .StaticSet<[](int v) { Q::vSyncCount = v; }>("vSyncCount")
        .StaticGet<[] { return Q::antiAliasing; }>("antiAliasing")
        .StaticSet<[](int v) { Q::antiAliasing = v; }>("antiAliasing")
        .StaticGet<[] { return Q::pixelLightCount; }>("pixelLightCount")
        .StaticSet<[](int v) { Q::pixelLightCount = v; }>("pixelLightCount")
        .StaticGet<[] { return Q::masterTextureLimit; }>("masterTextureLimit")
        .StaticSet<[](int v) { Q::masterTextureLimit = v; }>("masterTextureLimit")
        .StaticGet<[] { return Q::maxQueuedFrames; }>("maxQueuedFrames")
        .StaticSet<[](int v) { Q::maxQueuedFrames = v; }>("maxQueuedFrames")
        .StaticGet<[] { return Q::lodBias; }>("lodBias")
        .StaticSet<[](float v) { Q::lodBias = v; }>("lodBias")
        .Build();
}

}  // namespace lua::bindings
