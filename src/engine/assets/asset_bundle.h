#pragma once
// Asset bundles (format in bundle_format.h): opened from a file (only the index is read; each asset's
// data is read when it is loaded) or from memory (decrypted bundles). Loads come in a synchronous
// form and an asynchronous one whose operation completes on a later frame, in
// AsyncOperations::Poll(), which the frame loop calls once per frame.
//
// A damaged or truncated bundle yields no bundle and a logged error; a damaged asset yields no asset
// and a logged error. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/assets/bundle_format.h"

namespace engine {

class AssetBundleCreateRequest;
class Player;
class AssetBundleRequest;

class AssetBundle : public Object {
public:
    using Ptr = std::shared_ptr<AssetBundle>;

    // The bundle's name is the file name (for memory bundles: `name`). Null and a logged error when
    // the file is missing or is not a sound bundle; `error` receives the reason.
    static Ptr LoadFromFile(const std::string& path, std::string* error = nullptr);
    static Ptr LoadFromMemory(std::string bytes, std::string name = {}, std::string* error = nullptr);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(std::string path);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::string bytes, std::string name = {});

    // Plain bundles opened from files keep at most this many descriptors open (default 64, at least
    // 1); the least recently read is closed and reopened on demand. Any thread.
    static void SetOpenFileLimit(size_t limit);
    static size_t OpenFileLimit();
    static size_t OpenFileCount();

    ~AssetBundle();
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

    std::string_view TypeName() const override { return "AssetBundle"; }
    bool isStreamedSceneAssetBundle() const { return false; }
    // Asset names are looked up exactly, then ignoring ASCII case, then by short name ("icon" or
    // "icon.png" for "Assets/Arts/ui/icon.png") when that is unique in the bundle.
    bool Contains(std::string_view assetName) const;
    std::vector<std::string> GetAllAssetNames() const;
    // Kind of the stored asset, Any when absent.
    AssetKind GetAssetKind(std::string_view assetName) const;

    // Loads an asset as `kind` (Any: as what it is; a kind may load from another, as Sprite from a
    // texture, giving a sprite of the whole texture). Null when absent, of another kind or damaged. Loaded objects are shared:
    // loading the same asset again while it is alive returns the same object.
    AssetPtr LoadAsset(std::string_view assetName, AssetKind kind = AssetKind::Any);
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view assetName) {
        return AssetCast<T>(LoadAsset(assetName, KindOfType<T>()));
    }
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string assetName, AssetKind kind = AssetKind::Any);

    // Closes the bundle's file; later loads give null.
    void Unload();
    bool IsUnloaded() const { return !source_; }
    // Bytes read from the bundle's file or memory since it was opened (index included).
    uint64_t bytesRead() const { return bytesRead_; }

    struct Source;

private:
    AssetBundle(std::string name, std::unique_ptr<Source> source);
    static Ptr Open(std::string name, std::unique_ptr<Source> source, std::string* error);
    const bundle_format::IndexEntry* Find(std::string_view assetName) const;
    bool ReadData(const bundle_format::IndexEntry& e, std::string& out);
    AssetPtr Decode(const bundle_format::IndexEntry& e, AssetKind kind);

    std::unique_ptr<Source> source_;
    std::vector<bundle_format::IndexEntry> entries_;
    std::unordered_map<std::string_view, size_t> exact_;
    void BuildLooseNames() const;
    mutable bool looseBuilt_ = false;
    mutable std::unordered_map<std::string, size_t> folded_;
    mutable std::unordered_map<std::string, long> short_;  // -1: ambiguous
    std::unordered_map<uint64_t, std::weak_ptr<Object>> cache_;
    uint64_t bytesRead_ = 0;
    int loadDepth_ = 0;  // assets loading the assets they refer to
};

// An operation that completes in a later AsyncOperations::Poll().
class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    bool IsDone() const { return done_; }
    float progress() const { return done_ ? 1.0f : 0.0f; }
    // Runs once the operation is done (at once when it already is).
    void OnCompleted(std::function<void()> callback);

protected:
    friend class AsyncOperations;
    virtual void Execute() = 0;
    void Run();

private:
    bool done_ = false;
    std::vector<std::function<void()>> completed_;
};

class AssetBundleCreateRequest : public AsyncOperation {
public:
    // The opened bundle, or null (before completion or when it could not be opened).
    const AssetBundle::Ptr& assetBundle() const { return bundle_; }
    const std::string& error() const { return error_; }

private:
    friend class AssetBundle;
    void Execute() override;
    std::string path_;
    std::string bytes_;
    std::string name_;
    bool fromMemory_ = false;
    AssetBundle::Ptr bundle_;
    std::string error_;
};

class AssetBundleRequest : public AsyncOperation {
public:
    const AssetPtr& asset() const { return asset_; }

private:
    friend class AssetBundle;
    void Execute() override;
    std::weak_ptr<AssetBundle> bundle_;
    std::string assetName_;
    AssetKind kind_ = AssetKind::Any;
    AssetPtr asset_;
};

// The queue of asynchronous bundle and asset operations (main thread).
class AsyncOperations {
public:
    static void Enqueue(std::shared_ptr<AsyncOperation> op);
    // Completes every operation queued before this call; operations queued while it runs (by
    // completion callbacks) complete in the next call.
    static void Poll();
    static size_t Pending();
    // Adds Poll to the player's Poll phase; returns the system id.
    static int AttachTo(Player& player);
};

// The engine's late binding of sprite atlases: when a sprite needs an atlas that is not loaded, the
// engine raises atlasRequested with the atlas tag and a function that takes the atlas.
class SpriteAtlasManager {
public:
    using Provide = std::function<void(std::shared_ptr<SpriteAtlas>)>;
    using Handler = std::function<void(const std::string& tag, Provide provide)>;
    static int AddAtlasRequested(Handler handler);  // ids start at 1
    static void RemoveAtlasRequested(int id);
    // Raises the event (with no handler the request is dropped). Returns the number of handlers.
    static int RequestAtlas(const std::string& tag, Provide provide);
    // Atlases handed back through Provide, by tag.
    static std::shared_ptr<SpriteAtlas> GetRegistered(const std::string& tag);
    static void Register(std::shared_ptr<SpriteAtlas> atlas);
    static void ResetForTests();
};

}  // namespace engine
