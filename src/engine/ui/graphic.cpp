/*
 * Fits UI canvases to the screen or a camera and turns graphics into cached vertex meshes.
 * ForceUpdateCanvases applies the scalers, places the root canvases, then rebuilds the layout;
 * GetMesh fills a mesh through OnPopulateMesh and passes it to the mesh effects on the same
 * object. Shared state ties these together: a structure version raised as parts are enabled or
 * disabled, a layout-dirty flag, and the transform change count, which outdates layouts and meshes
 * alike. Colour fades sit in one list and advance when StepFades runs.
 */
#include "engine/ui/graphic.h"

#include <algorithm>
#include <limits>
#include <cmath>

#include "engine/app/application.h"
#include "engine/camera/camera.h"
#include "engine/core/time.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"
#include "engine/ui/image_geometry.h"
#include "engine/ui/layout.h"
#include "util/text/number.h"

namespace engine {
namespace {

// Enabled canvases in the order they were enabled, as plain pointers: OnEnable adds and OnDisable
// removes, so the list owns nothing.
std::vector<Canvas*>& Canvases() {
    static std::vector<Canvas*> list;
    return list;
}
// Starts at 1 while ForceUpdateCanvases remembers 0, so its first call can't take the early
// return.
uint64_t gStructure = 1;
bool gLayoutDirty = true;
// The transform change count as it stood after the last layout pass.
uint64_t gLayoutVersion = 0;
SpriteResolver& Sprites() {
    static SpriteResolver r;
    return r;
}
TextureResolver& Textures() {
    static TextureResolver r;
    return r;
}

std::string Named(const Component* c) { return c && c->gameObject() ? "'" + c->gameObject()->name() + "'" : "?"; }

bool Finite(glm::vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Equal up to rounding (world values read back through a parent differ in the last bits).
template <class V>
bool NearlyEqual(const V& a, const V& b) {
    // The tolerance grows with the values: about 0.00001 up to size 1, and 0.01 at 1000. The
    // negated comparison makes NaN count as different.
    for (int i = 0; i < V::length(); ++i) {
        const float tolerance = 1e-5f * std::max({1.0f, std::abs(a[i]), std::abs(b[i])});
        if (!(std::abs(a[i] - b[i]) <= tolerance)) return false;
    }
    return true;
}
// A quaternion and its negative are the same rotation, so the sign of the dot product is dropped.
bool NearlyEqual(const glm::quat& a, const glm::quat& b) { return std::abs(glm::dot(a, b)) >= 1 - 1e-6f; }

// Scalers read their fields every frame (scripts may change them), and camera-mode canvases follow
// their camera's settings: their canvases always update.
bool AnyScalerOrCameraCanvas() {
    // The type is looked up once. Components with type information are tested through it, the
    // others by dynamic_cast.
    static const TypeInfo* scaler = TypeOf<CanvasScaler>();
    for (Canvas* c : Canvases()) {
        if (c->renderMode == int(RenderMode::ScreenSpaceCamera)) return true;
        for (const auto& comp : c->gameObject()->components())
            if (comp->type() ? comp->type()->IsA(scaler) : dynamic_cast<CanvasScaler*>(comp.get()) != nullptr) return true;
    }
    return false;
}

}  // namespace

// ---- UIEvent helpers

namespace detail {
// Calls run in list order. A missing target, an unhandled method or an exception is logged and the
// remaining listeners still get their call.
void InvokePersistent(const std::vector<PersistentCall>& calls, const std::string* dynamicValue) {
    for (const auto& c : calls) {
        if (!IsAlive(c.target)) {
            Log::Warning("UI event: the target of listener " + c.method + " is missing");
            continue;
        }
        // Keeps a hold on the target until its call is over, because a handler may destroy the
        // object that its name is read from afterwards.
        auto hold = Share(c.target);
        // The event's value goes only to listeners marked dynamic; the others, and dynamic ones of
        // an event without a value, get their stored argument.
        const std::string& arg = c.dynamic && dynamicValue ? *dynamicValue : c.argument;
        bool handled = false;
        // Iterates over a copy, since a handler may add or remove components; IsAlive then skips
        // those destroyed meanwhile.
        for (const auto& comp : std::vector<std::shared_ptr<Component>>(c.target->components())) {
            auto* b = dynamic_cast<Behaviour*>(comp.get());
            if (!b || !IsAlive(b)) continue;
            try {
                // The first behaviour that accepts the method ends the search, so two behaviours
                // on one object don't both receive it.
                if (b->ReceiveMessage(c.method, arg)) {
                    handled = true;
                    break;
                }
            } catch (const std::exception& e) {
                Log::Exception("UI event " + c.method + " on '" + c.target->name() + "': " + e.what());
                // A handler that threw was still found, so this prevents the "no behaviour
                // handles" warning below.
                handled = true;
                break;
            }
        }
        if (!handled) Log::Warning("UI event: no behaviour on '" + c.target->name() + "' handles " + c.method);
    }
}
// ReceiveMessage takes its argument as text, so these overloads fix how event values are spelled,
// such as True for a set toggle.
std::string EventArgText(bool v) { return v ? "True" : "False"; }
std::string EventArgText(float v) { return util::text::FormatFloat(v); }
std::string EventArgText(int v) { return std::to_string(v); }
std::string EventArgText(const glm::vec2& v) {
    std::string out = "(";
    out += util::text::FormatFloat(v.x);
    out += ", ";
    out += util::text::FormatFloat(v.y);
    out += ")";
    return out;
}
}  // namespace detail

// ---- Canvas

const std::vector<Canvas*>& Canvas::All() { return Canvases(); }
uint64_t Canvas::structureVersion() { return gStructure; }
void Canvas::BumpStructure() { ++gStructure; }
// Requests are merged: any number of calls before the next ForceUpdateCanvases cost one layout
// pass.
void Canvas::SetLayoutDirty() { gLayoutDirty = true; }

void Canvas::OnEnable() {
    Canvases().push_back(this);
    BumpStructure();
    SetLayoutDirty();
}
void Canvas::OnDisable() {
    auto& l = Canvases();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    BumpStructure();
}

// The factor must stay finite and above 0 because ForceUpdateCanvases divides the screen size by
// it. A bad value is logged and the previous factor kept.
void Canvas::SetScaleFactor(float f) {
    if (!std::isfinite(f) || f <= 0) {
        Log::Error("Canvas " + Named(this) + ": scale factor must be above 0");
        return;
    }
    scaleFactor_ = f;
}

// The root canvas decides for all canvases nested in it. Null means world units are screen pixels:
// for overlay mode, and for camera mode without a usable camera. World space falls back to the
// main camera.
Camera* Canvas::eventCamera() {
    Canvas* root = rootCanvas();
    if (root->renderMode == int(RenderMode::ScreenSpaceOverlay)) return nullptr;
    Camera* cam = IsAlive(root->worldCamera) && root->worldCamera->isActiveAndEnabled() ? root->worldCamera : nullptr;
    if (!cam && root->renderMode == int(RenderMode::WorldSpace)) cam = Camera::main();
    return cam;
}

RectTransform* Canvas::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

bool Canvas::isRootCanvas() const {
    // A disabled canvas above doesn't count, so disabling a parent canvas turns its nested
    // canvases into roots.
    for (Transform* t = transform() ? transform()->parent() : nullptr; t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) return false;
    return true;
}

Canvas* Canvas::rootCanvas() {
    Canvas* root = this;
    // The walk goes on to the top instead of stopping at the first hit, so the outermost enabled
    // canvas wins.
    for (Transform* t = transform() ? transform()->parent() : nullptr; t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) root = c;
    return root;
}

// A nested canvas without overrideSorting takes the order of the nearest enabled canvas above,
// found recursively. With a root at 5 and a nested canvas at 9, the nested one gives 5 unless it
// overrides.
int Canvas::effectiveSortingOrder() {
    if (isRootCanvas() || overrideSorting) return sortingOrder;
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled())
            return c->effectiveSortingOrder();
    return sortingOrder;
}

void Canvas::ForceUpdateCanvases() {
    // Nothing moved, no canvas changed and the screen is the same: nothing to do.
    static uint64_t lastTransforms = 0, lastStructure = 0;
    static int lastW = -1, lastH = -1;
    // The remembered values are compared with counters, so a still interface costs a few
    // comparisons plus the search for scalers and camera canvases.
    if (!gLayoutDirty && lastTransforms == Transform::changeCount() && lastStructure == gStructure &&
        lastW == Screen::width() && lastH == Screen::height() && !AnyScalerOrCameraCanvas())
        return;
    // Works on a copy with liveness checks, so canvases that come or go during the pass don't
    // upset the loops.
    std::vector<Canvas*> list = Canvases();
    for (Canvas* c : list) {
        if (!IsAlive(c) || !c->isRootCanvas()) continue;
        // The scaler has to run before scaleFactor is read below, or the canvas would be sized
        // with the previous frame's factor.
        if (auto* s = c->gameObject()->GetComponent<CanvasScaler>(); s && s->isActiveAndEnabled()) s->Handle();
        RectTransform* rt = c->rectTransform();
        // World-space canvases keep the placement they were given; they still take part in the
        // layout pass further down.
        if (!rt || c->renderMode == int(RenderMode::WorldSpace)) continue;
        const float f = c->scaleFactor();
        glm::vec2 screen(float(Screen::width()), float(Screen::height()));
        // Overlay placement: the pivot sits at the screen's centre and one world unit is one
        // pixel. The camera branch replaces these values when it can.
        glm::vec3 pos(screen / 2.0f, 0.0f);
        glm::quat rotation(1, 0, 0, 0);
        float scale = f;
        if (Camera* cam = c->eventCamera()) {
            const glm::vec4 px = cam->pixelRect();
            // An unusable plane distance is replaced by 100, as a zero or negative one would put
            // the canvas at or behind the camera.
            const float d = std::isfinite(c->planeDistance) && c->planeDistance > 0 ? c->planeDistance : 100.0f;
            // Height of the camera's view at distance d. With a 60 degree field of view and d 100
            // it is 2 * 100 * tan(30°), about 115.5 units.
            const float viewHeight = cam->orthographic ? 2 * cam->orthographicSize
                                                       : 2 * d * std::tan(glm::radians(cam->fieldOfView) / 2);
            // An empty viewport or a degenerate view leaves the overlay values in place, which
            // also avoids dividing by a zero pixel height.
            if (px.z > 0 && px.w > 0 && std::isfinite(viewHeight) && viewHeight > 0) {
                screen = {px.z, px.w};
                pos = cam->ScreenToWorldPoint({px.x + px.z / 2, px.y + px.w / 2, d});
                rotation = cam->transform()->rotation();
                // World units per canvas unit. For a view 115.5 units high over 1080 pixels with
                // factor 1 this is about 0.107, so a canvas 1080 units high exactly fills the
                // view.
                scale = viewHeight * f / px.w;
            }
        }
        // Size in canvas units: a 1920 x 1080 screen at factor 2 gives 960 x 540, which the scale
        // of 2 brings back to full size.
        const glm::vec2 size = screen / f;
        // Only real changes touch the transform (a stable layout costs nothing). A root canvas
        // under a plain object stays its child: its world placement is set through the parent.
        if (rt->anchorMin() != rt->anchorMax()) {
            // sizeDelta equals the rect's size only while both anchors coincide, so stretched
            // anchors are merged before the size is set.
            rt->SetAnchorMin(glm::vec2(0.5f));
            rt->SetAnchorMax(glm::vec2(0.5f));
        }
        if (rt->sizeDelta() != size) rt->SetSizeDelta(size);
        if (rt->pivot() != glm::vec2(0.5f)) rt->SetPivot(glm::vec2(0.5f));
        // The wanted world scale is divided by the parent's on each axis: wanted 1 under a parent
        // scaled by 2 gives 0.5. An axis where the parent's scale is nearly 0 keeps the undivided
        // value.
        glm::vec3 localScale(scale);
        if (Transform* parent = rt->parent()) {
            const glm::vec3 ps = parent->lossyScale();
            for (int i = 0; i < 3; ++i)
                if (std::isfinite(ps[i]) && std::abs(ps[i]) > 1e-12f) localScale[i] = scale / ps[i];
        }
        // These three use the tolerant comparison because an exact one could see rounding as a
        // change on every call, raising the transform count and so outdating the layout and every
        // cached mesh.
        if (!NearlyEqual(rt->localScale(), localScale)) rt->SetLocalScale(localScale);
        if (!NearlyEqual(rt->rotation(), rotation)) rt->SetRotation(rotation);
        if (!NearlyEqual(rt->position(), pos)) rt->SetPosition(pos);
    }
    if (gLayoutDirty || gLayoutVersion != Transform::changeCount()) {
        // Cleared before the rebuild, so a request made during it survives until the next call.
        gLayoutDirty = false;
        for (Canvas* c : list)
            if (IsAlive(c) && c->isRootCanvas()) RebuildLayout(c->transform());
        // Read after the rebuild, so the transforms which the layout itself moved don't cause
        // another pass.
        gLayoutVersion = Transform::changeCount();
    }
    // Recorded last for the same reason: changes made by this pass must not defeat the early
    // return of the next call.
    lastTransforms = Transform::changeCount();
    lastStructure = gStructure;
    lastW = Screen::width();
    lastH = Screen::height();
}

float CanvasScaler::ScaleFor(glm::vec2 screen, float dpi) const {
    switch (uiScaleMode) {
        case ScaleWithScreenSize: {
            // Guards the divisions below; without a usable reference size the canvas stays
            // unscaled.
            if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
            // For a 1600 x 900 screen and an 800 x 600 reference, w is 2 and h is 1.5. Expand
            // takes 1.5, so the whole reference area fits; Shrink takes 2, so the canvas never
            // exceeds the reference size.
            const float w = screen.x / referenceResolution.x, h = screen.y / referenceResolution.y;
            if (screenMatchMode == Expand) return std::min(w, h);
            if (screenMatchMode == Shrink) return std::max(w, h);
            // 0 follows the width, 1 the height. In the example above, 0.5 gives 2^(0.5 * 1 + 0.5
            // * 0.585), about 1.73, the geometric mean of 2 and 1.5.
            const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
            // Interpolated in log space, as the engine does.
            return std::pow(2.0f, (1 - m) * std::log2(w) + m * std::log2(h));
        }
        case ConstantPhysicalSize: {
            // A screen that reports no density uses the fallback. 192 dpi with a default sprite
            // density of 96 gives a scale of 2.
            const float d = dpi > 0 ? dpi : fallbackScreenDPI;
            return defaultSpriteDPI > 0 ? d / defaultSpriteDPI : 1;
        }
        // Unknown mode values land here as well and use the fixed factor.
        default: return scaleFactor;
    }
}

void CanvasScaler::Handle() {
    auto* c = gameObject()->GetComponent<Canvas>();
    if (!c) return;
    float f = ScaleFor({float(Screen::width()), float(Screen::height())}, Screen::dpi());
    // A screen of zero size, for example, gives 0 or NaN; using 1 keeps SetScaleFactor from
    // rejecting the value and logging on each update.
    if (!std::isfinite(f) || f <= 0) f = 1;
    if (f != c->scaleFactor()) c->SetScaleFactor(f);
    c->referencePixelsPerUnit = referencePixelsPerUnit;
}

// ---- VertexHelper

void VertexHelper::AddVert(glm::vec3 position, glm::vec4 color, glm::vec2 uv) { verts_.push_back({position, color, uv}); }
// Vertices must be added before the triangles that name them. A triangle with a bad index is
// logged and dropped whole.
void VertexHelper::AddTriangle(int a, int b, int c) {
    const int n = int(verts_.size());
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) {
        Log::Error("VertexHelper.AddTriangle: index out of range");
        return;
    }
    indices_.insert(indices_.end(), {a, b, c});
}
// The corners must go round the outline, as the two triangles share the diagonal from corner 0 to
// corner 2. With 4 vertices already present the indices are 4 5 6 and 6 7 4.
void VertexHelper::AddUIVertexQuad(const UIVertex quad[4]) {
    const int start = int(verts_.size());
    for (int i = 0; i < 4; ++i) verts_.push_back(quad[i]);
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}
// An index out of range reads as a default vertex, and SetUIVertex ignores it, both without a log
// entry.
UIVertex VertexHelper::PopulateUIVertex(int i) const {
    return i >= 0 && i < int(verts_.size()) ? verts_[size_t(i)] : UIVertex{};
}
void VertexHelper::SetUIVertex(const UIVertex& v, int i) {
    if (i >= 0 && i < int(verts_.size())) verts_[size_t(i)] = v;
}

// ---- mesh effects

Graphic* BaseMeshEffect::graphic() const { return gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr; }
// The graphic's mesh is cached, so switching an effect on or off must mark it dirty before GetMesh
// will run the effects again.
void BaseMeshEffect::OnEnable() {
    if (Graphic* g = graphic()) g->SetVerticesDirty();
}
void BaseMeshEffect::OnDisable() {
    if (Graphic* g = graphic()) g->SetVerticesDirty();
}

// ---- Graphic

RectTransform* Graphic::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

// ---- CanvasGroup

namespace {
// Number of enabled groups. At 0, ForGroups returns without walking up the hierarchy, which keeps
// group queries cheap in scenes without groups.
int gGroups = 0;
// Calls f(group) for the groups that count for go; stops when f returns false.
template <class F>
void ForGroups(const GameObject* go, F&& f) {
    if (gGroups == 0 || !go) return;
    // Walks from the object to the root, nearest groups first.
    for (const Transform* t = go->transform(); t; t = t->parent()) {
        bool stop = false;
        for (const auto& comp : t->gameObject()->components()) {
            auto* g = dynamic_cast<const CanvasGroup*>(comp.get());
            if (!g || !g->isActiveAndEnabled()) continue;
            if (!f(*g)) return;
            // Only noted here and acted on after the loop, so other groups on the same object
            // still count before the parents are cut off.
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) return;
    }
}
}  // namespace

int CanvasGroup::enabledCount() { return gGroups; }
void CanvasGroup::OnEnable() {
    ++gGroups;
    Canvas::BumpStructure();
}
void CanvasGroup::OnDisable() {
    --gGroups;
    Canvas::BumpStructure();
}
// Alphas multiply up the hierarchy: 0.5 inside 0.5 gives 0.25. Values are limited to 0..1, and one
// that isn't a number counts as 1.
float CanvasGroup::AlphaAt(const GameObject* go) {
    float a = 1;
    ForGroups(go, [&](const CanvasGroup& g) {
        a *= std::isfinite(g.alpha) ? std::clamp(g.alpha, 0.0f, 1.0f) : 1.0f;
        return true;
    });
    return a;
}
bool CanvasGroup::InteractableAt(const GameObject* go) {
    bool ok = true;
    // The assignment both records the answer and returns it to ForGroups, so the walk stops at the
    // first group which says no. BlocksRaycastsAt works the same way.
    ForGroups(go, [&](const CanvasGroup& g) { return ok = g.interactable; });
    return ok;
}
bool CanvasGroup::BlocksRaycastsAt(const GameObject* go) {
    bool ok = true;
    ForGroups(go, [&](const CanvasGroup& g) { return ok = g.blocksRaycasts; });
    return ok;
}

float Graphic::groupAlpha() const { return CanvasGroup::AlphaAt(gameObject()); }

// The search starts at the graphic's own object and gives the nearest enabled canvas, not the
// root; null when there is none.
Canvas* Graphic::canvas() const {
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) return c;
    return nullptr;
}

void Graphic::SetColor(glm::vec4 c) {
    // Setting the same colour again leaves the cached mesh valid.
    if (c == color) return;
    color = c;
    SetVerticesDirty();
}

namespace {
// A running fade of the tint. The graphic pointer isn't owned: OnDisable and the destructor drop
// the entry, which StepFades relies on when it dereferences it.
struct Fade {
    Graphic* graphic;
    glm::vec4 from, to;
    float duration, elapsed;
    bool unscaled;
};
std::vector<Fade>& Fades() {
    static std::vector<Fade> list;
    return list;
}
void DropFade(const Graphic* g) {
    auto& l = Fades();
    l.erase(std::remove_if(l.begin(), l.end(), [g](const Fade& f) { return f.graphic == g; }), l.end());
}
}  // namespace

Graphic::~Graphic() { DropFade(this); }

// A graphic has at most one fade. A new one replaces the old and begins at the tint reached so
// far, so the colour doesn't jump.
void Graphic::StartFade(glm::vec4 to, float duration, bool ignoreTimeScale) {
    DropFade(this);
    // Written as a negation so that NaN is caught with zero and negative durations. Those, an
    // infinite duration and an inactive graphic get the final tint at once.
    if (!(duration > 0) || !std::isfinite(duration) || !isActiveAndEnabled()) {
        tint = to;
        SetVerticesDirty();
        return;
    }
    Fades().push_back({this, tint, to, duration, 0.0f, ignoreTimeScale});
}

void Graphic::CrossFadeColor(glm::vec4 target, float duration, bool ignoreTimeScale, bool useAlpha) {
    // Without useAlpha the target takes the current alpha, so transparency stays as it is at this
    // moment.
    StartFade(useAlpha ? target : glm::vec4(target.r, target.g, target.b, tint.a), duration, ignoreTimeScale);
}
void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    // Red, green and blue are held at their present values; since the old fade is dropped, a
    // colour fade under way stops where it is.
    StartFade(glm::vec4(tint.r, tint.g, tint.b, alpha), duration, ignoreTimeScale);
}

bool Graphic::fading() const {
    for (const Fade& f : Fades())
        if (f.graphic == this) return true;
    return false;
}

int Graphic::AttachFades(Player& player) { return player.AddSystem(FramePhase::LateUpdate, &StepFades, "ui fades"); }

void Graphic::StepFades() {
    auto& l = Fades();
    // Erasing moves the next entry to index i, so the index advances only when the entry stays.
    for (size_t i = 0; i < l.size();) {
        Fade& f = l[i];
        f.elapsed += f.unscaled ? Time::unscaledDeltaTime() : Time::deltaTime();
        // Limited to 1, so a long frame can't overshoot. Fading alpha from 1 to 0 over 0.1 s,
        // 0.025 s gives t 0.25 and alpha 0.75.
        const float t = std::min(1.0f, f.elapsed / f.duration);
        f.graphic->tint = f.from + (f.to - f.from) * t;
        f.graphic->SetVerticesDirty();
        if (t >= 1.0f) l.erase(l.begin() + long(i));
        else ++i;
    }
}

void Graphic::SetLayoutDirty() { Canvas::SetLayoutDirty(); }

void Graphic::OnEnable() {
    Canvas::BumpStructure();
    SetAllDirty();
}
void Graphic::OnDisable() {
    // A fade in progress ends at its colour.
    for (const Fade& f : Fades())
        if (f.graphic == this) tint = f.to;
    DropFade(this);
    Canvas::BumpStructure();
    depth_ = -1;
}

RectF Graphic::LocalRect() const {
    auto* rt = rectTransform();
    if (!rt) return {};
    RectF r = rt->rect();
    const glm::vec3 p = rt->position();
    // A size or position that isn't finite would spread into each vertex and hit test, so both are
    // checked here where the rect is read.
    const bool finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
                        std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    if (!finite || r.width < 0 || r.height < 0) {
        const int problem = finite ? 1 : 2;
        // Remembers the kind of problem last reported (1 negative size, 2 not finite), so a bad
        // rect isn't logged again on each call. A good rect resets it and a later problem is
        // reported anew.
        if (badRectLogged_ != problem) {
            Log::Error(std::string(TypeName()) + " " + Named(this) +
                       (finite ? ": negative size; drawn and hit as empty" : ": position or size is not a number; drawn and hit as empty"));
            badRectLogged_ = problem;
        }
        return {finite ? r.x : 0, finite ? r.y : 0, 0, 0};
    }
    badRectLogged_ = 0;
    return r;
}

void Graphic::Quad(VertexHelper& vh, float x0, float y0, float x1, float y1, glm::vec2 uv0, glm::vec2 uv1) const {
    // The graphic's own colour times the tint, which fades animate; color itself is left untouched
    // by them.
    const glm::vec4 c = color * tint;
    // Corner order is bottom left, top left, top right, bottom right, as AddUIVertexQuad needs.
    UIVertex q[4] = {{{x0, y0, 0}, c, {uv0.x, uv0.y}},
                     {{x0, y1, 0}, c, {uv0.x, uv1.y}},
                     {{x1, y1, 0}, c, {uv1.x, uv1.y}},
                     {{x1, y0, 0}, c, {uv1.x, uv0.y}}};
    vh.AddUIVertexQuad(q);
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    RectF r = LocalRect();
    Quad(vh, r.x, r.y, r.x + r.width, r.y + r.height, {0, 0}, {1, 1});
}

// The returned reference points to the cached mesh, and its contents change with the next rebuild.
const VertexHelper& Graphic::GetMesh() {
    const uint64_t v = Transform::changeCount();
    // The change count is global, so moving any transform rebuilds the mesh when next asked for; a
    // rect can depend on its parents without telling the graphic.
    if (verticesDirty_ || meshVersion_ != v) {
        mesh_.Clear();
        OnPopulateMesh(mesh_);
        // Effects run in component order, each on the output of the one before. The copy keeps the
        // loop valid if an effect changes the component list.
        for (const auto& c : std::vector<std::shared_ptr<Component>>(gameObject()->components())) {
            auto* e = dynamic_cast<BaseMeshEffect*>(c.get());
            if (e && e->isActiveAndEnabled()) e->ModifyMesh(mesh_);
        }
        verticesDirty_ = false;
        // Stores the count read before the build, so transforms changed while building lead to
        // another rebuild next time.
        meshVersion_ = v;
    }
    return mesh_;
}

// ---- Image

void Image::SetSpriteResolver(SpriteResolver r) { Sprites() = std::move(r); }
std::shared_ptr<Sprite> Image::ResolveSprite(const std::string& name) {
    // Without a resolver the result is null, as for an unknown name; SetSpriteByName logs both
    // cases alike.
    if (name.empty() || !Sprites()) return nullptr;
    return Sprites()(name);
}

void Image::Awake() {
    // A sprite already set from code wins over the scene's name.
    if (!spriteName.empty() && !sprite_) SetSpriteByName(spriteName);
}

const std::shared_ptr<Sprite>& Image::sprite() { return sprite_; }

void Image::SetSprite(std::shared_ptr<Sprite> s) {
    sprite_ = std::move(s);
    spriteName = sprite_ ? sprite_->name() : std::string();
    SetAllDirty();
}

void Image::SetSpriteByName(const std::string& name) {
    auto s = ResolveSprite(name);
    if (!s && !name.empty()) Log::Error("Image " + Named(this) + ": sprite \"" + name + "\" not found; drawn without a sprite");
    sprite_ = std::move(s);
    // The requested name is kept even when it wasn't found, so the field still shows what was
    // asked for.
    spriteName = name;
    SetAllDirty();
}

void Image::SetFillAmount(float v) {
    // std::clamp lets NaN through, so it is turned into 0 first.
    if (!std::isfinite(v)) v = 0;
    fillAmount = std::clamp(v, 0.0f, 1.0f);
    SetVerticesDirty();
}

void Image::SetNativeSize() {
    const auto& s = overrideSprite ? overrideSprite : sprite_;
    if (!s || !rectTransform()) return;
    // Merging the anchors makes sizeDelta the actual size, so one sprite pixel becomes one canvas
    // unit.
    rectTransform()->SetAnchorMax(rectTransform()->anchorMin());
    rectTransform()->SetSizeDelta({s->rect().width, s->rect().height});
}

float Image::preferredWidth() {
    const auto& s = overrideSprite ? overrideSprite : sprite_;
    return s ? s->rect().width : 0;
}
float Image::preferredHeight() {
    const auto& s = overrideSprite ? overrideSprite : sprite_;
    return s ? s->rect().height : 0;
}

void Image::OnPopulateMesh(VertexHelper& vh) {
    RectF r = LocalRect();
    // overrideSprite, when set, hides the assigned sprite without replacing it.
    const auto& s = overrideSprite ? overrideSprite : sprite_;
    glm::vec2 uv0(0), uv1(1);
    if (s && s->texture() && s->texture()->width() > 0 && s->texture()->height() > 0) {
        const float tw = float(s->texture()->width()), th = float(s->texture()->height());
        // The sprite's pixel rect as a share of its texture: x 64 and width 64 in a texture 256
        // wide give u from 0.25 to 0.5. Without a texture the full 0..1 range remains.
        uv0 = {s->rect().x / tw, s->rect().y / th};
        uv1 = {(s->rect().x + s->rect().width) / tw, (s->rect().y + s->rect().height) / th};
    }
    if (preserveAspect && s && s->rect().height > 0 && r.height > 0) {
        // The rect shrinks on one axis to the sprite's proportions, and the pivot shares out the
        // spare room. A 200 x 100 sprite in a 100 x 100 rect becomes 50 high and, with a pivot of
        // 0.5, moves up by 25.
        const float spriteRatio = s->rect().width / s->rect().height, rectRatio = r.width / r.height;
        if (spriteRatio > rectRatio) {
            const float h = r.width / spriteRatio;
            r.y += (r.height - h) * rectTransform()->pivot().y;
            r.height = h;
        } else {
            const float w = r.height * spriteRatio;
            r.x += (r.width - w) * rectTransform()->pivot().x;
            r.width = w;
        }
    }
    float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    // Without a sprite there are no borders to use, so these types fall through to the plain quad.
    if ((type == Sliced || type == Tiled) && s) {
        SlicedOrTiled(vh, *s, r, uv0, uv1);
        return;
    }
    if (type == Filled && fillAmount < 1) {
        // An empty fill adds no vertices at all; a full one skips this block and is drawn as a
        // plain quad.
        if (fillAmount <= 0) return;
        if (fillMethod == Horizontal) {
            const float w = r.width * fillAmount;
            // Position and texture are cut by the same share, so the picture is uncovered and not
            // squeezed. Width 100 filled by 0.25 from the right runs from x 75 to 100 and u 0.75
            // to 1.
            if (fillOrigin == 1) { x0 = x1 - w; uv0.x = uv1.x - (uv1.x - uv0.x) * fillAmount; }
            else { x1 = x0 + w; uv1.x = uv0.x + (uv1.x - uv0.x) * fillAmount; }
        } else if (fillMethod == Vertical) {
            const float h = r.height * fillAmount;
            if (fillOrigin == 1) { y0 = y1 - h; uv0.y = uv1.y - (uv1.y - uv0.y) * fillAmount; }
            else { y1 = y0 + h; uv1.y = uv0.y + (uv1.y - uv0.y) * fillAmount; }
        } else {
            // Radial fills: a fan from the centre (Radial360), the corner of fillOrigin (Radial90:
            // 0 bottom left, 1 top left, 2 top right, 3 bottom right) or the middle of its edge
            // (Radial180: 0 bottom, 1 left, 2 top, 3 right). Radial360 starts at its origin (0 bottom,
            // 1 right, 2 top, 3 left); the others start at the end of their range the direction
            // comes from. Rays end where they leave the rect; the rect's corners inside the swept
            // angle are vertices too, so the outline is exact.
            const glm::vec4 c = color * tint;
            const float pi = float(M_PI);
            // Used as an index into the tables of four below.
            const int origin = std::clamp(fillOrigin, 0, 3);
            glm::vec2 centre(r.x + r.width / 2, r.y + r.height / 2);
            // Angles run counter-clockwise from the positive x axis, so origin 0 starts at -90
            // degrees (bottom) and each step adds 90.
            float span = 2 * pi, rangeStart = -pi / 2 + float(origin) * pi / 2;
            if (fillMethod == Radial90) {
                const glm::vec2 corners[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
                // The lowest angle of the quarter which faces into the rect from that corner: 0 to
                // 90 degrees at the bottom left, -90 to 0 at the top left, 180 to 270 at the top
                // right.
                const float starts[4] = {0, -pi / 2, pi, pi / 2};
                centre = corners[origin];
                span = pi / 2;
                rangeStart = starts[origin];
            } else if (fillMethod == Radial180) {
                const glm::vec2 mids[4] = {{centre.x, y0}, {x0, centre.y}, {centre.x, y1}, {x1, centre.y}};
                // Likewise for the half turn facing inwards: 0 to 180 degrees from the bottom
                // edge, -90 to 90 from the left edge.
                const float starts[4] = {0, -pi / 2, pi, pi / 2};
                centre = mids[origin];
                span = pi;
                rangeStart = starts[origin];
            }
            float start = rangeStart, dir = 1;
            if (fillClockwise) {
                dir = -1;
                // Clockwise fills begin at the upper end of the range and turn back. At the bottom
                // left with fill 0.5 the sweep goes from 90 to 45 degrees. A full circle has no
                // ends, so its start stays.
                if (fillMethod != Radial360) start = rangeStart + span;
            }
            const float sweep = span * fillAmount;
            // Finds where a ray from the centre leaves the rect: of the sides it heads towards,
            // the one reached first. Nearly parallel sides are skipped to avoid dividing by almost
            // 0, and the clamp removes rounding past the edges.
            auto exitPoint = [&](float a) {
                const glm::vec2 d(std::cos(a), std::sin(a));
                float t = std::numeric_limits<float>::max();
                if (d.x > 1e-6f) t = std::min(t, (x1 - centre.x) / d.x);
                if (d.x < -1e-6f) t = std::min(t, (x0 - centre.x) / d.x);
                if (d.y > 1e-6f) t = std::min(t, (y1 - centre.y) / d.y);
                if (d.y < -1e-6f) t = std::min(t, (y0 - centre.y) / d.y);
                if (!(t < std::numeric_limits<float>::max())) t = 0;
                glm::vec2 p = centre + std::max(0.0f, t) * d;
                return glm::vec2(std::clamp(p.x, x0, x1), std::clamp(p.y, y0, y1));
            };
            // Sweep parameters (0..sweep) of the outline's vertices.
            std::vector<float> params{0.0f, sweep};
            const glm::vec2 rc[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
            for (const glm::vec2& k : rc) {
                const glm::vec2 d = k - centre;
                // In Radial90 one corner is the centre itself and has no direction.
                if (glm::length(d) < 1e-4f) continue;
                // The corner's angle measured from the start in the direction of the sweep. fmod
                // keeps the sign, so negative results are moved into 0..2 pi.
                float u = (std::atan2(d.y, d.x) - start) * dir;
                u = std::fmod(u, 2 * pi);
                if (u < 0) u += 2 * pi;
                // Corners lying on the first or last ray are left out, as they would only add
                // triangles without area.
                if (u > 1e-5f && u < sweep - 1e-5f) params.push_back(u);
            }
            // The fan joins neighbours, so the outline must be in sweep order. A square half
            // filled counter-clockwise from the bottom has rays at 0, 45, 135 and 180 degrees,
            // which makes three triangles.
            std::sort(params.begin(), params.end());
            // Maps a point to the texture by its place in the rect, so the picture keeps still as
            // the fill changes; a zero size avoids dividing and uses the lower edge.
            auto uvOf = [&](glm::vec2 p) {
                return glm::vec2(uv0.x + (uv1.x - uv0.x) * (r.width > 0 ? (p.x - x0) / r.width : 0),
                                 uv0.y + (uv1.y - uv0.y) * (r.height > 0 ? (p.y - y0) / r.height : 0));
            };
            const int base = vh.currentVertCount();
            vh.AddVert({centre, 0}, c, uvOf(centre));
            for (size_t i = 0; i < params.size(); ++i) {
                const glm::vec2 p = exitPoint(start + dir * params[i]);
                vh.AddVert({p, 0}, c, uvOf(p));
                // The outline vertex just added is base + i + 1. The first has no predecessor, so
                // triangles begin with the second.
                if (i > 0) vh.AddTriangle(base, base + int(i), base + int(i) + 1);
            }
            return;
        }
    }
    Quad(vh, x0, y0, x1, y1, uv0, uv1);
}

// Sliced and tiled images: the nine patches of engine/ui/image_geometry.h, borders in local units
// (sprite pixels over the sprite's pixels per unit and the canvas's reference pixels per unit).
void Image::SlicedOrTiled(VertexHelper& vh, const Sprite& s, const RectF& r, glm::vec2 uv0, glm::vec2 uv1) const {
    Canvas* c = canvas();
    const float refPpu = c && c->referencePixelsPerUnit > 0 ? c->referencePixelsPerUnit : 100.0f;
    // Sprite pixels per canvas unit. A sprite of 200 pixels per unit with a reference of 100 gives
    // 2, so a border of 10 pixels is 5 units wide.
    const float ppu = s.pixelsPerUnit() > 0 ? s.pixelsPerUnit() / refPpu : 1.0f;
    NinePatch p;
    p.rect = r;
    p.border = s.border() / ppu;
    // The lower limit of 1 avoids dividing by the size of an empty sprite.
    const glm::vec2 uvPerPixel((uv1.x - uv0.x) / std::max(1.0f, s.rect().width), (uv1.y - uv0.y) / std::max(1.0f, s.rect().height));
    p.uv0 = uv0;
    p.uv1 = uv1;
    // Borders hold left, bottom, right and top, hence the alternating x and y factors.
    p.uvBorder = s.border() * glm::vec4(uvPerPixel.x, uvPerPixel.y, uvPerPixel.x, uvPerPixel.y);
    p.tiled = type == Tiled;
    // One tile is the sprite without its borders: 64 pixels with 16 on both sides leave 32,
    // divided by ppu for canvas units.
    p.tile = glm::vec2(s.rect().width - s.border().x - s.border().z, s.rect().height - s.border().y - s.border().w) / ppu;
    p.fillCenter = fillCenter;
    BuildNinePatch(p, [&](float x0, float y0, float x1, float y1, glm::vec2 a, glm::vec2 b) { Quad(vh, x0, y0, x1, y1, a, b); });
}

// ---- RawImage

void RawImage::SetTextureResolver(TextureResolver r) { Textures() = std::move(r); }
void RawImage::Awake() {
    // A texture assigned from code is kept; the name is resolved only when there is none.
    if (!textureName.empty() && !texture) {
        if (Textures()) texture = Textures()(textureName);
        if (!texture) Log::Error("RawImage " + Named(this) + ": texture \"" + textureName + "\" not found");
    }
}
void RawImage::SetNativeSize() {
    if (!texture || !rectTransform()) return;
    rectTransform()->SetAnchorMax(rectTransform()->anchorMin());
    // uvRect holds the origin in x and y and the size in z and w, so a texture 256 wide shown
    // twice (z = 2) becomes 512 wide.
    rectTransform()->SetSizeDelta({float(texture->width()) * uvRect.z, float(texture->height()) * uvRect.w});
}
void RawImage::OnPopulateMesh(VertexHelper& vh) {
    RectF r = LocalRect();
    Quad(vh, r.x, r.y, r.x + r.width, r.y + r.height, {uvRect.x, uvRect.y}, {uvRect.x + uvRect.z, uvRect.y + uvRect.w});
}

// ---- Text

void Text::Awake() { font(); }

std::shared_ptr<text::Font> Text::font() {
    // Compares names on each call, so a fontName written directly by a script or the scene takes
    // effect without SetFont.
    if (font_ && fontFor_ == fontName) return font_;
    fontFor_ = fontName;
    font_ = text::Font::FindByName(fontName);
    // An empty name and "Arial" accept whatever font the lookup gives without an error.
    if (!text::Font::IsRegistered(fontName) && fontName != "Arial" && !fontName.empty())
        Log::Error("Text " + Named(this) + ": font \"" + fontName + "\" not found; using the default font");
    return font_;
}

void Text::SetFont(std::shared_ptr<text::Font> f) {
    font_ = f ? std::move(f) : text::Font::Default();
    fontName = font_ ? font_->name() : std::string();
    // Marks the name as already resolved, so font() keeps this object and doesn't look the name up
    // again, which matters for fonts that were never registered.
    fontFor_ = fontName;
    SetAllDirty();
}

void Text::SetText(std::string t) {
    if (t == text) return;
    text = std::move(t);
    SetAllDirty();
}

void Text::SetFontSize(int size) {
    if (size < 0) {
        Log::Error("Text " + Named(this) + ": font size " + std::to_string(size) + " is negative; using 0");
        size = 0;
    }
    fontSize = size;
    SetAllDirty();
}

// The public fields can hold any number, so values are brought into range before they are cast to
// enums or reach the layout code. A font size of 0, for instance, is laid out as 1.
text::TextSettings Text::Settings(float width, float height) {
    text::TextSettings s;
    s.font = font();
    s.fontSize = std::clamp(fontSize, 1, 1024);
    s.style = static_cast<text::FontStyle>(std::clamp(fontStyle, 0, 3));
    s.lineSpacing = std::isfinite(lineSpacing) ? lineSpacing : 1.0f;
    s.richText = supportRichText;
    s.alignment = static_cast<text::TextAnchor>(std::clamp(alignment, 0, 8));
    s.horizontalOverflow = horizontalOverflow == 1 ? text::HorizontalWrap::Overflow : text::HorizontalWrap::Wrap;
    s.verticalOverflow = verticalOverflow == 1 ? text::VerticalWrap::Overflow : text::VerticalWrap::Truncate;
    s.width = std::isfinite(width) ? std::max(0.0f, width) : 0.0f;
    s.height = std::isfinite(height) ? std::max(0.0f, height) : 0.0f;
    s.color = color * tint;
    s.bestFit = resizeTextForBestFit;
    s.minSize = resizeTextMinSize;
    s.maxSize = resizeTextMaxSize;
    return s;
}

const text::TextLayoutResult& Text::Layout() {
    RectF r = LocalRect();
    // The fields can be written directly without any notice, so the cached layout is checked
    // against a key of text, font name, settings and rect size. The separator character keeps text
    // and font name from running together.
    std::string key = text + '\x1f' + fontName + '\x1f' + std::to_string(fontSize) + ',' + std::to_string(fontStyle) +
                      ',' + std::to_string(lineSpacing) + ',' + std::to_string(alignment) + ',' +
                      std::to_string(horizontalOverflow) + std::to_string(verticalOverflow) +
                      std::to_string(supportRichText) + std::to_string(resizeTextForBestFit) + ',' +
                      std::to_string(resizeTextMinSize) + ',' + std::to_string(resizeTextMaxSize) + ',' +
                      std::to_string(r.width) + ',' + std::to_string(r.height);
    if (key != layoutKey_) {
        layout_ = text::Layout(text, Settings(r.width, r.height));
        layoutKey_ = std::move(key);
    }
    return layout_;
}

float Text::preferredWidth() { return text::PreferredWidth(text, Settings(0, 0)); }

float Text::preferredHeight() {
    // Wrapping depends on the width, so the rect's current width is used; the width must be
    // settled before this height is asked for.
    RectF r = LocalRect();
    return text::PreferredHeight(text, Settings(r.width, 0));
}

void Text::OnPopulateMesh(VertexHelper& vh) {
    const RectF r = LocalRect();
    const text::TextLayoutResult& l = Layout();
    // Layout space: origin at the rect's top left, y up.
    const float ox = r.x, oy = r.y + r.height;
    const glm::vec4 t = tint;
    for (const auto& g : l.glyphs) {
        // Bearings lead from the pen position to the glyph's box. With oy 50, baseline -20 and
        // bearingY 15 the top is at 45, and a height of 18 puts the bottom at 27.
        const float x0 = ox + g.x + g.bearingX, y1 = oy + g.baseline + g.bearingY;
        const float x1 = x0 + g.width, y0 = y1 - g.height;
        // Italics are made by moving the quad's top edge right by a fifth of its height: 4 units
        // for a glyph 20 high.
        const float slant = (g.style == text::FontStyle::Italic || g.style == text::FontStyle::BoldAndItalic)
                                ? g.height * 0.2f : 0.0f;
        const glm::vec4 c = g.color * t;
        UIVertex q[4] = {{{x0, y0, 0}, c, {0, 0}},
                         {{x0 + slant, y1, 0}, c, {0, 1}},
                         {{x1 + slant, y1, 0}, c, {1, 1}},
                         {{x1, y0, 0}, c, {1, 0}}};
        vh.AddUIVertexQuad(q);
    }
}

// ---- masks

Graphic* Mask::graphic() const { return gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr; }
// Switching a mask changes no mesh, so only the structure version is raised, for those who compare
// it.
void Mask::OnEnable() { Canvas::BumpStructure(); }
void Mask::OnDisable() { Canvas::BumpStructure(); }
void RectMask2D::OnEnable() { Canvas::BumpStructure(); }
void RectMask2D::OnDisable() { Canvas::BumpStructure(); }

// ---- TextMesh

const text::TextLayoutResult& TextMesh::Layout() {
    std::shared_ptr<text::Font> font = text::Font::FindByName(fontName);
    // Colour belongs to the key here because the laid-out glyphs carry it and PopulateMesh uses it
    // as it is.
    std::string key = text + '\x1f' + fontName + '\x1f' + std::to_string(fontSize) + ',' + std::to_string(fontStyle) +
                      ',' + std::to_string(lineSpacing) + ',' + std::to_string(richText) + ',' +
                      std::to_string(color.r) + ',' + std::to_string(color.g) + ',' + std::to_string(color.b) + ',' +
                      std::to_string(color.a);
    // The font object is compared as well as its name, since another font can be registered under
    // the same name.
    if (key == layoutKey_ && font.get() == layoutFont_) return layout_;
    text::TextSettings s;
    s.font = font;
    // Zero or a negative size means the default of 13 here, unlike in Text, and 1024 is the upper
    // limit.
    s.fontSize = fontSize > 0 ? std::min(fontSize, 1024) : 13;
    s.style = static_cast<text::FontStyle>(std::clamp(fontStyle, 0, 3));
    s.lineSpacing = lineSpacing;
    s.richText = richText;
    s.horizontalOverflow = text::HorizontalWrap::Overflow;
    s.verticalOverflow = text::VerticalWrap::Overflow;
    s.alignment = text::TextAnchor::UpperLeft;  // lines are aligned in the block below
    s.color = color;
    layout_ = text::Layout(text, s);
    layoutKey_ = std::move(key);
    layoutFont_ = font.get();
    return layout_;
}

namespace {
// World units per layout pixel: a characterSize of 1 gives 0.1, which is also used when the value
// isn't finite.
float TextMeshScale(float characterSize) { return std::isfinite(characterSize) ? characterSize / 10.0f : 0.1f; }
// The top-left corner of the block in layout pixels relative to the object's origin.
glm::vec2 TextMeshOrigin(const text::TextLayoutResult& l, int anchor) {
    // Anchors count row by row from the upper left, so the remainder by 3 is the column and the
    // quotient the row. Anchor 4 on a block of 200 x 40 gives (-100, 20), which centres it.
    const int a = std::clamp(anchor, 0, 8);
    const float fx[] = {0.0f, 0.5f, 1.0f};
    return {-l.width * fx[a % 3], l.height * fx[a / 3]};
}
}  // namespace

RectF TextMesh::LocalBounds() {
    const text::TextLayoutResult& l = Layout();
    const float k = TextMeshScale(characterSize);
    const glm::vec2 o = TextMeshOrigin(l, anchor);
    // The origin is the top-left corner while a RectF starts at the bottom, so the height is
    // subtracted. The centred 200 x 40 block at scale 0.1 gives x -10, y -2, width 20 and height
    // 4.
    return {o.x * k, (o.y - l.height) * k, l.width * k, l.height * k};
}

void TextMesh::PopulateMesh(VertexHelper& vh) {
    // Replaces what the helper held, whereas Graphic's OnPopulateMesh functions append to it.
    vh.Clear();
    const text::TextLayoutResult& l = Layout();
    const float k = TextMeshScale(characterSize);
    const glm::vec2 o = TextMeshOrigin(l, anchor);
    const float lineAlign = alignment == 1 ? 0.5f : alignment == 2 ? 1.0f : 0.0f;
    const float z = std::isfinite(offsetZ) ? offsetZ : 0.0f;
    for (const auto& g : l.glyphs) {
        const float shift = g.line < int(l.lines.size()) ? (l.width - l.lines[size_t(g.line)].width) * lineAlign : 0.0f;
        const float x0 = (o.x + shift + g.x + g.bearingX) * k, y1 = (o.y + g.baseline + g.bearingY) * k;
        const float x1 = x0 + g.width * k, y0 = y1 - g.height * k;
        UIVertex q[4] = {{{x0, y0, z}, g.color, {0, 0}},
                         {{x0, y1, z}, g.color, {0, 1}},
                         {{x1, y1, z}, g.color, {1, 1}},
                         {{x1, y0, z}, g.color, {1, 0}}};
        vh.AddUIVertexQuad(q);
    }
}

// ---- RectTransformUtility

RectF RectTransformUtility::ScreenRect(const RectTransform* rect) {
    RectF r;
    // World x and y are taken directly as pixels, which fits overlay canvases. The comma
    // expression stores the point and reports success; a null rect or failed mapping gives an
    // empty rect.
    if (!rect || !MappedCornerBounds(rect, [](const glm::vec3& w, glm::vec2* p) { return *p = glm::vec2(w), true; }, &r))
        return {};
    return r;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect, glm::vec2 sp, glm::vec2* local) {
    if (!rect || !Finite(sp)) return false;
    // The screen point gets the depth of the rect's own position before it is brought into local
    // space. On failure the output isn't written, and a null output pointer just asks whether the
    // conversion works.
    glm::vec3 p = rect->InverseTransformPoint({sp, rect->position().z});
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    if (local) *local = {p.x, p.y};
    return true;
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rect, glm::vec2 sp, glm::vec3* world) {
    if (!rect || !Finite(sp)) return false;
    if (world) *world = {sp, rect->position().z};
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect, glm::vec2 sp) {
    glm::vec2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, sp, &local)) return false;
    RectF r = rect->rect();
    // All four edges count as inside, so a point on the border shared by two neighbouring rects is
    // in both.
    return local.x >= r.x && local.x <= r.x + r.width && local.y >= r.y && local.y <= r.y + r.height;
}

}  // namespace engine
