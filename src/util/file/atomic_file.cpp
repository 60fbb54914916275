#include "util/file/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>

namespace util::file {
namespace {

void SetError(std::string* error, const std::string& what, const std::filesystem::path& p, int err) {
    if (error) *error = what + " " + p.string() + ": " + std::strerror(err);
}

// Temporary files are "<folder>/.ecs-tmp-<pid>-<n>": short whatever the target's name, and
// recognisable, so that those a killed writer left behind can be removed.
constexpr std::string_view kTempPrefix = ".ecs-tmp-";

struct TempRegistry {
    std::mutex mutex;
    std::set<std::string> live;     // names of this process's temporary files in use
    std::set<std::string> cleaned;  // folders already cleared of stale temporary files
};

TempRegistry& Registry() {
    static TempRegistry r;
    return r;
}

// The pid of a temporary file's name, or -1 for any other name.
long TempOwner(std::string_view name) {
    if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return -1;
    name.remove_prefix(kTempPrefix.size());
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return -1;
    long pid = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (i == dash) continue;
        if (name[i] < '0' || name[i] > '9') return -1;
        if (i < dash) {
            if (pid > 1000000000L) return -1;
            pid = pid * 10 + (name[i] - '0');
        }
    }
    return pid;
}

// Removes, once per folder and process, the temporary files of writers that are gone: those of
// dead processes, and those carrying this process's pid that it does not have open (left by an
// earlier process with the same pid). The caller holds the registry's lock.
void RemoveStaleTemps(TempRegistry& r, const std::filesystem::path& folder) {
    if (!r.cleaned.insert(folder.string()).second) return;
    std::error_code ec;
    const long self = static_cast<long>(getpid());
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const long pid = TempOwner(name);
        if (pid <= 0) continue;
        const bool stale = pid == self ? r.live.count((folder / name).string()) == 0
                                       : ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        if (stale) ::unlink((folder / name).c_str());
    }
}

// The file a chain of symbolic links ends at (the path itself when it is no link), so that a
// write replaces the link's target and keeps the link.
bool ResolveLinks(const std::filesystem::path& path, std::filesystem::path& out, std::string* error) {
    out = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(out.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::error_code ec;
        const std::filesystem::path next = std::filesystem::read_symlink(out, ec);
        if (ec) {
            if (error) *error = "cannot read the link " + out.string() + ": " + ec.message();
            return false;
        }
        out = next.is_absolute() ? next : out.parent_path() / next;
    }
    SetError(error, "cannot resolve", path, ELOOP);
    return false;
}

}  // namespace

AtomicFile::~AtomicFile() { Abort(); }

bool AtomicFile::Open(const std::filesystem::path& path, std::string* error) {
    Abort();
    if (path.empty() || !path.has_filename()) {
        if (error) *error = "invalid file path \"" + path.string() + "\"";
        return false;
    }
    if (!ResolveLinks(path, target_, error)) return false;
    std::filesystem::path folder = target_.parent_path();
    if (folder.empty()) folder = ".";

    // An existing file keeps its permissions; a new one gets the usual 0666 less the umask.
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    const mode_t mode = exists ? (st.st_mode & 07777) : 0666;

    static std::atomic<unsigned> counter{0};
    auto& r = Registry();
    {
        std::lock_guard lock(r.mutex);
        RemoveStaleTemps(r, folder);
        temp_ = folder / (std::string(kTempPrefix) + std::to_string(getpid()) + "-" +
                          std::to_string(counter.fetch_add(1)));
        r.live.insert(temp_.string());
    }
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0 && exists && ::fchmod(fd_, mode) != 0) {
        SetError(error, "cannot set the mode of", path, errno);
        Abort();
        return false;
    }
    if (fd_ < 0) {
        SetError(error, "cannot create", path, errno);
        Forget();
        return false;
    }
    return true;
}

void AtomicFile::Forget() {
    if (temp_.empty()) return;
    auto& r = Registry();
    std::lock_guard lock(r.mutex);
    r.live.erase(temp_.string());
    temp_.clear();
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
        Forget();
        return false;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        SetError(error, "cannot replace", target_, errno);
        ::unlink(temp_.c_str());
        Forget();
        return false;
    }
    Forget();
    // The rename itself reaches the disk only with the folder.
    std::filesystem::path folder = target_.parent_path();
    if (folder.empty()) folder = ".";
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        const bool synced = ::fsync(dfd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
        const int err = errno;
        ::close(dfd);
        if (!synced) {
            SetError(error, "replaced, but cannot sync the folder of", target_, err);
            return false;
        }
    }
    return true;
}

void AtomicFile::Abort() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
    }
    Forget();
}

bool WriteFileAtomic(const std::filesystem::path& path, const void* data, size_t size, std::string* error) {
    AtomicFile file;
    return file.Open(path, error) && file.Write(data, size, error) && file.Commit(error);
}

}  // namespace util::file
