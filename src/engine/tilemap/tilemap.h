#pragma once
// Tile maps: a Grid lays out cells, a Tilemap (on a child of the Grid's object) holds one tile per
// cell, a TilemapRenderer draws them.
//
// Grid: cell (x, y, z) has its lower left corner at local (x * (cellSize.x + cellGap.x),
// y * (cellSize.y + cellGap.y), z * cellSize.z) in the Grid object's space; a point belongs to the
// cell whose corner is the nearest one below it (floor), gaps included.
// Tilemap: WorldToCell / CellToWorld go through its own transform and the layout of the Grid found
// on it or its parents (a default 1x1 grid when there is none). A tile is drawn with its sprite's
// pivot at the cell's corner plus tileAnchor (0.5, 0.5, 0: the centre) times the cell size, at the
// sprite's size in units (pixels / pixelsPerUnit), tinted by the tile's colour times the map's.
// SetTile with no tile removes the cell's; tiles are shared (changing a tile's sprite shows on every
// cell after RefreshAllTiles or RefreshTile).
//
// Fields, as in scenes and templates: Grid "cellSize" [x, y, z], "cellGap" [x, y, z]; Tilemap
// "tileAnchor" [x, y, z], "color" [r, g, b, a]; TilemapRenderer "sortingLayerName", "sortingOrder".
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/effects/geometry.h"
#include "engine/render/renderer.h"

namespace engine {

class Sprite;
class Texture2D;

// A tile asset. Created at run time from a sprite (Tile::Create) or by scripts.
class Tile : public Object {
public:
    Tile() : Object("Tile") {}
    std::string_view TypeName() const override { return "Tile"; }
    static std::shared_ptr<Tile> Create(std::shared_ptr<Sprite> sprite, const glm::vec4& color = glm::vec4(1.0f));
    std::shared_ptr<Sprite> sprite;
    glm::vec4 color{1.0f};
};

class Grid : public Behaviour {
public:
    glm::vec3 cellSize{1, 1, 0};
    glm::vec3 cellGap{0, 0, 0};

    glm::vec3 CellToLocal(const glm::ivec3& cell) const;
    glm::ivec3 LocalToCell(const glm::vec3& local) const;
    glm::vec3 CellToWorld(const glm::ivec3& cell) const;
    glm::ivec3 WorldToCell(const glm::vec3& world) const;
    glm::vec3 GetCellCenterWorld(const glm::ivec3& cell) const;
};

struct CellLess {
    bool operator()(const glm::ivec3& a, const glm::ivec3& b) const {
        if (a.z != b.z) return a.z < b.z;
        if (a.y != b.y) return a.y < b.y;
        return a.x < b.x;
    }
};

class Tilemap : public Behaviour {
public:
    glm::vec3 tileAnchor{0.5f, 0.5f, 0.0f};
    glm::vec4 color{1.0f};

    void SetTile(const glm::ivec3& cell, std::shared_ptr<Tile> tile);
    std::shared_ptr<Tile> GetTile(const glm::ivec3& cell) const;
    bool HasTile(const glm::ivec3& cell) const { return tiles_.count(cell) != 0; }
    void ClearAllTiles();
    // Takes the tiles' sprites and colours again (after they were changed).
    void RefreshAllTiles();
    void RefreshTile(const glm::ivec3& cell);
    int GetUsedTilesCount() const { return int(tiles_.size()); }
    // The cells with a tile, in row order (z, then y, then x).
    std::vector<glm::ivec3> UsedCells() const;
    // The smallest box of cells holding every tile: origin and size (zero without tiles).
    glm::ivec3 origin() const;
    glm::ivec3 size() const;

    // The Grid on this object or its parents (null: a default 1x1 layout on this object).
    Grid* layoutGrid() const;
    glm::vec3 CellToWorld(const glm::ivec3& cell) const;
    glm::ivec3 WorldToCell(const glm::vec3& world) const;
    glm::vec3 GetCellCenterWorld(const glm::ivec3& cell) const;
    glm::vec3 cellSize() const;

    // Changes whenever a tile is set, removed or refreshed.
    uint64_t version() const { return version_; }

    struct Cell {
        std::shared_ptr<Tile> tile;
        std::shared_ptr<Sprite> sprite;  // as taken at the last set or refresh
        glm::vec4 color{1.0f};
    };
    const std::map<glm::ivec3, Cell, CellLess>& cells() const { return tiles_; }

private:
    std::map<glm::ivec3, Cell, CellLess> tiles_;
    uint64_t version_ = 1;
};

// Drawn with its shared material, else the sprite material ("Sprites/Default"), one batch per texture.
class TilemapRenderer : public Renderer {
public:
    // The tiles of the Tilemap on this object as world-space quads, grouped by texture: one batch
    // for each texture, in the order the textures first appear (row order of the cells).
    struct Batch {
        std::shared_ptr<Texture2D> texture;
        DrawGeometry geometry;
    };
    std::vector<Batch> BuildGeometry() const;

    bool WorldBounds(glm::vec3* center, glm::vec3* extents) const override;
    void Render(RenderContext& ctx) override;

private:
    // The geometry WorldBounds built, drawn by the Render that follows it (a camera asks for the
    // bounds just before it draws), so the quads are built once per camera.
    mutable std::vector<Batch> batches_;
    mutable bool fresh_ = false;
};

void RegisterTilemapComponents();

}  // namespace engine
