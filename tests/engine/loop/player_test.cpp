/*
 * Steps the player's frame loop on a manual clock and checks what happens in which frame.
 * Behaviours and extra systems write short strings into one shared list, and tests compare that
 * list with the exact sequence they expect, so the number of calls matters as much as their order.
 * The fixture's cases create the harness first, then objects or routines, then step frames. Work
 * queued between frames, such as a posted message, shows its effect only after the next step. The
 * last two cases use no fixture and check what remains after a player or harness is destroyed.
 */
#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/messages.h"
#include <thread>
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/core/type_registry.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/prefs/player_prefs.h"
#include "engine/scene/scene_manager.h"
#include "harness/player_harness.h"

using namespace engine;
using testing_support::PlayerHarness;

namespace {

std::vector<std::string>& Events() {
    static std::vector<std::string> e;
    return e;
}

class Probe : public Behaviour {
public:
    void Start() override { Events().push_back("Start"); }
    void Update() override { Events().push_back("Update"); }
    void LateUpdate() override { Events().push_back("LateUpdate"); }
    void OnApplicationPause(bool p) override { Events().push_back(p ? "Pause" : "Resume"); }
    void OnApplicationFocus(bool f) override { Events().push_back(f ? "Focus" : "Blur"); }
    void OnApplicationQuit() override { Events().push_back("Quit"); }
};

class Toucher : public Behaviour {
public:
    int began = 0;
    glm::vec2 last{0};
    void Update() override {
        for (const Touch& t : Input::touches()) {
            if (t.phase == TouchPhase::Began) ++began;
            last = t.position;
        }
    }
};

class Listener : public Behaviour {
public:
    std::vector<std::string> got;
    // Returning false marks a message as not taken, which ends up as a logged error; only the one
    // expected method is recorded.
    bool ReceiveMessage(std::string_view method, const std::string& arg) override {
        if (method != "SystemCallVimbra") return false;
        got.push_back(arg);
        return true;
    }
};

class PlayerTest : public ::testing::Test {
protected:
    // The event list is static and outlives a test, so it is emptied here. Registering the type
    // lets a scene file create the component from its type string.
    void SetUp() override {
        Events().clear();
        TypeRegistry::Register<Probe>("Probe");
    }
};

TEST_F(PlayerTest, PhasesRunInOrder) {
    PlayerHarness h;
    auto go = GameObject::Create("probe");
    go->AddComponent<Probe>();
    Player& p = h.player();
    for (FramePhase phase : {FramePhase::Poll, FramePhase::Input, FramePhase::AppEvents, FramePhase::SceneLoad,
                             FramePhase::Physics, FramePhase::Routines, FramePhase::Tweens, FramePhase::Animation,
                             FramePhase::Skeletons, FramePhase::Audio, FramePhase::EndOfFrame})
        p.AddSystem(phase, [phase] { Events().push_back(FramePhaseName(phase)); });
    // The single frame below is enough to resume this routine. Its entry lands after the probe's
    // Update and before the system added to the Routines phase.
    Routines::Start([]() -> Routine {
        co_await NextFrame{};
        Events().push_back("routine");
    }());
    h.Frame();
    EXPECT_EQ(Events(), (std::vector<std::string>{"Poll", "Input", "AppEvents", "SceneLoad", "Start", "Physics",
                                                  "Update", "routine", "Routines", "Tweens", "Animation", "Skeletons", "Audio",
                                                  "LateUpdate", "EndOfFrame"}));
}

TEST_F(PlayerTest, SystemsCanBeRemovedEvenFromThemselves) {
    PlayerHarness h;
    int a = 0, b = 0;
    // Declared ahead of the lambda, which captures it by reference and reads it when it runs,
    // after the assignment is done.
    int idA = 0;
    idA = h.player().AddSystem(FramePhase::Update, [&] {
        ++a;
        h.player().RemoveSystem(idA);
    });
    int idB = h.player().AddSystem(FramePhase::Update, [&] { ++b; });
    h.player().AddSystem(FramePhase::Update, [] { throw std::runtime_error("bad system"); }, "bad");
    long exceptions = Log::Count(LogType::Exception);
    h.Frames(3);
    // The first system removes itself on its first run and so counts 1, yet its neighbour still
    // runs in all three frames. The throwing system stays registered and adds one logged exception
    // per frame.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(Log::Count(LogType::Exception), exceptions + 3);
    h.player().RemoveSystem(idB);
    // Removing an unknown id must do nothing.
    h.player().RemoveSystem(12345);
    h.Frame();
    EXPECT_EQ(b, 3);
}

TEST_F(PlayerTest, TimeFollowsTheManualClock) {
    PlayerHarness h;
    h.Frame();
    EXPECT_EQ(Time::frameCount(), 1);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 60);
    h.Frames(59);
    EXPECT_NEAR(Time::time(), 1.0, 1e-6);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 1.0, 1e-6);

    Time::SetTimeScale(0.5f);
    h.Frame();
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.5f / 60);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 1.0f / 60);

    h.clock().Advance(5.0);  // a long stall is clamped to the maximum delta
    h.Frame();
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), Time::maximumDeltaTime());
    // Real time is not clamped or scaled: 60 frames gave 1.0 s, two more frames add 2/60 s, and
    // the stall counts with its full 5 s.
    EXPECT_NEAR(Time::realtimeSinceStartup(), 1.0 + 2.0 / 60 + 5.0, 1e-6);
}

TEST_F(PlayerTest, RunPacesOnTheClockAndStopsOnQuit) {
    PlayerHarness h;
    double start = h.clock().Now();
    // 30 frames at 30 per second move the clock by 30 / 30 = 1 second.
    EXPECT_EQ(h.player().Run(30, 30), 30);
    EXPECT_NEAR(h.clock().Now() - start, 1.0, 1e-9);
    EXPECT_NEAR(Time::time(), 1.0, 1e-5);

    auto go = GameObject::Create("probe");
    go->AddComponent<Probe>();
    // This frame uses up the probe's Start, so the list cleared afterwards holds only events of
    // the run below.
    h.Frame();
    Events().clear();
    Application::SetPaused(true);
    Application::SetPaused(false);
    Application::SetFocused(false);
    h.player().AddSystem(FramePhase::Update, [n = 0]() mutable {
        if (++n == 3) Application::Quit();
    });
    EXPECT_EQ(h.player().Run(100, 0), 4) << "the frame after the quit request is the last";
    EXPECT_TRUE(h.player().quitRequested());
    // Frame 1: pause/resume/blur events; frame 3 asks to quit; frame 4 delivers it and ends the run.
    std::vector<std::string> expected = {"Pause", "Resume", "Blur", "Update", "LateUpdate", "Update",
                                         "LateUpdate", "Update", "LateUpdate", "Quit", "Update", "LateUpdate"};
    EXPECT_EQ(Events(), expected);
}

TEST_F(PlayerTest, FirstSceneLoadsInTheFrameAndStarts) {
    PlayerHarness h;
    h.Write("resources/scenes/Main.json", R"({"objects": [{"name": "P", "components": [{"type": "Probe"}]}]})");
    std::string loaded;
    SceneManager::AddSceneLoaded([&](const Scene& s, LoadSceneMode) { loaded = s.name; });
    ASSERT_TRUE(h.LoadScene("Main"));
    EXPECT_EQ(loaded, "Main");
    EXPECT_EQ(Events(), (std::vector<std::string>{"Start", "Update", "LateUpdate"}));
    // A failed load reports false and leaves the current scene alone, so P can still be found.
    EXPECT_FALSE(h.LoadScene("Missing"));
    EXPECT_NE(GameObject::Find("P"), nullptr);
}

TEST_F(PlayerTest, TouchesReachBehavioursThroughInput) {
    PlayerHarness h;
    auto go = GameObject::Create("t");
    auto* t = go->AddComponent<Toucher>();
    h.Tap({100, 200});
    EXPECT_EQ(t->began, 1);
    EXPECT_EQ(t->last, glm::vec2(100, 200));
    h.Frame();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(PlayerTest, RealtimeWaitsUseTheClockNotTheGameTime) {
    PlayerHarness h;
    bool done = false;
    Time::SetTimeScale(0);
    // The flag's address is passed as a parameter because parameters are copied into the
    // coroutine's frame. A capture would live in the temporary lambda, which is gone by the time
    // the routine resumes.
    Routines::Start([](bool* done) -> Routine {
        co_await WaitForSecondsRealtime{0.5f};
        *done = true;
    }(&done));
    h.FramesFor(0.49);
    EXPECT_FALSE(done);
    h.FramesFor(0.02);
    EXPECT_TRUE(done);
    EXPECT_EQ(Time::time(), 0.0f);
}

}  // namespace

namespace {

TEST_F(PlayerTest, MessagesPostedFromAnyThreadArriveNextFrameInOrder) {
    PlayerHarness h;
    auto go = GameObject::Create("SystemAndVimbra");
    auto* l = go->AddComponent<Listener>();
    std::thread t([] {
        for (int i = 0; i < 3; ++i) Messages::Post("SystemAndVimbra", "SystemCallVimbra", std::to_string(i));
    });
    t.join();
    EXPECT_TRUE(l->got.empty());
    long errors = Log::Count(LogType::Error);
    Messages::Post("SystemAndVimbra", "Unknown", "x");
    Messages::Post("Nobody", "SystemCallVimbra", "x");
    h.Frame();
    EXPECT_EQ(l->got, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(Log::Count(LogType::Error), errors + 2) << "untaken and undeliverable messages are errors";
    EXPECT_EQ(Messages::pendingCount(), 0);
}

}  // namespace

namespace {

TEST(PlayerClockTest, RealtimeIsSafeToReadAfterThePlayerIsGone) {
    {
        Player player(std::make_shared<ManualClock>(5.0));
        player.Frame();
    }
    // With its player destroyed, the static time must not reach for the old clock; it reads 0
    // rather than 5.
    EXPECT_EQ(Time::realtimeSinceStartup(), 0.0f);
}

TEST(PlayerHarnessTest, EachHarnessStartsWithItsOwnPreferences) {
    {
        PlayerHarness first;
        PlayerPrefs::SetInt("AcceptPivacy", 1);
        EXPECT_TRUE(PlayerPrefs::Save());
    }
    PlayerHarness second;
    // The key was saved to disk by the first harness, so its absence shows that the second one
    // reads from another directory.
    EXPECT_FALSE(PlayerPrefs::HasKey("AcceptPivacy"));
    EXPECT_EQ(PlayerPrefs::path(), second.dataDir() + "/PlayerPrefs.json");
}

}  // namespace
