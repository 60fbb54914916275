#include "engine/assets/asset_ref.h"

#include <map>

#include "engine/scene/resources.h"
#include "util/file/read_file.h"

namespace engine {
namespace {

struct Cached {
    std::weak_ptr<Object> asset;
    AssetRef ref;
};

struct State {
    AssetRefs::BundleResolver bundles;
    std::map<std::pair<std::string, AssetKind>, Cached> byRef;  // key: Describe(), kind
    std::map<const Object*, Cached> refs;
};
State& S() {
    static State s;
    return s;
}

// Drops the entries of assets nobody holds any more.
void Forget(State& s) {
    std::erase_if(s.byRef, [](const auto& e) { return e.second.asset.expired(); });
    std::erase_if(s.refs, [](const auto& e) { return e.second.asset.expired(); });
}

// `missing` (when given) tells a file that is not there from one that does not load.
AssetPtr FromResources(const std::string& path, AssetKind kind, std::string* error, bool* missing = nullptr) {
    const AssetKindInfo* info = AssetKinds::Find(kind);
    if (!info) {
        *error = "no asset kind " + std::to_string(int(kind));
        return nullptr;
    }
    if (!Resources::IsSafePath(path)) {
        *error = "refused the path \"" + path + "\" (must be relative, without \"..\")";
        return nullptr;
    }
    for (const std::string& ext : info->extensions) {
        auto file = Resources::FindFile(path + ext);
        if (!file) continue;
        std::string bytes, readError;
        if (!util::file::ReadWholeFile(*file, bytes, &readError)) {
            *error = *file + ": " + readError;
            return nullptr;
        }
        AssetDecodeContext ctx;
        ctx.name = AssetShortName(path);
        ctx.data = bytes;
        std::string decodeError;
        AssetPtr asset = DecodeAsset(kind, ctx, &decodeError);
        if (!asset) *error = *file + ": " + decodeError;
        return asset;
    }
    // A kind loaded from another one's files (a Sprite from a texture's .png).
    if (info->loadsFrom != AssetKind::Any && info->convert) {
        std::string storedError;
        bool storedMissing = false;
        if (AssetPtr stored = FromResources(path, info->loadsFrom, &storedError, &storedMissing))
            return info->convert(stored, AssetShortName(path));
        if (!storedMissing) {
            *error = storedError;
            return nullptr;
        }
    }
    if (missing) *missing = true;
    *error = "no " + info->name + " \"" + path + "\" in the resources";
    return nullptr;
}

}  // namespace

std::string AssetRef::Describe() const { return bundle.empty() ? asset : bundle + ":" + asset; }

void AssetRefs::SetBundleResolver(BundleResolver resolver) { S().bundles = std::move(resolver); }

bool AssetRefs::Parse(const Json& j, AssetRef* out, std::string* error) {
    if (j.is_string()) {
        *out = {std::string(), j.get<std::string>()};
    } else if (j.is_object() && j.contains("bundle") && j.contains("asset") && j["bundle"].is_string() &&
               j["asset"].is_string()) {
        *out = {j["bundle"].get<std::string>(), j["asset"].get<std::string>()};
        if (out->bundle.empty()) {
            *error = "an asset reference names an empty bundle";
            return false;
        }
    } else {
        *error = "expected an asset reference: a resource path or {\"bundle\", \"asset\"}";
        return false;
    }
    if (out->asset.empty()) {
        *error = "an asset reference without an asset name";
        return false;
    }
    return true;
}

AssetPtr AssetRefs::Resolve(const AssetRef& ref, AssetKind kind, std::string* error) {
    State& s = S();
    const auto key = std::make_pair(ref.Describe(), kind);
    if (auto it = s.byRef.find(key); it != s.byRef.end())
        if (auto asset = it->second.asset.lock()) return asset;
    std::string why;
    AssetPtr asset;
    if (ref.bundle.empty()) {
        asset = FromResources(ref.asset, kind, &why);
    } else if (!s.bundles) {
        why = "no bundle loader for " + ref.Describe();
    } else {
        asset = s.bundles(ref.bundle, ref.asset, kind);
        if (!asset) why = "no " + std::string(AssetKindName(kind)) + " " + ref.Describe() + " in the loaded bundles";
    }
    if (asset && KindOf(asset) != kind) {
        why = ref.Describe() + " is a " + AssetKindName(KindOf(asset)) + ", not a " + AssetKindName(kind);
        asset = nullptr;
    }
    if (!asset) {
        if (error) *error = why;
        return nullptr;
    }
    Forget(s);
    s.byRef[key] = {asset, ref};
    s.refs[asset.get()] = {asset, ref};
    return asset;
}

const AssetRef* AssetRefs::RefOf(const Object* asset) {
    auto it = S().refs.find(asset);
    if (it == S().refs.end() || it->second.asset.lock().get() != asset) return nullptr;
    return &it->second.ref;
}

void AssetRefs::ClearCache() {
    S().byRef.clear();
    S().refs.clear();
}

}  // namespace engine
