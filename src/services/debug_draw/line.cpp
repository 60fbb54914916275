/*
 * Collects pointer positions and turns them one at a time into points of a LineRenderer, which a
 * camera renders into a texture shown by a raw image. list_ and the renderer's point count act
 * together as a queue: entries from that count onward are still to be drawn. Camera and texture
 * can be set in either order, since SetCamera passes on an existing texture and SetRenderTexture
 * gives a new one to the present camera.
 */
#include "services/debug_draw/line.h"

#include <string>

#include <glm/geometric.hpp>

#include "engine/app/application.h"
#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/effects/line_renderer.h"
#include "engine/log/log.h"
#include "engine/render/render_texture.h"
#include "engine/ui/graphic.h"

namespace services {

namespace {

std::string NameOf(const engine::Component& c) { return c.gameObject() ? c.gameObject()->name() : std::string(); }

}  // namespace

engine::Camera* Line::GetCamera() const {
    auto cam = camera.lock();
    return engine::IsAlive(cam) ? cam.get() : nullptr;
}

void Line::SetCamera(engine::Camera* cam) {
    // The old camera is detached only if it still renders into this texture, so a target given to
    // it elsewhere is left alone.
    if (engine::Camera* old = GetCamera(); old && old != cam && texRender_ && old->targetTexture() == texRender_)
        old->SetTargetTexture(nullptr);
    camera = engine::IsAlive(cam) ? engine::Share(cam) : nullptr;
    if (cam != nullptr && texRender_) cam->SetTargetTexture(texRender_);
    if (cam != nullptr) reportedNoCamera_ = false;
}

engine::LineRenderer* Line::lineRenderer() const {
    // Once Start has stored a renderer, its destruction gives null and no new search; the
    // component is looked up only while none is stored.
    if (engine::IsAlive(renderer_)) return renderer_.get();
    return renderer_ ? nullptr : GetComponent<engine::LineRenderer>();  // before Start
}

void Line::Start() {
    if (auto* r = GetComponent<engine::LineRenderer>()) renderer_ = engine::Share(r);
}

engine::Camera* Line::CameraOrReport() {
    if (engine::Camera* cam = GetCamera()) return cam;
    if (!reportedNoCamera_)
        engine::Log::Error("Line " + NameOf(*this) + ": no camera to draw the trail with; nothing is drawn");
    reportedNoCamera_ = true;
    return nullptr;
}

void Line::ReleaseTexture() {
    if (!texRender_) return;
    // Detached before the release, so the camera is not left with a released texture as its
    // target.
    if (engine::Camera* cam = GetCamera(); cam && cam->targetTexture() == texRender_) cam->SetTargetTexture(nullptr);
    texRender_->Release();
    texRender_.reset();
}

bool Line::SetRenderTexture(engine::GameObject* rawImageObject) {
    auto* raw = engine::IsAlive(rawImageObject) ? rawImageObject->GetComponent<engine::RawImage>() : nullptr;
    if (raw == nullptr) {
        engine::Log::Error("Line " + NameOf(*this) + ".SetRenderTexture: " +
                           (rawImageObject ? "the object " + rawImageObject->name() + " has no RawImage"
                                           : std::string("no raw image object")));
        return false;
    }
    auto texture = std::make_shared<engine::RenderTexture>(engine::Screen::width(), engine::Screen::height(), 24);
    // The new texture is checked before the old one is released, so a failure leaves the current
    // picture working.
    if (std::string problem = texture->Problem(); !problem.empty()) {
        engine::Log::Error("Line " + NameOf(*this) + ".SetRenderTexture: " + problem);
        return false;
    }
    ReleaseTexture();
    texRender_ = std::move(texture);
    raw->texture = texRender_;
    raw->SetVerticesDirty();
    // Having no camera is logged but is no failure: the image already shows the texture, and
    // SetCamera attaches it later.
    if (engine::Camera* cam = CameraOrReport()) cam->SetTargetTexture(texRender_);
    return true;
}

void Line::SetLine(const glm::vec3& pos) {
    if (list_.empty()) list_.push_back(pos);
    // The first point is compared with itself, so that call stores it and stops here. With an
    // empty renderer, (0,0), (0.5,0), (2,0) then stores the first and third, and the third call
    // draws the first.
    if (glm::distance(pos, list_.back()) < 1.0f) return;
    list_.push_back(pos);
    engine::LineRenderer* r = lineRenderer();
    if (r == nullptr) {
        if (!reportedNoRenderer_) engine::Log::Error("Line " + NameOf(*this) + ": no LineRenderer on its object; nothing is drawn");
        reportedNoRenderer_ = true;
        return;
    }
    const int drawn = r->positionCount();
    // A renderer that already has as many points as the trail has nothing to add; this also keeps
    // the index below within list_.
    if (int(list_.size()) <= drawn) return;
    engine::Camera* cam = CameraOrReport();
    if (cam == nullptr) return;
    // An accepted call adds one point and draws at most one, so a backlog built up without a
    // camera does not shrink once there is one.
    const glm::vec3 world = cam->ScreenToWorldPoint(list_[size_t(drawn)]);
    r->SetPositionCount(drawn + 1);
    r->SetPosition(drawn, glm::vec3(world.x, world.y, 0.0f));
}

void Line::OnDestroy() { ReleaseTexture(); }

}  // namespace services
