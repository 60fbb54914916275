#pragma once
// The frame loop.
//
// One frame (Player::Frame) runs these phases in order; modules add work to a phase with AddSystem,
// which runs after the phase's own work, in the order the systems were added:
//   Poll        messages posted to objects by name (engine/core/messages.h), then web requests,
//               bundle and asset loads (systems)
//   Input       Input::BeginFrame(frameCount)
//   AppEvents   Application::TakeEvents(): OnApplicationPause / OnApplicationFocus to the behaviours;
//               a quit request sends OnApplicationQuit to every behaviour and ends Run after this frame
//   SceneLoad   queued SceneManager loads (Awake/OnEnable of the new objects, the scene-loaded event)
//   Start       Start of every behaviour that has not started yet
//   Physics     (systems only) the fixed-step physics work: trigger events of the colliders
//   Update      Update of every enabled behaviour
//   Routines    routines waiting for the next frame, for game or real seconds, or for a condition
//   Tweens, Animation, Skeletons, Audio   (systems only)
//   LateUpdate  LateUpdate of every enabled behaviour
//   EndOfFrame  routines waiting for the end of the frame, then due destructions
// and last the log's DispatchPending (listeners get the messages of other threads).
//
// Time (engine/core/time.h) is set from the clock at the start of the frame. ManualClock gives tests
// exact frame times: Advance(dt) then Frame(), or Run(n, fps), which moves the manual clock by 1/fps
// per frame instead of sleeping.
//
// Exceptions from systems are logged and the frame goes on. Main thread only; one Player at a time.
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() = 0;               // seconds, monotonic
    virtual void WaitUntil(double time) = 0;  // returns at once when time has passed
};

class SystemClock final : public Clock {
public:
    double Now() override;
    void WaitUntil(double time) override;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0) : now_(start) {}
    double Now() override { return now_; }
    void WaitUntil(double time) override {
        if (time > now_) now_ = time;
    }
    void Advance(double seconds) {
        if (seconds > 0) now_ += seconds;
    }

private:
    double now_;
};

enum class FramePhase {
    Poll,
    Input,
    AppEvents,
    SceneLoad,
    Start,
    Physics,
    Update,
    Routines,
    Tweens,
    Animation,
    Skeletons,
    Audio,
    LateUpdate,
    EndOfFrame,
};
constexpr int kFramePhaseCount = static_cast<int>(FramePhase::EndOfFrame) + 1;
const char* FramePhaseName(FramePhase phase);

class Player {
public:
    // Resets Time to the clock. Null means a SystemClock.
    explicit Player(std::shared_ptr<Clock> clock = nullptr);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The player that exists now, or null.
    static Player* Current();

    // Ids start at 1; removing an unknown id does nothing; a system may remove itself while running.
    int AddSystem(FramePhase phase, std::function<void()> system, std::string name = {});
    void RemoveSystem(int id);

    void Frame();
    // Runs frames until maxFrames have run (0: no limit) or a quit. fps > 0 paces the frames at that
    // rate (a late frame does not make the next ones hurry); fps 0 runs them back to back. Returns
    // the number of frames run.
    int Run(int maxFrames, double fps);

    // Makes Run return after the current frame (without the quit messages).
    void RequestStop() { stop_ = true; }
    bool quitRequested() const { return quit_; }
    int framesRun() const { return framesRun_; }
    Clock& clock() { return *clock_; }

private:
    struct System {
        int id;
        std::string name;
        std::shared_ptr<std::function<void()>> fn;  // shared: a running system survives list changes
    };
    void RunSystems(FramePhase phase);
    void AppEvents();

    std::shared_ptr<Clock> clock_;
    std::array<std::vector<System>, kFramePhaseCount> systems_;
    int nextId_ = 1;
    int framesRun_ = 0;
    bool quit_ = false;
    bool stop_ = false;
    bool removedDuringRun_ = false;
};

}  // namespace engine
