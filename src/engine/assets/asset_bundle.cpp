/*
 * Reads asset bundles from files or memory and decodes their assets on demand. Open checks the
 * header and index and keeps the entry list; LoadAsset finds an entry, tries a cache of weak
 * references, then reads, checks and decodes the data, which may load further assets through the
 * same bundle. File sources share a locked list that limits the open descriptors. Asynchronous
 * requests wait in a queue and do their work inside AsyncOperations::Poll, on the thread that
 * calls it. SpriteAtlasManager passes atlas requests to subscribed handlers and remembers what
 * they provide.
 */
#include "engine/assets/asset_bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <mutex>

#include "engine/log/log.h"
#include "engine/loop/player.h"
#include "util/text/strings.h"

namespace engine {

namespace bf = bundle_format;
using util::text::ToLowerAscii;

// Hides where the bytes come from, so the parsing and loading code is the same for files and
// memory.
struct AssetBundle::Source {
    virtual ~Source() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly n bytes at offset; false on a short read or an I/O error.
    virtual bool Read(uint64_t offset, size_t n, std::string& out) = 0;
};

namespace {

// Plain bundles are read from their files when assets load, so each would hold a descriptor for the
// life of the process. At most OpenFileLimit() of them stay open (least recently read closed first);
// a closed one is reopened on its next read, after checking that it is still the same file.
class FileSource;

// The lock guards the list, the limit and the descriptor of every FileSource. A descriptor is open
// exactly while its source is in the list.
struct OpenFiles {
    std::mutex lock;
    std::list<FileSource*> lru;  // most recently read first; only sources with an open descriptor
    size_t limit = 64;
    static OpenFiles& Get() {
        static OpenFiles files;
        return files;
    }
    void CloseBeyondLimit();
};

class FileSource : public AssetBundle::Source {
public:
    // Takes ownership of fd. The device, inode and size are kept to recognise the file if it has
    // to be opened again.
    FileSource(int fd, const struct stat& st, std::string path)
        : fd_(fd), size_(uint64_t(st.st_size)), dev_(st.st_dev), ino_(st.st_ino), path_(std::move(path)) {
        OpenFiles& files = OpenFiles::Get();
        std::lock_guard<std::mutex> guard(files.lock);
        files.lru.push_front(this);
        pos_ = files.lru.begin();
        // The new source is at the front and closing starts at the back, so this one stays open.
        files.CloseBeyondLimit();
    }
    ~FileSource() override {
        OpenFiles& files = OpenFiles::Get();
        std::lock_guard<std::mutex> guard(files.lock);
        CloseLocked(files);
    }
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, size_t n, std::string& out) override {
        OpenFiles& files = OpenFiles::Get();
        // Held for the whole read: otherwise another source could reach the limit and close this
        // descriptor between two pread calls.
        std::lock_guard<std::mutex> guard(files.lock);
        if (fd_ < 0 && !ReopenLocked(files)) return false;
        // splice moves the node without invalidating pos_, so the stored iterator needs no update.
        files.lru.splice(files.lru.begin(), files.lru, pos_);
        out.resize(n);
        size_t done = 0;
        while (done < n) {
            ssize_t r = ::pread(fd_, out.data() + done, n - done, off_t(offset + done));
            // A signal interrupted the call before any data arrived, so the same range is tried
            // again.
            if (r < 0 && errno == EINTR) continue;
            // Zero means the end of the file came before n bytes were read, which counts as
            // failure just like an error.
            if (r <= 0) return false;
            done += size_t(r);
        }
        return true;
    }
    // The caller must hold the lock, as the mutex is not recursive. Calling it for a source that
    // is already closed does nothing, which the destructor relies on.
    void CloseLocked(OpenFiles& files) {
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
        files.lru.erase(pos_);
    }

private:
    bool ReopenLocked(OpenFiles& files) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        // The offsets in the index belong to the file that was first opened. If another file now
        // has this path, they would point at unrelated bytes, so the reopen is refused.
        if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_ || uint64_t(st.st_size) != size_) {
            const std::string why = fd < 0 ? std::strerror(errno) : "the file changed since the bundle was opened";
            if (fd >= 0) ::close(fd);
            Log::Error("AssetBundle: cannot reopen " + path_ + ": " + why);
            return false;
        }
        fd_ = fd;
        files.lru.push_front(this);
        pos_ = files.lru.begin();
        files.CloseBeyondLimit();
        return true;
    }

    int fd_;
    uint64_t size_;
    dev_t dev_;
    ino_t ino_;
    std::string path_;
    std::list<FileSource*>::iterator pos_;
};

// Must be called with the lock held. A limit of 0 is treated as 1, so the source just placed at
// the front is still open for its read. With limit 2 and three sources, the one read longest ago
// is closed.
void OpenFiles::CloseBeyondLimit() {
    while (lru.size() > (limit < 1 ? 1 : limit)) lru.back()->CloseLocked(*this);
}

class MemorySource : public AssetBundle::Source {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool Read(uint64_t offset, size_t n, std::string& out) override {
        // Subtracting avoids the overflow that offset + n could have. With 10 bytes, offset 8 and
        // n 4, 4 is more than the 2 left, so the read fails.
        if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
        out.assign(bytes_, size_t(offset), n);
        return true;
    }

private:
    std::string bytes_;
};

std::string FileName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- AssetBundle ----

void AssetBundle::SetOpenFileLimit(size_t limit) {
    OpenFiles& files = OpenFiles::Get();
    std::lock_guard<std::mutex> guard(files.lock);
    files.limit = limit;
    // Applies a lowered limit at once rather than at the next open.
    files.CloseBeyondLimit();
}

size_t AssetBundle::OpenFileLimit() {
    OpenFiles& files = OpenFiles::Get();
    std::lock_guard<std::mutex> guard(files.lock);
    return files.limit;
}

size_t AssetBundle::OpenFileCount() {
    OpenFiles& files = OpenFiles::Get();
    std::lock_guard<std::mutex> guard(files.lock);
    return files.lru.size();
}

AssetBundle::AssetBundle(std::string name, std::unique_ptr<Source> source)
    : Object(std::move(name)), source_(std::move(source)) {}

AssetBundle::~AssetBundle() = default;

AssetBundle::Ptr AssetBundle::LoadFromFile(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // fstat works on the open descriptor, so the checks and the later reads concern the same file
    // even if the path changes meanwhile.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::string why = fd < 0 ? std::strerror(errno) : "not a regular file";
        if (fd >= 0) ::close(fd);
        Log::Error("AssetBundle: cannot open " + path + ": " + why);
        if (error) *error = why;
        return nullptr;
    }
    std::string why;
    // From here FileSource owns fd. If Open fails, destroying the bundle destroys the source,
    // which closes it.
    auto bundle = Open(FileName(path), std::make_unique<FileSource>(fd, st, path), &why);
    if (!bundle) {
        Log::Error("AssetBundle: " + path + " is damaged: " + why);
        if (error) *error = why;
    }
    return bundle;
}

AssetBundle::Ptr AssetBundle::LoadFromMemory(std::string bytes, std::string name, std::string* error) {
    std::string why;
    auto bundle = Open(name, std::make_unique<MemorySource>(std::move(bytes)), &why);
    if (!bundle) {
        Log::Error("AssetBundle: bundle " + (name.empty() ? std::string("from memory") : name) + " is damaged: " + why);
        if (error) *error = why;
    }
    return bundle;
}

// Requires a non-null error, and both callers pass a local string. On any failure the half-built
// bundle is released with its source.
AssetBundle::Ptr AssetBundle::Open(std::string name, std::unique_ptr<Source> source, std::string* error) {
    Ptr b(new AssetBundle(std::move(name), std::move(source)));
    std::string header, index, why;
    uint32_t count = 0, indexSize = 0, indexCrc = 0;
    uint64_t size = b->source_->Size();
    if (size < bf::kHeaderSize || !b->source_->Read(0, bf::kHeaderSize, header)) {
        *error = "file too short for a bundle header";
        return nullptr;
    }
    if (!bf::ParseHeader(header, count, indexSize, indexCrc, why)) {
        *error = why;
        return nullptr;
    }
    // size is at least kHeaderSize after the first test, so the subtraction cannot wrap. The
    // stored index size is compared before a buffer of that size is allocated.
    if (indexSize > size - bf::kHeaderSize || !b->source_->Read(bf::kHeaderSize, indexSize, index)) {
        *error = "bundle index truncated";
        return nullptr;
    }
    b->bytesRead_ = bf::kHeaderSize + indexSize;
    if (!bf::ParseIndex(index, count, indexCrc, size, b->entries_, why)) {
        *error = why;
        return nullptr;
    }
    b->exact_.reserve(b->entries_.size());
    for (size_t i = 0; i < b->entries_.size(); ++i) b->exact_.emplace(b->entries_[i].name, i);
    return b;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(std::string path) {
    auto req = std::make_shared<AssetBundleCreateRequest>();
    req->path_ = std::move(path);
    // Nothing is opened yet; the file is read when the queue is next polled.
    AsyncOperations::Enqueue(req);
    return req;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::string bytes, std::string name) {
    auto req = std::make_shared<AssetBundleCreateRequest>();
    req->bytes_ = std::move(bytes);
    req->name_ = std::move(name);
    req->fromMemory_ = true;
    AsyncOperations::Enqueue(req);
    return req;
}

// Fills two lookup tables from the entry names, once per bundle. A bundle whose assets are
// requested by exact name never pays for them.
void AssetBundle::BuildLooseNames() const {
    if (looseBuilt_) return;
    looseBuilt_ = true;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const std::string& n = entries_[i].name;
        folded_.emplace(ToLowerAscii(n), i);
        for (const std::string& key : {ToLowerAscii(FileName(n)), ToLowerAscii(AssetShortName(n))}) {
            auto [it, inserted] = short_.emplace(key, long(i));
            // A short name shared by different entries is marked -1. If "ui/Icon.png" and
            // "fx/icon.png" are both present, "icon.png" finds neither, while their full names
            // still work. The test against i lets one entry offer the same key twice.
            if (!inserted && it->second != long(i)) it->second = -1;
        }
    }
}

// Tries the exact name, then the full name without regard to case, then the short name. The order
// lets a full name win over a short one. The pointer refers into entries_, which LoadAsset also
// uses to compute an index.
const bf::IndexEntry* AssetBundle::Find(std::string_view assetName) const {
    if (auto it = exact_.find(assetName); it != exact_.end()) return &entries_[it->second];
    BuildLooseNames();  // the case-insensitive and short names are built on the first miss
    std::string folded = ToLowerAscii(assetName);
    if (auto it = folded_.find(folded); it != folded_.end()) return &entries_[it->second];
    if (auto it = short_.find(folded); it != short_.end() && it->second >= 0) return &entries_[size_t(it->second)];
    return nullptr;
}

// False after Unload, though the names and kinds can still be listed because the entries are kept.
bool AssetBundle::Contains(std::string_view assetName) const { return source_ && Find(assetName) != nullptr; }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.name);
    return out;
}

AssetKind AssetBundle::GetAssetKind(std::string_view assetName) const {
    const auto* e = Find(assetName);
    return e ? e->kind : AssetKind::Any;
}

bool AssetBundle::ReadData(const bf::IndexEntry& e, std::string& out) {
    if (!source_) return false;
    // The size is bounded before it is narrowed to size_t, which would otherwise cut off a 64-bit
    // value where size_t has 32 bits.
    if (e.size > size_t(-1) / 2 || !source_->Read(e.offset, size_t(e.size), out)) {
        Log::Error("AssetBundle " + name() + ": cannot read asset " + e.name);
        return false;
    }
    // Counts bytes read from the source, so an asset that then fails its checksum is included.
    bytesRead_ += e.size;
    if (bf::Crc32(out) != e.crc) {
        Log::Error("AssetBundle " + name() + ": asset " + e.name + " is damaged (checksum mismatch)");
        return false;
    }
    return true;
}

namespace {
// Assets load the assets they refer to (a sprite its texture); a chain deeper than this is refused.
constexpr int kMaxLoadDepth = 16;
// Lowers the depth on every way out, including an early return or an exception, so one failed load
// does not use up the limit for later ones.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};
}  // namespace

// LoadAsset must have checked kind first: it is either the stored kind or one whose loadsFrom is
// the stored kind. The conversion below uses the kind's entry without testing it for null.
AssetPtr AssetBundle::Decode(const bf::IndexEntry& e, AssetKind kind) {
    std::string why;
    AssetPtr asset;
    // Depths 0 to 15 are accepted and 16 is refused. The cache is filled after decoding, so two
    // assets that load each other are stopped here and not by the cache.
    if (loadDepth_ >= kMaxLoadDepth) {
        why = "assets refer to each other too deeply";
    } else if (kind != e.kind) {
        // A kind that loads from the stored one converts the stored asset.
        AssetPtr stored;
        {
            DepthGuard depth(loadDepth_);
            // Going through LoadAsset caches the stored asset under its own kind, so a live one is
            // reused instead of being read again.
            stored = LoadAsset(e.name, e.kind);
        }
        if (!stored) return nullptr;  // already logged
        asset = AssetKinds::Find(kind)->convert(stored, AssetShortName(e.name));
        if (!asset) why = std::string("cannot be loaded as ") + AssetKindName(kind);
    } else {
        std::string data;
        if (!ReadData(e, data)) return nullptr;
        AssetDecodeContext ctx;
        ctx.name = AssetShortName(e.name);
        ctx.data = data;
        // References are looked up in this same bundle, and they come back into Decode with the
        // depth already raised.
        ctx.loadOther = [this](const std::string& other, AssetKind otherKind) { return LoadAsset(other, otherKind); };
        DepthGuard depth(loadDepth_);
        asset = DecodeAsset(e.kind, ctx, &why);
    }
    if (!asset) Log::Error("AssetBundle " + name() + ": asset " + e.name + " cannot be loaded: " + why);
    return asset;
}

// Returns null without logging when the bundle is unloaded, the name is unknown or the kind does
// not fit. Failures while reading or decoding are logged further down.
AssetPtr AssetBundle::LoadAsset(std::string_view assetName, AssetKind kind) {
    if (!source_) return nullptr;
    const auto* e = Find(assetName);
    if (!e) return nullptr;
    AssetKind as = kind == AssetKind::Any ? e->kind : kind;
    if (as != e->kind) {  // only a kind that loads from the stored one
        const AssetKindInfo* info = AssetKinds::Find(as);
        if (!info || info->loadsFrom != e->kind) return nullptr;
    }
    // Combines the entry's index with the kind, so an asset and its converted form have separate
    // cache slots. Index 3 with a kind of value 5 gives 3 * 256 + 5 = 773. Kind values must stay
    // below 256 or the keys would overlap.
    uint64_t key = uint64_t(e - entries_.data()) << 8 | uint64_t(as);
    // The cache holds weak references: repeated loads share one object while somebody uses it, and
    // the bundle alone does not keep it alive.
    if (auto it = cache_.find(key); it != cache_.end())
        if (auto alive = it->second.lock()) return alive;
    AssetPtr asset = Decode(*e, as);
    if (asset) cache_[key] = asset;
    return asset;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string assetName, AssetKind kind) {
    auto req = std::make_shared<AssetBundleRequest>();
    // The bundle must be owned by a shared_ptr. The request locks this reference again when it
    // runs, so it copes with a bundle that is gone by then.
    req->bundle_ = std::static_pointer_cast<AssetBundle>(shared_from_this());
    req->assetName_ = std::move(assetName);
    req->kind_ = kind;
    AsyncOperations::Enqueue(req);
    return req;
}

// Assets already handed out stay with their owners. Later loads return null, including those of
// requests still in the queue.
void AssetBundle::Unload() {
    source_.reset();
    cache_.clear();
}

// ---- operations ----

void AsyncOperation::OnCompleted(std::function<void()> callback) {
    if (!callback) return;
    if (done_) callback();
    else completed_.push_back(std::move(callback));
}

// Runs the work once. An exception is logged and the operation still counts as done, so its
// callbacks run and code waiting for it is not left hanging.
void AsyncOperation::Run() {
    if (done_) return;
    try {
        Execute();
    } catch (const std::exception& e) {
        Log::Exception(std::string("asset load: ") + e.what());
    }
    // Set before the callbacks, so a callback that registers another one on this operation has it
    // called at once instead of stored and forgotten.
    done_ = true;
    // Moved to a local list, so the loop does not depend on completed_ while callbacks run.
    auto callbacks = std::move(completed_);
    completed_.clear();
    for (auto& cb : callbacks) {
        try {
            cb();
        } catch (const std::exception& e) {
            Log::Exception(std::string("asset load callback: ") + e.what());
        }
    }
}

void AssetBundleCreateRequest::Execute() {
    if (fromMemory_) {
        bundle_ = AssetBundle::LoadFromMemory(std::move(bytes_), name_, &error_);
        // Moving from a string leaves its contents unspecified, so the memory is released
        // explicitly while the request lives on.
        bytes_.clear();
        bytes_.shrink_to_fit();
    } else {
        bundle_ = AssetBundle::LoadFromFile(path_, &error_);
    }
}

void AssetBundleRequest::Execute() {
    // If the bundle has been destroyed in the meantime, the request still completes, without
    // loading anything.
    if (auto b = bundle_.lock()) asset_ = b->LoadAsset(assetName_, kind_);
}

namespace {
// Has no lock, so enqueueing and polling belong on the same thread.
std::vector<std::shared_ptr<AsyncOperation>>& Queue() {
    static std::vector<std::shared_ptr<AsyncOperation>> queue;
    return queue;
}
}  // namespace

void AsyncOperations::Enqueue(std::shared_ptr<AsyncOperation> op) {
    if (op) Queue().push_back(std::move(op));
}

void AsyncOperations::Poll() {
    // The batch is taken out first, because an operation or its callback may enqueue more. Those
    // would disturb the loop; instead they wait for the next Poll.
    auto batch = std::move(Queue());
    Queue().clear();
    for (auto& op : batch) op->Run();
}

// During a Poll this counts what was added since it began, not the rest of the running batch.
size_t AsyncOperations::Pending() { return Queue().size(); }

int AsyncOperations::AttachTo(Player& player) {
    return player.AddSystem(FramePhase::Poll, &AsyncOperations::Poll, "bundle and asset loads");
}

// ---- SpriteAtlasManager ----

namespace {
// Handlers are keyed by rising ids, so they are asked in the order in which they subscribed.
struct AtlasEvents {
    std::map<int, SpriteAtlasManager::Handler> handlers;
    std::map<std::string, std::shared_ptr<SpriteAtlas>> registered;
    int next = 1;
};
AtlasEvents& Atlases() {
    static AtlasEvents events;
    return events;
}
}  // namespace

int SpriteAtlasManager::AddAtlasRequested(Handler handler) {
    auto& a = Atlases();
    int id = a.next++;
    a.handlers.emplace(id, std::move(handler));
    return id;
}

void SpriteAtlasManager::RemoveAtlasRequested(int id) { Atlases().handlers.erase(id); }

int SpriteAtlasManager::RequestAtlas(const std::string& tag, Provide provide) {
    auto handlers = Atlases().handlers;  // a handler may subscribe or unsubscribe
    for (auto& [id, h] : handlers) {
        // The wrapper holds its own copy of provide, so a handler may keep it and answer after
        // RequestAtlas has returned. The atlas is registered first, so provide can already find it
        // with GetRegistered.
        Provide wrapped = [provide](std::shared_ptr<SpriteAtlas> atlas) {
            if (atlas) Register(atlas);
            if (provide) provide(std::move(atlas));
        };
        try {
            // A handler that throws is logged and the next one is still asked.
            h(tag, std::move(wrapped));
        } catch (const std::exception& e) {
            Log::Exception(std::string("atlas request: ") + e.what());
        }
    }
    // Counts the handlers that were asked, not those that provided an atlas; zero means nobody is
    // subscribed.
    return int(handlers.size());
}

std::shared_ptr<SpriteAtlas> SpriteAtlasManager::GetRegistered(const std::string& tag) {
    auto& r = Atlases().registered;
    auto it = r.find(tag);
    return it == r.end() ? nullptr : it->second;
}

void SpriteAtlasManager::Register(std::shared_ptr<SpriteAtlas> atlas) {
    // A later atlas with the same tag replaces the earlier one. std::move is just a cast until the
    // assignment runs, so tag() still reads a valid pointer.
    if (atlas) Atlases().registered[atlas->tag()] = std::move(atlas);
}

// The id counter keeps running, so an id from before the reset cannot remove a handler added
// afterwards.
void SpriteAtlasManager::ResetForTests() {
    Atlases().handlers.clear();
    Atlases().registered.clear();
}

}  // namespace engine
