#include "resources/packer/packer.h"

#include <stb_rect_pack.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "engine/assets/assets.h"
#include "engine/assets/bundle_format.h"
#include "localization/qz_language.h"
#include "resources/crypto/bundle_crypto.h"
#include "util/text/strings.h"

namespace resources {

namespace fs = std::filesystem;
using engine::AssetKind;
using nlohmann::ordered_json;
using util::text::EndsWith;
using util::text::ToLowerAscii;

namespace {

struct PackError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw PackError("cannot read " + p.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw PackError("cannot write " + p.string());
}

AssetKind KindForFile(const std::string& name) {
    std::string n = ToLowerAscii(name);
    if (EndsWith(n, ".png") || EndsWith(n, ".jpg") || EndsWith(n, ".jpeg")) return AssetKind::Texture2D;
    if (EndsWith(n, ".sprite")) return AssetKind::Sprite;
    if (EndsWith(n, ".spriteatlas")) return AssetKind::SpriteAtlas;
    if (EndsWith(n, ".prefab") || EndsWith(n, ".prefab.json")) return AssetKind::ObjectTemplate;
    if (EndsWith(n, ".wav")) return AssetKind::AudioClip;
    if (EndsWith(n, ".controller")) return AssetKind::AnimatorController;
    if (EndsWith(n, ".skel") || EndsWith(n, ".skel.json")) return AssetKind::SkeletonData;
    if (EndsWith(n, ".mat")) return AssetKind::Material;
    return AssetKind::TextAsset;
}

// Files under `dir`, recursively, as sorted generic relative paths (hidden files skipped).
std::vector<std::string> ListFiles(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        std::string leaf = it->path().filename().string();
        if (!leaf.empty() && leaf[0] == '.') {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) out.push_back(fs::relative(it->path(), dir).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A path of the description, resolved and checked to stay inside the game folder.
fs::path Resolve(const fs::path& contentDir, const std::string& rel) {
    if (rel.empty()) throw PackError("empty path in the bundle description");
    fs::path p = fs::weakly_canonical(contentDir / rel);
    fs::path root = fs::weakly_canonical(contentDir).parent_path();
    auto [r, _] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
    if (r != root.end()) throw PackError("path leaves the game folder: " + rel);
    return p;
}

std::string PngOf(int w, int h, const std::vector<uint8_t>& rgba) {
    engine::Texture2D t("page", w, h);
    t.pixels() = rgba;
    return t.EncodeToPNG();
}

// Builds the stored form of a sprite atlas from its source description.
std::string BuildAtlas(const fs::path& atlasFile, const std::string& assetName) {
    auto desc = ordered_json::parse(ReadFile(atlasFile), nullptr, false);
    if (desc.is_discarded() || !desc.is_object()) throw PackError("bad sprite atlas description " + atlasFile.string());
    fs::path base = atlasFile.parent_path();
    std::vector<fs::path> files;
    if (auto it = desc.find("sprites"); it != desc.end() && it->is_array()) {
        for (const auto& s : *it) {
            if (!s.is_string()) throw PackError("bad sprite entry in " + atlasFile.string());
            files.push_back(base / s.get<std::string>());
        }
    } else {
        fs::path folder = base / desc.value("folder", std::string("."));
        for (const auto& rel : ListFiles(folder))
            if (KindForFile(rel) == AssetKind::Texture2D && rel.find('/') == std::string::npos) files.push_back(folder / rel);
    }
    struct Src {
        std::string name;
        std::shared_ptr<engine::Texture2D> tex;
    };
    std::vector<Src> sprites;
    for (const auto& f : files) {
        auto tex = engine::Texture2D::Decode("s", ReadFile(f));
        if (!tex) throw PackError("not an image: " + f.string());
        sprites.push_back({engine::AssetShortName(f.filename().string()), tex});
    }
    constexpr int pad = 1;
    int size = 16;
    std::vector<stbrp_rect> rects(sprites.size());
    for (;; size *= 2) {
        if (size > 8192) throw PackError("sprites do not fit one 8192 page: " + atlasFile.string());
        for (size_t i = 0; i < sprites.size(); ++i) {
            rects[i] = {};
            rects[i].id = int(i);
            rects[i].w = sprites[i].tex->width() + pad;
            rects[i].h = sprites[i].tex->height() + pad;
        }
        std::vector<stbrp_node> nodes(static_cast<size_t>(size));
        stbrp_context ctx;
        stbrp_init_target(&ctx, size, size, nodes.data(), size);
        if (rects.empty() || stbrp_pack_rects(&ctx, rects.data(), int(rects.size())) == 1) break;
    }
    std::vector<uint8_t> page(size_t(size) * size_t(size) * 4, 0);
    ordered_json list = ordered_json::array();
    for (size_t i = 0; i < sprites.size(); ++i) {
        const auto& t = *sprites[i].tex;
        for (int y = 0; y < t.height(); ++y)
            std::copy_n(&t.pixels()[size_t(y) * size_t(t.width()) * 4], size_t(t.width()) * 4,
                        &page[(size_t(rects[i].y + y) * size_t(size) + size_t(rects[i].x)) * 4]);
        ordered_json s = ordered_json::object();
        s["name"] = sprites[i].name;
        s["rect"] = {rects[i].x, rects[i].y, t.width(), t.height()};
        s["pivot"] = {0.5, 0.5};
        list.push_back(std::move(s));
    }
    ordered_json out = ordered_json::object();
    out["tag"] = desc.value("tag", engine::AssetShortName(assetName));
    out["sprites"] = std::move(list);
    std::string json = out.dump();
    std::string data;
    for (int i = 0; i < 4; ++i) data.push_back(char((json.size() >> (8 * i)) & 0xFF));
    data += json;
    data += PngOf(size, size, page);
    return data;
}

struct BundleDesc {
    std::string name;
    std::string variant;
    std::vector<std::string> dependencies;
    engine::bundle_format::BundleWriter writer;
    bool encrypted = false;
};

void AddAsset(BundleDesc& b, const std::string& name, AssetKind kind, std::string data) {
    if (!b.writer.Add(name, kind, std::move(data)))
        throw PackError("asset " + name + " is twice in bundle " + b.name);
}

// Names are keys of version.txt and size.txt ("name = value" lines) and files beside them.
void CheckBundleName(const std::string& name) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    if (name.empty() || name.front() == '/' || name.back() == '/' || name.find('\\') != std::string::npos ||
        name.find("//") != std::string::npos || name.find_first_of("=\r\n") != std::string::npos ||
        name.find('\0') != std::string::npos || space(name.front()) || space(name.back()) ||
        name == "version.txt" || name == "size.txt" || name == "update.json")
        throw PackError("bad bundle name \"" + name + "\"");
    for (std::string_view part : util::text::Split(name, '/'))
        if (part == "." || part == "..") throw PackError("bad bundle name \"" + name + "\"");
}

// Adds one file as an asset; a sprite atlas source is packed into its stored form.
void AddFileAsset(BundleDesc& b, const fs::path& file, const std::string& name, AssetKind kind) {
    AddAsset(b, name, kind, kind == AssetKind::SpriteAtlas ? BuildAtlas(file, name) : ReadFile(file));
}

void AddAssetsEntry(BundleDesc& b, const fs::path& contentDir, const ordered_json& entry) {
    const fs::path content = fs::weakly_canonical(contentDir);
    auto nameOf = [&](const fs::path& p) { return fs::relative(p, content).generic_string(); };
    if (entry.is_string()) {
        fs::path p = Resolve(contentDir, entry.get<std::string>());
        if (fs::is_directory(p)) {
            for (const auto& rel : ListFiles(p)) {
                std::string name = nameOf(p / rel);
                AddFileAsset(b, p / rel, name, KindForFile(name));
            }
        } else if (fs::is_regular_file(p)) {
            std::string name = nameOf(p);
            AddFileAsset(b, p, name, KindForFile(name));
        } else {
            throw PackError("no such asset file or folder: " + entry.get<std::string>());
        }
        return;
    }
    if (!entry.is_object() || !entry.contains("file") || !entry["file"].is_string())
        throw PackError("bad assets entry in bundle " + b.name);
    fs::path p = Resolve(contentDir, entry["file"].get<std::string>());
    std::string name = entry.value("name", nameOf(p));
    AssetKind kind = KindForFile(name);
    if (entry.contains("kind")) {
        kind = engine::AssetKindFromName(entry.value("kind", std::string()));
        if (kind == AssetKind::Any) throw PackError("unknown asset kind for " + name);
    }
    AddFileAsset(b, p, name, kind);
}

// All dependencies of `name`, each after its own dependencies; cycles and unknown names fail.
void CollectDependencies(const std::string& name, const std::map<std::string, const BundleDesc*>& byName,
                         std::vector<std::string>& out, std::set<std::string>& visiting) {
    const BundleDesc* b = byName.at(name);
    visiting.insert(name);
    for (const auto& dep : b->dependencies) {
        if (!byName.count(dep)) throw PackError("bundle " + name + " depends on unknown bundle " + dep);
        if (visiting.count(dep)) throw PackError("dependency cycle through bundles " + name + " and " + dep);
        if (std::find(out.begin(), out.end(), dep) != out.end()) continue;
        CollectDependencies(dep, byName, out, visiting);
        if (std::find(out.begin(), out.end(), dep) == out.end()) out.push_back(dep);
    }
    visiting.erase(name);
}

// Moves each staged folder onto its target (a folder beside it, so no move crosses file systems).
// When a move fails, the targets already replaced get their previous contents back.
void ReplaceDirs(const std::vector<std::pair<fs::path, fs::path>>& moves) {
    std::vector<std::pair<fs::path, fs::path>> replaced;  // target, its previous contents
    try {
        for (const auto& [staged, target] : moves) {
            fs::path old = target;
            old += ".old";
            fs::remove_all(old);
            if (fs::exists(target)) fs::rename(target, old);
            replaced.emplace_back(target, old);
            fs::rename(staged, target);
        }
    } catch (...) {
        std::error_code ec;
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
            fs::remove_all(it->first, ec);
            if (fs::exists(it->second, ec)) fs::rename(it->second, it->first, ec);
        }
        throw;
    }
    for (const auto& [target, old] : replaced) fs::remove_all(old);
}

PackResult DoPack(const PackOptions& o) {
    PackResult result;
    if (o.platform.empty()) throw PackError("no platform name");
    CheckBundleName(o.platform);
    if (o.version.empty()) throw PackError("no version");
    const fs::path descPath = o.contentDir / o.descriptionFile;
    auto desc = ordered_json::parse(ReadFile(descPath), nullptr, false);
    if (desc.is_discarded() || !desc.is_object()) throw PackError("bad bundle description " + descPath.string());
    auto bundlesJson = desc.find("bundles");
    if (bundlesJson == desc.end() || !bundlesJson->is_array()) throw PackError("the bundle description has no \"bundles\" list");

    std::vector<std::unique_ptr<BundleDesc>> bundles;
    std::map<std::string, const BundleDesc*> byName;
    for (const auto& bj : *bundlesJson) {
        if (!bj.is_object() || !bj.contains("name") || !bj["name"].is_string()) throw PackError("bundle without a name");
        auto b = std::make_unique<BundleDesc>();
        b->name = bj["name"].get<std::string>();
        b->variant = bj.value("variant", std::string());
        if (b->variant.find_first_of("./\\") != std::string::npos) throw PackError("bad variant of bundle " + b->name);
        if (!b->variant.empty()) b->name += "." + b->variant;  // a variant bundle is "<name>.<variant>"
        CheckBundleName(b->name);
        if (b->name == o.platform) throw PackError("a bundle may not be named after the platform (the manifest): " + b->name);
        if (byName.count(b->name)) throw PackError("bundle " + b->name + " is described twice");
        if (auto deps = bj.find("dependencies"); deps != bj.end()) {
            if (!deps->is_array()) throw PackError("bad dependencies of bundle " + b->name);
            for (const auto& d : *deps) b->dependencies.push_back(d.get<std::string>());
        }
        const bool optional = bj.value("optional", false);
        if (auto s = bj.find("scripts"); s != bj.end()) {
            fs::path dir = Resolve(o.contentDir, s->get<std::string>());
            if (!fs::is_directory(dir) && !optional) throw PackError("no script folder " + dir.string());
            if (fs::is_directory(dir))
                for (const auto& rel : ListFiles(dir))
                    if (EndsWith(rel, ".lua"))
                        AddAsset(*b, "Assets/Lua/" + rel.substr(0, rel.size() - 4) + ".txt", AssetKind::TextAsset,
                                 ReadFile(dir / rel));
        }
        if (auto t = bj.find("tables"); t != bj.end()) {
            fs::path dir = Resolve(o.contentDir, t->get<std::string>());
            if (!fs::is_directory(dir) && !optional) throw PackError("no table folder " + dir.string());
            if (fs::is_directory(dir))
                for (const auto& rel : ListFiles(dir)) AddAsset(*b, "Assets/Data/" + rel, AssetKind::TextAsset, ReadFile(dir / rel));
        }
        if (auto a = bj.find("assets"); a != bj.end()) {
            if (!a->is_array()) throw PackError("bad assets list of bundle " + b->name);
            for (const auto& entry : *a) AddAssetsEntry(*b, o.contentDir, entry);
        }
        b->encrypted = b->name == o.luaBundle || b->name == o.dataBundle;
        byName[b->name] = b.get();
        bundles.push_back(std::move(b));
    }
    for (const auto& b : bundles) {
        for (const auto& other : bundles)
            if (other != b && ToLowerAscii(other->name) == ToLowerAscii(b->name))
                throw PackError("bundle names differ only in case: " + b->name + ", " + other->name);
    }

    bool anyEncrypted = std::any_of(bundles.begin(), bundles.end(), [](const auto& b) { return b->encrypted; });
    if (anyEncrypted && o.secret.size() != 16 && o.secret.size() != 24 && o.secret.size() != 32)
        throw PackError("the bundle key must be 16, 24 or 32 characters long");

    // Build the bundle files.
    struct StoredFile {
        std::string name;
        std::string bytes;  // as stored
        std::string md5;
    };
    std::vector<StoredFile> files;
    std::vector<engine::AssetBundleManifest::Entry> entries;
    for (const auto& b : bundles) {
        std::string bytes = b->writer.Build();
        if (b->encrypted) {
            std::string cipher, why;
            if (!AesEcbEncrypt(o.secret, bytes, cipher, &why)) throw PackError("cannot encrypt " + b->name + ": " + why);
            bytes = std::move(cipher);
        }
        engine::AssetBundleManifest::Entry e;
        e.name = b->name;
        e.variant = b->variant;
        e.hash = Md5Hex(bytes);
        files.push_back({b->name, std::move(bytes), e.hash});
        e.dependencies = b->dependencies;
        std::set<std::string> visiting;
        CollectDependencies(b->name, byName, e.allDependencies, visiting);
        entries.push_back(std::move(e));
    }
    engine::AssetBundleManifest manifest(o.platform, entries);
    engine::bundle_format::BundleWriter mw;
    mw.Add("AssetBundleManifest", AssetKind::AssetBundleManifest, manifest.ToJson());
    std::string manifestBytes = mw.Build();
    std::string manifestMd5 = Md5Hex(manifestBytes);
    files.insert(files.begin(), {o.platform, std::move(manifestBytes), std::move(manifestMd5)});

    // version.txt and size.txt.
    std::vector<std::pair<std::string, std::string>> versions, sizes;
    for (const auto& [name, bytes, md5] : files) {
        PackedFile pf;
        pf.name = name;
        pf.md5 = md5;
        pf.size = bytes.size();
        if (bytes.size() > uint64_t(INT32_MAX)) throw PackError("bundle " + name + " is larger than 2 GiB");
        auto it = byName.find(name);
        pf.assets = it == byName.end() ? 1 : it->second->writer.size();
        pf.encrypted = it != byName.end() && it->second->encrypted;
        versions.emplace_back(name, pf.md5);
        sizes.emplace_back(name, std::to_string(bytes.size()));
        result.files.push_back(pf);
    }
    const std::string versionText = WriteKeyValueText(versions);
    result.versionMd5 = Md5Hex(versionText);

    // update.json from its template.
    ordered_json update = ordered_json::object();
    if (auto u = desc.find("update"); u != desc.end()) {
        fs::path tpl = Resolve(o.contentDir, u->get<std::string>());
        update = ordered_json::parse(ReadFile(tpl), nullptr, false);
        if (update.is_discarded() || !update.is_object()) throw PackError("bad update template " + tpl.string());
    } else {
        update["maintenance"] = {{"status", false}, {"message", ""}};
        update["update"] = {{"status", false}};
        update["ask_download"] = ordered_json::array();
    }
    update["version_md5"] = result.versionMd5;

    // Shipped set.
    std::set<std::string> shipped;
    if (auto s = desc.find("ship"); s != desc.end()) {
        if (!s->is_array()) throw PackError("bad \"ship\" list");
        for (const auto& n : *s) {
            if (!n.is_string() || !byName.count(n.get<std::string>())) throw PackError("\"ship\" names an unknown bundle");
            shipped.insert(n.get<std::string>());
        }
    } else {
        for (const auto& b : bundles) shipped.insert(b->name);
    }
    shipped.insert(o.platform);

    // Write everything aside, then move it into place.
    result.serverDir = o.outputDir / ("version" + o.version) / o.platform;
    result.shippedDir = (o.readOnlyDataDir.empty() ? o.outputDir / "StreamingAssets" : o.readOnlyDataDir) / o.platform;
    const std::string suffix = ".pack-" + std::to_string(std::random_device{}());
    fs::path server = result.serverDir, ship = result.shippedDir;
    server += suffix;
    ship += suffix;
    try {
        std::vector<std::pair<std::string, std::string>> shippedVersions;
        for (size_t i = 0; i < files.size(); ++i) {
            WriteFile(server / files[i].name, files[i].bytes);
            if (shipped.count(files[i].name)) {
                WriteFile(ship / files[i].name, files[i].bytes);
                shippedVersions.push_back(versions[i]);
            }
        }
        WriteFile(server / "version.txt", versionText);
        WriteFile(server / "size.txt", WriteKeyValueText(sizes));
        WriteFile(server / "update.json", update.dump(2) + "\n");
        WriteFile(ship / "version.txt", WriteKeyValueText(shippedVersions));
        ReplaceDirs({{server, result.serverDir}, {ship, result.shippedDir}});
    } catch (...) {
        std::error_code ec;
        fs::remove_all(server, ec);
        fs::remove_all(ship, ec);
        throw;
    }
    result.ok = true;
    return result;
}

}  // namespace

std::string WriteKeyValueText(const std::vector<std::pair<std::string, std::string>>& entries) {
    QZLanguage table;
    for (const auto& [k, v] : entries) table.Set(k, v);
    return table.GetFormatString();
}

PackResult Pack(const PackOptions& options) {
    try {
        return DoPack(options);
    } catch (const std::exception& e) {
        PackResult r;
        r.error = e.what();
        return r;
    }
}

}  // namespace resources
