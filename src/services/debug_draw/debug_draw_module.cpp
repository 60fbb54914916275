/*
 * Makes the debug drawing classes known to the engine and to Lua. RegisterDebugDrawComponents
 * enters the three component types and their scene fields in the type registry.
 * AddDebugDrawBindings builds a Lua class for each of them and one for the grid manager, which is
 * a plain object and has no registry entry. Calls from Lua go through small lambdas that take
 * engine types: tables of points arrive through the Vector3List reader, and a raw image may be
 * given as its object or as a component on it.
 */
#include "services/debug_draw/debug_draw_module.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/type_registry.h"
#include "engine/effects/line_renderer.h"
#include "lua/bind/bind.h"
#include "lua/bindings/effects_names.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/physics_names.h"
#include "lua/bindings/render_names.h"
#include "services/debug_draw/ec_gizmos_manager.h"
#include "services/debug_draw/ec_line_grid_mgr.h"
#include "services/debug_draw/hud_fps.h"
#include "services/debug_draw/line.h"

namespace services {
namespace {
// A parameter read from a Lua table of Vector3 tables (keys 1 to n; other values are skipped).
struct Vector3List {
    std::vector<glm::vec3> points;
};
}  // namespace
}  // namespace services

// Lets a bound function take a Vector3List parameter: Read builds the list from the Lua value at
// index, and Get hands out a reference to that list without copying the points.
template <>
struct lua::bind::detail::Arg<services::Vector3List> {
    static constexpr int kSlots = 1;
    using Storage = services::Vector3List;
    static Storage Read(lua_State* L, int index) {
        Storage out;
        // A value that is not a table gives an empty list instead of a Lua error, so SetRedTile
        // then only restores the old highlight.
        if (!lua_istable(L, index)) return out;
        const int n = static_cast<int>(lua_objlen(L, index));
        out.points.reserve(size_t(n));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, index, i);
            // Elements that are not tables are skipped and leave no gap: {v1, 5, v3} gives two
            // points, v1 and v3.
            if (lua_istable(L, -1)) out.points.push_back(LuaStatic::ReadVector3FromLua(L, -1));
            // Popped whether or not the element was used, so the stack keeps its height and a
            // negative index still means the same table in the next round.
            lua_pop(L, 1);
        }
        return out;
    }
    static Storage& Get(Storage& s) { return s; }
};

namespace services {

void RegisterDebugDrawComponents() {
    using engine::TypeRegistry;
    TypeRegistry::Register<ECGizmosManager>("ECGizmosManager");
    TypeRegistry::Register<Line>("Line").Field("camera", &Line::camera);
    TypeRegistry::Register<HUDFPS>("HUDFPS").Field("updateInterval", &HUDFPS::updateInterval);
}

namespace {

// A game object given as itself or as one of its components.
engine::GameObject* ObjectOf(const LuaObject& value) {
    // Both casts give null for a null object, so an empty value ends in nullptr, which
    // SetRenderTexture logs and refuses.
    engine::Object* obj = value.engineObject();
    if (auto* go = dynamic_cast<engine::GameObject*>(obj)) return go;
    if (auto* c = dynamic_cast<engine::Component*>(obj)) return c->gameObject();
    return nullptr;
}

// The grid manager outlives every state; the registry holds a non-owning pointer.
lua::bind::Named GridManager() {
    // The empty deleter is essential: a default one would delete the static instance once the last
    // Lua reference went, while GetInstance would go on returning its address.
    return {LuaObject(std::shared_ptr<ECLineGridMgr>(ECLineGridMgr::GetInstance(), [](ECLineGridMgr*) {})),
            "ECLineGridMgr"};
}

}  // namespace

void AddDebugDrawBindings(Lua_Register& b) {
    using G = ECGizmosManager;
    // The DrawLine lambda drops the renderer that the C++ method returns, so a script gets no
    // handle to a single line and hides them all together with CleanLines.
    b.Add(lua::bind::ClassBuilder<G>("ECGizmosManager", "Behaviour")
              .Static<[] { return G::GetInstance(); }>("GetInstance")
              .Method<[](G& g) { g.CleanLines(); }>("CleanLines")
              .Method<[](G& g, const Vector3List& points) { g.DrawLine(points.points); }>("DrawLine")
              .Method<[](G& g) { g.StopwatchStart(); }>("StopwatchStart")
              .Method<[](G& g, std::string_view key) { g.StopwatchStop(key); }>("StopwatchStop")
              .Build());
    using M = ECLineGridMgr;
    // The bool results of InitData and SetRedTile are dropped here, so a script learns of a
    // refusal only from the log.
    b.Add(lua::bind::ClassBuilder<M>("ECLineGridMgr", "")
              .Static<&GridManager>("GetInstance")
              .Method<[](M& m, engine::GameObject* grid, engine::GameObject* map) { m.CreatGrid(grid, map); }>("CreatGrid")
              .Method<[](M& m, lua::bind::Truncated<int> w, lua::bind::Truncated<int> h, std::shared_ptr<engine::Sprite> s) {
                  m.InitData(w, h, std::move(s));
              }>("InitData")
              .Method<[](M& m, const Vector3List& cells, std::shared_ptr<engine::Sprite> plain, std::shared_ptr<engine::Sprite> red) {
                  m.SetRedTile(cells.points, std::move(plain), std::move(red));
              }>("SetRedTile")
              .Method<[](M& m) { m.ActiveTilemap(); }>("ActiveTilemap")
              .Method<[](M& m) { m.HideTilemap(); }>("HideTilemap")
              .Method<[](M& m) { m.DeleteTile(); }>("DeleteTile")
              .Build());
    // The camera property goes through GetCamera and SetCamera, not the field, so a destroyed
    // camera reads as null and the render texture follows a change of camera.
    b.Add(lua::bind::ClassBuilder<Line>("Line", "Behaviour")
              .Prop<[](Line& l) { return l.GetCamera(); }, [](Line& l, engine::Camera* c) { l.SetCamera(c); }>("camera")
              .Method<[](Line& l, LuaObject rawImage) { l.SetRenderTexture(ObjectOf(rawImage)); }>("SetRenderTexture")
              .Method<[](Line& l, const glm::vec3& pos) { l.SetLine(pos); }>("SetLine")
              .Build());
    // Init has an empty body; reading Instance is what finds or creates the counter.
    b.Add(lua::bind::ClassBuilder<HUDFPS>("HUDFPS", "Behaviour")
              .StaticGet<[] { return HUDFPS::Instance(); }>("Instance")
              .Method<[](HUDFPS& h) { h.Init(); }>("Init")
              .Build());
}

}  // namespace services
