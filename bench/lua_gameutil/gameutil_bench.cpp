// GameUtil's picking and vector functions the way scripts call them (a Lua loop of 1000 calls, the
// real state, the real GameUtil table): RaycastByScreen through a camera over 100 box colliders
// with a Lua callback per hit, and DistanceH. Baseline: the same Lua loop over a minimal direct
// C-API binding doing the same work (camera pointer in a userdata, the point's fields read with
// lua_getfield, Physics::Raycast, the callback called with the collider in a new userdata and the
// hit point from _Vector3Ctor_; DistanceH from the fields). "x_direct" is the GameUtil time over the
// direct time.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <glm/geometric.hpp>

#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/module/module.h"
#include "engine/physics/physics.h"
#include "../support/lua_loop.h"
#include "lua/gameutil/game_lua_interface.h"
#include "lua/gameutil_camera/camera_gameutil.h"

namespace {

const char* kPrelude = R"LUA(
hits = 0
function onHit(collider, point) hits = hits + 1 end
function pickLoop(api, cam, n)
  local f, p = api.RaycastByScreen, _Vector3Ctor_(540, 960, 0)
  for i = 1, n do f(cam, 100, 0, p, onHit) end
end
function distanceLoop(api, cam, n)
  local f, a, b = api.DistanceH, _Vector3Ctor_(0, 5, 0), _Vector3Ctor_(3, -2, 4)
  local d
  for i = 1, n do d = f(a, b) end
  return d
end
)LUA";

// ---- the minimal direct binding
float Field(lua_State* L, int t, const char* k) {
    lua_getfield(L, t, k);
    const float v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}

glm::vec3 Vec(lua_State* L, int t) { return {Field(L, t, "x"), Field(L, t, "y"), Field(L, t, "z")}; }

int DirectRaycastByScreen(lua_State* L) {
    auto* camera = *static_cast<engine::Camera**>(lua_touserdata(L, 1));
    const float distance = static_cast<float>(lua_tointeger(L, 2));
    const uint32_t mask = 1u << (static_cast<unsigned>(lua_tointeger(L, 3)) & 31u);
    engine::RaycastHit hit;
    const bool found = engine::Physics::Raycast(camera->ScreenPointToRay(Vec(L, 4)), &hit, distance, mask);
    if (found) {
        lua_pushvalue(L, 5);
        *static_cast<engine::Collider**>(lua_newuserdata(L, sizeof(void*))) = hit.collider.get();
        lua_getglobal(L, "_Vector3Ctor_");
        lua_pushnumber(L, hit.point.x);
        lua_pushnumber(L, hit.point.y);
        lua_pushnumber(L, hit.point.z);
        lua_call(L, 3, 1);
        lua_pcall(L, 2, 0, 0);
    }
    lua_pushboolean(L, found);
    return 1;
}

int DirectDistanceH(lua_State* L) {
    const glm::vec3 a = Vec(L, 1), b = Vec(L, 2);
    lua_pushnumber(L, glm::length(glm::vec3(b.x - a.x, 0.0f, b.z - a.z)));
    return 1;
}

struct Env {
    engine::ModuleList modules;
    std::unique_ptr<engine::ActiveModules> active;
    std::unique_ptr<LuaState> state;
    lua_State* L = nullptr;
    std::vector<std::shared_ptr<engine::GameObject>> objects;

    Env() {
        engine::RegisterCoreComponents();
        engine::RegisterCameraComponents();
        engine::RegisterPhysicsComponents();
        engine::World::Clear();
        modules.Add<gameutil_camera::CameraGameUtilModule>();
        active = std::make_unique<engine::ActiveModules>(modules);
        GameLuaInterface::UseProvided(nullptr);
        state = benchlua::OpenState(kPrelude);
        L = state->L;
        GameLuaInterface::Register(L);
        // A camera 30 units above a 10 x 10 grid of boxes, looking down.
        auto cam = engine::GameObject::Create("cam");
        cam->transform()->SetPosition({0, 30, 0});
        cam->transform()->SetEulerAngles({90, 0, 0});
        engine::Camera* camera = cam->AddComponent<engine::Camera>();
        objects.push_back(cam);
        for (int i = 0; i < 100; ++i) {
            auto go = engine::GameObject::Create("box");
            go->transform()->SetPosition({float(i % 10 - 5) * 3.0f, 0.5f, float(i / 10 - 5) * 3.0f});
            go->AddComponent<engine::BoxCollider>()->size = glm::vec3(2.5f);
            objects.push_back(std::move(go));
        }
        engine::Physics::SyncTransforms();
        LuaStatic::addObject2Lua(L, LuaObject(engine::Share(camera)), "Camera");
        lua_setglobal(L, "cam");
        *static_cast<engine::Camera**>(lua_newuserdata(L, sizeof(void*))) = camera;
        lua_setglobal(L, "directCam");
        lua_newtable(L);
        lua_pushcfunction(L, &DirectRaycastByScreen);
        lua_setfield(L, -2, "RaycastByScreen");
        lua_pushcfunction(L, &DirectDistanceH);
        lua_setfield(L, -2, "DistanceH");
        lua_setglobal(L, "Direct");
    }
    ~Env() {
        state->Close();
        objects.clear();
        engine::World::Clear();
        engine::Physics::Reset();
    }
};

void Compare(benchmark::State& st, const char* loop) {
    Env env;
    benchlua::CompareLoops(st, env.L, loop, {"GameUtil", "cam"}, {"Direct", "directCam"}, "gameutil");
    lua_getglobal(env.L, "hits");
    st.counters["hits"] = lua_tonumber(env.L, -1);
    lua_pop(env.L, 1);
}

void RaycastByScreen(benchmark::State& st) { Compare(st, "pickLoop"); }
void DistanceH(benchmark::State& st) { Compare(st, "distanceLoop"); }

}  // namespace

BENCHMARK(RaycastByScreen)->UseManualTime();
BENCHMARK(DistanceH)->UseManualTime();
BENCHMARK_MAIN();
