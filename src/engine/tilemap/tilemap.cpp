/*
 * Converts between cells and points, stores tiles per cell and turns the stored tiles into
 * textured quads. Grid and map share the same corner and floor helpers, but the map sends the
 * grid's local result through its own transform, not the grid's. Setting a tile copies its sprite
 * and colour into the cell; drawing reads those copies, so a later change to the tile shows only
 * after a refresh. The renderer keeps the quads built for a bounds query for the next draw.
 */
#include "engine/tilemap/tilemap.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include <glm/common.hpp>

#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

std::shared_ptr<Tile> Tile::Create(std::shared_ptr<Sprite> sprite, const glm::vec4& color) {
    auto tile = std::make_shared<Tile>();
    tile->sprite = std::move(sprite);
    tile->color = color;
    return tile;
}

namespace {
glm::vec3 Pitch(const glm::vec3& size, const glm::vec3& gap) { return {size.x + gap.x, size.y + gap.y, size.z}; }

int FloorCell(float v, float pitch) {
    if (!(pitch > 0) || !std::isfinite(v)) return 0;
    // floor keeps negatives right: -0.5 with pitch 1 is cell -1, where a plain cast would give 0.
    // The small nudge puts a quotient such as 2.9999999, a corner lost to rounding, into cell 3.
    const double c = std::floor(double(v) / double(pitch) + 1e-6);
    // Casting a double outside the int range is undefined behaviour, so the value is clamped
    // first.
    if (c < double(INT32_MIN)) return INT32_MIN;
    if (c > double(INT32_MAX)) return INT32_MAX;
    return int(c);
}

glm::vec3 CellCorner(const glm::vec3& pitch, const glm::ivec3& cell) {
    return {float(cell.x) * pitch.x, float(cell.y) * pitch.y, float(cell.z) * pitch.z};
}

glm::ivec3 CellOf(const glm::vec3& pitch, const glm::vec3& p) {
    // A flat grid has a z pitch of 0, so z does not survive a round trip: cell (2, 3, 5) has its
    // corner at z 0 and comes back as (2, 3, 0).
    return {FloorCell(p.x, pitch.x), FloorCell(p.y, pitch.y), pitch.z > 0 ? FloorCell(p.z, pitch.z) : 0};
}
}  // namespace

glm::vec3 Grid::CellToLocal(const glm::ivec3& cell) const { return CellCorner(Pitch(cellSize, cellGap), cell); }

glm::ivec3 Grid::LocalToCell(const glm::vec3& local) const { return CellOf(Pitch(cellSize, cellGap), local); }

glm::vec3 Grid::CellToWorld(const glm::ivec3& cell) const {
    const glm::vec3 local = CellToLocal(cell);
    return transform() ? transform()->TransformPoint(local) : local;
}

glm::ivec3 Grid::WorldToCell(const glm::vec3& world) const {
    return LocalToCell(transform() ? transform()->InverseTransformPoint(world) : world);
}

glm::vec3 Grid::GetCellCenterWorld(const glm::ivec3& cell) const {
    // Half the cell size, not half the pitch, so the gap is left out: with size 1 and gap 0.5,
    // cell 2 starts at 3 and its centre is 3.5.
    const glm::vec3 local = CellToLocal(cell) + cellSize * glm::vec3(0.5f, 0.5f, 0.0f);
    return transform() ? transform()->TransformPoint(local) : local;
}

void Tilemap::SetTile(const glm::ivec3& cell, std::shared_ptr<Tile> tile) {
    ++version_;
    if (!tile) {
        tiles_.erase(cell);
        return;
    }
    Cell& c = tiles_[cell];
    // Sprite and colour are copied before the move below empties tile. Null tiles never get this
    // far, which lets the refresh functions use the stored tile unchecked.
    c.sprite = tile->sprite;
    c.color = tile->color;
    c.tile = std::move(tile);
}

std::shared_ptr<Tile> Tilemap::GetTile(const glm::ivec3& cell) const {
    auto it = tiles_.find(cell);
    return it == tiles_.end() ? nullptr : it->second.tile;
}

void Tilemap::ClearAllTiles() {
    if (!tiles_.empty()) ++version_;
    tiles_.clear();
}

void Tilemap::RefreshAllTiles() {
    for (auto& [cell, c] : tiles_) {
        c.sprite = c.tile->sprite;
        c.color = c.tile->color;
    }
    ++version_;
}

void Tilemap::RefreshTile(const glm::ivec3& cell) {
    auto it = tiles_.find(cell);
    if (it == tiles_.end()) return;
    it->second.sprite = it->second.tile->sprite;
    it->second.color = it->second.tile->color;
    ++version_;
}

std::vector<glm::ivec3> Tilemap::UsedCells() const {
    std::vector<glm::ivec3> out;
    out.reserve(tiles_.size());
    for (auto& [cell, c] : tiles_) out.push_back(cell);
    return out;
}

glm::ivec3 Tilemap::origin() const {
    if (tiles_.empty()) return glm::ivec3(0);
    // The map is sorted by z, then y, then x, so its first cell need not be the minimum on each
    // axis: with (5, 0, 0) and (1, 2, 0) the origin is (1, 0, 0).
    glm::ivec3 lo = tiles_.begin()->first;
    for (auto& [cell, c] : tiles_) lo = glm::min(lo, cell);
    return lo;
}

glm::ivec3 Tilemap::size() const {
    if (tiles_.empty()) return glm::ivec3(0);
    glm::ivec3 lo = tiles_.begin()->first, hi = lo;
    for (auto& [cell, c] : tiles_) {
        lo = glm::min(lo, cell);
        hi = glm::max(hi, cell);
    }
    // Both end cells count, hence the added 1: cells (5, 0, 0) and (1, 2, 0) give (5, 3, 1).
    return hi - lo + glm::ivec3(1);
}

Grid* Tilemap::layoutGrid() const {
    // Starts at this object and climbs, so the nearest Grid wins.
    for (Transform* t = transform(); t != nullptr; t = t->parent())
        if (Grid* g = t->gameObject()->GetComponent<Grid>()) return g;
    return nullptr;
}

glm::vec3 Tilemap::cellSize() const {
    Grid* g = layoutGrid();
    return g ? g->cellSize : glm::vec3(1, 1, 0);
}

// The cell layout is the grid's, applied in this map's own space (a map may be offset under its grid).
glm::vec3 Tilemap::CellToWorld(const glm::ivec3& cell) const {
    Grid* g = layoutGrid();
    const glm::vec3 local = g ? g->CellToLocal(cell) : CellCorner({1, 1, 0}, cell);
    return transform() ? transform()->TransformPoint(local) : local;
}

glm::ivec3 Tilemap::WorldToCell(const glm::vec3& world) const {
    const glm::vec3 local = transform() ? transform()->InverseTransformPoint(world) : world;
    Grid* g = layoutGrid();
    return g ? g->LocalToCell(local) : CellOf({1, 1, 0}, local);
}

glm::vec3 Tilemap::GetCellCenterWorld(const glm::ivec3& cell) const {
    Grid* g = layoutGrid();
    const glm::vec3 size = g ? g->cellSize : glm::vec3(1, 1, 0);
    const glm::vec3 local = (g ? g->CellToLocal(cell) : CellCorner({1, 1, 0}, cell)) + size * glm::vec3(0.5f, 0.5f, 0);
    return transform() ? transform()->TransformPoint(local) : local;
}

std::vector<TilemapRenderer::Batch> TilemapRenderer::BuildGeometry() const {
    std::vector<Batch> batches;
    Tilemap* map = gameObject() ? gameObject()->GetComponent<Tilemap>() : nullptr;
    if (map == nullptr) return batches;
    Grid* g = map->layoutGrid();
    const glm::vec3 size = map->cellSize();
    for (const auto& [cell, c] : map->cells()) {
        const Sprite* sprite = c.sprite.get();
        if (sprite == nullptr) continue;
        const Texture2D* tex = sprite->texture().get();
        const float ppu = sprite->pixelsPerUnit() > 0 ? sprite->pixelsPerUnit() : 100.0f;
        const Rect& r = sprite->rect();
        const float w = r.width / ppu, h = r.height / ppu;
        const glm::vec3 corner = (g ? g->CellToLocal(cell) : glm::vec3(cell)) + size * map->tileAnchor;
        const glm::vec2 pivot = sprite->pivot();
        // The pivot is a fraction of the sprite's size: in cell (2, 1) of a 1x1 grid with the
        // default anchor, a sprite 2x2 units large with pivot (0.5, 0.5) has its lower left corner
        // at (1.5, 0.5).
        const glm::vec3 lo = corner - glm::vec3(pivot.x * w, pivot.y * h, 0);
        auto world = [&](float x, float y) {
            const glm::vec3 p = lo + glm::vec3(x, y, 0);
            return transform() ? transform()->TransformPoint(p) : p;
        };
        glm::vec2 uv0{0, 0}, uv1{1, 1};
        if (tex != nullptr && tex->width() > 0 && tex->height() > 0) {
            uv0 = {r.x / float(tex->width()), r.y / float(tex->height())};
            uv1 = {(r.x + r.width) / float(tex->width()), (r.y + r.height) / float(tex->height())};
        }
        Batch* batch = nullptr;
        // Grouping by texture means that overlapping tiles with different textures are stacked in
        // batch order, not cell order. The pointer is looked up again for each cell because
        // push_back may move the batches.
        for (auto& b : batches)
            if (b.texture == sprite->texture()) batch = &b;
        if (batch == nullptr) {
            batches.push_back({sprite->texture(), {}});
            batch = &batches.back();
        }
        const glm::vec4 col = c.color * map->color;
        DrawGeometry& geo = batch->geometry;
        const uint32_t v0 = geo.Add(world(0, 0), col, uv0);
        const uint32_t v1 = geo.Add(world(0, h), col, {uv0.x, uv1.y});
        const uint32_t v2 = geo.Add(world(w, h), col, uv1);
        const uint32_t v3 = geo.Add(world(w, 0), col, {uv1.x, uv0.y});
        geo.Triangle(v0, v1, v2);
        geo.Triangle(v0, v2, v3);
    }
    return batches;
}

bool TilemapRenderer::WorldBounds(glm::vec3* center, glm::vec3* extents) const {
    bool any = false;
    glm::vec3 lo(0.0f), hi(0.0f);
    batches_ = BuildGeometry();
    fresh_ = true;
    for (const Batch& b : batches_) {
        glm::vec3 c, e;
        if (!b.geometry.Bounds(&c, &e)) continue;
        // Boxes are merged through their corners: centres 1 and 5, both with extent 1, span 0 to 6
        // and give centre 3 and extent 3.
        lo = any ? glm::min(lo, c - e) : c - e;
        hi = any ? glm::max(hi, c + e) : c + e;
        any = true;
    }
    if (!any) return false;
    *center = (lo + hi) * 0.5f;
    *extents = (hi - lo) * 0.5f;
    return true;
}

void TilemapRenderer::Render(RenderContext& ctx) {
    if (!fresh_) batches_ = BuildGeometry();
    // Cleared after one use, so a Render with no bounds query before it builds the quads again and
    // picks up changed tiles.
    fresh_ = false;
    for (const Batch& b : batches_) {
        render::DrawState state = StateFor(sharedMaterial().get(), SpriteRenderer::DefaultMaterial());
        state.mainTexture = b.texture.get();
        state.depthTest = false;
        AddWorldGeometry(ctx, *this, b.geometry, state);
    }
}

void RegisterTilemapComponents() {
    TypeRegistry::Register<Grid>("Grid").Field("cellSize", &Grid::cellSize).Field("cellGap", &Grid::cellGap);
    TypeRegistry::Register<Tilemap>("Tilemap").Field("tileAnchor", &Tilemap::tileAnchor).Field("color", &Tilemap::color);
    // A pointer to an inherited member has the type of the base class that declares it, hence the
    // casts to TilemapRenderer.
    TypeRegistry::Register<TilemapRenderer>("TilemapRenderer")
        .Field("sortingLayerName", static_cast<std::string TilemapRenderer::*>(&Renderer::sortingLayerName))
        .Field("sortingOrder", static_cast<int TilemapRenderer::*>(&Renderer::sortingOrder));
}

}  // namespace engine
