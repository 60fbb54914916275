/*
 * Registers the loader component type, then attaches the web request and asynchronous operation
 * systems to the player it is given.
 */
#include "resources/loader/resources_install.h"

#include "engine/assets/asset_bundle.h"
#include "engine/loop/player.h"
#include "engine/net/web_request.h"
#include "resources/loader/asset_bundle_loader.h"

namespace resources {

void InstallResources(engine::Player& player) {
    RegisterResourcesLoaderComponents();
    engine::WebRequests::AttachTo(player);
    engine::AsyncOperations::AttachTo(player);
}

}  // namespace resources
