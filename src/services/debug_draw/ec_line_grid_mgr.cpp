/*
 * Fills a rectangle of cells with one sprite and switches chosen cells to a highlight sprite and
 * back. CreatGrid has to come first: it keeps weak references to the grid object and the map and
 * clears what belonged to the map before. The painting calls then reach the map through LiveMap
 * and get shared tiles from TileFor. SetRedTile stores its cells in oldVectorList_ so that the
 * next call can restore them. ActiveTilemap and HideTilemap need only the grid object.
 */
#include "services/debug_draw/ec_line_grid_mgr.h"

#include <cmath>
#include <string>

#include "engine/assets/sprite.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/log/log.h"
#include "engine/tilemap/tilemap.h"

namespace services {

namespace {

// Tiles kept per sprite before the cache starts again (cells keep the tiles they show).
constexpr size_t kMaxCachedTiles = 64;

}  // namespace

ECLineGridMgr* ECLineGridMgr::GetInstance() {
    static ECLineGridMgr* instance = new ECLineGridMgr();  // lives for the process
    return instance;
}

void ECLineGridMgr::CreatGrid(engine::GameObject* grid, engine::GameObject* tilemapObject) {
    grid_ = engine::IsAlive(grid) ? engine::Share(grid) : nullptr;
    // Cleared first, so an object without a Tilemap leaves no map at all instead of the one from
    // the previous call.
    tilemap_.reset();
    if (engine::IsAlive(tilemapObject)) {
        if (auto* map = tilemapObject->GetComponent<engine::Tilemap>()) tilemap_ = engine::Share(map);
    }
    // These cells were highlighted on the previous map; if kept, the next SetRedTile would paint
    // plain tiles at the same places on the new one.
    oldVectorList_.clear();
    tiles_.clear();
    reportedGone_ = false;
    if (tilemap_.expired())
        engine::Log::Error("ECLineGridMgr.CreatGrid: " +
                           (tilemapObject ? "the object " + tilemapObject->name() + " has no Tilemap"
                                          : std::string("no tile map object")));
}

engine::Tilemap* ECLineGridMgr::tilemap() const {
    // Locking alone is not enough, since a shared reference can outlast the object's destruction
    // in the engine; hence the IsAlive tests. The result is non-owning, so fetch it again for each
    // call instead of storing it.
    auto map = tilemap_.lock();
    return engine::IsAlive(map) && engine::IsAlive(map->gameObject()) ? map.get() : nullptr;
}

engine::Tilemap* ECLineGridMgr::LiveMap(const char* what) {
    if (engine::Tilemap* map = tilemap()) return map;
    // The flag is shared by all callers: after InitData has reported a missing map, DeleteTile
    // stays silent until CreatGrid resets it.
    if (!reportedGone_)
        engine::Log::Error(std::string("ECLineGridMgr.") + what +
                           ": no tile map (CreatGrid was not called, or its map was destroyed with its scene); "
                           "nothing is changed until CreatGrid is called again");
    reportedGone_ = true;
    return nullptr;
}

std::shared_ptr<engine::Tile> ECLineGridMgr::TileFor(const std::shared_ptr<engine::Sprite>& sprite) {
    for (const auto& [key, tile] : tiles_)
        if (key == sprite.get()) return tile;
    // The 65th distinct sprite empties the cache and becomes its only entry. A sprite seen earlier
    // then gets a new tile, so two cells with different tiles may still show the same sprite.
    if (tiles_.size() >= kMaxCachedTiles) tiles_.clear();
    auto tile = engine::Tile::Create(sprite);
    tiles_.emplace_back(sprite.get(), tile);  // the tile holds the sprite, so the key stays valid
    return tile;
}

bool ECLineGridMgr::InitData(int levelW, int levelH, std::shared_ptr<engine::Sprite> sprite) {
    // Widened before multiplying, because 65536 x 65536 does not fit an int. The limit is 1048576
    // cells: 1024 x 1024 is accepted, 1025 x 1024 refused.
    if (levelW <= 0 || levelH <= 0 || static_cast<long long>(levelW) * levelH > kMaxCells) {
        engine::Log::Error("ECLineGridMgr.InitData: a level of " + std::to_string(levelW) + " x " +
                           std::to_string(levelH) + " cells is refused (each side at least 1, at most " +
                           std::to_string(kMaxCells) + " cells)");
        return false;
    }
    if (!engine::IsAlive(sprite)) {
        engine::Log::Error("ECLineGridMgr.InitData: no sprite for the tiles");
        return false;
    }
    engine::Tilemap* map = LiveMap("InitData");
    if (map == nullptr) return false;
    auto tile = TileFor(sprite);
    // A 3 x 2 level fills x -94 to -92 and y -9 to -8. Cells outside the rectangle keep their
    // tiles, so a smaller level painted over a larger one does not remove the rest.
    for (int y = 0; y < levelH; ++y)
        for (int x = 0; x < levelW; ++x) map->SetTile({kFirstX + x, kFirstY + y, 0}, tile);
    return true;
}

bool ECLineGridMgr::SetRedTile(const std::vector<glm::vec3>& positions, std::shared_ptr<engine::Sprite> plain,
                               std::shared_ptr<engine::Sprite> highlight) {
    // Both sprites are checked before any cell changes, so a refusal leaves the current highlight
    // as it was.
    if (!engine::IsAlive(plain) || !engine::IsAlive(highlight)) {
        engine::Log::Error(std::string("ECLineGridMgr.SetRedTile: no sprite for the ") +
                           (engine::IsAlive(plain) ? "highlighted" : "plain") + " tiles");
        return false;
    }
    engine::Tilemap* map = LiveMap("SetRedTile");
    if (map == nullptr) return false;
    auto plainTile = TileFor(plain);
    // Restoring comes before highlighting, so a cell in both the old and the new set ends
    // highlighted; the other order would turn it plain.
    for (const glm::ivec3& cell : oldVectorList_) map->SetTile(cell, plainTile);
    oldVectorList_.clear();
    auto highlightTile = TileFor(highlight);
    for (const glm::vec3& p : positions) {
        // NaN and infinity have no meaningful integer cell, so such positions are skipped and the
        // rest still painted.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        const glm::ivec3 cell = map->WorldToCell(p);
        map->SetTile(cell, highlightTile);
        oldVectorList_.push_back(cell);
    }
    return true;
}

void ECLineGridMgr::ActiveTilemap() {
    // Unlike the painting calls, a missing grid is passed over without a log entry.
    if (auto grid = grid_.lock(); engine::IsAlive(grid)) grid->SetActive(true);
}

void ECLineGridMgr::HideTilemap() {
    if (auto grid = grid_.lock(); engine::IsAlive(grid)) grid->SetActive(false);
}

void ECLineGridMgr::DeleteTile() {
    if (engine::Tilemap* map = LiveMap("DeleteTile")) map->ClearAllTiles();
}

}  // namespace services
