/*
 * Turns bundle names into loaded bundles and bundle assets into callbacks, spread over frames. A
 * load is entered in m_requestAssetBundles, and Update moves it on to the loaded or the failed
 * table, so the waits only poll these tables. Encrypted bundles pass through a DecryptJob first,
 * inline when small and on a worker thread when large, before the engine gets their bytes.
 * Initialize has to bring in the manifest first, since no bundle counts as usable until its
 * dependencies can be looked up. Asset requests wait in a table of their own until their bundle is
 * usable, and complete in the second half of Update.
 */
#include "resources/loader/asset_bundle_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <set>
#include <thread>

#include "engine/core/singleton.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "resources/crypto/bundle_crypto.h"
#include "util/text/strings.h"

using engine::AssetKind;
using engine::Log;

namespace {

// Returned by reference so that SetSecretProvider can replace it. The default asks ECGlobal when a
// key is needed, not when the provider is created, so a secret set later is still picked up.
AssetBundleLoader::SecretProvider& Secret() {
    static AssetBundleLoader::SecretProvider provider = [] { return ECGlobal::AssetBundlesSecret(); };
    return provider;
}

// A bundle name must stay inside the base folder.
bool SafeBundleName(const std::string& name) {
    // A leading slash would make the path absolute under an empty base folder, and a zero byte
    // would cut the path short in c_str().
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    // Only a whole part equal to ".." is refused: "a/../b" fails, "a..b" passes.
    for (std::string_view part : util::text::Split(name, '/'))
        if (part == "..") return false;
    return true;
}

// The largest size in bytes still decrypted in the calling thread; 2 << 20 is 2097152.
std::uint64_t& SynchronousDecryptLimit() {
    static std::uint64_t limit = std::uint64_t(2) << 20;
    return limit;
}

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

// Reads an opened encrypted bundle into one buffer of its size and decrypts it there.
struct resources_detail::DecryptJob {
    std::string path;
    // Owned by the job: Run closes it and sets it back to -1, and the destructor closes it when
    // Run never happened.
    int fd = -1;
    std::uint64_t size = 0;
    std::string key;
    std::string bytes;  // the plain bundle once ok
    std::string error;
    bool ok = false;
    // Guards ok, error and bytes while a worker runs: the main thread may read them only after it
    // has seen true here.
    std::atomic<bool> done{false};
    std::thread worker;

    DecryptJob(const DecryptJob&) = delete;
    DecryptJob& operator=(const DecryptJob&) = delete;
    DecryptJob() = default;
    ~DecryptJob() {
        // The join has to come first, because the worker still uses the descriptor, the key and
        // the buffer.
        Join();
        if (fd >= 0) ::close(fd);
        resources::WipeKey(key);
    }
    void Join() {
        if (worker.joinable()) worker.join();
    }
    // Runs on the worker or directly in the caller. Standard exceptions end as an error text,
    // since one that left a thread's function would terminate the process.
    void Run() noexcept {
        try {
            ok = ReadAndDecrypt();
        } catch (const std::bad_alloc&) {
            error = "not enough memory for " + std::to_string(size) + " bytes";
            ok = false;
        } catch (const std::exception& e) {
            error = e.what();
            ok = false;
        }
        // The key is wiped as soon as the work ends, whether it succeeded or not, and does not
        // wait for the main thread to pick up the result.
        resources::WipeKey(key);
        ::close(fd);
        fd = -1;
        // Swapping with an empty string gives the buffer back at once; clear() would usually keep
        // its capacity, up to 1 GiB here.
        if (!ok) std::string().swap(bytes);
        // Must stay the last write. The release pairs with the acquire loads in Update and
        // IsDecrypting, so whoever sees true also sees the final ok, error and bytes.
        done.store(true, std::memory_order_release);
    }

private:
    bool ReadAndDecrypt() {
        bytes.resize(size_t(size));
        size_t got = 0;
        // read() may return less than asked. For 48 bytes, a first read of 32 leaves got at 32,
        // and the next call asks for 16 at offset 32.
        while (got < bytes.size()) {
            const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
            // A signal interrupted the call before any byte arrived, so the same read is repeated.
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                error = "read error in " + path + ": " + ErrnoText(errno);
                return false;
            }
            // End of file before the size fstat reported: the file shrank after it was opened, and
            // the rest of the buffer would be zeros.
            if (r == 0) {
                error = path + " became shorter while it was read";
                return false;
            }
            got += size_t(r);
        }
        std::string why;
        if (!resources::AesEcbDecryptInPlace(key, bytes, &why)) {
            error = "cannot decrypt: " + why;
            return false;
        }
        return true;
    }
};

namespace {

// A standard exception from one callback is logged, and the remaining callers still get their
// answer. The asset may be null, which tells them that the load failed.
void CallAll(const std::vector<AssetAsyncRequest::Callback>& callbacks, const engine::AssetPtr& asset) {
    for (const auto& cb : callbacks) {
        if (!cb) continue;
        try {
            cb(asset);
        } catch (const std::exception& e) {
            Log::Exception(std::string("asset callback: ") + e.what());
        }
    }
}

}  // namespace

AssetAsyncRequest::AssetAsyncRequest(std::string assetBundleName, std::string typeName, Callback callback)
    : assetBundleName(std::move(assetBundleName)), typeName(std::move(typeName)) {
    // The parameter hides the member of the same name, so this-> is needed to reach the list.
    this->callback.push_back(std::move(callback));
}

// ---- instance and lifecycle ----

AssetBundleLoader* AssetBundleLoader::GetInstance() {
    m_Instance = engine::FindOrCreateSingleton<AssetBundleLoader>("AssetBundleLoader");
    return m_Instance;
}

void AssetBundleLoader::SetSecretProvider(SecretProvider provider) {
    // An empty provider restores the default, so Secret() can be called without a check.
    Secret() = provider ? std::move(provider) : SecretProvider([] { return ECGlobal::AssetBundlesSecret(); });
}

void AssetBundleLoader::Awake() {
    if (!m_Instance) m_Instance = this;
    engine::SetSingletonInstance(this);
}

void AssetBundleLoader::Start() {
    // The handler captures this, so OnDestroy has to remove the subscription before the loader
    // goes away.
    m_atlasSubscription = engine::SpriteAtlasManager::AddAtlasRequested(
        [this](const std::string& tag, engine::SpriteAtlasManager::Provide provide) {
            OnAtlasRequested(tag, std::move(provide));
        });
}

void AssetBundleLoader::OnDestroy() {
    if (m_atlasSubscription) engine::SpriteAtlasManager::RemoveAtlasRequested(m_atlasSubscription);
    m_atlasSubscription = 0;
    // Another loader may have become the instance meanwhile; only its own entry is cleared.
    if (m_Instance == this) m_Instance = nullptr;
}

std::optional<std::string> AssetBundleLoader::LoadTextSync(const std::string& assetBundleName,
                                                           const std::string& assetName) {
    // Reads m_Instance instead of calling GetInstance, so asking for a text does not create a
    // loader. It starts no load either: a bundle that is not usable yet gives nothing.
    AssetBundleLoader* loader = m_Instance;
    if (!engine::IsAlive(loader)) return std::nullopt;
    auto text = engine::AssetCast<engine::TextAsset>(loader->LoadAssetSync(assetBundleName, assetName, AssetKind::TextAsset));
    if (!text) return std::nullopt;
    return text->bytes();
}

// ---- Initialize ----

engine::Routine AssetBundleLoader::Initialize(std::string baseAssetBundlePath, ResourceMode mode, bool realtimeResources) {
    m_BaseAssetBundlePath = std::move(baseAssetBundlePath);
    m_ResourceMode = mode;
    m_RealtimeResources = realtimeResources;
    Log::Info(std::string("资源模式=") + ResourceModeName(mode) + "  实时资源=" + (realtimeResources ? "True" : "False") +
              "   ab目录=" + m_BaseAssetBundlePath);
    // Local mode reads no manifest, so GetLoadedAssetBundle gives none for bundles in this mode
    // unless a manifest was set before.
    if (mode == ResourceMode::Local) {
        co_await engine::NextFrame{};
        co_return;
    }
    const std::string manifestName = Utility::GetPlatformName();
    m_manifestFailed = false;
    // The flag skips the dependency lookup, which needs the manifest this bundle is to bring.
    LoadAssetBundle(manifestName, true);
    // Each pass looks at the loaded table before the pending one. Update moves the name between
    // them from one frame to the next, so a name found in neither has failed.
    for (;;) {
        if (const auto* bundle = m_loadedAssetBundles.Find(manifestName)) {
            // Asks the bundle directly, because GetLoadedAssetBundle answers none as long as there
            // is no manifest.
            m_AssetBundleManifest = engine::AssetCast<engine::AssetBundleManifest>(
                (*bundle)->LoadAsset("AssetBundleManifest", AssetKind::AssetBundleManifest));
            if (!m_AssetBundleManifest) {
                m_manifestFailed = true;
                Log::Error("AssetBundleLoader: bundle " + manifestName + " holds no AssetBundleManifest");
                co_return;
            }
        }
        if (m_AssetBundleManifest) co_return;
        if (!m_requestAssetBundles.Contains(manifestName)) {
            // Neither loaded nor loading: the manifest bundle can never arrive.
            m_manifestFailed = true;
            Log::Error("AssetBundleLoader: no manifest bundle " + m_BaseAssetBundlePath + manifestName);
            co_return;
        }
        co_await engine::NextFrame{};
    }
}

// ---- bundle loads ----

void AssetBundleLoader::Fail(const std::string& name, const std::string& why) {
    // Callers take the name out of the pending table first, or have not entered it yet, which
    // keeps the failed and pending tables apart.
    m_failedAssetBundles.Set(name, why);
    Log::Error("AssetBundleLoader: 资源包加载失败 " + name + ": " + why);
}

// With 0, every accepted encrypted bundle goes to a worker thread.
void AssetBundleLoader::SetSynchronousDecryptLimit(std::uint64_t bytes) { SynchronousDecryptLimit() = bytes; }

bool AssetBundleLoader::IsDecrypting() const {
    // A job that has finished but was not yet collected by Update no longer counts.
    for (const auto& [name, pending] : m_requestAssetBundles)
        if (pending.decrypt && !pending.decrypt->done.load(std::memory_order_acquire)) return true;
    return false;
}

bool AssetBundleLoader::LoadAssetBundleInternal(const std::string& name) {
    // True means already loaded or in progress. False covers both a load just started and one that
    // was refused; the callers here ignore the result and read the tables instead.
    if (const auto* b = m_loadedAssetBundles.Find(name); b && *b && !(*b)->IsUnloaded()) return true;
    if (m_requestAssetBundles.Contains(name)) return true;
    // A new attempt forgets the old error, so a name never stands as failed while it is pending.
    m_failedAssetBundles.Erase(name);
    if (!SafeBundleName(name)) {
        Fail(name, "bad bundle name");
        return false;
    }
    // Joined without a separator, so the base path has to end with a slash: "/data/ab/" and
    // "textures/ui" give "/data/ab/textures/ui".
    const std::string path = m_BaseAssetBundlePath + name;
    resources_detail::PendingBundle pending;
    if (name == ECGlobal::m_luaAssetBundle || name == ECGlobal::m_dataAssetBundle) {
        // Opened without blocking (a FIFO would wait for a writer) and refused unless it is a
        // regular file of an acceptable size: a link to a device or a folder is never read.
        auto job = std::make_shared<resources_detail::DecryptJob>();
        job->path = path;
        job->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (job->fd < 0) {
            Fail(name, "cannot read " + path + ": " + ErrnoText(errno));
            return false;
        }
        // Checks the opened descriptor, not the path, so the file examined is the one that will be
        // read. On this and the later refusals the job's destructor closes it.
        if (::fstat(job->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            Fail(name, path + " is not a regular file");
            return false;
        }
        job->size = std::uint64_t(st.st_size);
        // AES works on blocks of 16 bytes and the padding adds at least one byte, so a valid file
        // holds at least one block: 4096 passes, 4100 leaves 4 over and is refused.
        if (job->size == 0 || job->size % 16 != 0) {
            Fail(name, "cannot decrypt: encrypted bundle length is not a multiple of 16");
            return false;
        }
        if (job->size > kMaxEncryptedBundleBytes) {
            Fail(name, path + " is larger than " + std::to_string(kMaxEncryptedBundleBytes >> 20) + " MiB");
            return false;
        }
        job->key = Secret()();
        // With the default limit a file of 2097152 bytes is decrypted here, and the next possible
        // size, 2097168, goes to a worker.
        if (job->size <= SynchronousDecryptLimit()) {
            job->Run();
            if (!job->ok) {
                Fail(name, job->error);
                return false;
            }
            pending.request = engine::AssetBundle::LoadFromMemoryAsync(std::move(job->bytes), name);
        } else {
            // The thread holds a plain pointer to the job. That suffices because the destructor
            // joins the thread before any member is destroyed.
            job->worker = std::thread([j = job.get()] { j->Run(); });
            pending.decrypt = std::move(job);
        }
    } else {
        struct stat st {};
        // A path that stat cannot reach is let through, and the engine's request deals with it.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            Fail(name, path + " is not a regular file");
            return false;
        }
        pending.request = engine::AssetBundle::LoadFromFileAsync(path);
    }
    // Exactly one of decrypt and request is set at this point; Update uses that to tell the two
    // stages apart.
    m_requestAssetBundles.Set(name, std::move(pending));
    return false;
}

void AssetBundleLoader::LoadAssetBundle(const std::string& name, bool isLoadingAssetBundleManifest) {
    LoadAssetBundleInternal(name);
    // Also when the bundle itself is loaded or loading: dependencies that were never asked for, or
    // whose last attempt failed, are requested now.
    if (!isLoadingAssetBundleManifest) LoadDependencies(name);
}

void AssetBundleLoader::LoadDependencies(const std::string& name) {
    // Without a manifest nothing is known to request; RequestUnrequested catches up once it has
    // arrived.
    if (!m_AssetBundleManifest) return;
    for (const auto& dep : m_AssetBundleManifest->GetAllDependencies(name)) LoadAssetBundleInternal(dep);
}

bool AssetBundleLoader::RequestUnrequested(const std::string& name) {
    bool started = false;
    auto request = [&](const std::string& n) {
        // Failed names are left out, unlike in LoadAssetBundle. The waits call this repeatedly,
        // and retrying here would start the same failing load again and again.
        if (m_loadedAssetBundles.Contains(n) || m_requestAssetBundles.Contains(n) || m_failedAssetBundles.Contains(n))
            return;
        LoadAssetBundleInternal(n);
        // Set even if the load was refused at once. The name is then in the failed table, so the
        // next call skips it and the caller finds the error.
        started = true;
    };
    request(name);
    if (m_AssetBundleManifest)
        for (const auto& dep : m_AssetBundleManifest->GetAllDependencies(name)) request(dep);
    return started;
}

engine::AssetBundle::Ptr AssetBundleLoader::GetLoadedAssetBundle(const std::string& name) const {
    const auto* bundle = m_loadedAssetBundles.Find(name);
    // Without the manifest the dependencies are unknown, so even a loaded bundle is held back.
    if (!bundle || !m_AssetBundleManifest) return nullptr;
    for (const auto& dep : m_AssetBundleManifest->GetAllDependencies(name))
        if (!m_loadedAssetBundles.Contains(dep)) return nullptr;
    return *bundle;
}

std::string AssetBundleLoader::GetAssetBundleError(const std::string& name) const {
    if (m_manifestFailed) return "no asset bundle manifest";
    // An empty text here means "may still load", which keeps callers waiting for the manifest.
    if (!m_AssetBundleManifest) return {};
    auto state = [this](const std::string& n) -> std::string {
        if (m_loadedAssetBundles.Contains(n) || m_requestAssetBundles.Contains(n)) return {};
        if (const auto* why = m_failedAssetBundles.Find(n)) return *why;
        return "not loaded";
    };
    // The first name that is neither loaded nor loading decides, even while others still load. If
    // "ui" is loaded and its dependency "font" failed with "no bundle", the result is "dependency
    // font: no bundle".
    if (std::string own = state(name); !own.empty()) return name + ": " + own;
    for (const auto& dep : m_AssetBundleManifest->GetAllDependencies(name))
        if (std::string why = state(dep); !why.empty()) return "dependency " + dep + ": " + why;
    return {};
}

bool AssetBundleLoader::IsAssetBundleLoading(const std::string& name) const {
    if (m_requestAssetBundles.Contains(name)) return true;
    if (!m_AssetBundleManifest) return false;
    for (const auto& dep : m_AssetBundleManifest->GetAllDependencies(name))
        if (m_requestAssetBundles.Contains(dep)) return true;
    return false;
}

engine::Routine AssetBundleLoader::AsyncLoadAssetBundle(std::string name) {
    // The name is taken by value because the coroutine outlives the call, and a reference could
    // dangle after the first suspension. This first call also retries earlier failures; the loop
    // below does not.
    if (!GetLoadedAssetBundle(name)) LoadAssetBundle(name, false);
    while (!GetLoadedAssetBundle(name)) {
        if (RequestUnrequested(name)) {  // the manifest arrived after the wait began
            co_await engine::NextFrame{};
            continue;
        }
        if (std::string why = GetAssetBundleError(name); !why.empty()) {
            // The bundle's own failure was logged when it happened; a dependency's is named here.
            if (!m_failedAssetBundles.Contains(name))
                Log::Error("AssetBundleLoader: 等待的资源包无法加载 " + name + " (" + why + ")");
            co_return;
        }
        co_await engine::NextFrame{};
    }
}

// ---- assets ----

bool AssetBundleLoader::AssetRequestsEnabled() const {
    // In the other modes LoadAssetAsync returns without keeping the callback.
    return m_ResourceMode == ResourceMode::Internet || (m_ResourceMode == ResourceMode::LocalSimulate && !m_RealtimeResources);
}

void AssetBundleLoader::LoadAssetAsync(const std::string& bundle, const std::string& asset, const std::string& typeName,
                                       Callback callback) {
    if (!AssetRequestsEnabled()) return;
    if (!GetLoadedAssetBundle(bundle)) LoadAssetBundle(bundle, false);
    // The table is keyed by asset name alone, so a later caller joins the first request and shares
    // its bundle and type name.
    if (auto* pending = m_requestAssets.Find(asset)) {
        (*pending)->callback.push_back(std::move(callback));
        return;
    }
    m_requestAssets.Set(asset, std::make_shared<AssetAsyncRequest>(bundle, typeName, std::move(callback)));
}

engine::AssetPtr AssetBundleLoader::LoadAssetSync(const std::string& bundle, const std::string& asset, AssetKind type) {
    auto b = GetLoadedAssetBundle(bundle);
    return b ? b->LoadAsset(asset, type) : nullptr;
}

void AssetBundleLoader::Update() {
    // 1. Bundle loads.
    for (const auto& name : m_requestAssetBundles.Keys()) {
        // Keys() is a copy, since entries are erased during the loop. The pointer is looked up
        // anew for each name and is invalid after an Erase.
        resources_detail::PendingBundle* pending = m_requestAssetBundles.Find(name);
        if (!pending) continue;
        if (pending->decrypt) {
            // Decrypted off the main thread: the plain bytes go to the engine's load here.
            if (!pending->decrypt->done.load(std::memory_order_acquire)) continue;
            // Moving the job out leaves decrypt null, so the next frame takes the engine request
            // branch below.
            std::shared_ptr<resources_detail::DecryptJob> job = std::move(pending->decrypt);
            job->Join();
            if (!job->ok) {
                m_requestAssetBundles.Erase(name);
                Fail(name, job->error);
                continue;
            }
            // The buffer is moved into the call, so a large bundle is not copied on the way.
            pending->request = engine::AssetBundle::LoadFromMemoryAsync(std::move(job->bytes), name);
            continue;
        }
        // A copy of the pointer, because Erase destroys the table entry while the result is still
        // needed.
        std::shared_ptr<engine::AssetBundleCreateRequest> request = pending->request;
        if (!request || !request->IsDone()) continue;
        m_requestAssetBundles.Erase(name);
        if (request->assetBundle()) m_loadedAssetBundles.Set(name, request->assetBundle());
        else Fail(name, request->error().empty() ? "no bundle" : request->error());
    }

    // 2. Asset loads. A finished request leaves the table before its callbacks run, so a callback
    // that asks for the same asset again starts a new request instead of being dropped.
    for (const auto& assetName : m_requestAssets.Keys()) {
        // A callback run earlier in this loop may have changed the table, so the entry can be
        // gone.
        auto* slot = m_requestAssets.Find(assetName);
        if (!slot) continue;
        // Shared ownership keeps the callback list alive after the request has been erased from
        // the table.
        std::shared_ptr<AssetAsyncRequest> request = *slot;
        if (!request->bundleRequest) {
            auto bundle = GetLoadedAssetBundle(request->assetBundleName);
            if (!bundle) {
                // Happens when the manifest came after the request was made and named dependencies
                // nobody had asked for.
                if (RequestUnrequested(request->assetBundleName)) continue;  // now requested: wait
                std::string why = GetAssetBundleError(request->assetBundleName);
                if (why.empty()) continue;  // still loading
                Log::Error("AssetBundleLoader: " + assetName + " 无法加载 (" + why + ")");
                m_requestAssets.Erase(assetName);
                CallAll(request->callback, nullptr);
                continue;
            }
            // Only "Sprite" narrows the lookup; any other type name, also an empty one, takes
            // whatever kind the asset has.
            request->bundleRequest =
                bundle->LoadAssetAsync(assetName, request->typeName == "Sprite" ? AssetKind::Sprite : AssetKind::Any);
        }
        // Not an else branch: a request that is done at once completes in the same frame.
        if (request->bundleRequest->IsDone()) {
            m_requestAssets.Erase(assetName);
            CallAll(request->callback, request->bundleRequest->asset());
        }
    }
}

// ---- atlases ----

std::shared_ptr<engine::SpriteAtlas> AssetBundleLoader::GetSpriteAtlas(const std::string& atlasName) const {
    const auto* atlas = m_atlasLoadeds.Find(atlasName);
    return atlas ? *atlas : nullptr;
}

void AssetBundleLoader::OnAtlasRequested(const std::string& tag, engine::SpriteAtlasManager::Provide provide) {
    // While a tag is being loaded, further requests for it are ignored, and only the first provide
    // is called.
    if (std::find(m_atlasRequests.begin(), m_atlasRequests.end(), tag) != m_atlasRequests.end()) return;
    if (const auto* cached = m_atlasLoadeds.Find(tag)) {
        // Served from the cache; the tag is not kept as requested, so every later request is served too.
        if (provide) provide(*cached);
        return;
    }
    m_atlasRequests.push_back(tag);
    // For the tag "icons" this gives the bundle "textures/icons" and the asset
    // "Assets/Arts/textures/icons/icons.spriteatlas".
    const std::string bundle = "textures/" + tag;
    const std::string asset = "Assets/Arts/textures/" + tag + "/" + tag + ".spriteatlas";
    if (!AssetRequestsEnabled()) return;
    // Everything is captured by value, since the callback runs from a later Update, after the
    // arguments are gone.
    LoadAssetAsync(bundle, asset, "", [this, tag, bundle, asset, provide](engine::AssetPtr obj) {
        if (!obj) {
            Log::Error("资源加载失败: " + bundle + " " + asset);
            return;
        }
        auto atlas = engine::AssetCast<engine::SpriteAtlas>(obj);
        if (!m_atlasLoadeds.Contains(tag)) m_atlasLoadeds.Set(tag, atlas);
        // Once the tag is off the list, the next request for it reaches the cache branch above.
        m_atlasRequests.erase(std::remove(m_atlasRequests.begin(), m_atlasRequests.end(), tag), m_atlasRequests.end());
        if (provide) provide(atlas);
    });
}

// ---- diagnostics ----

void AssetBundleLoader::UnloadAssetBundlePrefix(const std::string&) {}

void AssetBundleLoader::ABS() const {
    int i = 0;
    // The table keeps insertion order, so the numbers follow the order in which the bundles
    // finished loading.
    for (const auto& [name, bundle] : m_loadedAssetBundles)
        Log::Info("已加载ab =========================== " + std::to_string(++i) + "   " + name);
}

void AssetBundleLoader::CheckDependencies(const std::string& name) const {
    std::set<std::string> seen;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const std::string&)> check = [&](const std::string& n) {
        // The seen set stops cycles: if a needs b and b needs a, the second visit to a returns.
        // Missing bundles are not entered in it, so one needed by two loaded bundles is logged
        // twice.
        if (!m_loadedAssetBundles.Contains(n) || !m_AssetBundleManifest || !seen.insert(n).second) return;
        for (const auto& dep : m_AssetBundleManifest->GetAllDependencies(n)) {
            if (!m_loadedAssetBundles.Contains(dep)) Log::Info("ab依赖丢失 " + dep);
            else check(dep);
        }
    };
    check(name);
}

void RegisterResourcesLoaderComponents() {
    engine::TypeRegistry::Register<AssetBundleLoader>("AssetBundleLoader");
}
