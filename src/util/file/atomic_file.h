#pragma once
// Whole-file writes that replace their target atomically: the bytes go to a temporary file in the
// same folder (".ecs-tmp-<pid>-<n>"), are flushed to the disk, the temporary file is renamed over
// the target and the folder is synced. A crash leaves either the old file or the new one, never a
// half-written one; the first write into a folder removes temporary files of writers that died.
// A symbolic link is written through (its target is replaced, the link stays); an existing file
// keeps its permission bits.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/file/read_file.h"  // the reading side

namespace util::file {

// Returns false and sets `error` (when given) on failure; the target is then unchanged (except
// when only the folder could not be synced after the rename: the error says so).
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
    void Forget();  // drops the temporary name from the process's list of files in use

    int fd_ = -1;
    std::filesystem::path target_;
    std::filesystem::path temp_;
};

}  // namespace util::file
