/*
 * Drives coroutines through whole frames and checks when each wait resumes, how a child's end or
 * exception reaches its parent, and what stops a routine early. The routines report through raw
 * pointers into the test's locals, so those locals must outlive them. The fixture builds a fresh
 * object with one host behaviour for each test, and the host's Update and LateUpdate write to the
 * same event list as the routines, which shows the order within a frame. Starting a routine runs
 * it at once up to its first wait; the frames then carry it on.
 */
#include <stdexcept>

#include "core_test_util.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"

using namespace engine;
using core_test::Events;
using core_test::Frame;
using core_test::Frames;

namespace {

class Host : public Behaviour {
public:
    void Update() override { Events().push_back("Update"); }
    void LateUpdate() override { Events().push_back("LateUpdate"); }
};

Routine Steps(int* step) {
    *step = 1;
    co_await NextFrame{};
    Events().push_back("step2");
    *step = 2;
    co_await NextFrame{};
    *step = 3;
}

Routine WaitScaled(float seconds, bool* done) {
    co_await WaitForSeconds{seconds};
    *done = true;
}

Routine WaitReal(float seconds, bool* done) {
    co_await WaitForSecondsRealtime{seconds};
    *done = true;
}

Routine Child(int* value) {
    co_await NextFrame{};
    co_await NextFrame{};
    *value = 5;
}

Routine Failing() {
    co_await NextFrame{};
    throw std::runtime_error("child failed");
}

Routine Parent(int* value, std::string* caught) {
    co_await Child(value);
    *value += 1;
    try {
        co_await Failing();
    } catch (const std::exception& e) {
        *caught = e.what();
    }
}

struct Op {
    bool done = false;
    bool IsDone() const { return done; }
};

// The operation is taken by value, so the coroutine frame holds its own share of it across the
// suspension.
Routine WaitOp(std::shared_ptr<Op> op, bool* resumed) {
    co_await WaitFor(op);
    *resumed = true;
}

Routine Forever(int* ticks) {
    // The guard lives in the coroutine frame, so its destructor runs when that frame is destroyed.
    // The loop never ends by itself and counting up never gives -100, so that value proves the
    // destruction.
    struct Guard {
        int* ticks;
        ~Guard() { *ticks = -100; }  // frames are destroyed when stopped
    } guard{ticks};
    for (;;) {
        ++*ticks;
        co_await NextFrame{};
    }
}

class RoutineTest : public core_test::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        go = GameObject::Create("host");
        host = go->AddComponent<Host>();
    }
    std::shared_ptr<GameObject> go;
    Host* host = nullptr;
};

TEST_F(RoutineTest, NextFrameResumesAfterUpdateBeforeLateUpdate) {
    int step = 0;
    auto h = host->StartRoutine(Steps(&step));
    EXPECT_EQ(step, 1) << "runs at once up to the first wait";
    Frame();
    EXPECT_EQ(Events(), (std::vector<std::string>{"Update", "step2", "LateUpdate"}));
    EXPECT_EQ(step, 2);
    EXPECT_FALSE(h->IsDone());
    Frame();
    EXPECT_EQ(step, 3);
    EXPECT_TRUE(h->IsDone());
}

TEST_F(RoutineTest, ScaledSecondsFollowTimeScale) {
    bool done = false;
    host->StartRoutine(WaitScaled(0.5f, &done));
    // 1/32 is exact in binary, so the sum carries no rounding error: the 16th step lands on 0.5
    // exactly and the wait ends in that frame, not one later.
    Frames(15, 1.0 / 32);  // 0.46875 s
    EXPECT_FALSE(done);
    Time::SetTimeScale(0);
    Frames(100, 1.0 / 32);
    EXPECT_FALSE(done) << "time scale 0 never advances a scaled wait";
    Time::SetTimeScale(1);
    Frames(1, 1.0 / 32);
    EXPECT_TRUE(done);
}

TEST_F(RoutineTest, RealtimeSecondsIgnoreTimeScale) {
    bool done = false;
    Time::SetTimeScale(0);
    host->StartRoutine(WaitReal(0.5f, &done));
    Frames(15, 1.0 / 32);
    EXPECT_FALSE(done);
    Frames(1, 1.0 / 32);
    EXPECT_TRUE(done);
}

TEST_F(RoutineTest, ZeroSecondsStillWaitsAFrame) {
    bool done = false;
    host->StartRoutine(WaitScaled(0.0f, &done));
    EXPECT_FALSE(done);
    Frame();
    EXPECT_TRUE(done);
}

TEST_F(RoutineTest, AwaitingARoutineRunsItAndPassesItsException) {
    int value = 0;
    std::string caught;
    auto h = host->StartRoutine(Parent(&value, &caught));
    Frame();
    EXPECT_EQ(value, 0);
    // In this second frame the child sets 5 and ends, the parent adds 1 and starts the failing
    // routine, which waits at once. Its exception therefore comes a frame later.
    Frame();
    EXPECT_EQ(value, 6) << "the parent resumes in the frame its child ends";
    Frame();
    EXPECT_EQ(caught, "child failed");
    EXPECT_TRUE(h->IsDone());
}

TEST_F(RoutineTest, UnhandledExceptionIsLoggedAndEndsTheRoutine) {
    // The count is compared with one taken beforehand, so exceptions logged earlier do not matter.
    long before = Log::Count(LogType::Exception);
    auto h = host->StartRoutine(Failing());
    Frame();
    EXPECT_TRUE(h->IsDone());
    EXPECT_EQ(Log::Count(LogType::Exception), before + 1);
}

TEST_F(RoutineTest, WaitUntilAndOperations) {
    bool flag = false, resumed = false, opResumed = false;
    auto op = std::make_shared<Op>();
    // The pointers are passed as parameters, not captured: parameters are copied into the
    // coroutine frame, while captures would stay in the temporary lambda, which is gone before the
    // first resume.
    host->StartRoutine([](bool* flag, bool* resumed) -> Routine {
        co_await WaitUntil{[flag] { return *flag; }};
        *resumed = true;
    }(&flag, &resumed));
    host->StartRoutine(WaitOp(op, &opResumed));
    Frames(3);
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(opResumed);
    flag = true;
    op->done = true;
    Frame();
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(opResumed);

    // A started routine is itself an operation.
    int step = 0;
    auto inner = Routines::Start(Steps(&step));
    bool after = false;
    host->StartRoutine([](RoutineHandle inner, bool* after) -> Routine {
        co_await inner;
        *after = true;
    }(inner, &after));
    Frames(3);
    EXPECT_EQ(step, 3);
    EXPECT_TRUE(after);
}

TEST_F(RoutineTest, StopDestroyAndDeactivate) {
    int a = 0, b = 0, c = 0;
    auto ha = host->StartRoutine(Forever(&a));
    host->StartRoutine(Forever(&b));
    Frames(2);
    // One tick at the start and one in each of the two frames give 3. The other counter stands at
    // 3 too and reaches 5 after two more frames.
    EXPECT_EQ(a, 3);
    host->StopRoutine(ha);
    EXPECT_EQ(a, -100) << "stopping destroys the routine's frame";
    EXPECT_TRUE(ha->IsDone());

    host->SetEnabled(false);
    Frames(2);
    EXPECT_EQ(b, 5) << "disabling the behaviour leaves its routines running";
    host->SetEnabled(true);

    go->SetActive(false);
    EXPECT_EQ(b, -100) << "deactivating the object stops them";
    EXPECT_EQ(host->StartRoutine(Forever(&c)), nullptr) << "no routines on an inactive object";
    go->SetActive(true);

    host->StartRoutine(Forever(&c));
    Object::Destroy(go.get());
    Frame();
    EXPECT_EQ(c, -100) << "destruction stops them";
    Frame();
    EXPECT_EQ(Routines::waitingCount(), 0) << "stale waits are dropped";
}

TEST_F(RoutineTest, RoutineStoppingItselfFinishesItsStep) {
    int after = 0;
    RoutineHandle self;
    // The handle is passed by address because it is assigned only after StartRoutine returns. The
    // wait for a frame before its first use makes sure that it is set by then.
    self = host->StartRoutine([](Host* h, RoutineHandle* self, int* after) -> Routine {
        co_await NextFrame{};
        h->StopRoutine(*self);
        *after = 1;  // runs on until the next wait
        co_await NextFrame{};
        *after = 2;
    }(host, &self, &after));
    Frames(3);
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(self->IsDone());
}

}  // namespace
