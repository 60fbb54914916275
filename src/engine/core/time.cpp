/*
 * Turns clock readings into per-frame deltas and running totals kept in static state. Reset
 * installs the clock and zeroes the totals; BeginFrame then advances them from the previous
 * frame's reading.
 */
#include "engine/core/time.h"

#include <algorithm>

namespace engine {

namespace {
std::function<double()>& NowFn() {
    static std::function<double()> fn;
    return fn;
}
}  // namespace

float Time::realtimeSinceStartup() { return static_cast<float>(realtimeSinceStartupAsDouble()); }

double Time::realtimeSinceStartupAsDouble() {
    auto& now = NowFn();
    // Reads 0 until Reset has supplied a clock.
    return now ? now() - startTime_ : 0.0;
}

void Time::SetTimeScale(float scale) { timeScale_ = scale > 0 ? scale : 0.0f; }

void Time::SetMaximumDeltaTime(float seconds) { maximumDeltaTime_ = std::max(seconds, 0.0001f); }

void Time::Reset(std::function<double()> now, double startTime) {
    NowFn() = std::move(now);
    startTime_ = startTime;
    lastFrame_ = startTime;
    time_ = 0;
    unscaledTime_ = 0;
    deltaTime_ = 0;
    unscaledDeltaTime_ = 0;
    timeScale_ = 1;
    maximumDeltaTime_ = 1.0f / 3.0f;
    frameCount_ = 0;
}

void Time::BeginFrame(double now) {
    double real = std::max(0.0, now - lastFrame_);
    lastFrame_ = std::max(lastFrame_, now);
    // With the default maximum of 1/3, a 2 s stall at time scale 0.5 adds 1/3 to unscaledTime_ but
    // 1/6 to time_.
    double clamped = std::min(real, static_cast<double>(maximumDeltaTime_));
    ++frameCount_;
    unscaledDeltaTime_ = static_cast<float>(clamped);
    unscaledTime_ += clamped;
    deltaTime_ = static_cast<float>(clamped * timeScale_);
    time_ += clamped * timeScale_;
}

}  // namespace engine
