/*
 * Draws debug polylines with pooled line objects parented to the manager, and times code sections.
 * DrawLine gets a renderer from TakeLine, which wakes an inactive pool object or has NewLine build
 * one. CleanLines only deactivates the objects, and that frees them for reuse, so an object's
 * active flag is the pool's one record of what is in use. The stopwatch is separate state and
 * stays empty until the first start.
 */
#include "services/debug_draw/ec_gizmos_manager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/singleton.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/effects/line_renderer.h"
#include "engine/log/log.h"
#include "engine/scene/resources.h"
#include "util/text/format.h"

namespace services {

namespace {

constexpr const char* kLineTemplate = "Prefabs/line";

bool Live(const std::shared_ptr<engine::LineRenderer>& line) {
    return engine::IsAlive(line) && engine::IsAlive(line->gameObject());
}

}  // namespace

ECGizmosManager* ECGizmosManager::GetInstance() { return engine::FindOrCreateSingleton<ECGizmosManager>("ECGizmosManager"); }

void ECGizmosManager::Prune() { std::erase_if(lines_, [](const auto& l) { return !Live(l); }); }

std::vector<engine::LineRenderer*> ECGizmosManager::lines() const {
    std::vector<engine::LineRenderer*> out;
    for (const auto& l : lines_)
        if (Live(l)) out.push_back(l.get());
    return out;
}

engine::LineRenderer* ECGizmosManager::TakeLine() {
    // Has to come before the loop, which calls gameObject() on each entry without checking it.
    Prune();
    for (const auto& l : lines_) {
        if (!l->gameObject()->activeSelf()) {
            // Only the active state changes here and DrawLine replaces only the points, so a width
            // or color set on a line earlier carries over to its next use.
            l->gameObject()->SetActive(true);
            return l.get();
        }
    }
    return NewLine();
}

engine::LineRenderer* ECGizmosManager::NewLine() {
    std::shared_ptr<engine::GameObject> go;
    // A missing template and a failed copy both leave go null and take the fallback below, so a
    // line is still made; the warning is logged once per manager.
    if (auto tpl = engine::Resources::LoadTemplate(kLineTemplate)) go = engine::Object::Instantiate(tpl.get());
    if (!go) {
        if (!warnedTemplate_)
            engine::Log::Warning(std::string("ECGizmosManager: the template ") + kLineTemplate +
                                 " cannot be made; lines are plain objects with a LineRenderer");
        warnedTemplate_ = true;
        go = engine::GameObject::Create("line");
    }
    go->SetName("line");
    engine::Transform* t = go->transform();
    t->SetParent(transform(), false);
    t->SetLocalPosition(glm::vec3(0.0f));
    t->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    t->SetLocalScale(glm::vec3(1.0f));
    auto* line = go->GetComponent<engine::LineRenderer>();
    if (line == nullptr) line = go->AddComponent<engine::LineRenderer>();
    // An object left inactive would count as free, and the next DrawLine would take this same line
    // and overwrite its points.
    if (!go->activeSelf()) go->SetActive(true);
    line->startWidth = line->endWidth = 0.1f;
    line->startColor = line->endColor = glm::vec4(0.0f, 1.0f, 0.0f, 1.0f);
    line->useWorldSpace = true;
    lines_.push_back(engine::Share(line));
    return line;
}

engine::LineRenderer* ECGizmosManager::DrawLine(const std::vector<glm::vec3>& points) {
    // Checked before TakeLine, so a refused call neither wakes nor creates a line.
    if (points.size() > size_t(engine::LineRenderer::kMaxPositions)) {
        engine::Log::Error("ECGizmosManager.DrawLine: " + std::to_string(points.size()) + " points refused (at most " +
                           std::to_string(engine::LineRenderer::kMaxPositions) + ")");
        return nullptr;
    }
    engine::LineRenderer* line = TakeLine();
    // The count is set first so that each index written below exists; a reused line that had 10
    // points and now gets 3 shrinks to 3.
    line->SetPositionCount(int(points.size()));
    for (size_t i = 0; i < points.size(); ++i) line->SetPosition(int(i), points[i]);
    return line;
}

void ECGizmosManager::CleanLines() {
    Prune();
    for (const auto& l : lines_) l->gameObject()->SetActive(false);
}

void ECGizmosManager::StopwatchStart() {
    if (!stopwatch_) stopwatch_.emplace();
    // Starting again while running discards the time so far.
    stopwatch_->elapsed = 0;
    stopwatch_->startedAt = engine::Time::realtimeSinceStartupAsDouble();
    stopwatch_->running = true;
}

void ECGizmosManager::StopwatchStop(std::string_view key) {
    if (!stopwatch_) return;
    // A second stop without a new start skips this block and logs the same time again.
    if (stopwatch_->running) {
        stopwatch_->elapsed += engine::Time::realtimeSinceStartupAsDouble() - stopwatch_->startedAt;
        stopwatch_->running = false;
    }
    // The small addition offsets rounding in the product: 56.9999999999 ms is logged as 57, not
    // 56. A negative time counts as 0.
    const auto ms = static_cast<long long>(std::floor(std::max(stopwatch_->elapsed, 0.0) * 1000.0 + 1e-6));
    engine::Log::Info(util::text::FormatText("运行时长 {0}={1}", std::string(key), ms));
}

}  // namespace services
