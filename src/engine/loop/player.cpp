/*
 * Drives the engine one frame at a time: each phase does its built-in work, then the systems
 * registered for it. Frame fixes the phase order, RunSystems isolates failures of single systems,
 * and Run repeats Frame with optional pacing against the clock. Removed systems are only blanked
 * while a frame runs and are erased at its end, so list positions stay valid during a pass.
 */
#include "engine/loop/player.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "engine/app/application.h"
#include "engine/core/messages.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/scene/scene_manager.h"

namespace engine {

namespace {
Player* g_current = nullptr;
}

double SystemClock::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::WaitUntil(double time) {
    double wait = time - Now();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

const char* FramePhaseName(FramePhase phase) {
    // Must follow the order of FramePhase, whose values index this table.
    static const char* names[kFramePhaseCount] = {"Poll",      "Input",     "AppEvents", "SceneLoad", "Start",
                                                  "Physics",   "Update",    "Routines",  "Tweens",    "Animation", "Skeletons",
                                                  "Audio",     "LateUpdate", "EndOfFrame"};
    int i = static_cast<int>(phase);
    return i >= 0 && i < kFramePhaseCount ? names[i] : "?";
}

Player::Player(std::shared_ptr<Clock> clock) : clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()) {
    // Time shares the clock: realtimeSinceStartup stays safe after this player is gone.
    Time::Reset([c = clock_] { return c->Now(); }, clock_->Now());
    Log::SetMainThread();
    g_current = this;
}

Player::~Player() {
    // A newer player may have taken the slot already; it must not be cleared then.
    if (g_current == this) g_current = nullptr;
}

Player* Player::Current() { return g_current; }

int Player::AddSystem(FramePhase phase, std::function<void()> system, std::string name) {
    int id = nextId_++;
    systems_[static_cast<int>(phase)].push_back(
        {id, std::move(name), std::make_shared<std::function<void()>>(std::move(system))});
    return id;
}

void Player::RemoveSystem(int id) {
    for (auto& list : systems_) {
        for (auto& s : list) {
            if (s.id == id) {
                // Only the list's reference is dropped. RunSystems holds its own, so the function
                // object outlives its current call.
                s.fn = nullptr;  // removed after the pass, so a running system may remove itself
                s.id = 0;
                removedDuringRun_ = true;
                return;
            }
        }
    }
}

void Player::RunSystems(FramePhase phase) {
    auto& list = systems_[static_cast<int>(phase)];
    // The count is fixed up front: a system added to the running phase first runs in the next
    // frame, while one added to a later phase still runs in this frame.
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        if (!list[i].fn) continue;
        // Held here, so that the system may add others (reallocating the list) while it runs.
        auto fn = list[i].fn;
        try {
            (*fn)();
        } catch (const std::exception& e) {
            // The entry is looked up by index again because the call may have reallocated the
            // list.
            Log::Exception(std::string("frame system ") + (list[i].name.empty() ? "?" : list[i].name) + " (" +
                           FramePhaseName(phase) + ") failed: " + e.what());
        } catch (...) {
            Log::Exception(std::string("frame system failed in ") + FramePhaseName(phase));
        }
    }
}

void Player::AppEvents() {
    for (const AppEvent& e : Application::TakeEvents()) {
        switch (e.kind) {
            case AppEvent::Kind::Pause:
                World::SendApplicationPause(e.value);
                break;
            case AppEvent::Kind::Focus:
                World::SendApplicationFocus(e.value);
                break;
            case AppEvent::Kind::Quit:
                // Further quit events are ignored, so behaviours get the quit message once per
                // player.
                if (!quit_) {
                    quit_ = true;
                    World::SendApplicationQuit();
                }
                break;
        }
    }
}

void Player::Frame() {
    // Time comes first, so that everything later in the frame sees the new frame's time and count.
    Time::BeginFrame(clock_->Now());
    Messages::Deliver();
    RunSystems(FramePhase::Poll);
    // Runs after the Poll systems, so input they inject takes effect in this same frame.
    Input::BeginFrame(Time::frameCount());
    RunSystems(FramePhase::Input);
    AppEvents();
    RunSystems(FramePhase::AppEvents);
    SceneManager::ProcessPendingLoads();
    RunSystems(FramePhase::SceneLoad);
    World::RunStarts();
    RunSystems(FramePhase::Start);
    RunSystems(FramePhase::Physics);
    World::RunUpdates();
    RunSystems(FramePhase::Update);
    Routines::ResumeFrame();
    RunSystems(FramePhase::Routines);
    RunSystems(FramePhase::Tweens);
    RunSystems(FramePhase::Animation);
    RunSystems(FramePhase::Skeletons);
    RunSystems(FramePhase::Audio);
    World::RunLateUpdates();
    RunSystems(FramePhase::LateUpdate);
    Routines::ResumeEndOfFrame();
    World::ProcessDestroys();
    RunSystems(FramePhase::EndOfFrame);
    Log::DispatchPending();
    // No pass is iterating over the lists any more, so erasing cannot shift entries under a
    // running loop.
    if (removedDuringRun_) {
        removedDuringRun_ = false;
        for (auto& list : systems_)
            list.erase(std::remove_if(list.begin(), list.end(), [](const System& s) { return !s.fn; }), list.end());
    }
    ++framesRun_;
}

int Player::Run(int maxFrames, double fps) {
    // Clears a stop requested before this call. A quit is not cleared, so a later Run returns 0 at
    // once.
    stop_ = false;
    int run = 0;
    const double step = fps > 0 ? 1.0 / fps : 0.0;
    double next = clock_->Now();
    while (!quit_ && !stop_ && (maxFrames <= 0 || run < maxFrames)) {
        if (step > 0) {
            // Targets advance by whole steps instead of from the frame's end, so small delays do
            // not add up. At 50 fps from 10.00 the targets are 10.02, 10.04 and so on.
            next += step;
            clock_->WaitUntil(next);
            double now = clock_->Now();
            // With a target of 10.02 and a step of 0.02, waking at 10.05 moves the schedule to
            // 10.05 and the next target to 10.07. A delay within one step keeps the old schedule.
            if (now > next + step) next = now;  // fell behind: no burst of catch-up frames
        }
        Frame();
        ++run;
    }
    return run;
}

}  // namespace engine
