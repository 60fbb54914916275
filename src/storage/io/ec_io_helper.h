#pragma once
// A chunked file writer that blocks its caller until the file is written: chunks of at most 32
// bytes are written one after the other on a worker thread, each completion starting the next.
// The file replaces its target atomically once the last chunk is written.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "util/file/atomic_file.h"

class ECIOHelper : public engine::Behaviour {
public:
    // A manual-reset event.
    class WaitHandle {
    public:
        void Set();
        void WaitOne();

    private:
        std::mutex m_;
        std::condition_variable cv_;
        bool set_ = false;
    };

    struct AsyncState {
        int writeCountOnce = 0;
        int offset = 0;
        std::vector<uint8_t> buffer;
        WaitHandle waitHandle;
        util::file::AtomicFile fs;
        std::string filePath;
        std::vector<int> chunks;  // sizes of the writes, in order
    };

    // The one instance, on the scene object "ECIOHelper".
    static ECIOHelper* GetInstance();

    void WriteToPath(const std::vector<uint8_t>& bytes, const std::string& filePath);
    // Completion of one chunk (on the worker thread); returns true when it started the next one.
    bool WriteCallback(AsyncState& state, bool ok, const std::string& error);

    // Sizes of the chunk writes of the last finished WriteToPath.
    std::vector<int> LastWriteChunks() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, bool> pendings;
    std::vector<int> lastChunks_;
};
