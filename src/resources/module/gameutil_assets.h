#pragma once
// GameUtil's asset functions over the bundle loader: AsyncLoad, GetSpriteAtlas, RemoveAssetRef and
// LuaForceUnloadResource.
//
// An asset handed to a script is a new registry entry (pushed with the class table of its run-time
// type) and an asset reference, a number given beside it. RemoveAssetRef(ref) removes that entry, and
// only that one: references are numbers of their own, never reused, kept in a side table with the
// entry they were given for. A reference whose userdata was collected meanwhile, or whose address now
// belongs to another object, removes nothing.
//
// AsyncLoad's callback runs only while the Lua state it was given in is open.
#include <cstddef>
#include <cstdint>

#include "lua/module/shell_module.h"

namespace resources {

void ProvideAssetGameUtil(GameUtilTable& table);

// The references that still stand for a registry entry (tests).
size_t LiveAssetRefCount();

}  // namespace resources
