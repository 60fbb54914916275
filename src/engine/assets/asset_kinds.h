#pragma once
// Asset kinds: what an asset bundle can hold. Each kind is described once, by an AssetKindInfo that
// keeps together its stored id, its name, its file endings, its decoder (engine side: the stored
// bytes -> an asset object) and its encoder (packer side: a source file -> the stored bytes). The
// engine's bundles and the packer (`ecshell pack`) both look kinds up here, so a kind's stored form
// lives in one file.
//
// The kinds of this folder (TextAsset, Texture2D, Sprite, SpriteAtlas, ObjectTemplate, AudioClip,
// AnimatorController, SkeletonData, Material, AssetBundleManifest) each live in their own file and
// are registered on first use of the registry (the list is at the top of asset_kinds.cpp). Another
// engine module adds its kinds at start-up, from its Module::RegisterAssetKinds
// (engine/module/module.h), before any bundle is opened or packed:
//
//   class Font : public engine::Asset {
//   public:
//       static constexpr engine::AssetKind kKind = engine::AssetKind(11);  // a new stored id
//       explicit Font(std::string name) : Asset(std::move(name)) {}
//       engine::AssetKind kind() const override { return kKind; }
//   };
//
//   void RegisterFontKinds() {
//       engine::AssetKindInfo k;
//       k.id = Font::kKind;
//       k.name = "Font";
//       k.extensions = {".ttf", ".otf"};
//       k.decode = [](const engine::AssetDecodeContext& ctx, std::string& error) -> engine::AssetPtr {
//           return std::make_shared<Font>(ctx.name);
//       };
//       k.pack = nullptr;  // stored as the file is; or a function building the stored bytes
//       engine::AssetKinds::Register(std::move(k));
//   }
//
// A kind's id is written into every bundle that holds such an asset: never change or reuse one.
// Ids 1-10 are the kinds of this folder.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/object.h"

namespace engine {

class GameObject;
class TextAsset;

// The stored id of an asset kind (the byte in a bundle's index). The named values are this
// folder's kinds; other modules define their own constants.
enum class AssetKind : uint8_t {
    Any = 0,  // request only: whatever the asset is
    TextAsset = 1,
    Texture2D = 2,
    Sprite = 3,
    SpriteAtlas = 4,
    ObjectTemplate = 5,
    AudioClip = 6,
    AnimatorController = 7,
    SkeletonData = 8,
    Material = 9,
    AssetBundleManifest = 10,
};

// A loaded asset: an engine object of one of the kinds.
using AssetPtr = std::shared_ptr<Object>;

// Base of the asset kinds' classes: an engine object whose name is the short name (file name without
// folder and extension), as the engine names loaded assets, and whose type name is its kind's. Text
// assets are the engine's TextAsset (engine/scene/resources.h) and templates its GameObject.
class Asset : public Object {
public:
    explicit Asset(std::string name) : Object(std::move(name)) {}
    virtual AssetKind kind() const = 0;
    std::string_view TypeName() const override;
};

// What a decoder gets: the stored bytes of one asset of a bundle.
struct AssetDecodeContext {
    std::string name;       // the short name to give the object
    std::string_view data;  // the stored bytes
    // Another asset of the same bundle by its name, loaded as `kind`; null when absent, of another
    // kind, damaged, or when there is no bundle.
    std::function<AssetPtr(const std::string& assetName, AssetKind kind)> loadOther;
};

// What an encoder gets: one source file of the content folder.
struct AssetPackContext {
    std::string assetName;   // the asset's name in the bundle ("Assets/Arts/icons.spriteatlas")
    std::string sourcePath;  // the source file, for messages
    std::string source;      // its bytes
    // A file by a path relative to the source file's folder. False with `error` when it is missing
    // or lies outside the game folder.
    std::function<bool(const std::string& relative, std::string& bytes, std::string& error)> readFile;
    // The files under a folder given relative to the source file's folder, recursively, as sorted
    // relative paths with "/" (hidden files skipped).
    std::function<bool(const std::string& relative, std::vector<std::string>& files, std::string& error)>
        listFolder;
};

struct AssetKindInfo {
    AssetKind id = AssetKind::Any;
    std::string name;                     // the type name scripts write ("Texture2D")
    std::vector<std::string> aliases;     // other type names of the kind ("GameObject")
    std::vector<std::string> extensions;  // file endings that pack as this kind (".png", ".skel.json")
    // Stored bytes -> asset object; null with `error` set for data that does not decode.
    std::function<AssetPtr(const AssetDecodeContext& ctx, std::string& error)> decode;
    // Source file -> stored bytes; false with `error`. Null: the file is stored as it is.
    std::function<bool(const AssetPackContext& ctx, std::string& stored, std::string& error)> pack;
    // Loading an asset stored as `loadsFrom` as this kind ("Sprite" from a "Texture2D"): `convert`
    // turns the loaded stored asset into one of this kind, named `name`.
    AssetKind loadsFrom = AssetKind::Any;
    std::function<AssetPtr(const AssetPtr& stored, const std::string& name)> convert;
};

class AssetKinds {
public:
    // Adds a kind. False (and a logged error) when the id is Any or taken, the name or an ending is
    // already another kind's, there is no decoder, or a conversion lacks its function. The same
    // kind again (id, names, endings and the same decoder, encoder and conversion code) is a no-op
    // that returns true, so modules register their kinds on every start.
    static bool Register(AssetKindInfo info);
    // Null for Any or an unknown id.
    static const AssetKindInfo* Find(AssetKind id);
    // By name or alias (as scripts write the type); null when unknown.
    static const AssetKindInfo* FindByName(std::string_view name);
    // The kind a file packs as: the longest registered ending of the name (ASCII case ignored), else
    // TextAsset.
    static const AssetKindInfo& ForFileName(std::string_view fileName);
    static std::vector<const AssetKindInfo*> All();  // by id
};

// "TextAsset", "Texture2D", ... ("Object" for Any or an unknown kind).
const char* AssetKindName(AssetKind kind);
// The kind of a type name as the scripts write it ("Sprite", "TextAsset", ...); Any when unknown.
AssetKind AssetKindFromName(std::string_view name);

// The kind of a loaded asset (Any for null or an object of no asset kind).
AssetKind KindOf(const Object* asset);
inline AssetKind KindOf(const AssetPtr& asset) {
    return KindOf(asset.get());
}

// The kind a C++ asset type stands for.
template <class T>
constexpr AssetKind KindOfType() {
    if constexpr (std::is_same_v<T, TextAsset>)
        return AssetKind::TextAsset;
    else if constexpr (std::is_same_v<T, GameObject>)
        return AssetKind::ObjectTemplate;
    else
        return T::kKind;
}

// Casts an asset to its kind (null when it is of another kind).
template <class T>
std::shared_ptr<T> AssetCast(const AssetPtr& asset) {
    return std::dynamic_pointer_cast<T>(asset);
}

// Decodes the stored form of an asset of `kind`. Returns null and sets `error` for data that does not
// decode or a kind that is not registered.
AssetPtr DecodeAsset(AssetKind kind, const AssetDecodeContext& ctx, std::string* error);

// Short name of an asset path: "Assets/Arts/ui/icon.png" -> "icon".
std::string AssetShortName(std::string_view path);

// Pivots and other pairs.
using Vec2 = glm::vec2;

// An RGBA colour, components 0..1.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const Color&) const = default;
};

}  // namespace engine
