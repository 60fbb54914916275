#include "engine/assets/assets.h"

#include "engine/scene/scene_loader.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace engine {

using nlohmann::json;

namespace {

const char* const kKindNames[] = {"Object",   "TextAsset",      "Texture2D",          "Sprite",
                                  "SpriteAtlas", "ObjectTemplate", "AudioClip",         "AnimatorController",
                                  "SkeletonData", "Material",      "AssetBundleManifest"};

uint32_t ReadU32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[at + size_t(i)]);
    return v;
}
uint16_t ReadU16(std::string_view s, size_t at) { return uint16_t(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8)); }

float Num(const json& j, const char* key, float fallback) {
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<float>() : fallback;
}
std::string Str(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
Rect ReadRect(const json& j, Rect fallback) {
    if (!j.is_array() || j.size() != 4) return fallback;
    for (const auto& v : j)
        if (!v.is_number()) return fallback;
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
}
Vec2 ReadVec2(const json& j, Vec2 fallback) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return fallback;
    return {j[0].get<float>(), j[1].get<float>()};
}
std::vector<std::string> StrList(const json& j, const char* key, const char* member = nullptr) {
    std::vector<std::string> out;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return out;
    for (const auto& v : *it) {
        if (v.is_string()) out.push_back(v.get<std::string>());
        else if (member && v.is_object()) out.push_back(Str(v, member));
    }
    return out;
}

bool ValidRect(const Rect& r, const Texture2D& tex) {
    return r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 && r.x + r.width <= float(tex.width()) &&
           r.y + r.height <= float(tex.height());
}

void AppendToString(void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size));
}

}  // namespace

const char* AssetKindName(AssetKind kind) {
    auto i = size_t(kind);
    return i <= kLastAssetKind ? kKindNames[i] : "Object";
}

AssetKind AssetKindFromName(std::string_view name) {
    for (uint8_t i = 1; i <= kLastAssetKind; ++i)
        if (name == kKindNames[i]) return AssetKind(i);
    if (name == "GameObject") return AssetKind::ObjectTemplate;
    return AssetKind::Any;
}

std::string AssetShortName(std::string_view path) {
    auto slash = path.find_last_of('/');
    if (slash != std::string_view::npos) path = path.substr(slash + 1);
    auto dot = path.find('.');
    if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
    return std::string(path);
}

AssetKind KindOf(const Object* asset) {
    if (!asset) return AssetKind::Any;
    if (const auto* a = dynamic_cast<const Asset*>(asset)) return a->kind();
    if (dynamic_cast<const TextAsset*>(asset)) return AssetKind::TextAsset;
    if (dynamic_cast<const GameObject*>(asset)) return AssetKind::ObjectTemplate;
    return AssetKind::Any;
}

// ---- Texture2D ----

Texture2D::Texture2D(std::string name, int width, int height)
    : Asset(std::move(name)), width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(size_t(width_) * size_t(height_) * 4, 0) {}

Color Texture2D::GetPixel(int x, int y) const {
    if (width_ == 0 || height_ == 0) return {};
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture2D::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    auto to8 = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    p[0] = to8(c.r);
    p[1] = to8(c.g);
    p[2] = to8(c.b);
    p[3] = to8(c.a);
}

bool Texture2D::LoadImage(std::string_view encoded) {
    if (encoded.empty() || encoded.size() > size_t(INT32_MAX)) return false;
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(encoded.data()),
                                                int(encoded.size()), &w, &h, &n, 4);
    if (!data) return false;
    width_ = w;
    height_ = h;
    pixels_.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return true;
}

std::string Texture2D::EncodeToPNG() const {
    std::string out;
    if (width_ == 0 || height_ == 0) return out;
    stbi_write_png_to_func(AppendToString, &out, width_, height_, 4, pixels_.data(), width_ * 4);
    return out;
}

std::shared_ptr<Texture2D> Texture2D::Decode(std::string name, std::string_view encoded) {
    auto tex = std::make_shared<Texture2D>(std::move(name), 0, 0);
    if (!tex->LoadImage(encoded)) return nullptr;
    return tex;
}

// ---- SpriteAtlas ----

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
    constexpr std::string_view clone = "(Clone)";
    if (name.size() > clone.size() && name.substr(name.size() - clone.size()) == clone)
        name = name.substr(0, name.size() - clone.size());
    for (const auto& s : sprites_)
        if (s->name() == name) return s;
    return nullptr;
}

bool SpriteAtlas::CanBindTo(const Sprite& sprite) const {
    return std::any_of(sprites_.begin(), sprites_.end(), [&](const auto& s) { return s.get() == &sprite; });
}

// ---- AudioClip ----

AudioClip::AudioClip(std::string name, int channels, int frequency, int bitsPerSample, std::string pcm)
    : Asset(std::move(name)), channels_(channels), frequency_(frequency), bitsPerSample_(bitsPerSample),
      pcm_(std::move(pcm)) {
    size_t frame = size_t(std::max(1, channels_)) * size_t(std::max(8, bitsPerSample_) / 8);
    samples_ = int(pcm_.size() / frame);
}

std::shared_ptr<AudioClip> AudioClip::DecodeWav(std::string name, std::string_view wav, std::string* error) {
    auto fail = [&](const char* why) -> std::shared_ptr<AudioClip> {
        if (error) *error = why;
        return nullptr;
    };
    if (wav.size() < 12 || wav.substr(0, 4) != "RIFF" || wav.substr(8, 4) != "WAVE") return fail("not a RIFF WAVE file");
    size_t pos = 12;
    int channels = 0, rate = 0, bits = 0, format = 0;
    bool haveFmt = false;
    while (pos + 8 <= wav.size()) {
        std::string_view id = wav.substr(pos, 4);
        size_t len = ReadU32(wav, pos + 4);
        size_t body = pos + 8;
        if (len > wav.size() - body) return fail("truncated WAV chunk");
        if (id == "fmt ") {
            if (len < 16) return fail("bad WAV format chunk");
            format = ReadU16(wav, body);
            channels = ReadU16(wav, body + 2);
            rate = int(ReadU32(wav, body + 4));
            bits = ReadU16(wav, body + 14);
            haveFmt = true;
        } else if (id == "data") {
            if (!haveFmt) return fail("WAV data before its format");
            if ((format != 1 && format != 3 && format != 0xFFFE) || channels <= 0 || rate <= 0 ||
                (bits != 8 && bits != 16 && bits != 24 && bits != 32))
                return fail("unsupported WAV encoding");
            return std::make_shared<AudioClip>(std::move(name), channels, rate, bits, std::string(wav.substr(body, len)));
        }
        pos = body + len + (len & 1);
    }
    return fail("WAV file without data");
}

// ---- AnimatorController, SkeletonData, Material ----

const AnimatorController::State* AnimatorController::FindState(std::string_view name) const {
    for (const auto& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

const SkeletonData::Animation* SkeletonData::FindAnimation(std::string_view name) const {
    for (const auto& a : animations)
        if (a.name == name) return &a;
    return nullptr;
}

bool Material::HasProperty(std::string_view name) const {
    std::string n(name);
    return floats.count(n) || colors.count(n) || textureNames.count(n) || textures.count(n);
}

// ---- AssetBundleManifest ----

AssetBundleManifest::AssetBundleManifest(std::string name, std::vector<Entry> entries)
    : Asset(std::move(name)), entries_(std::move(entries)) {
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

// ---- decoding ----

AssetPtr DecodeAsset(AssetKind kind, std::string name, std::string_view data, std::string* error,
                     TextureLookup texture, void* ctx) {
    auto fail = [&](std::string why) -> AssetPtr {
        if (error) *error = std::move(why);
        return nullptr;
    };
    auto parse = [&](std::string_view text, json& out) {
        out = json::parse(text.begin(), text.end(), nullptr, false);
        return !out.is_discarded() && out.is_object();
    };
    json j;
    switch (kind) {
        case AssetKind::Any:
            return fail("no asset kind");
        case AssetKind::TextAsset:
            return std::make_shared<TextAsset>(std::move(name), std::string(data));
        case AssetKind::Texture2D: {
            auto tex = Texture2D::Decode(std::move(name), data);
            if (!tex) return fail("not a PNG image");
            return tex;
        }
        case AssetKind::Sprite: {
            if (!parse(data, j)) return fail("sprite: bad JSON");
            std::string texName = Str(j, "texture");
            std::shared_ptr<Texture2D> tex = texture && !texName.empty() ? texture(ctx, texName) : nullptr;
            if (!tex) return fail("sprite: texture \"" + texName + "\" not found");
            Rect full{0, 0, float(tex->width()), float(tex->height())};
            Rect r = ReadRect(j.value("rect", json()), full);
            if (!ValidRect(r, *tex)) return fail("sprite: rect outside its texture");
            return std::make_shared<Sprite>(std::move(name), tex, r, ReadVec2(j.value("pivot", json()), {0.5f, 0.5f}),
                                            Num(j, "pixelsPerUnit", 100.0f));
        }
        case AssetKind::SpriteAtlas: {
            if (data.size() < 4) return fail("atlas: truncated");
            size_t len = ReadU32(data, 0);
            if (len > data.size() - 4) return fail("atlas: truncated");
            if (!parse(data.substr(4, len), j)) return fail("atlas: bad JSON");
            auto page = Texture2D::Decode(name, data.substr(4 + len));
            if (!page) return fail("atlas: bad page image");
            std::vector<std::shared_ptr<Sprite>> sprites;
            if (auto it = j.find("sprites"); it != j.end() && it->is_array()) {
                for (const auto& s : *it) {
                    if (!s.is_object()) return fail("atlas: bad sprite entry");
                    Rect r = ReadRect(s.value("rect", json()), Rect{-1, -1, 0, 0});
                    if (!ValidRect(r, *page)) return fail("atlas: sprite rect outside the page");
                    sprites.push_back(std::make_shared<Sprite>(Str(s, "name"), page, r,
                                                               ReadVec2(s.value("pivot", json()), {0.5f, 0.5f}),
                                                               Num(s, "pixelsPerUnit", 100.0f)));
                }
            }
            std::string tag = Str(j, "tag");
            if (tag.empty()) tag = name;
            return std::make_shared<SpriteAtlas>(std::move(name), std::move(tag), std::move(sprites));
        }
        case AssetKind::ObjectTemplate: {
            if (!parse(data, j)) return fail("template: bad JSON");
            std::string why;
            auto tpl = SceneLoader::BuildTemplate(j, name, &why);
            if (!tpl) return fail("template: " + why);
            return tpl;
        }
        case AssetKind::AudioClip: {
            std::string why;
            auto clip = AudioClip::DecodeWav(std::move(name), data, &why);
            if (!clip) return fail(why);
            return clip;
        }
        case AssetKind::AnimatorController: {
            if (!parse(data, j)) return fail("animator controller: bad JSON");
            auto c = std::make_shared<AnimatorController>(std::move(name), std::string(data));
            c->defaultState = Str(j, "defaultState");
            if (auto it = j.find("states"); it != j.end() && it->is_array())
                for (const auto& s : *it)
                    if (s.is_object())
                        c->states.push_back({Str(s, "name"), Str(s, "clip"), Num(s, "length", 0),
                                             s.value("loop", json(false)).is_boolean() && s.value("loop", false)});
            if (auto it = j.find("parameters"); it != j.end() && it->is_array())
                for (const auto& p : *it)
                    if (p.is_object()) c->parameters.push_back({Str(p, "name"), Str(p, "type"), Num(p, "default", 0)});
            if (c->defaultState.empty() && !c->states.empty()) c->defaultState = c->states.front().name;
            return c;
        }
        case AssetKind::SkeletonData: {
            if (!parse(data, j)) return fail("skeleton data: bad JSON");
            auto s = std::make_shared<SkeletonData>(std::move(name), std::string(data));
            s->skins = StrList(j, "skins", "name");
            s->slots = StrList(j, "slots", "name");
            if (auto it = j.find("animations"); it != j.end() && it->is_array())
                for (const auto& a : *it)
                    if (a.is_object()) s->animations.push_back({Str(a, "name"), Num(a, "duration", 0)});
            return s;
        }
        case AssetKind::Material: {
            if (!parse(data, j)) return fail("material: bad JSON");
            auto m = std::make_shared<Material>(std::move(name));
            m->shader = Str(j, "shader");
            if (auto it = j.find("floats"); it != j.end() && it->is_object())
                for (auto& [k, v] : it->items())
                    if (v.is_number()) m->floats[k] = v.get<float>();
            if (auto it = j.find("colors"); it != j.end() && it->is_object())
                for (auto& [k, v] : it->items())
                    if (v.is_array() && v.size() >= 3 && v.size() <= 4 &&
                        std::all_of(v.begin(), v.end(), [](const json& x) { return x.is_number(); }))
                        m->colors[k] = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(),
                                        v.size() == 4 ? v[3].get<float>() : 1.0f};
            if (auto it = j.find("textures"); it != j.end() && it->is_object())
                for (auto& [k, v] : it->items())
                    if (v.is_string()) {
                        m->textureNames[k] = v.get<std::string>();
                        if (texture)
                            if (auto tex = texture(ctx, v.get<std::string>())) m->textures[k] = tex;
                    }
            return m;
        }
        case AssetKind::AssetBundleManifest: {
            if (!parse(data, j)) return fail("manifest: bad JSON");
            std::vector<AssetBundleManifest::Entry> entries;
            if (auto it = j.find("bundles"); it != j.end() && it->is_array()) {
                for (const auto& b : *it) {
                    if (!b.is_object() || Str(b, "name").empty()) return fail("manifest: bad bundle entry");
                    entries.push_back({Str(b, "name"), Str(b, "variant"), Str(b, "hash"), StrList(b, "dependencies"),
                                       StrList(b, "allDependencies")});
                }
            }
            return std::make_shared<AssetBundleManifest>(std::move(name), std::move(entries));
        }
    }
    return fail("unknown asset kind");
}

}  // namespace engine
