#pragma once
// Connects the resource layer to a player (call once from the shell's startup hook):
//   - web requests (engine::WebRequests) and bundle and asset loads (engine::AsyncOperations) are
//     polled in the player's Poll phase;
//   - AssetBundleLoader is registered with the type registry.
// Call it once per player: each call adds the two systems again.
namespace engine {
class Player;
}

namespace resources {

void InstallResources(engine::Player& player);

}  // namespace resources
