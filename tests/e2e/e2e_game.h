#pragma once
// A game as the end-to-end tests boot it: a temporary game folder with its scripts and bundle
// sources, packed by the real `ecshell pack` into a server tree and a shipped copy, a data folder,
// and runs of the real `ecshell run` against a resource server.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "temp_dir.h"

namespace e2e {

std::filesystem::path EcshellBinary();

// Whether the shell carries the boot scenes (the privacy gate and the update check).
bool HaveBootChain();

class Game {
public:
    static constexpr const char* kPlatform = "Android";
    static constexpr const char* kVersion = "1.0";

    Game();

    const std::filesystem::path& root() const { return tmp_.path(); }
    std::filesystem::path dir() const { return tmp_ / "game"; }
    std::filesystem::path content() const { return tmp_ / "game/content"; }
    std::filesystem::path serverRoot() const { return tmp_ / "server"; }
    std::filesystem::path serverDir() const;  // server/version1.0/Android
    std::filesystem::path shippedDir() const;  // game/StreamingAssets/Android
    std::filesystem::path data() const { return tmp_ / "data"; }
    std::filesystem::path downloads() const;  // data/abdoc/version1.0/Android

    // A source file under content/Assets/ (bundle "ui/a" holds Assets/ui/a.txt, and so on).
    void WriteAsset(const std::string& rel, const std::string& bytes);
    // The scripts' tag, printed by StartGame ("e2e: StartGame v1").
    void WriteScriptTag(const std::string& tag);
    // bundles.json: ab_lua, ab_data and one bundle per name (its assets: Assets/<name>.txt); ship
    // lists the bundles of the shipped copy besides ab_lua, ab_data and the manifest.
    void WriteBundles(const std::vector<std::string>& names, const std::vector<std::string>& ship);
    // Packs with the real binary; shipped false keeps the shipped copy as it is (a newer server).
    // Returns the command's output; fails the test when it fails.
    std::string Pack(bool shipped = true, const std::vector<std::string>& extra = {});

    // Server-side edits that keep version.txt, size.txt and update.json's version_md5 in step.
    void AddServerFile(const std::string& name, const std::string& bytes);
    void ReplaceServerFile(const std::string& name, const std::string& bytes);  // a listed file
    void SetServerVersionText(const std::string& text);  // version.txt as given (hostile files)
    void EditUpdateJson(const nlohmann::json& patch);      // merged over update.json

    void WriteSettings(const std::string& baseUrl, const nlohmann::json& extra = nlohmann::json::object());
    // The preferences file as a run leaves it: {key: value} with ints and texts.
    void WritePrefs(const nlohmann::json& prefs);
    nlohmann::json Prefs() const;  // {key: value}; empty when there is no file

    // ecshell run game --data-dir data --fps F plus extra.
    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& extra = {}, double fps = 0);
    // Writes an input script into the temp folder and returns its path.
    std::filesystem::path WriteInput(const std::string& name, const std::string& lines);

    // The "startup" analytics statuses in order, and every analytics record.
    std::vector<std::string> Startups() const;
    std::vector<nlohmann::json> Analytics() const;
    void ClearAnalytics() const;

    static std::string Read(const std::filesystem::path& file);
    // Every regular file under folder, relative, sorted.
    static std::vector<std::string> FilesUnder(const std::filesystem::path& folder);

private:
    void Restamp();  // version_md5 after the version file changed
    testing_support::TempDir tmp_;
};

std::string Md5(const std::string& bytes);
bool Contains(const std::vector<std::string>& list, const std::string& item);

}  // namespace e2e
