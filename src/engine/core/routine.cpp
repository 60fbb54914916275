/*
 * Runs coroutines on the caller's thread and resumes them from per-frame calls. StartOwned moves a
 * Routine into a RoutineState and runs it to its first wait; each wait files an entry in one of
 * the scheduler's lists, and ResumeFrame or ResumeEndOfFrame resumes those that are due. An entry
 * counts only while its token matches the state's, so stopping a routine can leave stale entries
 * behind, which are dropped when a pass reaches them. The owner's list, or the unowned list, holds
 * a further reference until the routine ends.
 */
#include "engine/core/routine.h"

#include <algorithm>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/log/log.h"

namespace engine {

// ---- Routine

Routine& Routine::operator=(Routine&& other) noexcept {
    // Without this test a self-move would destroy the frame it should keep. The exchange empties
    // other, so its destructor does not destroy the handle again.
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    // Returning the parent's handle resumes it without growing the stack. A root routine has no
    // continuation, and the no-op handle gives control back to whoever called resume().
    if (auto c = h.promise().continuation) return c;
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    // The child shares its parent's state, so a wait inside nested routines suspends the whole
    // chain under one RoutineState. Returning the child's handle starts it at once.
    handle_.promise().state = parent.promise().state;
    handle_.promise().continuation = parent;
    return handle_;
}

void Routine::await_resume() {
    // A child's exception surfaces in the parent at its co_await; one that leaves the root is
    // logged by Finish.
    if (handle_ && handle_.promise().exception) std::rethrow_exception(handle_.promise().exception);
}

// ---- scheduler data

namespace {

// One pending wait. frame is the frame count when it was filed: ResumeFrame holds the entry back
// until a later frame, while ResumeEndOfFrame ignores it.
struct Entry {
    RoutineHandle s;
    uint32_t token;
    int frame;
};

struct TimedEntry {
    double until;
    uint64_t seq;
    RoutineHandle s;
    uint32_t token;
    int frame;
};

struct Later {
    bool operator()(const TimedEntry& a, const TimedEntry& b) const {
        // The standard heap keeps its "largest" element in front, so ordering by later puts the
        // earliest deadline there. Equal deadlines come out in filing order through seq.
        return a.until != b.until ? a.until > b.until : a.seq > b.seq;
    }
};

struct PollEntry {
    RoutineHandle s;
    uint32_t token;
    Routines::Poll poll;
    const void* awaiter;
};

struct Scheduler {
    // A pass swaps a list with its Work twin before walking it, so waits filed by the resumed
    // routines go into the other vector and do not disturb the loop.
    std::vector<Entry> nextFrame, nextFrameWork;
    std::vector<Entry> endOfFrame, endOfFrameWork;
    std::vector<TimedEntry> gameHeap, realHeap, deferred;
    std::vector<PollEntry> polls, pollsWork;
    std::vector<RoutineHandle> unowned;
    // The reference of the routine being resumed by the scheduler: when it waits again, the new
    // entry takes this reference over instead of making another.
    RoutineHandle resuming;
    uint64_t seq = 0;
};

Scheduler& S() {
    static Scheduler s;
    return s;
}

RoutineHandle TakeRef(RoutineState* s) {
    auto& sch = S();
    // A routine's first wait after StartOwned finds no lent reference of its own and makes a new
    // one below.
    if (sch.resuming.get() == s) return std::move(sch.resuming);
    return s->shared_from_this();
}

// Resumes the routine of an entry, lending the entry's reference to the next wait.
void ResumeEntry(RoutineHandle& ref) {
    auto& sch = S();
    // Resumes can nest, so the outer routine's lent reference is set aside and put back
    // afterwards.
    RoutineHandle outer = std::move(sch.resuming);
    sch.resuming = std::move(ref);
    // While it runs, `resuming` (or the entry of its next wait) keeps the state alive.
    sch.resuming->Resume(nullptr);
    sch.resuming = std::move(outer);
}

bool Valid(const RoutineHandle& s, uint32_t token) {
    return s && !s->stopped() && !s->IsDone() && s->token() == token;
}

void PushTimed(std::vector<TimedEntry>& heap, RoutineState* s, double until) {
    heap.push_back({until, S().seq++, TakeRef(s), s->token(), Time::frameCount()});
    std::push_heap(heap.begin(), heap.end(), Later{});
}

void ResumeHeap(std::vector<TimedEntry>& heap, double now, int frame) {
    auto& sch = S();
    sch.deferred.clear();
    while (!heap.empty() && heap.front().until <= now) {
        std::pop_heap(heap.begin(), heap.end(), Later{});
        TimedEntry e = std::move(heap.back());
        heap.pop_back();
        if (!Valid(e.s, e.token)) continue;
        // A zero-second wait filed in this frame is already due, and resuming it now could loop
        // without end. It is taken off the heap because at the front it would block the entries
        // behind it; filed in frame 10, it runs in frame 11.
        if (e.frame >= frame) {
            sch.deferred.push_back(std::move(e));
            continue;
        }
        ResumeEntry(e.s);
    }
    for (auto& e : sch.deferred) {
        heap.push_back(std::move(e));
        std::push_heap(heap.begin(), heap.end(), Later{});
    }
    sch.deferred.clear();
}

}  // namespace

// ---- RoutineState

RoutineState::~RoutineState() = default;

void RoutineState::Resume(std::coroutine_handle<> h) {
    // running_ refuses a nested resume and also tells Stop that the frames are still on the stack.
    if (stopped_ || done_ || running_) return;
    if (!h) h = waiting_;
    if (!h) return;
    // Callers hold a reference for the duration (scheduler entries, StartOwned).
    running_ = true;
    h.resume();
    running_ = false;
    if (root_.done()) Finish();
    else if (stopped_) root_ = Routine();  // stopped while it ran: its frames go now
}

void RoutineState::DetachFromOwner() {
    // Without an owner, an index of -1 means the routine is in no list, so there is nothing to
    // remove.
    std::vector<RoutineHandle>* list = owner_ ? &owner_->routines_ : (ownerIndex_ >= 0 ? &S().unowned : nullptr);
    if (list && ownerIndex_ >= 0 && ownerIndex_ < static_cast<int>(list->size()) && (*list)[ownerIndex_].get() == this) {
        auto keep = shared_from_this();
        int last = static_cast<int>(list->size()) - 1;
        // The last routine fills the gap and must learn its new index: of four, when index 1
        // leaves, index 3 becomes 1. The list therefore does not keep starting order.
        if (ownerIndex_ != last) {
            (*list)[ownerIndex_] = std::move((*list)[last]);
            (*list)[ownerIndex_]->ownerIndex_ = ownerIndex_;
        }
        list->pop_back();
    }
    owner_ = nullptr;
    ownerIndex_ = -1;
}

void RoutineState::Finish() {
    if (done_) return;
    done_ = true;
    ++token_;
    // Detaching may drop the last other reference, so this one keeps the state alive to the end of
    // the method.
    auto keep = shared_from_this();
    // The exception lives in the coroutine's promise, so it is read before root_ is dropped. It is
    // logged and goes no further, so the scheduler's pass continues.
    if (auto h = root_.handle(); h && h.promise().exception) {
        try {
            std::rethrow_exception(h.promise().exception);
        } catch (const std::exception& e) {
            Log::Exception(std::string("Routine failed: ") + e.what());
        } catch (...) {
            Log::Exception("Routine failed with an unknown exception");
        }
    }
    root_ = Routine();
    DetachFromOwner();
}

void RoutineState::Stop() {
    if (done_ || stopped_) return;
    // Set before the frames are destroyed, so a destructor in them that calls Stop again returns
    // at once.
    stopped_ = true;
    ++token_;
    auto keep = shared_from_this();
    DetachFromOwner();
    // A routine that stops itself keeps its frames until it is off the stack (Resume drops them).
    if (!running_) root_ = Routine();
}

// ---- Routines

RoutineHandle Routines::StartOwned(Routine routine, Behaviour* owner) {
    if (!routine.valid() || routine.done()) return nullptr;
    auto s = std::make_shared<RoutineState>();
    s->root_ = std::move(routine);
    // The awaiters reach the scheduler through this raw pointer, so it must be set before the
    // first resume.
    s->root_.handle().promise().state = s.get();
    s->owner_ = owner;
    auto& list = owner ? owner->routines_ : S().unowned;
    s->ownerIndex_ = static_cast<int>(list.size());
    // Listed before it runs, since the routine may finish or be stopped during its first run and
    // must then be found for removal. A routine that never waits is returned already done, not as
    // null.
    list.push_back(s);
    World::DeferFree deferFree;
    s->Resume(s->root_.handle());
    return s;
}

RoutineHandle Routines::Start(Routine routine) { return StartOwned(std::move(routine), nullptr); }

void Routines::Stop(const RoutineHandle& routine) {
    if (routine) routine->Stop();
}

void Routines::WaitNextFrame(RoutineState* s, std::coroutine_handle<> h) {
    s->Suspend(h);
    S().nextFrame.push_back({TakeRef(s), s->token(), Time::frameCount()});
}

void Routines::WaitEndOfFrame(RoutineState* s, std::coroutine_handle<> h) {
    s->Suspend(h);
    S().endOfFrame.push_back({TakeRef(s), s->token(), Time::frameCount()});
}

void Routines::WaitGameTime(RoutineState* s, std::coroutine_handle<> h, double until) {
    s->Suspend(h);
    PushTimed(S().gameHeap, s, until);
}

void Routines::WaitRealtime(RoutineState* s, std::coroutine_handle<> h, double until) {
    s->Suspend(h);
    PushTimed(S().realHeap, s, until);
}

void Routines::WaitPoll(RoutineState* s, std::coroutine_handle<> h, Poll poll, const void* awaiter) {
    s->Suspend(h);
    S().polls.push_back({TakeRef(s), s->token(), poll, awaiter});
}

void Routines::ResumeFrame() {
    World::DeferFree deferFree;
    auto& sch = S();
    const int frame = Time::frameCount();

    std::swap(sch.nextFrame, sch.nextFrameWork);
    for (auto& e : sch.nextFrameWork) {
        if (!Valid(e.s, e.token)) continue;
        // A next-frame wait filed in frame 10 before this pass goes back on the list and runs in
        // frame 11.
        if (e.frame >= frame) {
            sch.nextFrame.push_back(std::move(e));
            continue;
        }
        ResumeEntry(e.s);
    }
    sch.nextFrameWork.clear();

    ResumeHeap(sch.gameHeap, Time::timeAsDouble(), frame);
    ResumeHeap(sch.realHeap, Time::realtimeSinceStartupAsDouble(), frame);

    // Polls carry no frame number: one filed earlier in this call is tested now, while one filed
    // by a routine resumed in this loop waits for the next call.
    std::swap(sch.polls, sch.pollsWork);
    for (auto& e : sch.pollsWork) {
        // Checked before polling, because awaiter is a raw pointer that may not outlive a stopped
        // routine's frames.
        if (!Valid(e.s, e.token)) continue;
        bool ready;
        try {
            ready = e.poll(e.awaiter);
        } catch (const std::exception& ex) {
            Log::Exception(std::string("Routine wait condition failed: ") + ex.what());
            // A condition that throws ends its routine instead of being tested again in later
            // frames.
            e.s->Stop();
            continue;
        } catch (...) {
            Log::Exception("Routine wait condition failed with an unknown exception");
            e.s->Stop();
            continue;
        }
        if (ready) ResumeEntry(e.s);
        else sch.polls.push_back(std::move(e));
    }
    sch.pollsWork.clear();
}

void Routines::ResumeEndOfFrame() {
    World::DeferFree deferFree;
    auto& sch = S();
    // A routine that waits for the end of the frame again lands in the swapped-in list and runs at
    // the next call.
    std::swap(sch.endOfFrame, sch.endOfFrameWork);
    for (auto& e : sch.endOfFrameWork)
        if (Valid(e.s, e.token)) ResumeEntry(e.s);
    sch.endOfFrameWork.clear();
}

void Routines::Clear() {
    auto& sch = S();
    // The list is moved out first because Stop removes routines from the list they are in. The
    // index of -1 below makes DetachFromOwner skip that removal.
    auto unowned = std::move(sch.unowned);
    sch.unowned.clear();
    for (auto& s : unowned) {
        s->ownerIndex_ = -1;
        s->Stop();
    }
    // Reaches owned routines through their pending waits. Stale entries do no harm, since Stop
    // returns early on a finished or stopped routine.
    auto stopAll = [](auto& list) {
        auto copy = std::move(list);
        list.clear();
        for (auto& e : copy)
            if (e.s) e.s->Stop();
    };
    stopAll(sch.nextFrame);
    stopAll(sch.endOfFrame);
    stopAll(sch.gameHeap);
    stopAll(sch.realHeap);
    stopAll(sch.polls);
}

int Routines::waitingCount() {
    auto& sch = S();
    // Includes stale entries of stopped routines until a pass drops them.
    return static_cast<int>(sch.nextFrame.size() + sch.endOfFrame.size() + sch.gameHeap.size() + sch.realHeap.size() +
                            sch.polls.size());
}

void WaitForSeconds::await_suspend(Routine::Handle h) const {
    // The deadline is fixed when the wait begins: 2 seconds from time 12.5 gives 14.5, and the
    // routine resumes in the first later frame that has reached it.
    Routines::WaitGameTime(h.promise().state, h, Time::timeAsDouble() + seconds);
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
    Routines::WaitRealtime(h.promise().state, h, Time::realtimeSinceStartupAsDouble() + seconds);
}

}  // namespace engine
