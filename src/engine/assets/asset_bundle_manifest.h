#pragma once
// AssetBundleManifest: the bundles of a build and their dependencies, the one asset
// ("AssetBundleManifest") of the manifest bundle the packer writes. Stored as JSON
// {"bundles": [{"name", "variant", "hash", "dependencies": [direct...], "allDependencies": [all, in
// load order]}...]}.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_kinds.h"

namespace engine {

class AssetBundleManifest : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::AssetBundleManifest;
    struct Entry {
        std::string name;  // with the variant: "<name>.<variant>"
        std::string variant;
        std::string hash;
        std::vector<std::string> dependencies;     // direct
        std::vector<std::string> allDependencies;  // direct and indirect, in load order
    };
    AssetBundleManifest(std::string name, std::vector<Entry> entries);
    AssetKind kind() const override { return kKind; }
    std::vector<std::string> GetAllAssetBundles() const;
    // Names of the bundles that carry a variant (a variant bundle's name is "<name>.<variant>").
    std::vector<std::string> GetAllAssetBundlesWithVariant() const;
    // Empty for an unknown bundle.
    const std::vector<std::string>& GetAllDependencies(std::string_view bundle) const;
    const std::vector<std::string>& GetDirectDependencies(std::string_view bundle) const;
    std::string GetAssetBundleHash(std::string_view bundle) const;
    const std::vector<Entry>& entries() const { return entries_; }
    // The JSON text of the stored form.
    std::string ToJson() const;

private:
    const Entry* Find(std::string_view bundle) const;
    std::vector<Entry> entries_;
    std::map<std::string, size_t, std::less<>> byName_;
};

}  // namespace engine
