#pragma once
// Every asset kind of this folder (asset_kinds.h has the registry and the kinds' stored ids; each
// kind's header describes its stored form and what it packs from).
#include "engine/assets/animator_controller.h"
#include "engine/assets/asset_bundle_manifest.h"
#include "engine/assets/asset_kinds.h"
#include "engine/assets/audio_clip.h"
#include "engine/assets/material.h"
#include "engine/assets/skeleton_data.h"
#include "engine/assets/sprite.h"
#include "engine/assets/sprite_atlas.h"
#include "engine/assets/texture2d.h"
#include "engine/scene/resources.h"  // engine::TextAsset, shared with the built-in resources
