#pragma once
// The asset kinds an asset bundle holds. Each kind is a minimal engine type that later engine
// modules (rendering, audio, animation, skeletons) extend; all are held by std::shared_ptr.
//
// Stored form of each kind inside a bundle (see bundle_format.h for the container):
//   TextAsset           the raw bytes (engine::TextAsset)
//   Texture2D           a PNG file (decoded to RGBA8 with stb_image)
//   Sprite              JSON {"texture": "<texture asset name>", "rect": [x, y, w, h],
//                             "pivot": [px, py], "pixelsPerUnit": 100}
//                       (a texture asset loaded as a sprite gives a sprite of the whole texture)
//   SpriteAtlas         u32 LE length of a JSON text, the JSON {"tag": "...", "sprites": [{"name", "rect",
//                       "pivot"}...]}, then the PNG of the atlas page
//   ObjectTemplate      the template's JSON text (engine/scene/scene_loader.h); it loads as the
//                       template GameObject (an asset object to Instantiate), as Resources::LoadTemplate gives
//   AudioClip           a RIFF WAV file (PCM)
//   AnimatorController  JSON {"defaultState": "...", "states": [{"name", "clip", "length", "loop"}...],
//                             "parameters": [{"name", "type", "default"}...]}
//   SkeletonData        JSON {"skins": [...], "slots": [...], "animations": [{"name", "duration"}...]}
//   Material            JSON {"shader": "...", "floats": {...}, "colors": {"name": [r, g, b, a]},
//                             "textures": {"name": "<texture asset name>"}}
//   AssetBundleManifest JSON {"bundles": [{"name", "variant", "hash", "dependencies": [direct...],
//                             "allDependencies": [all, in load order]}...]}
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/app/application.h"
#include "engine/core/object.h"
#include "engine/scene/resources.h"  // engine::TextAsset, shared with the built-in resources

namespace engine {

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
constexpr uint8_t kLastAssetKind = 10;

// "TextAsset", "Texture2D", ... ("Object" for Any).
const char* AssetKindName(AssetKind kind);
// The kind of a type name as the scripts write it ("Sprite", "TextAsset", ...); Any when unknown.
AssetKind AssetKindFromName(std::string_view name);

// Base of the asset kinds defined here: an engine object whose name is the short name (file name
// without folder and extension), as the engine names loaded assets, and whose type name is its
// kind's. Text assets are the engine's TextAsset (engine/scene/resources.h), the same class the
// built-in resources give.
class Asset : public Object {
public:
    explicit Asset(std::string name) : Object(std::move(name)) {}
    virtual AssetKind kind() const = 0;
    std::string_view TypeName() const override { return AssetKindName(kind()); }
};

// A loaded asset: an engine object of one of the kinds above.
using AssetPtr = std::shared_ptr<Object>;

// The kind of a loaded asset (Any for null or an object of no asset kind).
AssetKind KindOf(const Object* asset);
inline AssetKind KindOf(const AssetPtr& asset) { return KindOf(asset.get()); }

// The kind a C++ asset type stands for.
template <class T>
constexpr AssetKind KindOfType() {
    if constexpr (std::is_same_v<T, TextAsset>) return AssetKind::TextAsset;
    else if constexpr (std::is_same_v<T, GameObject>) return AssetKind::ObjectTemplate;
    else return T::kKind;
}

// Casts an asset to its kind (null when it is of another kind).
template <class T>
std::shared_ptr<T> AssetCast(const AssetPtr& asset) {
    return std::dynamic_pointer_cast<T>(asset);
}

// Sprite rectangles use the engine's Rect (engine/app/application.h); pivots are glm::vec2.
using Vec2 = glm::vec2;

// An RGBA colour, components 0..1.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const Color&) const = default;
};

// RGBA8 pixels, row 0 at the top.
class Texture2D : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::Texture2D;
    Texture2D(std::string name, int width, int height);
    AssetKind kind() const override { return kKind; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    std::vector<uint8_t>& pixels() { return pixels_; }
    Color GetPixel(int x, int y) const;  // clamped to the texture
    void SetPixel(int x, int y, Color c);
    // Replaces the size and pixels with a decoded PNG (or JPEG, ...); false and unchanged when the
    // data is not an image.
    bool LoadImage(std::string_view encoded);
    std::string EncodeToPNG() const;
    static std::shared_ptr<Texture2D> Decode(std::string name, std::string_view encoded);

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
};

class Sprite : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::Sprite;
    Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect, Vec2 pivot = {0.5f, 0.5f},
           float pixelsPerUnit = 100.0f)
        : Asset(std::move(name)), texture_(std::move(texture)), rect_(rect), pivot_(pivot), pixelsPerUnit_(pixelsPerUnit) {}
    AssetKind kind() const override { return kKind; }
    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    const Rect& rect() const { return rect_; }
    const Vec2& pivot() const { return pivot_; }  // normalized, (0.5, 0.5) is the centre
    float pixelsPerUnit() const { return pixelsPerUnit_; }

private:
    std::shared_ptr<Texture2D> texture_;
    Rect rect_;
    Vec2 pivot_;
    float pixelsPerUnit_;
};

class SpriteAtlas : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::SpriteAtlas;
    SpriteAtlas(std::string name, std::string tag, std::vector<std::shared_ptr<Sprite>> sprites)
        : Asset(std::move(name)), tag_(std::move(tag)), sprites_(std::move(sprites)) {}
    AssetKind kind() const override { return kKind; }
    const std::string& tag() const { return tag_; }
    int spriteCount() const { return int(sprites_.size()); }
    // The sprite of that name (the name without "(Clone)"), or null.
    std::shared_ptr<Sprite> GetSprite(std::string_view name) const;
    const std::vector<std::shared_ptr<Sprite>>& GetSprites() const { return sprites_; }
    bool CanBindTo(const Sprite& sprite) const;

private:
    std::string tag_;
    std::vector<std::shared_ptr<Sprite>> sprites_;
};

class AudioClip : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::AudioClip;
    AudioClip(std::string name, int channels, int frequency, int bitsPerSample, std::string pcm);
    AssetKind kind() const override { return kKind; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    int bitsPerSample() const { return bitsPerSample_; }
    int samples() const { return samples_; }  // per channel
    float length() const { return frequency_ > 0 ? float(samples_) / float(frequency_) : 0.0f; }
    const std::string& pcm() const { return pcm_; }
    // Parses a RIFF WAV file (PCM or IEEE float); null with `error` set when it is not one.
    static std::shared_ptr<AudioClip> DecodeWav(std::string name, std::string_view wav, std::string* error = nullptr);

private:
    int channels_, frequency_, bitsPerSample_, samples_ = 0;
    std::string pcm_;
};

class AnimatorController : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::AnimatorController;
    struct State {
        std::string name;
        std::string clip;
        float length = 0;
        bool loop = false;
    };
    struct Parameter {
        std::string name;
        std::string type;  // "Float", "Int", "Bool", "Trigger"
        float defaultValue = 0;
    };
    AnimatorController(std::string name, std::string json) : Asset(std::move(name)), json_(std::move(json)) {}
    AssetKind kind() const override { return kKind; }
    const std::string& json() const { return json_; }
    std::string defaultState;
    std::vector<State> states;
    std::vector<Parameter> parameters;
    const State* FindState(std::string_view name) const;

private:
    std::string json_;
};

class SkeletonData : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::SkeletonData;
    struct Animation {
        std::string name;
        float duration = 0;
    };
    SkeletonData(std::string name, std::string json) : Asset(std::move(name)), json_(std::move(json)) {}
    AssetKind kind() const override { return kKind; }
    const std::string& json() const { return json_; }
    std::vector<std::string> skins;
    std::vector<std::string> slots;
    std::vector<Animation> animations;
    const Animation* FindAnimation(std::string_view name) const;

private:
    std::string json_;
};

class Material : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::Material;
    explicit Material(std::string name) : Asset(std::move(name)) {}
    AssetKind kind() const override { return kKind; }
    std::string shader;
    std::map<std::string, float> floats;
    std::map<std::string, Color> colors;
    std::map<std::string, std::shared_ptr<Texture2D>> textures;
    // Names of texture assets as stored (resolved by the bundle when the material is loaded).
    std::map<std::string, std::string> textureNames;
    bool HasProperty(std::string_view name) const;
};

class AssetBundleManifest : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::AssetBundleManifest;
    struct Entry {
        std::string name;     // with the variant: "<name>.<variant>"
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

// Decodes the stored form of an asset of `kind`. `name` is the short name given to the object.
// Sprites and materials that refer to textures of the bundle get them through `texture` (may be null).
// Returns null and sets `error` for data that does not decode.
using TextureLookup = std::shared_ptr<Texture2D> (*)(void* ctx, const std::string& assetName);
AssetPtr DecodeAsset(AssetKind kind, std::string name, std::string_view data, std::string* error,
                     TextureLookup texture = nullptr, void* ctx = nullptr);

// Short name of an asset path: "Assets/Arts/ui/icon.png" -> "icon".
std::string AssetShortName(std::string_view path);

}  // namespace engine
