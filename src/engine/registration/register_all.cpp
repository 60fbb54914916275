/*
 * Wraps the engine's subsystems in small Module objects, so that whoever runs a game can treat
 * them alike: register component types, register asset kinds, install systems on a Player, and
 * clean up at the run's end. AddEngineModules fills the caller's list with them, while
 * RegisterEngineTypes and RegisterEngineAssetKinds build a short-lived list of their own and call
 * a single hook on it, with no Player involved. Two functions here also join subsystems through
 * function pointers: RaycastColliders gives the event system camera rays and collider hits, and
 * ObjectSeen answers visibility queries. Their modules set those pointers on install and set them
 * back to null in OnRunEnd.
 */
#include "engine/registration/register_all.h"

#include "engine/anim/animation.h"
#include "engine/anim/animation_clip.h"
#include "engine/anim/animator.h"
#include "engine/assets/asset_bundle.h"
#include "engine/audio/audio_clip_request.h"
#include "engine/audio/audio_mixer.h"
#include "engine/camera/camera.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/effects/particle_system.h"
#include "engine/lighting/lighting.h"
#include "engine/core/visibility.h"
#include "engine/host/gl_context.h"
#include "engine/module/module.h"
#include "engine/net/web_request.h"
#include "engine/events/physics_raycaster.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics2d.h"
#include "engine/render/render_module.h"
#include "engine/render/renderer.h"
#include "engine/skeleton/skeleton_components.h"
#include "engine/skinning/skinned_mesh_renderer.h"
#include "engine/tilemap/tilemap.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_animation.h"
#include "engine/ui/font_asset.h"
#include "engine/ui/graphic.h"
#include "engine/ui/gui.h"

namespace engine {

namespace {

class CoreModule final : public Module {
public:
    std::string_view Name() const override { return "core"; }
    void RegisterTypes() override { RegisterCoreComponents(); }
};

class NetModule final : public Module {
public:
    std::string_view Name() const override { return "net"; }
    void InstallSystems(Player& player) override { WebRequests::AttachTo(player); }
};

class AssetsModule final : public Module {
public:
    std::string_view Name() const override { return "assets"; }
    void InstallSystems(Player& player) override { AsyncOperations::AttachTo(player); }
};

class AudioModule final : public Module {
public:
    std::string_view Name() const override { return "audio"; }
    void RegisterTypes() override { RegisterAudioComponents(); }
    // The mixer is a single shared instance, reached through Instance(), so it outlives the Player
    // it is installed on; that is why OnRunEnd has to reset it before another run uses it.
    void InstallSystems(Player& player) override {
        AudioMixer::Instance().Install(player);
        AudioClipRequest::AttachTo(player);
    }
    // After the objects are gone (and the runner has written --audio-out).
    void OnRunEnd() override { AudioMixer::Instance().Reset(); }
};

class SkeletonModule final : public Module {
public:
    std::string_view Name() const override { return "skeleton"; }
    void RegisterTypes() override { RegisterSkeletonComponents(); }
    void InstallSystems(Player& player) override { InstallSkeletons(player); }
};

// Canvases, graphics, controls, layout, the event system and its raycasters.
class UiModule final : public Module {
public:
    std::string_view Name() const override { return "ui"; }
    void RegisterTypes() override { RegisterUiComponents(); }
    void RegisterAssetKinds() override { RegisterFontAssetKind(); }
    void InstallSystems(Player& player) override {
        Graphic::AttachFades(player);
        GUI::AttachTo(player);
    }
};

class CameraModule final : public Module {
public:
    std::string_view Name() const override { return "camera"; }
    void RegisterTypes() override { RegisterCameraComponents(); }
};

// The event system's collider raycasters ask the camera of their object for the pointer's ray and
// the physics worlds for the colliders along it.
bool RaycastColliders(const PhysicsRaycastQuery& q, std::vector<PhysicsRaycastHit>& hits, float* depth) {
    // An object with no camera, or with one that is disabled or inactive, returns false before
    // hits or depth is touched, so the caller must not read depth in that case.
    auto* camera = q.camera ? q.camera->GetComponent<Camera>() : nullptr;
    if (!camera || !camera->isActiveAndEnabled()) return false;
    *depth = camera->depth;
    // The pointer position has two dimensions; the z of 0 only fills the third component that
    // ScreenPointToRay takes.
    const Ray ray = camera->ScreenPointToRay({q.screenPosition.x, q.screenPosition.y, 0.0f});
    // A collider has to be on a layer that both the raycaster and the camera accept. With layer
    // mask 0b0110 and culling mask 0b0011, only 0b0010 is left. The cast to unsigned keeps the bit
    // pattern, so a mask of -1 selects all 32 layers.
    const uint32_t mask = uint32_t(q.layerMask) & camera->cullingMask;
    // The cast is as long as the camera's visible depth: near 0.5 and far 100 give a range of
    // 99.5.
    const float range = camera->farClipPlane - camera->nearClipPlane;
    if (q.twoD) {
        // 2D points and normals are lifted to three components with z 0, so the caller gets one
        // hit type for both worlds. Hits are appended in the order the query gives them; neither
        // branch clears or sorts the caller's list.
        for (const auto& h : Physics2D::GetRayIntersectionAll(ray, range, mask)) {
            if (h.collider) hits.push_back({h.collider->gameObject(), h.distance, {h.point, 0.0f}, {h.normal, 0.0f}});
        }
    } else {
        for (const auto& h : Physics::RaycastAll(ray, range, mask))
            if (h.collider) hits.push_back({h.collider->gameObject(), h.distance, h.point, h.normal});
    }
    // True means that a usable camera was found, not that something was hit; hits may have gained
    // no entries.
    return true;
}

class PhysicsModule final : public Module {
public:
    std::string_view Name() const override { return "physics"; }
    void RegisterTypes() override { RegisterPhysicsComponents(); }
    void InstallSystems(Player& player) override {
        Physics::AttachTo(player);
        PhysicsRaycaster::SetProvider(&RaycastColliders);
    }
    // The provider is removed before the physics state is reset, so from then on the event system
    // has no route from here into worlds that are being emptied.
    void OnRunEnd() override {
        PhysicsRaycaster::SetProvider(nullptr);
        Physics::Reset();
    }
};

class TweenModule final : public Module {
public:
    std::string_view Name() const override { return "tween"; }
    void RegisterTypes() override { tween::RegisterTweenComponents(); }
    void InstallSystems(Player& player) override { tween::Tweens::AttachTo(player); }
    // The tweens of the run hold callbacks into its objects and scripts.
    void OnRunEnd() override { tween::Tweens::Reset(); }
};

// Types, asset kinds and systems are separate hooks because tools may need just one of them:
// reading an animation clip takes the asset kind but neither a Player nor the two per-frame
// systems.
class AnimationModule final : public Module {
public:
    std::string_view Name() const override { return "animation"; }
    void RegisterTypes() override { RegisterAnimationComponents(); }
    void RegisterAssetKinds() override { RegisterAnimationKinds(); }
    void InstallSystems(Player& player) override {
        Animation::AttachTo(player);
        Animator::AttachTo(player);
    }
};

// Line renderers, particle systems, tile maps, skinned meshes, lights and the render and quality
// settings (reset at the run's end).
class EffectsModule final : public Module {
public:
    std::string_view Name() const override { return "effects"; }
    void RegisterTypes() override {
        RegisterEffectComponents();
        RegisterTilemapComponents();
        RegisterSkinningComponents();
        RegisterLightingComponents();
    }
    // These settings are reset through static calls and belong to no scene object, so destroying
    // the run's objects would not restore them; without the reset, one run's values would carry
    // over into the next.
    void OnRunEnd() override {
        RenderSettings::Reset();
        QualitySettings::Reset();
    }
};

// Searches depth first and stops at the first visible renderer. An inactive object ends the search
// for its whole subtree, since its children cannot be active in the hierarchy either.
bool AnyRendererVisible(const GameObject& go) {
    if (!go.activeInHierarchy()) return false;
    for (const auto& c : go.components())
        if (auto* r = dynamic_cast<const Renderer*>(c.get()); r && r->isVisible()) return true;
    // Children count as well, so an animated root without a renderer of its own is seen as soon as
    // one of its parts is.
    for (const Transform* child : go.transform()->children())
        if (child->gameObject() && AnyRendererVisible(*child->gameObject())) return true;
    return false;
}

// Renderer visibility for the animation components' culling: while no host context is set, no
// frame is drawn and nothing counts as hidden.
bool ObjectSeen(const GameObject& go) { return !host::CurrentContext() || AnyRendererVisible(go); }

// The query is a plain function pointer without state, so installing it again for a new run simply
// sets the same value, and the Player argument is not needed.
class VisibilityModule final : public Module {
public:
    std::string_view Name() const override { return "visibility"; }
    void InstallSystems(Player&) override { RendererVisibility::SetQuery(&ObjectSeen); }
    void OnRunEnd() override { RendererVisibility::SetQuery(nullptr); }
};

}  // namespace

// The order here is the order in which the two loops below call the modules, and the order in
// which the caller's list receives them. A module that relies on another's registration or
// installation belongs after it.
void AddEngineModules(ModuleList& list) {
    list.Add<CoreModule>();
    list.Add<NetModule>();
    list.Add<AssetsModule>();
    list.Add<TweenModule>();
    list.Add<AnimationModule>();
    list.Add<AudioModule>();
    list.Add<SkeletonModule>();
    list.Add<CameraModule>();
    list.Add<PhysicsModule>();
    list.Add<UiModule>();
    list.Add<RenderModule>();
    list.Add<EffectsModule>();
    list.Add<VisibilityModule>();
}

// The list and its modules are destroyed on return, so what RegisterTypes records must not point
// back into the module object. No systems are installed and no OnRunEnd follows.
void RegisterEngineTypes() {
    ModuleList list;
    AddEngineModules(list);
    for (auto& m : list.modules()) m->RegisterTypes();
}

void RegisterEngineAssetKinds() {
    ModuleList list;
    AddEngineModules(list);
    for (auto& m : list.modules()) m->RegisterAssetKinds();
}

}  // namespace engine
