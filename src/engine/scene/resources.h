#pragma once
// Built-in resources: object templates and text assets found under a list of resource roots.
//
// Roots are searched in order; by default (ConfigureForGame) the game folder's resources/ first, then
// the shell's own (BuiltinDir: the environment variable ECSHELL_RESOURCES_DIR, else what the program
// set with SetBuiltinDir, which ecshell compiles in as the repository's resources/). Paths are relative, "/"-separated and
// given without extension: "Prefabs/UI_Root(2D)" is Prefabs/UI_Root(2D).json. Paths that are
// absolute or contain ".." never leave the roots: they are refused with an error in the log.
//
// Loaded templates and texts are cached per path until ClearCache.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object.h"

namespace engine {

class TextAsset final : public Object {
public:
    TextAsset(std::string name, std::string bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {}
    std::string_view TypeName() const override { return "TextAsset"; }
    const std::string& text() const { return bytes_; }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

class Resources {
public:
    static void SetRoots(std::vector<std::string> roots);
    static const std::vector<std::string>& roots();
    // <gameDir>/resources, then BuiltinDir().
    static void ConfigureForGame(const std::string& gameDir);
    static std::string BuiltinDir();
    static void SetBuiltinDir(std::string dir);

    // The file of scene `name`: <gameDir>/scenes/<name>.json (after ConfigureForGame), else
    // scenes/<name>.json under the roots.
    static std::optional<std::string> FindScene(std::string_view name);
    // The file of a relative path (with extension) under the first root that has it.
    static std::optional<std::string> FindFile(std::string_view relativePath);

    // Template at <path>.json: an asset object to Instantiate. Null (error logged) when missing or bad.
    static std::shared_ptr<GameObject> LoadTemplate(std::string_view path);
    // Text at <path> exactly, else <path> with .txt, .json, .bytes, .csv, .lua, .xml. Null when none.
    static std::shared_ptr<TextAsset> LoadText(std::string_view path);
    // A template when <path>.json holds an object description (a "name" plus "components",
    // "children", "transform" or "rectTransform"), else a text asset; null when nothing is found.
    static std::shared_ptr<Object> Load(std::string_view path);

    static void ClearCache();

    // True for a relative path without "..", "." or empty parts.
    static bool IsSafePath(std::string_view path);
};

}  // namespace engine
