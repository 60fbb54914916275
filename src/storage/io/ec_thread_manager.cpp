/*
 * Passes queued file writes one at a time to a single long-lived worker. Write() publishes a
 * pointer to the front job in request_, the worker leaves its outcome in result_, and Pump() takes
 * that, removes the job and calls Write() again. Both hand-overs are guarded by mutex_ and
 * signalled through cv_.
 */
#include "storage/io/ec_thread_manager.h"

#include "engine/core/singleton.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "util/file/atomic_file.h"

ECThreadManager::~ECThreadManager() {
    if (!worker_.joinable()) return;
    // Has to come before stop_ is set: it starts the jobs still queued, which needs a running
    // worker.
    Flush();
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    worker_.join();
}

ECThreadManager* ECThreadManager::GetInstance() {
    return engine::FindOrCreateSingleton<ECThreadManager>("ECThreadManager");
}

void ECThreadManager::WriteAsync(std::vector<uint8_t> bytes, const std::string& filePath) {
    if (bytes.empty() || filePath.empty()) return;
    for (const auto& job : pendings)
        if (job.filePath == filePath) return;
    pendings.push_back({std::move(bytes), filePath});
    Write();
}

void ECThreadManager::Write() {
    if (pendings.empty() || writing) return;
    writing = true;
    started_ = std::chrono::steady_clock::now();
    if (!worker_.joinable()) worker_ = std::thread([this] { WorkerLoop(); });
    {
        std::lock_guard lock(mutex_);
        request_ = &pendings.front();  // stays put: the front is removed only after completion
    }
    cv_.notify_all();
}

void ECThreadManager::WorkerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return stop_ || request_ != nullptr; });
        // A null request here means stop_ ended the wait; a request already handed over is written
        // first.
        if (request_ == nullptr) return;
        const AsyncState* job = request_;
        request_ = nullptr;
        // Unlocked during the write, so Pump() on the main thread does not wait for the disk.
        lock.unlock();
        Result r;
        r.ok = util::file::WriteFileAtomic(job->filePath, job->buffer.data(), job->buffer.size(), &r.error);
        lock.lock();
        result_ = std::move(r);
        cv_.notify_all();
    }
}

void ECThreadManager::Pump() {
    std::optional<Result> r;
    {
        std::lock_guard lock(mutex_);
        // Swapping with an empty optional also clears result_, so one outcome is not booked twice.
        r.swap(result_);
    }
    if (!r || !writing || pendings.empty()) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    const std::string path = pendings.front().filePath;
    if (r->ok) {
        engine::Log::Info("写入文件成功=" + path + "  " + std::to_string(ms.count()));
    } else {
        engine::Log::Error("写入文件失败=" + path + "  " + r->error);
    }
    writing = false;
    pendings.pop_front();
    Write();
}

void ECThreadManager::Flush() {
    // Pump() starts the next job and sets writing again, so the loop goes on until the queue is
    // empty.
    while (writing) {
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return result_.has_value(); });
        }
        Pump();
    }
}
