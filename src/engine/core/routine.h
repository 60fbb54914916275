#pragma once
// Frame routines on C++20 coroutines.
//
//   engine::Routine Blink(Light* light) {
//       for (;;) {
//           co_await engine::WaitForSeconds{0.5f};     // game time; time scale 0 never ends it
//           light->Toggle();
//       }
//   }
//   RoutineHandle h = behaviour->StartRoutine(Blink(light));
//
// A routine runs at once when started, up to its first co_await, and is then resumed by the frame
// loop's routine phase (after Update, before LateUpdate):
//   co_await NextFrame{}                 the next frame
//   co_await WaitForSeconds{s}           the first frame at least one frame later whose Time::time()
//                                        is >= the time of the wait plus s
//   co_await WaitForSecondsRealtime{s}   the same on realtimeSinceStartup
//   co_await WaitUntil{[]{ return ...; }} the first frame in which the predicate holds (checked at
//                                        once, then once per frame)
//   co_await WaitForEndOfFrame{}         the end of this frame (before destruction)
//   co_await OtherRoutine(...)           runs it at once as part of this routine and waits for it;
//                                        its exceptions are rethrown here
//   co_await handle                      waits until an already started routine has finished
//   co_await op                          op: std::shared_ptr<T> of a type in namespace engine with
//                                        `bool IsDone() const` (web requests, bundle loads); or
//   co_await WaitFor(op)                 for such types outside namespace engine
// An exception that leaves a started routine is logged (Log::Exception) and ends it.
// Stopping a routine destroys its frames (locals are destructed). Waiting routines cost no
// allocation per frame.
//
// Main thread only.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace engine {

class Behaviour;
class RoutineState;
using RoutineHandle = std::shared_ptr<RoutineState>;

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        RoutineState* state = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr exception;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }
    Handle handle() const { return handle_; }

    // co_await of a routine from another routine: runs it as part of the caller.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume();

private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

// One started routine (the root and whatever it runs nested).
class RoutineState : public std::enable_shared_from_this<RoutineState> {
public:
    ~RoutineState();
    bool IsDone() const { return done_ || stopped_; }
    bool stopped() const { return stopped_; }
    Behaviour* owner() const { return owner_; }

    // Internals used by the awaiters and the scheduler.
    uint32_t token() const { return token_; }
    void Suspend(std::coroutine_handle<> h) {
        waiting_ = h;
        ++token_;
    }
    void Resume(std::coroutine_handle<> h);
    void Stop();

private:
    friend class Routines;
    friend class Behaviour;
    Routine root_;
    Behaviour* owner_ = nullptr;
    std::coroutine_handle<> waiting_;
    uint32_t token_ = 0;
    int ownerIndex_ = -1;
    bool running_ = false;
    bool stopped_ = false;
    bool done_ = false;
    void Finish();
    void DetachFromOwner();
};

// The scheduler of every routine.
class Routines {
public:
    // A routine that belongs to no behaviour (services, tests). Runs at once up to its first wait.
    static RoutineHandle Start(Routine routine);
    static void Stop(const RoutineHandle& routine);

    // Frame loop side: the routine phase and the end-of-frame phase.
    static void ResumeFrame();
    static void ResumeEndOfFrame();
    // Stops every routine (tests, shutdown).
    static void Clear();
    static int waitingCount();

    // Awaiter side.
    using Poll = bool (*)(const void* awaiter);
    static void WaitNextFrame(RoutineState* s, std::coroutine_handle<> h);
    static void WaitEndOfFrame(RoutineState* s, std::coroutine_handle<> h);
    static void WaitGameTime(RoutineState* s, std::coroutine_handle<> h, double until);
    static void WaitRealtime(RoutineState* s, std::coroutine_handle<> h, double until);
    static void WaitPoll(RoutineState* s, std::coroutine_handle<> h, Poll poll, const void* awaiter);

    static RoutineHandle StartOwned(Routine routine, Behaviour* owner);
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { Routines::WaitNextFrame(h.promise().state, h); }
    void await_resume() const noexcept {}
};

struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { Routines::WaitEndOfFrame(h.promise().state, h); }
    void await_resume() const noexcept {}
};

struct WaitForSeconds {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const { return !predicate || predicate(); }
    void await_suspend(Routine::Handle h) const {
        Routines::WaitPoll(h.promise().state, h, [](const void* a) {
            return static_cast<const WaitUntil*>(a)->predicate();
        }, this);
    }
    void await_resume() const noexcept {}
};

struct WaitWhile {
    std::function<bool()> predicate;
    bool await_ready() const { return !predicate || !predicate(); }
    void await_suspend(Routine::Handle h) const {
        Routines::WaitPoll(h.promise().state, h, [](const void* a) {
            return !static_cast<const WaitWhile*>(a)->predicate();
        }, this);
    }
    void await_resume() const noexcept {}
};

template <class T>
concept Completable = requires(const T& t) {
    { t.IsDone() } -> std::convertible_to<bool>;
};

// Waits for an operation that reports completion; a null operation counts as done.
template <Completable T>
struct WaitForOperation {
    std::shared_ptr<T> op;
    bool await_ready() const { return !op || op->IsDone(); }
    void await_suspend(Routine::Handle h) const {
        Routines::WaitPoll(h.promise().state, h, [](const void* a) {
            const auto* self = static_cast<const WaitForOperation*>(a);
            return !self->op || self->op->IsDone();
        }, this);
    }
    std::shared_ptr<T> await_resume() const { return op; }
};

template <Completable T>
WaitForOperation<T> WaitFor(std::shared_ptr<T> op) {
    return WaitForOperation<T>{std::move(op)};
}

// co_await of a shared_ptr to an operation type of namespace engine (found by argument-dependent
// lookup), RoutineHandle included.
template <Completable T>
WaitForOperation<T> operator co_await(std::shared_ptr<T> op) {
    return WaitForOperation<T>{std::move(op)};
}

}  // namespace engine
