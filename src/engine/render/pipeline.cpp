#include "engine/render/pipeline.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/app/application.h"
#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/scene_query.h"
#include "engine/core/transform.h"
#include "engine/host/gl_context.h"
#include "engine/log/log.h"
#include "engine/render/gl.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/ui_draw.h"
#include "engine/ui/graphic.h"

namespace engine {

namespace {

render::FrameStats g_stats;
bool g_batching = true;
uint64_t g_frame = 0;

struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& m) {
        const glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
        const glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
        const glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
        const glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
    }
    bool Intersects(const glm::vec3& c, const glm::vec3& e) const {
        for (const glm::vec4& p : planes) {
            const float d = p.x * c.x + p.y * c.y + p.z * c.z + p.w;
            const float r = std::abs(p.x) * e.x + std::abs(p.y) * e.y + std::abs(p.z) * e.z;
            if (d + r < 0) return false;
        }
        return true;
    }
};

// Draws the items of a list in the given order: the list's vertices go to the device once, the
// indices in draw order; neighbours that can share a call are one range.
void Submit(render::Device& device, DrawList& list, const std::vector<uint32_t>& order) {
    if (order.empty()) return;
    struct Range {
        const DrawItem* item;
        uint32_t first, count;
    };
    thread_local std::vector<uint32_t> idx;
    thread_local std::vector<Range> ranges;
    idx.clear();
    ranges.clear();
    for (size_t i = 0; i < order.size(); ++i) {
        const DrawItem& it = list.items[order[i]];
        const bool join = g_batching && !ranges.empty() && !it.hasModel && !ranges.back().item->hasModel &&
                          it.state.SameBatch(ranges.back().item->state);
        if (!join) ranges.push_back({&it, uint32_t(idx.size()), 0});
        idx.insert(idx.end(), list.indices.begin() + it.firstIndex, list.indices.begin() + it.firstIndex + it.indexCount);
        ranges.back().count += it.indexCount;
    }
    device.Upload(list.vertices, idx);
    const glm::mat4 identity(1.0f);
    for (const Range& r : ranges) device.DrawUploaded(r.item->state, r.first, r.count, r.item->hasModel ? r.item->model : identity);
}

// Opaque items (queue <= 2500) first by queue, front to back; then transparent ones by sorting
// layer, sorting order, queue, back to front; ties keep the order they were added in. The keys are
// copied out of the items first, so the sort touches a small array only.
const std::vector<uint32_t>& SortedWorld(const DrawList& list) {
    struct Key {
        int32_t group, layer, order, queue;  // group 0 opaque, 1 transparent
        float distance;                      // negated for transparent items: always ascending
        uint32_t sequence, item;
    };
    thread_local std::vector<Key> keys;
    thread_local std::vector<uint32_t> order;
    keys.resize(list.items.size());
    for (uint32_t i = 0; i < keys.size(); ++i) {
        const DrawItem& it = list.items[i];
        const bool opaque = it.queue <= 2500;
        const float d = std::isnan(it.distance) ? 0.0f : it.distance;
        keys[i] = opaque ? Key{0, 0, 0, it.queue, d, it.sequence, i}
                         : Key{1, it.sortingLayer, it.sortingOrder, it.queue, -d, it.sequence, i};
    }
    std::sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
        if (x.group != y.group) return x.group < y.group;
        if (x.layer != y.layer) return x.layer < y.layer;
        if (x.order != y.order) return x.order < y.order;
        if (x.queue != y.queue) return x.queue < y.queue;
        if (x.distance != y.distance) return x.distance < y.distance;
        return x.sequence < y.sequence;
    });
    order.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].item;
    return order;
}

const std::vector<uint32_t>& InOrder(const DrawList& list) {
    thread_local std::vector<uint32_t> order;
    order.resize(list.items.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    return order;
}

// Draw lists kept from frame to frame, so their storage is reused; a nested use takes another.
class PooledList {
public:
    PooledList() {
        auto& pool = Pool();
        if (InUse() == pool.size()) pool.push_back(std::make_unique<DrawList>());
        list_ = pool[InUse()++].get();
        list_->Clear();
    }
    ~PooledList() { --InUse(); }
    PooledList(const PooledList&) = delete;
    PooledList& operator=(const PooledList&) = delete;
    DrawList& operator*() const { return *list_; }
    DrawList* operator->() const { return list_; }

private:
    static std::vector<std::unique_ptr<DrawList>>& Pool() {
        static auto* pool = new std::vector<std::unique_ptr<DrawList>>;
        return *pool;
    }
    static size_t& InUse() {
        static size_t n = 0;
        return n;
    }
    DrawList* list_;
};

std::set<const Camera*>& BadViewportLogged() {
    static std::set<const Camera*> s;
    return s;
}

bool FiniteBox(const glm::vec3& c, const glm::vec3& e) {
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(c[i]) || !std::isfinite(e[i])) return false;
    return true;
}

// Renderers whose bounds are not numbers are not drawn (one error each until they are again).
bool BoundsUsable(const Renderer& r, const glm::vec3& c, const glm::vec3& e) {
    static std::set<const Renderer*> logged;
    if (FiniteBox(c, e)) {
        if (!logged.empty()) logged.erase(&r);
        return true;
    }
    if (logged.insert(&r).second)
        Log::Error("Renderer " + r.gameObject()->name() + ": its bounds are not finite numbers (a transform or size that is not a number); not drawn");
    return false;
}

// The camera a camera-mode root canvas is drawn through (the one it is placed in front of); null
// for other canvases and for camera-mode ones without a live camera (drawn as overlays).
const Camera* DrawnByCamera(Canvas& canvas) {
    if (canvas.renderMode != int(RenderMode::ScreenSpaceCamera)) return nullptr;
    return canvas.eventCamera();
}

// Draws one camera into the bound target (its viewport within it).
// `renderers`: the scene's renderers (inactive ones are skipped here).
bool DrawCamera(render::Device& device, Camera& camera, const std::vector<Renderer*>& renderers, std::string* error) {
    const glm::vec4 px = camera.pixelRect();
    const glm::ivec4 vp{int(std::lround(px.x)), int(std::lround(px.y)), int(std::lround(px.z)), int(std::lround(px.w))};
    if (vp.z <= 0 || vp.w <= 0) {
        std::string why = "Camera " + (camera.gameObject() ? camera.gameObject()->name() : std::string()) +
                          ": viewport of " + std::to_string(vp.z) + "x" + std::to_string(vp.w) +
                          " pixels is empty; not drawn";
        if (BadViewportLogged().insert(&camera).second) Log::Error(why);
        if (error) *error = std::move(why);
        return false;
    }
    BadViewportLogged().erase(&camera);
    device.SetViewport(vp);
    const int flags = camera.clearFlags;
    const bool clearColor = flags == int(CameraClearFlags::Skybox) || flags == int(CameraClearFlags::SolidColor);
    const bool clearDepth = flags != int(CameraClearFlags::Nothing);
    if (clearColor || clearDepth) device.ClearRect(vp, clearColor, camera.backgroundColor, clearDepth, clearDepth);
    const glm::mat4 view = camera.worldToCameraMatrix();
    const glm::mat4 vpm = camera.projectionMatrix() * view;
    device.SetViewProjection(vpm);
    const Frustum frustum(vpm);

    RenderContext ctx;
    PooledList pooled;
    DrawList& list = *pooled;
    ctx.camera = &camera;
    ctx.list = &list;
    ctx.orthographic = camera.orthographic;
    const glm::mat4 c2w = camera.cameraToWorldMatrix();
    ctx.cameraPosition = glm::vec3(c2w[3]);
    ctx.cameraForward = -glm::normalize(glm::vec3(c2w[2]));
    for (Renderer* r : renderers) {
        if (!r->isActiveAndEnabled() || !r->gameObject()) continue;
        if (!(camera.cullingMask & (1u << (r->gameObject()->layer() & 31)))) continue;
        glm::vec3 c, e;
        if (!r->WorldBounds(&c, &e) || !BoundsUsable(*r, c, e)) continue;
        if (!frustum.Intersects(c, e)) continue;
        r->internal_MarkSeen(g_frame);
        r->Render(ctx);
    }
    // 3D text on objects without a renderer.
    for (TextMesh* t : FindObjectsOfType<TextMesh>()) {
        GameObject* go = t->gameObject();
        if (!go || go->GetComponent<Renderer>()) continue;
        if (!(camera.cullingMask & (1u << (go->layer() & 31)))) continue;
        glm::vec3 c, e;
        if (!TextMeshWorldBounds(*t, &c, &e) || !frustum.Intersects(c, e)) continue;
        render::DrawState s;
        s.material = &TextMeshMaterial();
        s.shader = Shader::Find(s.material->shader).get();
        s.depthTest = true;
        AddTextMesh(*t, s, ctx, 0, 0);
    }
    // World-space canvases and this camera's camera-mode canvases, in its layers.
    const glm::vec2 vpOrigin(vp.x, vp.y), vpSize(vp.z, vp.w);
    auto toPixels = [&](glm::vec3 w) {
        glm::vec4 clip = vpm * glm::vec4(w, 1.0f);
        if (std::abs(clip.w) < 1e-6f) clip.w = 1e-6f;
        const glm::vec2 ndc(clip.x / clip.w, clip.y / clip.w);
        return vpOrigin + (ndc * 0.5f + 0.5f) * vpSize;
    };
    for (Canvas* canvas : Canvas::All()) {
        if (!canvas->isActiveAndEnabled() || !canvas->isRootCanvas()) continue;
        if (canvas->renderMode != int(RenderMode::WorldSpace) && DrawnByCamera(*canvas) != &camera) continue;
        if (!(camera.cullingMask & (1u << (canvas->gameObject()->layer() & 31)))) continue;
        PooledList pooledUi;
        DrawList& ui = *pooledUi;
        render::CollectCanvas(*canvas, device, ui, toPixels);
        // The canvas sorts as one transparent item at its distance; opaque things in front of it
        // hide it.
        const float d = ctx.DistanceOf(glm::vec3(canvas->transform()->localToWorldMatrix()[3]));
        for (const DrawItem& it : ui.items) {
            DrawItem& added = list.AddFrom(ui, it);
            added.state.depthTest = true;
            added.queue = 3000;
            added.distance = d;
            added.sortingOrder = canvas->sortingOrder;
            added.sortingLayer = SortingLayer::ValueOf(canvas->sortingLayerName);
        }
    }
    Submit(device, list, SortedWorld(list));
    ++device.stats().cameras;
    return true;
}

void DrawOverlayCanvases(render::Device& device) {
    std::vector<Canvas*> canvases;
    for (Canvas* c : Canvas::All())
        if (c->isActiveAndEnabled() && c->isRootCanvas() && c->renderMode != int(RenderMode::WorldSpace) &&
            !DrawnByCamera(*c))
            canvases.push_back(c);
    if (canvases.empty()) return;
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](Canvas* a, Canvas* b) { return a->effectiveSortingOrder() < b->effectiveSortingOrder(); });
    const glm::ivec2 size = device.targetSize();
    device.SetViewport({0, 0, size.x, size.y});
    device.SetViewProjection(glm::ortho(0.0f, float(size.x), 0.0f, float(size.y), -100000.0f, 100000.0f));
    // Masks of the canvases start from a clear stencil.
    device.Clear(false, {}, false, true);
    auto toPixels = [](glm::vec3 w) { return glm::vec2(w.x, w.y); };
    for (Canvas* c : canvases) {
        PooledList pooledList;
        DrawList& list = *pooledList;
        render::CollectCanvas(*c, device, list, toPixels);
        Submit(device, list, InOrder(list));
    }
}

std::vector<Camera*> CamerasInOrder() {
    std::vector<Camera*> cams = Camera::allCameras();
    // Cameras with a target texture first, so the screen's cameras can show what they drew.
    std::stable_partition(cams.begin(), cams.end(), [](Camera* c) { return c->targetTexture() != nullptr; });
    return cams;
}

}  // namespace

void RenderPipeline::SetBatching(bool on) { g_batching = on; }
const render::FrameStats& RenderPipeline::lastFrameStats() { return g_stats; }
uint64_t RenderPipeline::frameCount() { return g_frame; }

bool RenderPipeline::RenderFrame(std::string* error) {
    host::GlContext* ctx = host::CurrentContext();
    if (!ctx) {
        if (error) *error = "no host context: nothing is drawn";
        return false;
    }
    if (ctx->width() != Screen::width() || ctx->height() != Screen::height()) {
        std::string why;
        if (!ctx->Resize(Screen::width(), Screen::height(), &why)) {
            static std::string logged;
            if (logged != why) Log::Error("renderer: " + why);
            logged = why;
            if (error) *error = why;
            return false;
        }
    }
    render::Device* device = render::Device::Current();
    if (!device) {
        if (error) *error = "the host context cannot be made current";
        return false;
    }
    ++g_frame;
    // Canvases take the screen's size and their layout before they are drawn.
    Canvas::ForceUpdateCanvases();
    device->ResetStats();
    device->BindTarget(nullptr);
    device->Clear(true, {0, 0, 0, 1}, true, true);
    // One look-up of the renderers for the frame: the cameras draw the active ones, visibility
    // events go to all.
    const std::vector<Renderer*> renderers = FindObjectsOfType<Renderer>(true);
    for (Camera* cam : CamerasInOrder()) {
        auto* target = dynamic_cast<RenderTexture*>(cam->targetTexture().get());
        if (!device->BindTarget(target)) continue;
        DrawCamera(*device, *cam, renderers, nullptr);
    }
    device->BindTarget(nullptr);
    DrawOverlayCanvases(*device);
    for (Renderer* r : renderers) r->internal_UpdateVisibility(g_frame);
    gl::Check("drawing a frame");
    g_stats = device->stats();
    return true;
}

bool RenderPipeline::RenderCamera(Camera& camera, RenderTexture* target, std::string* error) {
    render::Device* device = render::Device::Current();
    if (!device) {
        if (error) *error = "Camera.Render: no render device (no host context)";
        return false;
    }
    // The camera sees the given target for the call; its own is restored after.
    std::shared_ptr<Object> previous = camera.targetTexture();
    std::shared_ptr<RenderTexture> given;
    if (target) given = std::static_pointer_cast<RenderTexture>(target->shared_from_this());
    if (given) camera.SetTargetTexture(given);
    auto* rt = dynamic_cast<RenderTexture*>(camera.targetTexture().get());
    bool ok = device->BindTarget(rt);
    if (!ok && error) *error = "Camera.Render: the target cannot be made";
    if (ok) ok = DrawCamera(*device, camera, FindObjectsOfType<Renderer>(), error);
    if (given) camera.SetTargetTexture(previous);
    RenderTexture* active = RenderTexture::active();
    device->BindTarget(active);
    g_stats = device->stats();
    return ok;
}

}  // namespace engine
