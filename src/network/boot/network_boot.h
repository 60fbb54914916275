#pragma once
// Connects TCP networking to the game's start-up: adds the NetworkEventMgr binding class to
// Lua_Register and sets EntryPoint's network hooks: start after StartGame, per-frame delivery before
// TickGame, stop after ReleaseGame (before the Lua state closes). Call once, before the entry
// behaviour starts.
namespace Network {

void InstallNetworking();

}  // namespace Network
