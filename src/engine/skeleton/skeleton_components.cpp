/*
 * Turns skeleton assets into posed, drawable characters. An asset's JSON is parsed into a model
 * shared through a cache, and a component's Initialize builds its own skeleton on that model, with
 * an animation state beside it in the animated kinds. A per-frame system advances the state and
 * poses the bones. Geometry is built from the pose on demand, either as world-space draw items or
 * as parts of a canvas mesh. Until Initialize has succeeded there is no skeleton, and updating and
 * drawing do nothing.
 */
#include "engine/skeleton/skeleton_components.h"

#include <map>

#include "engine/core/scene_query.h"
#include "engine/core/time.h"
#include "engine/assets/asset_ref.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/shader.h"
#include "engine/ui/graphic.h"

#include <cmath>

namespace engine {

namespace {

struct CacheEntry {
    std::weak_ptr<SkeletonData> asset;
    std::weak_ptr<skel::SkeletonData> model;
};
// Built on first use, so it does not depend on the order in which static objects are initialised.
std::map<const SkeletonData*, CacheEntry>& Cache() {
    static std::map<const SkeletonData*, CacheEntry> cache;
    return cache;
}

}  // namespace

std::shared_ptr<skel::SkeletonData> SkeletonModelOf(const std::shared_ptr<SkeletonData>& asset) {
    if (!asset) return nullptr;
    auto& cache = Cache();
    std::erase_if(cache, [](const auto& kv) { return kv.second.asset.expired(); });
    auto it = cache.find(asset.get());
    // The key is a bare address, which a later asset could reuse, so an entry counts only if its
    // weak pointer still leads to this very asset. If nobody holds the model any more, lock gives
    // null and the JSON is parsed again.
    if (it != cache.end() && it->second.asset.lock() == asset)
        if (auto model = it->second.model.lock()) return model;
    std::string error;
    auto model = skel::SkeletonData::Parse(asset->json(), &error);
    if (!model) {
        Log::Error("skeleton data " + asset->name() + ": " + error);
        return nullptr;
    }
    model->name = asset->name();
    // The model keeps its asset alive while skeletons use it.
    std::shared_ptr<skel::SkeletonData> held(model.get(), [model, asset](skel::SkeletonData*) {});
    cache[asset.get()] = {asset, held};
    return held;
}

// Only looks in the cache and never parses: an asset with no live model has 0 users.
int SkeletonUsers(const std::shared_ptr<SkeletonData>& asset) {
    if (!asset) return 0;
    auto it = Cache().find(asset.get());
    if (it == Cache().end() || it->second.asset.lock() != asset) return 0;
    auto model = it->second.model.lock();
    return model ? model->users() : 0;
}

void SkeletonRenderer::Initialize(bool overwrite) {
    if (skeleton_ && !overwrite) return;
    // Cleared before the model is fetched, so a missing or unparsable asset leaves the component
    // with no skeleton rather than the old one.
    ClearState();
    auto model = SkeletonModelOf(skeletonDataAsset);
    if (!model) return;
    skeleton_ = std::make_unique<skel::Skeleton>(model);
    // An empty name or "default" needs no call, since attachment lookup falls back to the default
    // skin anyway. An unknown skin only warns, and the skeleton is still used.
    if (!initialSkinName.empty() && initialSkinName != "default" && !skeleton_->SetSkin(initialSkinName))
        Log::Warning("skeleton " + model->name + ": skin not found: " + initialSkinName);
    skeleton_->flipX = initialFlipX;
    skeleton_->flipY = initialFlipY;
    skeleton_->UpdateWorldTransform();
}

void SkeletonRenderer::ClearState() {
    skeleton_.reset();
    resolved_.clear();
    logged_.clear();
}

void SkeletonAnimation::Initialize(bool overwrite) {
    if (skeleton_ && !overwrite) return;
    SkeletonRenderer::Initialize(overwrite);
    if (!skeleton_) return;
    state_ = std::make_unique<skel::AnimationState>(skeleton_->data());
    // A step of 0 seconds shows the animation's first pose at once instead of the setup pose until
    // the next frame. With an empty or unknown name the setup pose from the base Initialize stays.
    if (!AnimationName.empty() && state_->SetAnimation(0, AnimationName, loop)) UpdateSkeleton(0);
}

void SkeletonAnimation::ClearState() {
    state_.reset();
    SkeletonRenderer::ClearState();
}

void SkeletonAnimation::UpdateSkeleton(float delta) {
    if (!skeleton_ || !state_) return;
    state_->Update(delta * timeScale);
    if (!skeleton_ || !state_) return;  // a listener may have cleared it
    // Bones restart from the setup pose each frame, so one that no timeline moves does not keep an
    // old pose; slots are not reset here. World transforms come last because they are derived from
    // the local pose Apply leaves.
    skeleton_->SetBonesToSetupPose();
    state_->Apply(*skeleton_);
    skeleton_->UpdateWorldTransform();
}

// ---- drawing

namespace {
SkeletonRenderer::PageResolver& Pages() {
    static SkeletonRenderer::PageResolver r;
    return r;
}
}  // namespace

void SkeletonRenderer::SetPageResolver(PageResolver r) { Pages() = std::move(r); }

const Material& SkeletonRenderer::DefaultMaterial() {
    static const Material m = [] {
        Material d("Skeleton-Default");
        d.shader = "Sprites/Default";
        return d;
    }();
    return m;
}

// Looks first in atlasTextures, where a null element counts as absent, then in the pages named by
// the model. An installed resolver gets the full page name and replaces the sprite lookup
// entirely, even if it finds nothing; without one, "hero.png" is looked up as the sprite "hero".
// ClearState forgets the results, so pages are asked for again after it.
Texture* SkeletonRenderer::PageTexture(int page) const {
    if (page < 0) return nullptr;
    const size_t i = size_t(page);
    if (i < atlasTextures.size() && atlasTextures[i]) return atlasTextures[i].get();
    if (!skeleton_ || i >= skeleton_->data()->pages.size()) return nullptr;
    if (resolved_.size() <= i) resolved_.resize(i + 1);
    auto& [tried, texture] = resolved_[i];
    if (!tried) {  // asked once per skeleton: a missing page is not looked up every frame
        tried = true;
        const std::string& name = skeleton_->data()->pages[i];
        if (Pages()) texture = Pages()(name);
        else if (auto sprite = Image::ResolveSprite(name.ends_with(".png") ? name.substr(0, name.size() - 4) : name))
            texture = sprite->texture();
    }
    return texture.get();
}

// The result refers to geometry_, which the next call overwrites, so use it before building again.
// World drawing passes 1 / pixelsPerUnit: at 100, a point 250 units out lands at 2.5.
const skel::SkeletonGeometry& SkeletonRenderer::BuildGeometry(float scale) const {
    auto pageSize = [this](int page) {
        const Texture* t = PageTexture(page);
        return t ? glm::vec2(float(t->width()), float(t->height())) : glm::vec2(0.0f);
    };
    auto bad = [this](int slot, const skel::Attachment& a, const std::string& why) {
        // Keyed by attachment and reason, so a fault that recurs every frame is logged once until
        // ClearState.
        if (!logged_.emplace(&a, why).second) return;
        const std::string& slotName = skeleton_->data()->slots[size_t(slot)].name;
        Log::Error(std::string(TypeName()) + " " + (gameObject() ? gameObject()->name() : std::string()) +
                   ": attachment \"" + a.name + "\" in slot \"" + slotName + "\": " + why + "; not drawn");
    };
    if (skeleton_) geometry_.Build(*skeleton_, pageSize, scale, bad);
    else geometry_ = {};
    return geometry_;
}

bool SkeletonRenderer::WorldBounds(glm::vec3* center, glm::vec3* extents) const {
    if (!skeleton_) return false;
    const auto& g = BuildGeometry(1.0f / skeleton_->data()->pixelsPerUnit);
    // Without vertices the limits below would stay infinite and the centre would be NaN. On false
    // the outputs are left untouched.
    if (g.vertices.empty()) return false;
    const glm::mat4& m = transform()->localToWorldMatrix();
    glm::vec3 lo(INFINITY), hi(-INFINITY);
    // Each vertex is transformed before measuring, which keeps the box tight when the object is
    // rotated.
    for (const auto& v : g.vertices) {
        const glm::vec3 w(m * glm::vec4(v.position, 1.0f));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    }
    *center = (lo + hi) * 0.5f;
    *extents = (hi - lo) * 0.5f;
    return true;
}

void SkeletonRenderer::Render(RenderContext& ctx) {
    if (!skeleton_) return;
    const auto& g = BuildGeometry(1.0f / skeleton_->data()->pixelsPerUnit);
    if (g.runs.empty()) return;
    const glm::mat4& m = transform()->localToWorldMatrix();
    // Keeps its capacity between calls, and is refilled for each run.
    thread_local std::vector<render::Vertex> verts;
    // Measured once from the object's origin, so the sort values of all runs are equal and only
    // the order of adding tells them apart.
    const float distance = ctx.DistanceOf(glm::vec3(m[3]));
    for (const skel::DrawRun& run : g.runs) {
        verts.assign(g.vertices.begin() + run.firstVertex, g.vertices.begin() + run.firstVertex + run.vertexCount);
        for (auto& v : verts) v.position = glm::vec3(m * glm::vec4(v.position, 1.0f));
        render::DrawState s = StateFor(sharedMaterial().get(), DefaultMaterial());
        // An additive run overrides the shader even when a custom material is set.
        if (run.additive) s.shader = Shader::Find("Legacy Shaders/Particles/Additive").get();
        s.mainTexture = PageTexture(run.page);
        s.depthTest = false;
        DrawItem& item = ctx.list->Add(
            s, verts, std::span<const uint32_t>(g.indices.data() + run.firstIndex, run.indexCount));
        // A negative queue on the material means it sets none, and 3000 is used.
        item.queue = s.material->renderQueue >= 0 ? s.material->renderQueue : 3000;
        item.sortingLayer = sortingLayerID();
        item.sortingOrder = sortingOrder;
        item.distance = distance;
    }
}

// Vertices and indices are replaced but parts are appended, and their offsets count from the start
// of this skeleton's arrays, so parts should arrive empty. Scale 1 makes one skeleton unit one
// local unit.
void SkeletonGraphic::PopulateCanvasGeometry(std::vector<render::Vertex>& verts, std::vector<uint32_t>& idx,
                                             std::vector<CanvasGeometry::Part>& parts) {
    if (!skeleton_) return;
    const auto& g = BuildGeometry(1.0f);
    const glm::mat4& m = transform()->localToWorldMatrix();
    verts = g.vertices;
    for (auto& v : verts) v.position = glm::vec3(m * glm::vec4(v.position, 1.0f));
    idx = g.indices;
    for (const skel::DrawRun& run : g.runs)
        parts.push_back({PageTexture(run.page),
                         run.additive ? Shader::Find("Legacy Shaders/Particles/Additive").get() : nullptr,
                         run.firstVertex, run.vertexCount, run.firstIndex, run.indexCount});
}

void RegisterSkeletonComponents() {
    // The casts turn pointers to members of Renderer into pointers to members of SkeletonRenderer,
    // so that they match the type being registered.
    TypeRegistry::Register<SkeletonRenderer>("SkeletonRenderer")
        .Field("skeletonDataAsset", &SkeletonRenderer::skeletonDataAsset)
        .Field("initialSkinName", &SkeletonRenderer::initialSkinName)
        .Field("initialFlipX", &SkeletonRenderer::initialFlipX)
        .Field("initialFlipY", &SkeletonRenderer::initialFlipY)
        .Field("sortingLayerName", static_cast<std::string SkeletonRenderer::*>(&Renderer::sortingLayerName))
        .Field("sortingOrder", static_cast<int SkeletonRenderer::*>(&Renderer::sortingOrder));
    TypeRegistry::Register<SkeletonAnimation, SkeletonRenderer>("SkeletonAnimation")
        .Field("AnimationName", &SkeletonAnimation::AnimationName)
        .Field("loop", &SkeletonAnimation::loop)
        .Field("timeScale", &SkeletonAnimation::timeScale);
    TypeRegistry::Register<SkeletonGraphic, SkeletonAnimation>("SkeletonGraphic");
}

int InstallSkeletons(Player& player) {
    // The delta is read once, so all skeletons advance by the same time in a frame. Components not
    // yet initialised are skipped by UpdateSkeleton itself.
    return player.AddSystem(
        FramePhase::Skeletons,
        [] {
            const float dt = Time::deltaTime();
            for (SkeletonAnimation* s : FindObjectsOfType<SkeletonAnimation>()) s->UpdateSkeleton(dt);
        },
        "skeletons");
}

}  // namespace engine
