/*
 * Maps relative resource paths to files under an ordered list of roots and keeps the loaded
 * templates and texts in process-wide caches. Path checks come before file access, so a refused
 * path never reaches the disk. Load decides between template and text by looking into the JSON,
 * while LoadTemplate and LoadText each go straight to one kind. Changing the roots empties the
 * caches, since the same path may then mean another file.
 */
#include "engine/scene/resources.h"

#include <cstdlib>
#include <filesystem>
#include <map>

#include "engine/log/log.h"
#include "engine/scene/scene_loader.h"
#include "util/file/read_file.h"

namespace engine {

namespace fs = std::filesystem;

namespace {
// State behind the static methods. The maps use std::less<> so that a string_view can be looked up
// without building a string.
struct Data {
    std::vector<std::string> roots;
    std::string builtinDir = "resources";
    // Empty unless ConfigureForGame was given a folder; FindScene uses it to look outside the
    // roots.
    std::string gameDir;
    std::map<std::string, std::shared_ptr<GameObject>, std::less<>> templates;
    std::map<std::string, std::shared_ptr<TextAsset>, std::less<>> texts;
};

// Created on first use, so it does not depend on the order in which static objects are
// initialized.
Data& D() {
    static Data d;
    return d;
}

bool ReadFile(const std::string& path, std::string* out) { return util::file::ReadWholeFile(path, *out); }

// "texts/intro" gives "intro"; a path without a slash comes back whole.
std::string BaseName(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool CheckPath(std::string_view path) {
    if (Resources::IsSafePath(path)) return true;
    Log::Error("Resources: refused the path \"" + std::string(path) + "\" (must be relative, without \"..\")");
    return false;
}
// Builds the template of path from its document, read from file, and keeps it for later loads.
std::shared_ptr<GameObject> CacheTemplate(std::string_view path, const nlohmann::json& doc, const std::string& file) {
    std::string error;
    auto tpl = SceneLoader::BuildTemplate(doc, file, &error);
    if (!tpl) {
        Log::Error("Resources: " + error);
        return nullptr;
    }
    // Only a template that was built is kept, so a failed path is read again on the next load.
    D().templates.emplace(std::string(path), tpl);
    return tpl;
}
}  // namespace

// Forgets the game folder too, so after a plain SetRoots scenes are found only under the roots.
void Resources::SetRoots(std::vector<std::string> roots) {
    D().roots = std::move(roots);
    D().gameDir.clear();
    ClearCache();
}

const std::vector<std::string>& Resources::roots() { return D().roots; }

std::string Resources::BuiltinDir() {
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("ECSHELL_RESOURCES_DIR"); env && *env) return env;
    return D().builtinDir;
}

// Roots that are already configured keep the old folder until the next ConfigureForGame.
void Resources::SetBuiltinDir(std::string dir) { D().builtinDir = std::move(dir); }

void Resources::ConfigureForGame(const std::string& gameDir) {
    std::vector<std::string> roots;
    if (!gameDir.empty()) roots.push_back((fs::path(gameDir) / "resources").generic_string());
    roots.push_back(BuiltinDir());
    SetRoots(std::move(roots));
    // Must come after SetRoots, which clears gameDir.
    D().gameDir = gameDir;
}

std::optional<std::string> Resources::FindScene(std::string_view name) {
    std::string rel = "scenes/" + std::string(name) + ".json";
    // The check runs on the finished relative path, so a name may hold subfolders but cannot climb
    // out with "..". An empty name is tested apart because "scenes/.json" would pass.
    if (name.empty() || !IsSafePath(rel)) return std::nullopt;
    if (!D().gameDir.empty()) {
        fs::path p = fs::path(D().gameDir) / rel;
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p.generic_string();
    }
    return FindFile(rel);
}

// Backslashes are refused because some platforms treat them as separators, and a NUL because it
// would cut the path short in C file calls. The rest is checked part by part between slashes.
bool Resources::IsSafePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    // The "<=" lets a trailing slash be seen: for "a/" the second round starts at 2, equal to the
    // size, finds an empty part and returns false.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

std::optional<std::string> Resources::FindFile(std::string_view relativePath) {
    if (!IsSafePath(relativePath)) return std::nullopt;
    for (const auto& root : D().roots) {
        fs::path p = fs::path(root) / std::string(relativePath);
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p.generic_string();
    }
    return std::nullopt;
}

// Repeated loads of a path return the same shared object, so changes made to it are seen by later
// callers.
std::shared_ptr<GameObject> Resources::LoadTemplate(std::string_view path) {
    if (!CheckPath(path)) return nullptr;
    auto& d = D();
    if (auto it = d.templates.find(path); it != d.templates.end()) return it->second;
    auto file = FindFile(std::string(path) + ".json");
    if (!file) {
        Log::Error("Resources: no template \"" + std::string(path) + "\"");
        return nullptr;
    }
    nlohmann::json doc;
    std::string error;
    if (!SceneLoader::ReadJsonFile(*file, &doc, &error)) {
        Log::Error("Resources: " + error);
        return nullptr;
    }
    return CacheTemplate(path, doc, *file);
}

// A missing text returns null without a log entry, unlike a missing template; only a refused path
// or a failed read is logged.
std::shared_ptr<TextAsset> Resources::LoadText(std::string_view path) {
    if (!CheckPath(path)) return nullptr;
    auto& d = D();
    if (auto it = d.texts.find(path); it != d.texts.end()) return it->second;
    std::optional<std::string> file = FindFile(path);
    for (const char* ext : {".txt", ".json", ".bytes", ".csv", ".lua", ".xml"}) {
        if (file) break;
        file = FindFile(std::string(path) + ext);
    }
    if (!file) return nullptr;
    std::string bytes;
    if (!ReadFile(*file, &bytes)) {
        Log::Error("Resources: cannot read " + *file);
        return nullptr;
    }
    auto asset = std::make_shared<TextAsset>(BaseName(path), std::move(bytes));
    // The key is the path as asked for, so "a" and "a.txt" get separate entries even when they
    // come from the same file.
    d.texts.emplace(std::string(path), asset);
    return asset;
}

// JSON that cannot be parsed or does not look like an object is not reported here but falls
// through to LoadText, which can return that same .json file as text. Once it does look like an
// object, a build error returns null and no text is tried.
std::shared_ptr<Object> Resources::Load(std::string_view path) {
    if (!CheckPath(path)) return nullptr;
    if (auto it = D().templates.find(path); it != D().templates.end()) return it->second;
    if (auto file = FindFile(std::string(path) + ".json")) {
        nlohmann::json doc;
        std::string error;
        if (SceneLoader::ReadJsonFile(*file, &doc, &error) && doc.is_object() && doc.contains("name") &&
            (doc.contains("components") || doc.contains("children") || doc.contains("transform") ||
             doc.contains("rectTransform")))
            return CacheTemplate(path, doc, *file);
    }
    return LoadText(path);
}

// Drops only the cache's own references; objects that callers still hold stay alive.
void Resources::ClearCache() {
    D().templates.clear();
    D().texts.clear();
}

}  // namespace engine
