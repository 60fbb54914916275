/*
 * Writes log messages to the terminal and a file at once on the calling thread, then passes them
 * to listeners on the main thread. Write counts and prints first, then either notifies directly or
 * queues the message until DispatchPending drains the queue. All shared state sits in one State
 * object, with separate locks for sinks, listeners and the queue, so a listener can log without
 * meeting a lock that its own delivery holds.
 */
#include "engine/log/log.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {

struct State {
    std::mutex sinkMutex;
    bool console = true;
    int consoleMinimum = 0;
    FILE* file = nullptr;

    std::mutex listenerMutex;
    std::vector<std::pair<int, Log::Listener>> listeners;
    int nextListener = 1;

    std::mutex pendingMutex;
    std::deque<LogMessage> pending;

    std::atomic<std::thread::id> mainThread{};  // no thread until set
    // Indexed by the numeric value of LogType, so a new type needs a larger array.
    std::array<std::atomic<long>, 5> counts{};

    ~State() {
        if (file) std::fclose(file);
    }
};

// Built on first use, so logging from another file's static initializer works; the language makes
// this initialization thread-safe.
State& S() {
    static State s;
    return s;
}

// Error, Assert and Exception share the top rank, so a console minimum of any of them lets all
// three through.
int Severity(LogType t) {
    switch (t) {
        case LogType::Log: return 0;
        case LogType::Warning: return 1;
        default: return 2;
    }
}

bool OnMainThread() {
    State& s = S();
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id main = s.mainThread.load(std::memory_order_acquire);
    if (main == std::thread::id()) {
        // The first thread that logs, unless another got there first.
        if (s.mainThread.compare_exchange_strong(main, self, std::memory_order_acq_rel)) return true;
    }
    // A failed exchange has stored the winner's id in main, so this compares against the thread
    // that got there first.
    return main == self;
}

void Print(const LogMessage& m) {
    State& s = S();
    // Held for the whole message, so a stack trace stays beneath its own line when several threads
    // write.
    std::lock_guard lock(s.sinkMutex);
    auto emit = [&](FILE* f) {
        std::fprintf(f, "[%s] %.*s\n", LogTypeName(m.type), static_cast<int>(m.text.size()), m.text.data());
        if (!m.stackTrace.empty() && m.type != LogType::Log && m.type != LogType::Warning)
            std::fprintf(f, "%.*s\n", static_cast<int>(m.stackTrace.size()), m.stackTrace.data());
        std::fflush(f);
    };
    if (s.console && Severity(m.type) >= s.consoleMinimum) emit(Severity(m.type) >= 1 ? stderr : stdout);
    if (s.file) emit(s.file);
}

// Calls a copy of the list with the lock released, so a listener may add or remove listeners. One
// removed during the pass still gets this message if its turn has not come.
void Notify(const LogMessage& m) {
    State& s = S();
    std::vector<Log::Listener> copy;
    {
        std::lock_guard lock(s.listenerMutex);
        copy.reserve(s.listeners.size());
        for (auto& [id, l] : s.listeners) copy.push_back(l);
    }
    for (auto& l : copy) {
        // A failing listener must not take the log down with it; its failure still reaches the
        // sinks (the listeners are not asked again).
        try {
            l(m);
        } catch (const std::exception& e) {
            Print({LogType::Error, std::string("log listener failed: ") + e.what(), {}});
        } catch (...) {
            Print({LogType::Error, "log listener failed with an unknown exception", {}});
        }
    }
}

thread_local int t_depth = 0;  // a listener that logs does not recurse into the listeners

}  // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Warning: return "Warning";
        case LogType::Log: return "Log";
        case LogType::Exception: return "Exception";
    }
    return "Log";
}

void Log::Info(std::string_view text) { Write(LogType::Log, text); }
void Log::Warning(std::string_view text) { Write(LogType::Warning, text); }
void Log::Error(std::string_view text) { Write(LogType::Error, text); }
void Log::Assertion(std::string_view text) { Write(LogType::Assert, text); }
void Log::Exception(std::string_view text, std::string_view stackTrace) {
    Write(LogType::Exception, text, stackTrace);
}

void Log::Write(LogType type, std::string_view text, std::string_view stackTrace) {
    LogMessage m{type, std::string(text), std::string(stackTrace)};
    S().counts[static_cast<int>(type)].fetch_add(1, std::memory_order_relaxed);
    Print(m);
    if (!OnMainThread()) {
        std::lock_guard lock(S().pendingMutex);
        // The message is already printed and counted here; only the listeners are still waiting
        // for it.
        S().pending.push_back(std::move(m));
        return;
    }
    // A message logged from inside a listener is printed and counted, but it does not reach the
    // listeners.
    if (t_depth > 0) return;
    ++t_depth;
    Notify(m);
    --t_depth;
}

int Log::AddListener(Listener listener) {
    State& s = S();
    std::lock_guard lock(s.listenerMutex);
    int id = s.nextListener++;
    s.listeners.emplace_back(id, std::move(listener));
    return id;
}

void Log::RemoveListener(int id) {
    State& s = S();
    std::lock_guard lock(s.listenerMutex);
    std::erase_if(s.listeners, [id](auto& p) { return p.first == id; });
}

void Log::DispatchPending() {
    std::deque<LogMessage> batch;
    {
        std::lock_guard lock(S().pendingMutex);
        // Swapping keeps the lock short. Messages queued while this batch is delivered wait for
        // the next call.
        batch.swap(S().pending);
    }
    // Raised for the whole batch, so that listeners logging from here do not start a nested
    // delivery.
    ++t_depth;
    for (auto& m : batch) Notify(m);
    --t_depth;
}

void Log::SetMainThread() { S().mainThread.store(std::this_thread::get_id(), std::memory_order_release); }

void Log::SetConsole(bool enabled) {
    std::lock_guard lock(S().sinkMutex);
    S().console = enabled;
}

bool Log::SetFile(const std::string& path) {
    State& s = S();
    std::lock_guard lock(s.sinkMutex);
    // The old file is closed before the new one is opened, so after a failed open there is no file
    // sink.
    if (s.file) {
        std::fclose(s.file);
        s.file = nullptr;
    }
    if (path.empty()) return true;
    s.file = std::fopen(path.c_str(), "a");
    return s.file != nullptr;
}

void Log::SetConsoleMinimum(LogType type) {
    std::lock_guard lock(S().sinkMutex);
    S().consoleMinimum = Severity(type);
}

long Log::Count(LogType type) { return S().counts[static_cast<int>(type)].load(std::memory_order_relaxed); }

}  // namespace engine
