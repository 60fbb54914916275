#pragma once
// Whole-file writes queued one after the other, off the main thread. The queue and the `writing`
// flag belong to the main thread: the write itself runs on a worker, and its completion is booked
// by Pump(), which the behaviour's Update calls every frame. Each file replaces its target
// atomically. A failing write is logged and dropped; the queue goes on.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/component.h"

class ECThreadManager : public engine::Behaviour {
public:
    struct AsyncState {
        std::vector<uint8_t> buffer;
        std::string filePath;
    };

    ECThreadManager() = default;
    ~ECThreadManager() override;  // finishes the write in progress and the queued ones
    ECThreadManager(const ECThreadManager&) = delete;
    ECThreadManager& operator=(const ECThreadManager&) = delete;

    // The one instance, on the scene object "ECThreadManager".
    static ECThreadManager* GetInstance();

    void Update() override { Pump(); }
    void OnApplicationQuit() override { Flush(); }

    // Queues a write and returns at once. Empty content or path: nothing. A path already queued
    // or being written: the new content is dropped.
    void WriteAsync(std::vector<uint8_t> bytes, const std::string& filePath);
    void WriteAsync(std::string_view bytes, const std::string& filePath) {
        WriteAsync(std::vector<uint8_t>(bytes.begin(), bytes.end()), filePath);
    }
    // Starts the next queued write unless one runs.
    void Write();
    // Main thread: books a finished write and starts the next one.
    void Pump();
    // Main thread: waits until every queued write is done (application quit, tests).
    void Flush();

    std::deque<AsyncState> pendings;
    bool writing = false;

private:
    struct Result {
        bool ok = false;
        std::string error;
    };
    void WorkerLoop();

    std::chrono::steady_clock::time_point started_;
    std::mutex mutex_;
    std::condition_variable cv_;
    const AsyncState* request_ = nullptr;  // the job handed to the worker
    std::optional<Result> result_;         // the worker's answer, taken by Pump
    bool stop_ = false;
    std::thread worker_;
};
