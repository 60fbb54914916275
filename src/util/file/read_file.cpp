/*
 * Reads whole files through POSIX descriptors. ReadWholeFile opens the path, turns folders away
 * and lets ReadAll collect the bytes, reporting failure as a text; ReadFileBytes wraps it and
 * raises an exception instead.
 */
#include "util/file/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace util::file {
namespace {

// Reads fd to its end into out, presized when the size is known. An errno value, 0 on success.
int ReadAll(int fd, const struct stat& st, std::string& out) {
    std::string bytes;
    // Regular files are read at their size; pipes and /proc files grow as they are read.
    size_t expected = S_ISREG(st.st_mode) && st.st_size > 0 ? size_t(st.st_size) : 0;
    bytes.resize(expected > 0 ? expected : 4096);
    size_t done = 0;
    for (;;) {
        // A full buffer must grow before the next read, since a read of 0 bytes returns 0 and
        // would pass for the end. A 100-byte file fills its buffer, grows it to 200, reads 0 and
        // is cut back to 100.
        if (done == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    bytes.resize(done);
    // Handed over after the last read succeeded, so an error midway leaves the caller's string
    // alone.
    out = std::move(bytes);
    return 0;
}

}  // namespace

bool ReadWholeFile(const std::filesystem::path& path, std::string& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot read " + path.string() + ": " + why;
        return false;
    };
    if (path.empty()) return fail("no file name");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    if (err == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail("it is a folder");
    }
    if (err == 0) err = ReadAll(fd, st, out);
    ::close(fd);
    return err == 0 || fail(std::strerror(err));
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, &error)) {
        std::error_code ec;
        // The errno is gone by now, so the code is worked out from the path again: an existing
        // non-folder, such as one without read permission, gives io_error.
        const auto code = std::filesystem::is_directory(path, ec) ? std::errc::is_a_directory
                          : std::filesystem::exists(path, ec)    ? std::errc::io_error
                                                                 : std::errc::no_such_file_or_directory;
        throw std::filesystem::filesystem_error(error, path, std::make_error_code(code));
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace util::file
