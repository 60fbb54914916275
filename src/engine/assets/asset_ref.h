#pragma once
// Scene and template fields that name assets: a field of type std::shared_ptr<T>, T an asset kind's
// class (AudioClip, SkeletonData, AnimationClip, ...), is written as
//   "Sounds/click"                                  a built-in resource: Sounds/click plus one of
//                                                   the kind's file endings (.wav, .ogg, ...)
//   {"bundle": "ui", "asset": "Assets/Sounds/click.wav"}   an asset of a loaded bundle
//   null                                            no asset
// and loaded when the object is read, through AssetRefs::Resolve: bundle references go to the
// resolver the resources layer installs (SetBundleResolver); resource paths are read from the
// built-in resources and decoded by the kind's decoder. A loaded asset is shared while anything
// holds it (a second reference to the same path gets the same object). A reference that does not
// resolve is a warning naming the field's object and the reference; the field stays empty.
// Paths that leave the resource roots are refused.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/asset_kinds.h"
#include "engine/core/field_codecs.h"

namespace engine {

struct AssetRef {
    std::string bundle;  // empty: a built-in resource path
    std::string asset;
    std::string Describe() const;  // "Sounds/click" or "ui:Assets/Sounds/click.wav"
};

class AssetRefs {
public:
    using BundleResolver = std::function<AssetPtr(const std::string& bundle, const std::string& asset, AssetKind kind)>;
    static void SetBundleResolver(BundleResolver resolver);
    // The asset, or null with `error` set.
    static AssetPtr Resolve(const AssetRef& ref, AssetKind kind, std::string* error);
    // The reference an asset was resolved from (empty when it did not come through Resolve).
    static const AssetRef* RefOf(const Object* asset);
    static bool Parse(const Json& j, AssetRef* out, std::string* error);
    static void ClearCache();
};

template <class T>
struct FieldCodec<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
    static constexpr bool isReference = false;
    static bool Load(const Json& j, std::shared_ptr<T>& out, LoadContext& ctx) {
        if (j.is_null()) {
            out = nullptr;
            return true;
        }
        AssetRef ref;
        std::string error;
        if (!AssetRefs::Parse(j, &ref, &error)) {
            ctx.Warn(error);
            return false;
        }
        auto asset = AssetCast<T>(AssetRefs::Resolve(ref, T::kKind, &error));
        if (!asset) {
            ctx.Warn(error.empty() ? ref.Describe() + " is not a " + AssetKindName(T::kKind) : error);
            return false;
        }
        out = std::move(asset);
        return true;
    }
    static void Write(const std::shared_ptr<T>& v, Json& j, WriteContext&) {
        const AssetRef* ref = v ? AssetRefs::RefOf(v.get()) : nullptr;
        if (!ref) j = nullptr;
        else if (ref->bundle.empty()) j = ref->asset;
        else j = Json{{"bundle", ref->bundle}, {"asset", ref->asset}};
    }
};

}  // namespace engine
