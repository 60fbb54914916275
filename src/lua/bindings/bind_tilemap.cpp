// Tile, Grid, Tilemap and TilemapRenderer. Cells are Lua vectors of whole numbers (x, y, z); a
// coordinate that is not whole is rounded to the nearest cell index.
#include <cmath>
#include <limits>

#include "engine/assets/sprite.h"
#include "engine/tilemap/tilemap.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/render_names.h"
#include "lua/bindings/tilemap_names.h"

using engine::Grid;
using engine::Tile;
using engine::Tilemap;

namespace lua::bindings {
namespace {

// Exposes tiles, grids and tilemaps to scripts, translating between the vector and colour types
// scripts use and those the engine stores. A cell coming in passes through Cell, which runs
// CellIndex on each axis; a cell going out passes through Vec. World and local positions are
// handed on unrounded, since the engine's own WorldToCell and LocalToCell choose the cell for
// them.
int CellIndex(float v) {
    // NaN and the infinities become cell 0, as casting them to int is undefined. The clamp below
    // thus sees finite values only, and infinity does not end at the int limit.
    if (!std::isfinite(v)) return 0;
    // Halves go away from zero: 2.5 gives 3, -2.5 gives -3, 2.4 gives 2.
    const double r = std::round(double(v));
    // The bounds are double because float cannot hold 2147483647 exactly.
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // Clamping before the cast keeps it defined: 3e9 becomes 2147483647 and -3e9 becomes
    // -2147483648.
    return int(r < lo ? lo : (r > hi ? hi : r));
}
glm::ivec3 Cell(const glm::vec3& v) { return {CellIndex(v.x), CellIndex(v.y), CellIndex(v.z)}; }
// A float holds whole numbers exactly only up to 16777216 in size, so a cell index of 16777217
// reaches Lua as 16777216.
glm::vec3 Vec(const glm::ivec3& c) { return glm::vec3(c); }
engine::Color ToColor(const glm::vec4& v) { return {v.x, v.y, v.z, v.w}; }
glm::vec4 FromColor(const engine::Color& c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

// The tile keeps its colour as a vec4, so the property converts both ways and scripts get a copy:
// changing a channel needs the whole colour assigned back.
BindingClass BindTile() {
    return lua::bind::ClassBuilder<Tile>("Tile", "Object")
        .Ctor<[] { return std::make_shared<Tile>(); }>()
        .Static<[](std::shared_ptr<engine::Sprite> s) { return Tile::Create(std::move(s)); }>("Create")
        .Static<[](std::shared_ptr<engine::Sprite> s, const engine::Color& c) { return Tile::Create(std::move(s), FromColor(c)); }>(
            "Create")
        .Field<&Tile::sprite>("sprite")
        .Prop<[](const Tile& t) { return ToColor(t.color); }, [](Tile& t, const engine::Color& c) { t.color = FromColor(c); }>(
            "color")
        .Build();
}

BindingClass BindGrid() {
    return lua::bind::ClassBuilder<Grid>("Grid", "Behaviour")
        .Field<&Grid::cellSize>("cellSize")
        .Field<&Grid::cellGap>("cellGap")
        .Method<[](const Grid& g, const glm::vec3& c) { return g.CellToWorld(Cell(c)); }>("CellToWorld")
        .Method<[](const Grid& g, const glm::vec3& p) { return Vec(g.WorldToCell(p)); }>("WorldToCell")
        .Method<[](const Grid& g, const glm::vec3& c) { return g.CellToLocal(Cell(c)); }>("CellToLocal")
        .Method<[](const Grid& g, const glm::vec3& p) { return Vec(g.LocalToCell(p)); }>("LocalToCell")
        .Method<[](const Grid& g, const glm::vec3& c) { return g.GetCellCenterWorld(Cell(c)); }>("GetCellCenterWorld")
        .Build();
}

BindingClass BindTilemap() {
    return lua::bind::ClassBuilder<Tilemap>("Tilemap", "Behaviour")
        .Field<&Tilemap::tileAnchor>("tileAnchor")
        .Prop<[](const Tilemap& m) { return ToColor(m.color); },
              [](Tilemap& m, const engine::Color& c) { m.color = FromColor(c); }>("color")
        .Get<[](const Tilemap& m) { return m.cellSize(); }>("cellSize")
        .Get<[](const Tilemap& m) { return Vec(m.origin()); }>("origin")
        .Get<[](const Tilemap& m) { return Vec(m.size()); }>("size")
        .Get<[](const Tilemap& m) { return m.layoutGrid(); }>("layoutGrid")
        .Method<[](Tilemap& m, const glm::vec3& c, std::shared_ptr<Tile> t) { m.SetTile(Cell(c), std::move(t)); }>("SetTile")
        .Method<[](const Tilemap& m, const glm::vec3& c) { return m.GetTile(Cell(c)); }>("GetTile")
        .Method<[](const Tilemap& m, const glm::vec3& c) { return m.HasTile(Cell(c)); }>("HasTile")
        .Method<[](const Tilemap& m, const glm::vec3& c) {
            // An empty cell yields a null tile, which must be tested before its sprite is read;
            // the script then gets a null sprite.
            auto t = m.GetTile(Cell(c));
            return t ? t->sprite : nullptr;
        }>("GetSprite")
        .Method<&Tilemap::ClearAllTiles>("ClearAllTiles")
        .Method<&Tilemap::RefreshAllTiles>("RefreshAllTiles")
        .Method<[](Tilemap& m, const glm::vec3& c) { m.RefreshTile(Cell(c)); }>("RefreshTile")
        .Method<&Tilemap::GetUsedTilesCount>("GetUsedTilesCount")
        .Method<[](const Tilemap& m) {
            std::vector<glm::vec3> out;
            // Converted one by one so that the results can be passed straight back to GetTile or
            // SetTile as cells.
            for (const glm::ivec3& c : m.UsedCells()) out.push_back(Vec(c));
            return out;
        }>("GetUsedCells")
        .Method<[](const Tilemap& m, const glm::vec3& c) { return m.CellToWorld(Cell(c)); }>("CellToWorld")
        .Method<[](const Tilemap& m, const glm::vec3& p) { return Vec(m.WorldToCell(p)); }>("WorldToCell")
        .Method<[](const Tilemap& m, const glm::vec3& c) { return m.GetCellCenterWorld(Cell(c)); }>("GetCellCenterWorld")
        .Build();
}

// Adds no members of its own; the entry supplies the class name and its base, Renderer.
BindingClass BindTilemapRenderer() {
    return lua::bind::ClassBuilder<engine::TilemapRenderer>("TilemapRenderer", "Renderer").Build();
}

}  // namespace lua::bindings
