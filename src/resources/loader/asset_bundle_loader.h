#pragma once
// AssetBundleLoader: the one loader through which the game reaches its asset bundles. It reads the
// manifest (the bundle named after the platform), loads bundles from one base folder together with
// all their dependencies, decrypts the script and data bundles (ECGlobal::m_luaAssetBundle and
// m_dataAssetBundle: the whole file is AES-ECB/PKCS7 with the key ECGlobal::AssetBundlesSecret())
// in memory, loads assets asynchronously with one merged callback list per asset name, or
// synchronously from a loaded bundle, and answers the engine's late sprite atlas requests. Bundles
// are never unloaded.
//
// Encrypted bundles are regular files (a folder, a FIFO or a device is refused at once, never read):
// read into one buffer of the file's size and decrypted in place, so the bundle is in memory once;
// the work runs on a worker thread (nothing of Lua or the scene is touched there) and the plain
// bytes go to the engine on the main thread. Plain bundles must be regular files too.
//
// Dependencies: every load of a bundle (LoadAssetBundle, LoadAssetAsync, AsyncLoadAssetBundle)
// requests those of its dependencies that are not loaded or loading, retrying the failed ones, and
// a pending asset request whose bundle's dependency was never requested (the manifest arrived
// later) requests it; the request waits for them.
//
// Failures: a bundle that can never load (missing or damaged file, bad padding, wrong key, or a
// dependency in that state) is logged once per attempt as an error and remembered; its error text
// is GetAssetBundleError(name). The waits end instead of hanging:
//   - AsyncLoadAssetBundle ends as soon as neither the bundle nor any missing dependency is still
//     loading; GetLoadedAssetBundle(name) then gives none and GetAssetBundleError(name) says why;
//   - pending asset requests of such a bundle complete with none (callers accept none);
//   - Initialize ends when the manifest bundle cannot be loaded (the manifest stays none, and every
//     later wait ends at once with "no manifest").
// A later LoadAssetBundle / LoadAssetAsync / AsyncLoadAssetBundle starts a new attempt.
//
// Its LoadTextSync feeds `require` and the configuration tables from the loaded bundles (the
// resources module connects it, resources/module/resources_module.h).
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "boot/config/ec_global.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace resources_detail {

// A map that keeps insertion order when enumerated (small tables: erase is linear).
template <class V>
class OrderedMap {
public:
    V* Find(std::string_view key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    const V* Find(std::string_view key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    // Adds or replaces (a replaced entry keeps its place).
    V& Set(const std::string& key, V value) {
        if (V* v = Find(key)) return *v = std::move(value);
        index_.emplace(key, items_.size());
        items_.emplace_back(key, std::move(value));
        return items_.back().second;
    }
    bool Erase(std::string_view key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        items_.erase(items_.begin() + long(it->second));
        index_.clear();
        for (size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i].first, i);
        return true;
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> out;
        out.reserve(items_.size());
        for (const auto& [k, v] : items_) out.push_back(k);
        return out;
    }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::pair<std::string, V>> items_;
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
};

// Reading and decrypting an encrypted bundle (on a worker thread for a large one).
struct DecryptJob;

// A bundle load in progress: first the decryption of an encrypted bundle, then the engine's load.
struct PendingBundle {
    std::shared_ptr<DecryptJob> decrypt;
    std::shared_ptr<engine::AssetBundleCreateRequest> request;
};

}  // namespace resources_detail

// One pending asynchronous asset load.
class AssetAsyncRequest {
public:
    using Callback = std::function<void(engine::AssetPtr)>;

    AssetAsyncRequest(std::string assetBundleName, std::string typeName, Callback callback);

    std::string assetBundleName;
    std::string typeName;
    std::shared_ptr<engine::AssetBundleRequest> bundleRequest;
    std::vector<Callback> callback;  // every caller waiting for the asset, in the order they asked
};

class AssetBundleLoader : public engine::Behaviour {
public:
    using Callback = AssetAsyncRequest::Callback;
    using SecretProvider = std::function<std::string()>;

    static AssetBundleLoader* GetInstance();

    engine::Routine Initialize(std::string baseAssetBundlePath, ResourceMode mode, bool realtimeResources);

    void LoadAssetAsync(const std::string& assetBundleName, const std::string& assetName, const std::string& typeName,
                        Callback callback);
    engine::AssetPtr LoadAssetSync(const std::string& assetBundleName, const std::string& assetName,
                                   engine::AssetKind type = engine::AssetKind::Any);
    engine::AssetBundle::Ptr GetLoadedAssetBundle(const std::string& assetBundleName) const;
    void LoadAssetBundle(const std::string& assetBundleName, bool isLoadingAssetBundleManifest);
    engine::Routine AsyncLoadAssetBundle(std::string assetBundleName);
    std::shared_ptr<engine::SpriteAtlas> GetSpriteAtlas(const std::string& atlasName) const;
    void UnloadAssetBundlePrefix(const std::string& str);
    void ABS() const;
    void CheckDependencies(const std::string& assetBundleName) const;

    bool LoadAssetBundleInternal(const std::string& assetBundleName);
    void LoadDependencies(const std::string& assetBundleName);

    // Why a bundle cannot be used: its own failure, a failed or unloadable dependency, or no
    // manifest; empty while it is loaded or may still load.
    std::string GetAssetBundleError(const std::string& assetBundleName) const;
    // True while the bundle or one of its missing dependencies is still loading.
    bool IsAssetBundleLoading(const std::string& assetBundleName) const;

    // The text of a text asset of a loaded bundle (LoadAssetSync), or nothing.
    static std::optional<std::string> LoadTextSync(const std::string& assetBundleName, const std::string& assetName);

    // Where the key of the encrypted bundles comes from (default ECGlobal::AssetBundlesSecret).
    static void SetSecretProvider(SecretProvider provider);

    // Encrypted bundles up to this size (default 2 MiB) are read and decrypted at once, in the call
    // that starts their load; larger ones on a worker thread, handed back in a later frame.
    static void SetSynchronousDecryptLimit(std::uint64_t bytes);
    // The largest encrypted bundle accepted (1 GiB): it is held in memory whole.
    static constexpr std::uint64_t kMaxEncryptedBundleBytes = std::uint64_t(1) << 30;
    // True while a worker thread is still reading or decrypting an encrypted bundle.
    bool IsDecrypting() const;

    // Behaviour.
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    std::string m_BaseAssetBundlePath;
    ResourceMode m_ResourceMode = ResourceMode::Local;
    bool m_RealtimeResources = false;
    std::shared_ptr<engine::AssetBundleManifest> m_AssetBundleManifest;
    resources_detail::OrderedMap<resources_detail::PendingBundle> m_requestAssetBundles;
    resources_detail::OrderedMap<engine::AssetBundle::Ptr> m_loadedAssetBundles;
    resources_detail::OrderedMap<std::shared_ptr<AssetAsyncRequest>> m_requestAssets;
    std::vector<std::string> m_atlasRequests;
    resources_detail::OrderedMap<std::shared_ptr<engine::SpriteAtlas>> m_atlasLoadeds;
    static inline AssetBundleLoader* m_Instance = nullptr;

    // Bundles whose last attempt failed, with the reason (never holds a loaded or pending name).
    resources_detail::OrderedMap<std::string> m_failedAssetBundles;
    bool m_manifestFailed = false;

private:
    bool AssetRequestsEnabled() const;
    // Requests the bundle and those of its dependencies that are neither loaded, loading nor
    // failed; true when it started any.
    bool RequestUnrequested(const std::string& name);
    void OnAtlasRequested(const std::string& tag, engine::SpriteAtlasManager::Provide provide);
    void Fail(const std::string& name, const std::string& why);
    int m_atlasSubscription = 0;
};

// Registers AssetBundleLoader with the engine type registry (by name "AssetBundleLoader").
void RegisterResourcesLoaderComponents();
