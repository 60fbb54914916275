#include "resources/downloader/resource_downloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "boot/config/ec_global.h"
#include "engine/core/singleton.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "platform/analytics/talking_data_interface.h"
#include "resources/crypto/md5_stream.h"
#include "util/file/atomic_file.h"
#include "util/text/strings.h"
#include "util/text/utf.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPartSuffix = ".part";

// The margin allowed over the size file's value before a body counts as too large.
uint64_t SizeCap(uint64_t size) { return size + size / 10 + 64 * 1024; }

std::string Errno() { return std::strerror(errno); }

bool SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

}  // namespace

// One file in flight: the ".part" file it streams into and the MD5 of what it holds.
struct ResourceDownloader::Transfer {
    engine::WebRequest::Ptr request;
    Entry entry;
    fs::path target;
    fs::path part;
    int fd = -1;
    uint64_t resumeFrom = 0;  // bytes already in the part file when the request started
    bool started = false;     // the first body bytes have been seen
    resources::Md5Stream md5;
    std::string error;

    ~Transfer() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // Opens the part file for the response: continue it on 206, else start it over.
    bool Begin(long status) {
        started = true;
        const bool resume = status == 206 && resumeFrom > 0;
        fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (resume ? O_APPEND : O_TRUNC), 0644);
        if (fd < 0) {
            error = part.string() + ": " + Errno();
            return false;
        }
        if (!resume) return true;
        // The MD5 covers the whole file: first what the earlier attempt left.
        const int in = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            error = part.string() + ": " + Errno();
            return false;
        }
        std::string buffer(1 << 16, '\0');
        ssize_t n;
        while ((n = ::read(in, buffer.data(), buffer.size())) > 0) md5.Update(std::string_view(buffer.data(), n));
        ::close(in);
        return n == 0;
    }

    bool Write(long status, std::string_view bytes) {
        if (!started && !Begin(status)) return false;
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                error = part.string() + ": " + Errno();
                return false;
            }
            md5.Update(bytes.substr(0, size_t(n)));
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }

    // Hands the open part file over (to the worker that puts it in place).
    int Release() {
        const int out = fd;
        fd = -1;
        return out;
    }

    void Discard() {
        Close();
        std::error_code ec;
        fs::remove(part, ec);
    }
};

// The disk work of verified files, in the order it was handed over, on a thread of its own: flush
// the part file, rename it over the target, and rewrite the local version file (only its latest
// text: a rewrite still waiting is replaced by a newer one, which lists everything it did).
class ResourceDownloader::Committer {
public:
    struct Result {
        uint64_t id = 0;  // 0: the version file
        bool ok = false;
        std::string error;
    };

    Committer() : thread_([this] { Run(); }) {}
    ~Committer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();  // what is queued is still done
    }

    void CommitFile(uint64_t id, int fd, fs::path part, fs::path target, bool syncFolder) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back({id, fd, std::move(part), std::move(target), syncFolder});
        }
        wake_.notify_all();
    }
    void WriteVersion(std::string path, std::string text) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            version_ = std::make_pair(std::move(path), std::move(text));
        }
        wake_.notify_all();
    }
    std::vector<Result> TakeResults() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(results_, {});
    }
    bool Idle() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return jobs_.empty() && !version_ && !busy_;
    }
    void Drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return jobs_.empty() && !version_ && !busy_; });
    }

private:
    struct Job {
        uint64_t id;
        int fd;
        fs::path part, target;
        bool syncFolder;
    };

    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || version_ || !jobs_.empty(); });
            // Files first, so that one rewrite lists several of them, but never more than a few
            // files ahead of the version file.
            if (version_ && (jobs_.empty() || sinceVersion_ >= kFilesPerRewrite)) {
                sinceVersion_ = 0;
                auto [path, text] = std::move(*version_);
                version_.reset();
                busy_ = true;
                lock.unlock();
                Result r;
                r.ok = util::file::WriteFileAtomic(path, std::string(util::text::kUtf8ByteOrderMark) + text, &r.error);
                lock.lock();
                results_.push_back(std::move(r));
            } else if (!jobs_.empty()) {
                Job job = std::move(jobs_.front());
                jobs_.pop_front();
                busy_ = true;
                ++sinceVersion_;
                lock.unlock();
                Result r = Commit(job);
                lock.lock();
                results_.push_back(std::move(r));
            } else if (stop_) {
                return;
            }
            busy_ = false;
            if (jobs_.empty() && !version_) idle_.notify_all();
        }
    }

    static Result Commit(const Job& job) {
        Result r;
        r.id = job.id;
        const bool synced = ::fsync(job.fd) == 0;
        if (!synced) r.error = job.part.string() + ": " + Errno();
        const bool closed = ::close(job.fd) == 0 || errno == EINTR;
        if (synced && !closed) r.error = job.part.string() + ": " + Errno();
        if (synced && closed) {
            if (::rename(job.part.c_str(), job.target.c_str()) == 0) {
                if (job.syncFolder) SyncFolder(job.target.parent_path());
                r.ok = true;
                return r;
            }
            r.error = job.target.string() + ": " + Errno();
        }
        ::unlink(job.part.c_str());
        return r;
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    std::optional<std::pair<std::string, std::string>> version_;  // (path, text)
    std::vector<Result> results_;
    bool busy_ = false;
    bool stop_ = false;
    static constexpr int kFilesPerRewrite = 8;
    int sinceVersion_ = 0;  // files put in place since the last rewrite
    std::thread thread_;
};

void ResourceDownloader::RegisterType() { engine::TypeRegistry::Register<ResourceDownloader>("ResourceDownloader"); }

ResourceDownloader* ResourceDownloader::GetInstance() { return engine::InstanceIn(m_Instance, "ResourceDownloader"); }

void ResourceDownloader::Awake() { engine::RecordInstance(m_Instance, this); }

void ResourceDownloader::OnDestroy() {
    for (auto& [request, transfer] : transfers_) transfer->request->Abort();
    transfers_.clear();
    order_.clear();
    m_webRequests.clear();
    CollectCommits();  // what the worker finished is recorded; the rest is waited for and dropped
    DropCommits();
    committer_.reset();
    engine::ForgetInstance(m_Instance, this);
}

void ResourceDownloader::DropCommits() {
    if (committer_) {
        committer_->Drain();
        committer_->TakeResults();
    }
    committing_.clear();
}

engine::Routine ResourceDownloader::UpdateResources(std::vector<Entry>& fileNames, QZLanguage* configs) {
    for (auto& [request, transfer] : transfers_) transfer->request->Abort();
    transfers_.clear();
    order_.clear();
    DropCommits();  // files of an abandoned run that were put in place are listed again next time
    m_webFileNames = &fileNames;
    m_webRequests.clear();
    m_webFinisheds.clear();
    m_webFaileds.clear();
    m_downloadError = false;
    localResourceConfigs = configs;
    co_await engine::NextFrame{};
}

void ResourceDownloader::Cancel() {
    for (auto& [request, transfer] : transfers_) transfer->request->Abort();
    transfers_.clear();
    order_.clear();
    m_webRequests.clear();
    m_webFileNames = nullptr;
    localResourceConfigs = nullptr;
}

bool ResourceDownloader::GetDownloadIsFinished() const {
    return (!m_webFileNames || m_webFileNames->empty()) && m_webRequests.empty() && committing_.empty() &&
           (!committer_ || committer_->Idle());
}

std::vector<ResourceDownloader::Entry> ResourceDownloader::GetCommitting() const {
    std::vector<std::pair<uint64_t, Entry>> byId(committing_.begin(), committing_.end());
    std::sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Entry> out;
    for (auto& [id, entry] : byId) out.push_back(entry);
    return out;
}

uint64_t ResourceDownloader::ReceivedBytes(const engine::WebRequest* request) const {
    auto it = transfers_.find(const_cast<engine::WebRequest*>(request));
    if (it == transfers_.end()) return 0;
    return it->second->resumeFrom * (it->second->request->responseCode() == 206) + request->downloadedBytes();
}

bool ResourceDownloader::IsSafeName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    for (auto segment : util::text::Split(name, '/')) {
        if (segment.empty() || segment == "." || segment == "..") return false;
    }
    return true;
}

bool ResourceDownloader::WriteToFile(const std::string& path, const std::string& text) {
    std::string error;
    if (!util::file::WriteFileAtomic(path, std::string(util::text::kUtf8ByteOrderMark) + text, &error)) {
        engine::Log::Error("本地版本文件写入失败: " + error);
        return false;
    }
    return true;
}

void ResourceDownloader::Fail(const Entry& entry) {
    m_webFaileds.push_back(entry);
    m_downloadError = true;
}

void ResourceDownloader::Update() {
    CollectCommits();
    if (GetDownloadIsFinished()) return;
    StartNext();
    // In the order the requests started, so files done in one frame are recorded in that order.
    std::vector<engine::WebRequest*> done;
    for (auto* request : order_) {
        if (!request->IsDone()) continue;
        done.push_back(request);
        auto it = transfers_.find(request);
        if (it != transfers_.end()) Finish(*request, *it->second);
    }
    for (auto* request : done) {
        m_webRequests.erase(request);
        transfers_.erase(request);
        order_.erase(std::find(order_.begin(), order_.end(), request));
    }
}

void ResourceDownloader::StartNext() {
    if (int(m_webRequests.size()) >= maxRequestCount || !m_webFileNames || m_webFileNames->empty()) return;
    Entry entry = m_webFileNames->front();
    m_webFileNames->erase(m_webFileNames->begin());
    if (!IsSafeName(entry.first)) {
        engine::Log::Error("资源名不合法, 已跳过: " + entry.first);
        TalkingDataInterface::Startup("资源下载失败",
                                      {"url", entry.first, "result", "DataProcessingError", "error", "refused name"});
        Fail(entry);
        return;
    }
    auto transfer = std::make_shared<Transfer>();
    transfer->entry = entry;
    const fs::path folder = ECGlobal::AssetBundlesDownloadPath();
    transfer->target = folder / entry.first;
    transfer->part = fs::path(transfer->target.string() + kPartSuffix);
    std::error_code ec;
    fs::create_directories(transfer->target.parent_path(), ec);

    const std::string url = ECGlobal::CreateRandomUrl(ECGlobal::BaseDownloadResourceURL() + entry.first);
    auto request = engine::WebRequest::Get(url);
    if (auto size = fs::file_size(transfer->part, ec); !ec && size > 0) {
        transfer->resumeFrom = size;
        request->SetRequestHeader("Range", "bytes=" + std::to_string(size) + "-");
    }
    if (auto it = sizes_.find(entry.first); it != sizes_.end() && it->second > 0)
        request->SetMaxResponseBytes(SizeCap(it->second));
    request->SetStallTimeout(kStallSeconds);
    Transfer* t = transfer.get();
    request->SetBodySink([t](long status, std::string_view bytes) { return t->Write(status, bytes); });
    transfer->request = request;
    transfers_[request.get()] = transfer;
    m_webRequests[request.get()] = entry;
    order_.push_back(request.get());
    request->Send();
}

void ResourceDownloader::Finish(engine::WebRequest& request, Transfer& t) {
    const Entry& entry = t.entry;
    if (request.responseCode() == 416) t.Discard();  // the part file is no prefix of this file
    if (request.result() != engine::WebRequestResult::Success) {
        std::string error = request.error();
        if (!t.error.empty()) error += ": " + t.error;
        TalkingDataInterface::Startup("资源下载失败",
                                      {"url", request.url(), "result", request.resultName(), "error", error});
        t.Close();  // a partial body stays for the next attempt
        Fail(entry);
        return;
    }
    if (!t.started && !t.Begin(200)) {
        engine::Log::Error("资源写入失败: " + t.error);
        Fail(entry);
        return;
    }
    if (t.md5.FinishHex() != entry.second) {
        TalkingDataInterface::Startup("资源下载失败-md5效验失败", {"file", entry.first});
        t.Discard();
        Fail(entry);
        return;
    }
    if (!committer_) committer_ = std::make_shared<Committer>();
    const uint64_t id = nextCommit_++;
    committing_[id] = entry;
    // The version file's rewrite flushes the download folder afterwards; a file elsewhere (a
    // sub-folder), or without a version file to rewrite, flushes its own.
    const fs::path root = fs::path(ECGlobal::AssetBundlesDownloadPath()).parent_path();
    const bool syncFolder = !localResourceConfigs || t.target.parent_path() != root;
    committer_->CommitFile(id, t.Release(), t.part, t.target, syncFolder);
}

// Takes what the worker has done: files in place are downloaded (and recorded), failed ones failed.
void ResourceDownloader::CollectCommits() {
    if (!committer_) return;
    bool recorded = false;
    for (auto& r : committer_->TakeResults()) {
        if (r.id == 0) {
            if (!r.ok) engine::Log::Error("本地版本文件写入失败: " + r.error);
            continue;
        }
        auto it = committing_.find(r.id);
        if (it == committing_.end()) continue;
        const Entry entry = std::move(it->second);
        committing_.erase(it);
        if (!r.ok) {
            engine::Log::Error("资源写入失败: " + r.error);
            Fail(entry);
            continue;
        }
        m_webFinisheds.push_back(entry);
        recorded = true;
    }
    if (recorded) RecordSuccesses();
}

void ResourceDownloader::RecordSuccesses() {
    if (!localResourceConfigs) return;
    for (const auto& [name, md5] : m_webFinisheds) localResourceConfigs->Set(name, md5);
    committer_->WriteVersion(ECGlobal::AssetBundlesDownloadPath() + ECGlobal::VersionFileName,
                             localResourceConfigs->GetFormatString());
}
