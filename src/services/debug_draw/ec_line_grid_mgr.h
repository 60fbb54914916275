#pragma once
// ECLineGridMgr: paints a tile grid on a tile map and highlights a set of its cells.
//
// One instance, made by the first GetInstance (a plain object, not a component). CreatGrid names the
// grid's scene object (shown and hidden as a whole) and the object whose Tilemap is painted. Tiles
// are made once per sprite and shared by every cell showing that sprite. The map may go with its
// scene: every call checks it still exists, and one that is gone is logged once (until the next
// CreatGrid) and changes nothing.
#include <memory>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

namespace engine {
class GameObject;
class Sprite;
class Tile;
class Tilemap;
}  // namespace engine

namespace services {

class ECLineGridMgr {
public:
    // Largest level InitData fills (cells).
    static constexpr long long kMaxCells = 1 << 20;
    // The first cell InitData fills.
    static constexpr int kFirstX = -94, kFirstY = -9;

    static ECLineGridMgr* GetInstance();

    void CreatGrid(engine::GameObject* grid, engine::GameObject* tilemapObject);
    // One tile showing `sprite` on every cell (x, y, 0), x from -94 to -94 + levelW - 1, y from -9 to
    // -9 + levelH - 1. Sizes that are not positive or past kMaxCells cells, and no sprite, are refused
    // (logged).
    bool InitData(int levelW, int levelH, std::shared_ptr<engine::Sprite> sprite);
    // The highlighted cells go back to `plain`; then each position's cell shows `highlight` and is
    // remembered as highlighted. No sprite is refused (logged, nothing changed).
    bool SetRedTile(const std::vector<glm::vec3>& positions, std::shared_ptr<engine::Sprite> plain,
                    std::shared_ptr<engine::Sprite> highlight);
    void ActiveTilemap();
    void HideTilemap();
    // Removes every tile of the map.
    void DeleteTile();

    engine::Tilemap* tilemap() const;
    const std::vector<glm::ivec3>& OldVectorList() const { return oldVectorList_; }

private:
    // The tile map when it still exists; else null, logged once for `what`.
    engine::Tilemap* LiveMap(const char* what);
    // The shared tile of a sprite.
    std::shared_ptr<engine::Tile> TileFor(const std::shared_ptr<engine::Sprite>& sprite);

    std::weak_ptr<engine::Tilemap> tilemap_;
    std::weak_ptr<engine::GameObject> grid_;
    std::vector<glm::ivec3> oldVectorList_;
    std::vector<std::pair<engine::Sprite*, std::shared_ptr<engine::Tile>>> tiles_;
    bool reportedGone_ = false;
};

}  // namespace services
