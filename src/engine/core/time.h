#pragma once
// Frame time, as the scripts see it. Set once per frame by the frame loop from its clock, so tests on
// a manual clock get exact values.
//   time               game time at the start of this frame (scaled, clamped deltas summed)
//   deltaTime          min(real frame time, maximumDeltaTime) * timeScale
//   unscaledTime       sum of the clamped real frame times (no time scale)
//   unscaledDeltaTime  the clamped real frame time
//   realtimeSinceStartup  clock time since the loop started (updates within a frame as well)
//   frameCount         frames started so far (1 in the first frame)
#include <functional>

namespace engine {

class Time {
public:
    static float time() { return static_cast<float>(time_); }
    static double timeAsDouble() { return time_; }
    static float deltaTime() { return deltaTime_; }
    static float unscaledTime() { return static_cast<float>(unscaledTime_); }
    static float unscaledDeltaTime() { return unscaledDeltaTime_; }
    static float realtimeSinceStartup();
    static double realtimeSinceStartupAsDouble();
    static int frameCount() { return frameCount_; }
    static float timeScale() { return timeScale_; }
    static void SetTimeScale(float scale);  // negative values are taken as 0
    static float maximumDeltaTime() { return maximumDeltaTime_; }
    static void SetMaximumDeltaTime(float seconds);  // at least 0.0001

    // ---- frame loop side
    // Forgets everything; realtimeSinceStartup is measured by `now` (seconds of the loop's clock).
    static void Reset(std::function<double()> now, double startTime);
    // Starts a frame at clock time `now`.
    static void BeginFrame(double now);

private:
    static inline double time_ = 0;
    static inline double unscaledTime_ = 0;
    static inline float deltaTime_ = 0;
    static inline float unscaledDeltaTime_ = 0;
    static inline float timeScale_ = 1;
    static inline float maximumDeltaTime_ = 1.0f / 3.0f;
    static inline int frameCount_ = 0;
    static inline double startTime_ = 0;
    static inline double lastFrame_ = 0;
};

}  // namespace engine
