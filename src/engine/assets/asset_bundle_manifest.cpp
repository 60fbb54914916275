/*
 * Keeps the bundle list of a build and answers questions about it by bundle name. The decoder at
 * the end turns stored JSON into entries, the constructor indexes them, and lookups by name go
 * through Find. ToJson writes the same keys the decoder reads, so the two must change together.
 * The index holds positions in entries_, so the entries must keep their order once built.
 */
#include "engine/assets/asset_bundle_manifest.h"

#include "engine/assets/asset_json.h"

namespace engine {

using namespace asset_json;

AssetBundleManifest::AssetBundleManifest(std::string name, std::vector<Entry> entries)
    : Asset(std::move(name)), entries_(std::move(entries)) {
    // emplace keeps the first of two equal names: with "ui" at 0 and 2, Find returns entry 0,
    // though the listings still give both.
    for (size_t i = 0; i < entries_.size(); ++i) byName_.emplace(entries_[i].name, i);
}

const AssetBundleManifest::Entry* AssetBundleManifest::Find(std::string_view bundle) const {
    auto it = byName_.find(bundle);
    return it == byName_.end() ? nullptr : &entries_[it->second];
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.name);
    return out;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundlesWithVariant() const {
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (!e.variant.empty()) out.push_back(e.name);
    return out;
}

const std::vector<std::string>& AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
    // Returning a reference needs an object that outlives the call, hence the static. A caller
    // cannot tell an unknown bundle from one without dependencies.
    static const std::vector<std::string> none;
    const Entry* e = Find(bundle);
    return e ? e->allDependencies : none;
}

const std::vector<std::string>& AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const {
    static const std::vector<std::string> none;
    const Entry* e = Find(bundle);
    return e ? e->dependencies : none;
}

std::string AssetBundleManifest::GetAssetBundleHash(std::string_view bundle) const {
    const Entry* e = Find(bundle);
    return e ? e->hash : std::string();
}

std::string AssetBundleManifest::ToJson() const {
    json bundles = json::array();
    for (const auto& e : entries_) {
        json j = json::object();
        j["name"] = e.name;
        j["variant"] = e.variant;
        j["hash"] = e.hash;
        j["dependencies"] = e.dependencies;
        j["allDependencies"] = e.allDependencies;
        bundles.push_back(std::move(j));
    }
    json root = json::object();
    root["bundles"] = std::move(bundles);
    return root.dump(1, '\t');
}

AssetKindInfo AssetBundleManifestKind() {
    AssetKindInfo k;
    k.id = AssetKind::AssetBundleManifest;
    k.name = "AssetBundleManifest";
    k.decode = [](const AssetDecodeContext& ctx, std::string& error) -> AssetPtr {
        json j;
        if (!ParseObject(ctx.data, j)) {
            error = "manifest: bad JSON";
            return nullptr;
        }
        std::vector<AssetBundleManifest::Entry> entries;
        // A missing "bundles" key, or one that is not an array, gives an empty manifest and no
        // error.
        if (auto it = j.find("bundles"); it != j.end() && it->is_array()) {
            for (const auto& b : *it) {
                // One entry without a name rejects the whole manifest. The other fields are
                // lenient: a missing or mistyped string reads as empty, and list items that are
                // not strings are skipped.
                if (!b.is_object() || Str(b, "name").empty()) {
                    error = "manifest: bad bundle entry";
                    return nullptr;
                }
                entries.push_back({Str(b, "name"), Str(b, "variant"), Str(b, "hash"),
                                   StrList(b, "dependencies"), StrList(b, "allDependencies")});
            }
        }
        return std::make_shared<AssetBundleManifest>(ctx.name, std::move(entries));
    };
    return k;
}

}  // namespace engine
