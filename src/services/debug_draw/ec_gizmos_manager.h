#pragma once
// ECGizmosManager: polylines in world space from a pool of line objects, and a stopwatch that logs
// how long a code section took.
//
// The one instance lives on a scene object "ECGizmosManager" that survives scene changes
// (GetInstance creates it when none exists). DrawLine takes the first pool line whose object is
// inactive, else a new one: the built-in template "Prefabs/line" made a child of the manager (named
// "line", local placement reset), width 0.1, green, world-space positions. Lines someone destroyed
// leave the pool when they are next looked at. The stopwatch runs on the engine's real time
// (Time::realtimeSinceStartup), so the manual clock of tests drives it.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/component.h"

namespace engine {
class LineRenderer;
}

namespace services {

class ECGizmosManager : public engine::Behaviour {
public:
    static ECGizmosManager* GetInstance();

    // A pool line showing the points (at most LineRenderer::kMaxPositions; more are refused, logged).
    engine::LineRenderer* DrawLine(const std::vector<glm::vec3>& points);
    // Deactivates every line of the pool.
    void CleanLines();
    // Resets and starts the stopwatch (made on first use).
    void StopwatchStart();
    // Stops the stopwatch and logs "运行时长 {key}={whole milliseconds}"; nothing before a start.
    void StopwatchStop(std::string_view key);

    // The live lines of the pool, in pool order.
    std::vector<engine::LineRenderer*> lines() const;

private:
    struct Stopwatch {
        double startedAt = 0;  // real time of the last start
        double elapsed = 0;    // seconds up to the last stop
        bool running = false;
    };

    // Drops the pool entries whose line or object was destroyed.
    void Prune();
    engine::LineRenderer* TakeLine();
    engine::LineRenderer* NewLine();

    std::vector<std::shared_ptr<engine::LineRenderer>> lines_;
    std::optional<Stopwatch> stopwatch_;
    bool warnedTemplate_ = false;
};

}  // namespace services
