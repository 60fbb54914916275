#pragma once
// Lua class names of the tile-map types. Bindings that return or take them include this.
#include "lua/bind/names.h"

namespace engine {
class Tile;
class Grid;
class Tilemap;
class TilemapRenderer;
}  // namespace engine

ECS_LUA_NAME(engine::Tile, "Tile");
ECS_LUA_NAME(engine::Grid, "Grid");
ECS_LUA_NAME(engine::Tilemap, "Tilemap");
ECS_LUA_NAME(engine::TilemapRenderer, "TilemapRenderer");
