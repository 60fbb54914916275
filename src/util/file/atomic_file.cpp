#include "util/file/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace util::file {
namespace {

void SetError(std::string* error, const std::string& what, const std::filesystem::path& p, int err) {
    if (error) *error = what + " " + p.string() + ": " + std::strerror(err);
}

std::filesystem::path TempPathFor(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".tmp-%d-%u", static_cast<int>(getpid()), counter.fetch_add(1));
    std::filesystem::path temp = target;
    temp += suffix;
    return temp;
}

}  // namespace

AtomicFile::~AtomicFile() { Abort(); }

bool AtomicFile::Open(const std::filesystem::path& path, std::string* error) {
    Abort();
    if (path.empty() || !path.has_filename()) {
        if (error) *error = "invalid file path \"" + path.string() + "\"";
        return false;
    }
    target_ = path;
    temp_ = TempPathFor(path);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        SetError(error, "cannot create", path, errno);
        return false;
    }
    return true;
}

bool AtomicFile::Write(const void* data, size_t size, std::string* error) {
    if (fd_ < 0) {
        if (error) *error = "file not open";
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetError(error, "cannot write", target_, errno);
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFile::Commit(std::string* error) {
    if (fd_ < 0) {
        if (error) *error = "file not open";
        return false;
    }
    if (::fsync(fd_) != 0) {
        SetError(error, "cannot flush", target_, errno);
        Abort();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        SetError(error, "cannot close", target_, errno);
        ::unlink(temp_.c_str());
        return false;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        SetError(error, "cannot replace", target_, errno);
        ::unlink(temp_.c_str());
        return false;
    }
    return true;
}

void AtomicFile::Abort() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
    }
}

bool WriteFileAtomic(const std::filesystem::path& path, const void* data, size_t size, std::string* error) {
    AtomicFile file;
    return file.Open(path, error) && file.Write(data, size, error) && file.Commit(error);
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    // A folder opens as a stream whose end lies at an absurd offset: refuse it first.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw std::filesystem::filesystem_error("cannot read a folder as a file", path,
                                                std::make_error_code(std::errc::is_a_directory));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::filesystem::filesystem_error("cannot open file", path,
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    }
    std::vector<uint8_t> bytes;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), size);
    }
    if (in.bad()) {
        throw std::filesystem::filesystem_error("cannot read file", path, std::make_error_code(std::errc::io_error));
    }
    return bytes;
}

}  // namespace util::file
