#pragma once
// Whole-file writes that replace their target atomically: the bytes go to a temporary file in the
// same folder, are flushed to the disk, and the temporary file is renamed over the target. A crash
// leaves either the old file or the new one, never a half-written one.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace util::file {

// Returns false and sets `error` (when given) on failure; the target is then unchanged.
bool WriteFileAtomic(const std::filesystem::path& path, const void* data, size_t size, std::string* error = nullptr);
inline bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr) {
    return WriteFileAtomic(path, bytes.data(), bytes.size(), error);
}

// A temporary file next to `path` that becomes `path` on Commit; removed if never committed.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool Open(const std::filesystem::path& path, std::string* error = nullptr);
    bool Write(const void* data, size_t size, std::string* error = nullptr);
    bool Commit(std::string* error = nullptr);  // flush, close and rename over the target
    void Abort();                               // close and remove the temporary file
    bool is_open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::filesystem::path target_;
    std::filesystem::path temp_;
};

// The whole content of a file; raises std::filesystem::filesystem_error when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

}  // namespace util::file
