/*
 * Writes a buffer to a file in chunks on a worker thread while the calling thread waits.
 * WriteToPath claims the path in pendings, where false means running and true finished. The worker
 * then alternates between writing and WriteCallback until the callback commits or aborts, frees
 * the path and signals the wait handle.
 */
#include "storage/io/ec_io_helper.h"

#include <algorithm>
#include <thread>

#include "engine/core/singleton.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"

void ECIOHelper::WaitHandle::Set() {
    {
        std::lock_guard lock(m_);
        set_ = true;
    }
    cv_.notify_all();
}

void ECIOHelper::WaitHandle::WaitOne() {
    std::unique_lock lock(m_);
    // The predicate covers a Set() that came before the wait, whose notification would otherwise
    // be missed, and spurious wakeups.
    cv_.wait(lock, [this] { return set_; });
}

ECIOHelper* ECIOHelper::GetInstance() { return engine::FindOrCreateSingleton<ECIOHelper>("ECIOHelper"); }

void ECIOHelper::WriteToPath(const std::vector<uint8_t>& bytes, const std::string& filePath) {
    if (bytes.empty() || filePath.empty()) return;
    {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = pendings.emplace(filePath, false);
        if (!inserted) {
            if (!it->second) return;  // a write to this path is still running
            it->second = false;
        }
    }
    AsyncState state;
    state.filePath = filePath;
    state.buffer = bytes;
    std::string error;
    if (!state.fs.Open(filePath, &error)) {
        engine::Log::Error("文件写入失败:" + error);
        std::lock_guard lock(mutex_);
        // Frees the path, so that a later write to it is not turned away as still running.
        pendings[filePath] = true;
        return;
    }
    // At most 32 bytes a turn: a 70-byte buffer is written as 32, 32 and 6.
    state.writeCountOnce = static_cast<int>(std::min<size_t>(state.buffer.size(), 32));
    // The worker writes one chunk per turn; WriteCallback decides whether another follows.
    std::thread worker([this, &state] {
        for (;;) {
            const int n = std::min(state.writeCountOnce, static_cast<int>(state.buffer.size()) - state.offset);
            std::string err;
            const bool ok = state.fs.Write(state.buffer.data() + state.offset, static_cast<size_t>(n), &err);
            state.chunks.push_back(n);
            if (!WriteCallback(state, ok, err)) return;
        }
    });
    state.waitHandle.WaitOne();
    // state lives on this stack and the worker may still be inside Set() when the wait ends, so
    // the thread has to finish before state goes away.
    worker.join();
}

bool ECIOHelper::WriteCallback(AsyncState& state, bool ok, const std::string& error) {
    std::string err = error;
    if (ok) {
        state.offset += state.chunks.empty() ? 0 : state.chunks.back();
        if (state.offset < static_cast<int>(state.buffer.size())) return true;
        ok = state.fs.Commit(&err);
    }
    if (ok) {
        engine::Log::Info("文件写入完成");
    } else {
        engine::Log::Error("文件写入失败:" + err);
        state.fs.Abort();
    }
    {
        std::lock_guard lock(mutex_);
        pendings[state.filePath] = true;
        lastChunks_ = state.chunks;
    }
    state.waitHandle.Set();
    return false;
}

std::vector<int> ECIOHelper::LastWriteChunks() const {
    std::lock_guard lock(mutex_);
    return lastChunks_;
}
