/*
 * Turns a JSON bundle description and the content folder into two output trees, the server folder
 * of one version and the shipped copy. DoPack runs the steps in order: the description is parsed,
 * all bundles are built in memory, their stored bytes are hashed and indexed, and only then is
 * anything written. Publish writes into temporary folders beside the targets and swaps them in by
 * rename, so an error found earlier leaves the previous output untouched. Helpers report problems
 * by throwing PackError, and Pack turns exceptions into a result with an error text.
 */
#include "resources/packer/packer.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <stdexcept>

#include "engine/assets/asset_bundle_manifest.h"
#include "engine/assets/asset_kinds.h"
#include "engine/assets/bundle_format.h"
#include "localization/qz_language.h"
#include "resources/crypto/bundle_crypto.h"
#include "resources/signing/version_signature.h"
#include "util/file/read_file.h"
#include "util/text/strings.h"

namespace resources {

namespace fs = std::filesystem;
using engine::AssetKind;
using nlohmann::ordered_json;
using util::text::EndsWith;
using util::text::ToLowerAscii;

namespace {

// Its message ends up unchanged in PackResult::error, so it should name the bundle, field or path
// concerned.
struct PackError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string ReadFile(const fs::path& p) {
    std::string bytes, error;
    if (!util::file::ReadWholeFile(p, bytes, &error)) throw PackError(error);
    return bytes;
}

// Creates the parent folders first, since a bundle name may contain slashes. The stream is tested
// once after close, which also catches an error in the final flush.
void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw PackError("cannot write " + p.string());
}

// Whether path lies inside root (both canonical).
bool Inside(const fs::path& root, const fs::path& path) {
    // Compares whole path components, not characters: /game/content is inside /game, /game2 is
    // not. Reaching the end of root means that all its components matched, so root counts as
    // inside itself.
    auto [r, _] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end();
}

// Files under `dir`, recursively, as sorted generic relative paths (hidden files skipped). A
// symbolic link whose target lies outside `boundary` (default: dir itself) is refused.
std::vector<std::string> ListFiles(const fs::path& dir, const fs::path& boundary = {}) {
    const fs::path root = fs::weakly_canonical(boundary.empty() ? dir : boundary);
    std::vector<std::string> out;
    // The iterator does not descend into linked folders by default, so a link to a folder is
    // checked below but adds no files.
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        std::string leaf = it->path().filename().string();
        if (!leaf.empty() && leaf[0] == '.') {
            // Skips the whole subtree of a hidden folder, not just the folder's own entry.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink()) {
            // canonical fails on a broken link, and that is refused like a link that leads
            // outside.
            std::error_code ec;
            const fs::path target = fs::canonical(it->path(), ec);
            if (ec || !Inside(root, target))
                throw PackError("the link " + it->path().string() + " points outside " + root.string());
        }
        // Follows links, so a link to a file that passed the check is listed under the link's own
        // path.
        if (it->is_regular_file()) out.push_back(fs::relative(it->path(), dir).generic_string());
    }
    // Directory iteration has no defined order; without the sort, assets would be added in an
    // order that can differ between machines.
    std::sort(out.begin(), out.end());
    return out;
}

// `p` made canonical; empty when it leaves the game folder (the content folder's parent).
fs::path InsideGame(const fs::path& contentDir, const fs::path& p) {
    // Resolves links and ".." before the comparison and accepts paths that do not exist yet. With
    // content in /game/content, "../shared/a.txt" becomes /game/shared/a.txt and passes, while
    // "../../x" becomes /x and gives the empty path.
    fs::path canonical = fs::weakly_canonical(p);
    fs::path root = fs::weakly_canonical(contentDir).parent_path();
    auto [r, _] = std::mismatch(root.begin(), root.end(), canonical.begin(), canonical.end());
    return r == root.end() ? canonical : fs::path();
}

// A path of the description, resolved and checked to stay inside the game folder.
fs::path Resolve(const fs::path& contentDir, const std::string& rel) {
    // An empty path would otherwise stand for the content folder itself. An absolute one replaces
    // contentDir in the join, and the check below then applies to it as it is.
    if (rel.empty()) throw PackError("empty path in the bundle description");
    fs::path p = InsideGame(contentDir, contentDir / rel);
    if (p.empty()) throw PackError("path leaves the game folder: " + rel);
    return p;
}

// One bundle while it is being built. BuildBundle extends name with the variant and sets encrypted
// last, from that final name.
struct BundleDesc {
    std::string name;
    std::string variant;
    std::vector<std::string> dependencies;
    engine::bundle_format::BundleWriter writer;
    bool encrypted = false;
};

void AddAsset(BundleDesc& b, const std::string& name, AssetKind kind, std::string data) {
    if (!b.writer.Add(name, kind, std::move(data))) throw PackError("asset " + name + " is twice in bundle " + b.name);
}

// ---- checks of the description, each error naming the bundle and the field ----

// A string member of a bundle entry; def when absent.
std::string StringField(const ordered_json& bj, const char* key, const std::string& bundle, std::string def = {}) {
    // Only an absent key gives the default; a key present with null or another type is an error.
    auto it = bj.find(key);
    if (it == bj.end()) return def;
    if (!it->is_string())
        throw PackError("bundle " + bundle + ": \"" + key + "\" must be a string, not " + it->type_name());
    return it->get<std::string>();
}

// Absent means false. Numbers and strings such as "true" are refused, not converted.
bool BoolField(const ordered_json& bj, const char* key, const std::string& bundle) {
    auto it = bj.find(key);
    if (it == bj.end()) return false;
    if (!it->is_boolean())
        throw PackError("bundle " + bundle + ": \"" + key + "\" must be true or false, not " + it->type_name());
    return it->get<bool>();
}

// Checks the shape only. Whether the named bundles exist is tested in CollectDependencies, once
// all bundles are known.
std::vector<std::string> NameList(const ordered_json& bj, const char* key, const std::string& bundle) {
    std::vector<std::string> out;
    auto it = bj.find(key);
    if (it == bj.end()) return out;
    if (!it->is_array()) throw PackError("bundle " + bundle + ": \"" + key + "\" must be a list of bundle names");
    for (size_t i = 0; i < it->size(); ++i) {
        if (!(*it)[i].is_string())
            throw PackError("bundle " + bundle + ": \"" + key + "\"[" + std::to_string(i) + "] must be a bundle name (a string)");
        out.push_back((*it)[i].get<std::string>());
    }
    return out;
}

// The version and the platform name folders of the output: one name each.
void CheckSingleName(const std::string& value, const char* what) {
    if (value.empty()) throw PackError(std::string("no ") + what);
    // The value becomes part of an output path. ".." is refused anywhere, so "1.2" passes and
    // "1..2" does not. The cast to uint8_t keeps bytes above 0x7F, as in UTF-8 text, from counting
    // as negative and so as control characters.
    if (value.find_first_of("/\\") != std::string::npos || value == "." || value == ".." ||
        value.find("..") != std::string::npos || std::any_of(value.begin(), value.end(), [](char c) { return uint8_t(c) < 0x20; }))
        throw PackError(std::string("the ") + what + " \"" + value + "\" must be a single name (no \"/\", \"\\\" or \"..\")");
}

// Names are keys of version.txt and size.txt ("name = value" lines) and files beside them.
void CheckBundleName(const std::string& name) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    // A "=" or a line break would break the name's line in version.txt. The reserved names belong
    // to files Publish writes in the same folder; they are compared without case because some file
    // systems ignore it.
    if (name.empty() || name.front() == '/' || name.back() == '/' || name.find('\\') != std::string::npos ||
        name.find("//") != std::string::npos || name.find_first_of("=\r\n") != std::string::npos ||
        name.find('\0') != std::string::npos || space(name.front()) || space(name.back()) ||
        ToLowerAscii(name) == "version.txt" || ToLowerAscii(name) == "size.txt" || ToLowerAscii(name) == "update.json" ||
        ToLowerAscii(name) == "version.txt.sig")
        throw PackError("bad bundle name \"" + name + "\"");
    // Tests whole path parts, so "a/../b" is refused while "a..b" is allowed.
    for (std::string_view part : util::text::Split(name, '/'))
        if (part == "." || part == "..") throw PackError("bad bundle name \"" + name + "\"");
}

// Adds one file as an asset, in its kind's stored form.
void AddFileAsset(BundleDesc& b, const fs::path& contentDir, const fs::path& file, const std::string& name,
                  const engine::AssetKindInfo& kind) {
    std::string source = ReadFile(file);
    // A kind without a pack function is stored byte for byte as the file is.
    if (!kind.pack) {
        AddAsset(b, name, kind.id, std::move(source));
        return;
    }
    const fs::path base = file.parent_path();
    // Paths given by a source file are relative to that file's own folder, not to the content
    // folder, but must still stay inside the game folder. An empty path is refused.
    auto locate = [&](const std::string& rel, fs::path& out, std::string& error) {
        out = rel.empty() ? fs::path() : InsideGame(contentDir, base / rel);
        if (out.empty()) error = "path leaves the game folder: " + rel + " (in " + file.string() + ")";
        return !out.empty();
    };
    // The callbacks capture locals of this call by reference, so a pack function may use the
    // context only until it returns.
    engine::AssetPackContext ctx;
    ctx.assetName = name;
    ctx.sourcePath = file.string();
    ctx.source = std::move(source);
    ctx.readFile = [&](const std::string& rel, std::string& bytes, std::string& error) {
        fs::path p;
        return locate(rel, p, error) && util::file::ReadWholeFile(p, bytes, &error);
    };
    ctx.listFolder = [&](const std::string& rel, std::vector<std::string>& files, std::string& error) {
        fs::path p;
        if (!locate(rel, p, error)) return false;
        if (!fs::is_directory(p)) {
            error = "no such folder: " + p.string();
            return false;
        }
        // No boundary is passed, so links in this folder may lead only to places inside it. A
        // violation is thrown as PackError and does not come back through error.
        files = ListFiles(p);
        return true;
    };
    std::string stored, error;
    if (!kind.pack(ctx, stored, error)) throw PackError(error);
    AddAsset(b, name, kind.id, std::move(stored));
}

// An entry is either a string, naming a file or a folder taken with all its files, or an object
// for a single file that can set its own name and kind.
void AddAssetsEntry(BundleDesc& b, const fs::path& contentDir, const ordered_json& entry, size_t index) {
    // Resolve returns canonical paths, so the content folder has to be canonical too for the
    // relative path, which becomes the asset name, to come out right.
    const fs::path content = fs::weakly_canonical(contentDir);
    auto nameOf = [&](const fs::path& p) { return fs::relative(p, content).generic_string(); };
    auto add = [&](const fs::path& file, const std::string& name, const engine::AssetKindInfo& kind) {
        AddFileAsset(b, contentDir, file, name, kind);
    };
    if (entry.is_string()) {
        fs::path p = Resolve(contentDir, entry.get<std::string>());
        if (fs::is_directory(p)) {
            // Links may lead anywhere in the content folder here, not just inside the listed
            // folder.
            for (const auto& rel : ListFiles(p, content)) {
                std::string name = nameOf(p / rel);
                add(p / rel, name, engine::AssetKinds::ForFileName(name));
            }
        } else if (fs::is_regular_file(p)) {
            std::string name = nameOf(p);
            add(p, name, engine::AssetKinds::ForFileName(name));
        } else {
            throw PackError("no such asset file or folder: " + entry.get<std::string>());
        }
        return;
    }
    const std::string where = b.name + ": \"assets\"[" + std::to_string(index) + "]";
    if (!entry.is_object() || !entry.contains("file") || !entry["file"].is_string())
        throw PackError("bundle " + where + " must be a path or an object with a \"file\" path");
    fs::path p = Resolve(contentDir, entry["file"].get<std::string>());
    std::string name = StringField(entry, "name", where, nameOf(p));
    // The kind follows from the asset name and not from the file: "raw.bin" given the name "x.txt"
    // is treated by the latter. An explicit "kind" overrides this.
    const engine::AssetKindInfo* kind = &engine::AssetKinds::ForFileName(name);
    if (entry.contains("kind")) {
        kind = engine::AssetKinds::FindByName(StringField(entry, "kind", where));
        if (!kind) throw PackError("bundle " + where + ": unknown asset kind for " + name);
    }
    add(p, name, *kind);
}

// All dependencies of `name`, each after its own dependencies; cycles and unknown names fail.
void CollectDependencies(const std::string& name, const std::map<std::string, const BundleDesc*>& byName,
                         std::vector<std::string>& out, std::set<std::string>& visiting) {
    // Depth-first walk: visiting holds the names on the current path, out the finished ones. If A
    // depends on B and C, and B on C, the walk from A goes through B to C and gives C, B; A's own
    // C is then already in out and is skipped.
    const BundleDesc* b = byName.at(name);
    visiting.insert(name);
    for (const auto& dep : b->dependencies) {
        if (!byName.count(dep)) throw PackError("bundle " + name + " depends on unknown bundle " + dep);
        // A name on the current path leads back to itself, so this also catches a bundle that
        // depends on itself. Without the test the recursion would not end.
        if (visiting.count(dep)) throw PackError("dependency cycle through bundles " + name + " and " + dep);
        if (std::find(out.begin(), out.end(), dep) != out.end()) continue;
        CollectDependencies(dep, byName, out, visiting);
        if (std::find(out.begin(), out.end(), dep) == out.end()) out.push_back(dep);
    }
    // Needed for shared dependencies: visiting is tested before out, so in the example above the
    // second way to C would otherwise be reported as a cycle.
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
            // Clears a folder left by an interrupted run, since a rename onto a folder with
            // contents fails.
            fs::remove_all(old);
            if (fs::exists(target)) fs::rename(target, old);
            // Recorded before the second rename, so that a failure there is undone too. If the
            // target did not exist, there is no old folder, and undoing just removes whatever is
            // at the target.
            replaced.emplace_back(target, old);
            fs::rename(staged, target);
        }
    } catch (...) {
        // The error_code overloads keep a failure during the undo from replacing the exception
        // that is passed on.
        std::error_code ec;
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
            fs::remove_all(it->first, ec);
            if (fs::exists(it->second, ec)) fs::rename(it->second, it->first, ec);
        }
        throw;
    }
    // The previous contents are deleted only after every move has succeeded, because the undo
    // needs them until then.
    for (const auto& [target, old] : replaced) fs::remove_all(old);
}

// ---- the steps of a pack

// Step 1: the bundle description, checked for its shape.
ordered_json ReadDescription(const PackOptions& o) {
    // The platform is both a folder name and the name of the manifest file listed in version.txt,
    // so it has to pass both checks.
    CheckSingleName(o.platform, "platform");
    CheckBundleName(o.platform);
    CheckSingleName(o.version, "version");
    const fs::path descPath = o.contentDir / o.descriptionFile;
    // The last argument turns parse exceptions off; bad JSON gives a discarded value, which is
    // tested next.
    auto desc = ordered_json::parse(ReadFile(descPath), nullptr, false);
    if (desc.is_discarded() || !desc.is_object()) throw PackError("bad bundle description " + descPath.string());
    auto bundles = desc.find("bundles");
    if (bundles == desc.end() || !bundles->is_array())
        throw PackError("the bundle description has no \"bundles\" list");
    return desc;
}

// byName owns nothing; it points at the objects held by list. These sit behind unique_ptr, so
// their addresses stay valid when the vector grows or the struct is moved.
struct Bundles {
    std::vector<std::unique_ptr<BundleDesc>> list;  // in description order
    std::map<std::string, const BundleDesc*> byName;
};

// One bundle of the description (the index-th) with its assets.
std::unique_ptr<BundleDesc> BuildBundle(const PackOptions& o, const ordered_json& bj, size_t index) {
    if (!bj.is_object() || !bj.contains("name") || !bj["name"].is_string())
        throw PackError("bundles[" + std::to_string(index) + "]: bundle without a \"name\" string");
    auto b = std::make_unique<BundleDesc>();
    b->name = bj["name"].get<std::string>();
    b->variant = StringField(bj, "variant", b->name);
    if (b->variant.find_first_of("./\\") != std::string::npos)
        throw PackError("bundle " + b->name + ": bad \"variant\" (no \".\", \"/\" or \"\\\")");
    // "ui" with the variant "hd" becomes "ui.hd". Dependencies and the "ship" list must use this
    // full name, because byName is keyed by it.
    if (!b->variant.empty()) b->name += "." + b->variant;  // a variant bundle is "<name>.<variant>"
    CheckBundleName(b->name);
    // The manifest is stored under the platform's name in the same folder, so such a bundle would
    // collide with it.
    if (ToLowerAscii(b->name) == ToLowerAscii(o.platform))
        throw PackError("a bundle may not be named after the platform (the manifest): " + b->name);
    b->dependencies = NameList(bj, "dependencies", b->name);
    // Excuses only a missing script or table folder; a missing path under "assets" still fails.
    const bool optional = BoolField(bj, "optional", b->name);
    if (bj.contains("scripts")) {
        fs::path dir = Resolve(o.contentDir, StringField(bj, "scripts", b->name));
        if (!fs::is_directory(dir) && !optional) throw PackError("bundle " + b->name + ": no script folder " + dir.string());
        // "main/init.lua" is stored as "Assets/Lua/main/init.txt", the 4 being the length of
        // ".lua". Files with other endings are left out without a message.
        if (fs::is_directory(dir))
            for (const auto& rel : ListFiles(dir))
                if (EndsWith(rel, ".lua"))
                    AddAsset(*b, "Assets/Lua/" + rel.substr(0, rel.size() - 4) + ".txt", AssetKind::TextAsset,
                             ReadFile(dir / rel));
    }
    if (bj.contains("tables")) {
        fs::path dir = Resolve(o.contentDir, StringField(bj, "tables", b->name));
        if (!fs::is_directory(dir) && !optional) throw PackError("bundle " + b->name + ": no table folder " + dir.string());
        // Takes every listed file and keeps its extension, unlike the scripts: "items.json"
        // becomes "Assets/Data/items.json".
        if (fs::is_directory(dir))
            for (const auto& rel : ListFiles(dir))
                AddAsset(*b, "Assets/Data/" + rel, AssetKind::TextAsset, ReadFile(dir / rel));
    }
    if (auto a = bj.find("assets"); a != bj.end()) {
        if (!a->is_array()) throw PackError("bundle " + b->name + ": \"assets\" must be a list");
        for (size_t i = 0; i < a->size(); ++i) AddAssetsEntry(*b, o.contentDir, (*a)[i], i);
    }
    // Compares the final name, so a script or data bundle with a variant is encrypted only if the
    // option includes the suffix.
    b->encrypted = b->name == o.luaBundle || b->name == o.dataBundle;
    return b;
}

// Step 2: every bundle of the description, built in memory.
Bundles BuildBundles(const PackOptions& o, const ordered_json& desc) {
    Bundles bundles;
    const auto& list = desc["bundles"];
    for (size_t index = 0; index < list.size(); ++index) {
        auto b = BuildBundle(o, list[index], index);
        // Tested before the insertion, which would otherwise redirect byName to the second bundle
        // while both stayed in list.
        if (bundles.byName.count(b->name)) throw PackError("bundle " + b->name + " is described twice");
        bundles.byName[b->name] = b.get();
        bundles.list.push_back(std::move(b));
    }
    // Names that differ only in case would be one file on a file system that ignores case, and the
    // later bundle would overwrite the earlier.
    for (const auto& b : bundles.list)
        for (const auto& other : bundles.list)
            if (other != b && ToLowerAscii(other->name) == ToLowerAscii(b->name))
                throw PackError("bundle names differ only in case: " + b->name + ", " + other->name);
    // The key length matters only when some bundle is encrypted, so a pack without script and data
    // bundles needs no key. The three lengths are the AES key sizes.
    bool anyEncrypted = std::any_of(bundles.list.begin(), bundles.list.end(), [](const auto& b) { return b->encrypted; });
    if (anyEncrypted && o.secret.size() != 16 && o.secret.size() != 24 && o.secret.size() != 32)
        throw PackError("the bundle key must be 16, 24 or 32 characters long");
    return bundles;
}

// One file of the output, held in memory until Publish; md5 is taken over bytes exactly as they
// are written.
struct StoredFile {
    std::string name;
    std::string bytes;  // as stored
    std::string md5;
};

// files, versions and sizes run in parallel: entry i of each belongs to the same file. Publish
// relies on this when it picks the version lines of the shipped files.
struct Index {
    std::vector<StoredFile> files;  // the manifest first, then the bundles
    std::vector<std::pair<std::string, std::string>> versions, sizes;
    std::string versionText;
    std::string update;  // update.json
};

// Step 3: the stored bytes of every bundle, the manifest, version.txt, size.txt and update.json.
Index MakeIndex(const PackOptions& o, const ordered_json& desc, const Bundles& bundles, PackResult& result) {
    Index index;
    std::vector<engine::AssetBundleManifest::Entry> entries;
    for (const auto& b : bundles.list) {
        std::string bytes = b->writer.Build();
        if (b->encrypted) {
            std::string cipher, why;
            if (!AesEcbEncrypt(o.secret, bytes, cipher, &why)) throw PackError("cannot encrypt " + b->name + ": " + why);
            bytes = std::move(cipher);
        }
        engine::AssetBundleManifest::Entry e;
        e.name = b->name;
        e.variant = b->variant;
        // Hashes the final bytes, which are the cipher text for an encrypted bundle, so the value
        // matches the file on disk. It has to come before the next line, which moves bytes away.
        e.hash = Md5Hex(bytes);
        index.files.push_back({b->name, std::move(bytes), e.hash});
        e.dependencies = b->dependencies;
        // Starts empty for each bundle, since the walk tracks only the path from its own starting
        // point.
        std::set<std::string> visiting;
        CollectDependencies(b->name, bundles.byName, e.allDependencies, visiting);
        entries.push_back(std::move(e));
    }
    // Built after the loop because it needs the hash and the dependencies of every bundle. It is
    // not encrypted itself.
    engine::AssetBundleManifest manifest(o.platform, entries);
    engine::bundle_format::BundleWriter mw;
    mw.Add("AssetBundleManifest", AssetKind::AssetBundleManifest, manifest.ToJson());
    std::string manifestBytes = mw.Build();
    std::string manifestMd5 = Md5Hex(manifestBytes);
    index.files.insert(index.files.begin(), {o.platform, std::move(manifestBytes), std::move(manifestMd5)});

    for (const auto& [name, bytes, md5] : index.files) {
        PackedFile pf;
        pf.name = name;
        pf.md5 = md5;
        pf.size = bytes.size();
        // The limit is the largest signed 32-bit value: 2147483647 bytes pass, one more fails.
        if (bytes.size() > uint64_t(INT32_MAX)) throw PackError("bundle " + name + " is larger than 2 GiB");
        // The manifest is not in byName, so it is reported as one unencrypted asset. The lookup
        // cannot hit a bundle by mistake, since BuildBundle refuses the platform's name.
        auto it = bundles.byName.find(name);
        pf.assets = it == bundles.byName.end() ? 1 : it->second->writer.size();
        pf.encrypted = it != bundles.byName.end() && it->second->encrypted;
        index.versions.emplace_back(name, pf.md5);
        index.sizes.emplace_back(name, std::to_string(bytes.size()));
        result.files.push_back(pf);
    }
    // Formatted once and kept: the hash in update.json, the signature and the written file must
    // all refer to the same bytes.
    index.versionText = WriteKeyValueText(index.versions);
    result.versionMd5 = Md5Hex(index.versionText);

    // update.json from its template.
    ordered_json update = ordered_json::object();
    // Other fields of the template are carried over as they stand; without a template a small
    // default object is used.
    if (auto u = desc.find("update"); u != desc.end()) {
        if (!u->is_string()) throw PackError("\"update\" must be the path of the update.json template");
        fs::path tpl = Resolve(o.contentDir, u->get<std::string>());
        update = ordered_json::parse(ReadFile(tpl), nullptr, false);
        if (update.is_discarded() || !update.is_object()) throw PackError("bad update template " + tpl.string());
    } else {
        update["maintenance"] = {{"status", false}, {"message", ""}};
        update["update"] = {{"status", false}};
        update["ask_download"] = ordered_json::array();
    }
    // Set after the template is read, so a version_md5 in the template is replaced.
    update["version_md5"] = result.versionMd5;
    index.update = update.dump(2) + "\n";
    return index;
}

// Step 4: the files of the shipped copy ("ship", else every bundle; the manifest always).
std::set<std::string> ChooseShipped(const PackOptions& o, const ordered_json& desc, const Bundles& bundles) {
    std::set<std::string> shipped;
    // Without "ship" every bundle is shipped, while an empty list ships just the manifest.
    if (auto s = desc.find("ship"); s != desc.end()) {
        if (!s->is_array()) throw PackError("bad \"ship\" list");
        for (const auto& n : *s) {
            if (!n.is_string() || !bundles.byName.count(n.get<std::string>()))
                throw PackError("\"ship\" names an unknown bundle");
            shipped.insert(n.get<std::string>());
        }
    } else {
        for (const auto& b : bundles.list) shipped.insert(b->name);
    }
    shipped.insert(o.platform);
    return shipped;
}

// Step 5: writes both trees aside, then moves them into place.
void Publish(const PackOptions& o, const Index& index, const std::set<std::string>& shipped, PackResult& result) {
    result.serverDir = o.outputDir / ("version" + o.version) / o.platform;
    result.shippedDir = (o.readOnlyDataDir.empty() ? o.outputDir / "StreamingAssets" : o.readOnlyDataDir) / o.platform;
    // The random number keeps runs from sharing a temporary folder. It is appended to the folder
    // name, giving for example "<platform>.pack-123" next to "<platform>".
    const std::string suffix = ".pack-" + std::to_string(std::random_device{}());
    fs::path server = result.serverDir, ship = result.shippedDir;
    server += suffix;
    ship += suffix;
    try {
        std::vector<std::pair<std::string, std::string>> shippedVersions;
        for (size_t i = 0; i < index.files.size(); ++i) {
            WriteFile(server / index.files[i].name, index.files[i].bytes);
            // The shipped version.txt gets lines only for files that are really in that tree, so
            // it can be shorter than the server's.
            if (shipped.count(index.files[i].name)) {
                WriteFile(ship / index.files[i].name, index.files[i].bytes);
                shippedVersions.push_back(index.versions[i]);
            }
        }
        WriteFile(server / "version.txt", index.versionText);
        // An empty key means no signature file and no public key in the result. Otherwise the
        // signature covers the same text that was just written as version.txt.
        if (!o.signingKey.empty()) {
            std::string sig, error;
            if (!SignEd25519(o.signingKey, index.versionText, sig, &error) ||
                !Ed25519PublicKeyHex(o.signingKey, result.publicKeyHex, &error))
                throw PackError(error);
            WriteFile(server / SignatureFileName("version.txt"), sig);
        }
        // size.txt, update.json and the signature go to the server tree only.
        WriteFile(server / "size.txt", WriteKeyValueText(index.sizes));
        WriteFile(server / "update.json", index.update);
        WriteFile(ship / "version.txt", WriteKeyValueText(shippedVersions));
        // Both trees go in one call, so if the second move fails the first is undone and the two
        // stay in step.
        ReplaceDirs({{server, result.serverDir}, {ship, result.shippedDir}});
    } catch (...) {
        // Removes what was staged, then passes the first error on; failures of the cleanup itself
        // are ignored.
        std::error_code ec;
        fs::remove_all(server, ec);
        fs::remove_all(ship, ec);
        throw;
    }
}

PackResult DoPack(const PackOptions& o) {
    PackResult result;
    const ordered_json desc = ReadDescription(o);
    const Bundles bundles = BuildBundles(o, desc);
    const Index index = MakeIndex(o, desc, bundles, result);
    // The "ship" list is evaluated as an argument, before Publish starts, so a bad list fails
    // before any file is written.
    Publish(o, index, ChooseShipped(o, desc, bundles), result);
    result.ok = true;
    return result;
}

}  // namespace

std::string WriteKeyValueText(const std::vector<std::pair<std::string, std::string>>& entries) {
    QZLanguage table;
    for (const auto& [k, v] : entries) table.Set(k, v);
    return table.GetFormatString();
}

// A failure returns a fresh result, so file entries gathered before the error are dropped. File
// system and JSON library exceptions also derive from std::exception and end here.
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
