/*
 * Builds a small game in a temporary folder, packs and runs it with the real binary, and reads
 * back what the run left behind. The constructor writes only sources; Pack turns them into the
 * server tree, which the server-side edits then change in place, so Pack has to come before them.
 * Start launches a run on the data folder, and Prefs, Analytics and Startups read the files found
 * there. The data folder outlives a single run, so a second Start on the same Game meets the files
 * of the first.
 */
#include "e2e_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "resources/crypto/bundle_crypto.h"
#include "util/file/read_file.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace e2e {

fs::path EcshellBinary() { return ECS_ECSHELL_BINARY; }

bool HaveBootChain() {
    return fs::exists(testing_support::SourceDir() / "resources/scenes/Privacy.json") &&
           fs::exists(testing_support::SourceDir() / "resources/scenes/UpdateGame.json");
}

std::string Md5(const std::string& bytes) { return resources::Md5Hex(bytes); }

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

namespace {

// The game's scripts: StartGame says where it runs and the game quits a few frames later.
const char* kPreload = R"(require "main"
return function() return true end
)";

// E2E_TAG is not defined here: preload.lua loads tag.lua before this script, and StartGame would
// fail on joining a nil without it. The fifth tick asks the application to quit, so a run ends by
// itself.
const char* kMain = R"(E2E = { frames = 0 }
function FormatFunctionInfo(f) return tostring(f) end
function StartGame()
    print("e2e: StartGame " .. E2E_TAG)
end
function TickGame(dt)
    E2E.frames = E2E.frames + 1
    if E2E.frames == 5 then
        print("e2e: quitting")
        Application.Quit()
    end
end
function LateTickGame(dt) end
function ReleaseGame() print("e2e: ReleaseGame") end
function OnVimbraLog(text, stackTrace, logType) end
)";

}  // namespace

Game::Game() {
    const fs::path demo = testing_support::SourceDir() / "content/demo";
    fs::create_directories(dir() / "Lua");
    fs::copy(demo / "Lua/Types", dir() / "Lua/Types", fs::copy_options::recursive);
    tmp_.Write("game/Lua/main.lua", kMain);
    // Until the shell carries its own MainGame scene, the demo's stands in.
    if (!fs::exists(testing_support::SourceDir() / "resources/scenes/MainGame.json")) {
        fs::create_directories(dir() / "scenes");
        fs::copy_file(demo / "scenes/MainGame.json", dir() / "scenes/MainGame.json");
    }
    tmp_.Write("game/Lua/tag.lua", "E2E_TAG = \"v1\"\n");
    // The tag sits in a file of its own, so WriteScriptTag can change what StartGame prints
    // without touching the other scripts. The change reaches the server tree with the next Pack.
    tmp_.Write("game/Lua/preload.lua", std::string("require \"tag\"\n") + kPreload);
    tmp_.Write("game/content/update.json",
               R"({"maintenance": {"status": false, "message": ""}, "update": {"status": false}, "ask_download": []})");
    fs::create_directories(data());
    WriteBundles({"ui/a", "ui/b", "c"}, {"ui/a", "ui/b", "c"});
    for (const char* name : {"ui/a", "ui/b", "c"}) WriteAsset(std::string(name) + ".txt", std::string("asset ") + name);
}

fs::path Game::serverDir() const { return serverRoot() / (std::string("version") + kVersion) / kPlatform; }
fs::path Game::shippedDir() const { return dir() / "StreamingAssets" / kPlatform; }
fs::path Game::downloads() const { return data() / "abdoc" / (std::string("version") + kVersion) / kPlatform; }

void Game::WriteScriptTag(const std::string& tag) { tmp_.Write("game/Lua/tag.lua", "E2E_TAG = \"" + tag + "\"\n"); }

void Game::WriteAsset(const std::string& rel, const std::string& bytes) { tmp_.Write("game/content/Assets/" + rel, bytes); }

// Writes the whole manifest anew, so bundles from an earlier call are gone unless they are named
// again. Each name also needs its text file, which WriteAsset supplies.
void Game::WriteBundles(const std::vector<std::string>& names, const std::vector<std::string>& ship) {
    json bundles = json::array();
    bundles.push_back({{"name", "ab_lua"}, {"scripts", "../Lua"}});
    bundles.push_back({{"name", "ab_data"}, {"tables", "../DataCfg/__csv"}, {"optional", true}});
    for (const auto& n : names) bundles.push_back({{"name", n}, {"assets", json::array({"Assets/" + n + ".txt"})}});
    json shipList = json::array({"ab_lua", "ab_data"});
    for (const auto& s : ship) shipList.push_back(s);
    tmp_.Write("game/content/bundles.json",
               json{{"update", "update.json"}, {"ship", shipList}, {"bundles", bundles}}.dump(2));
}

// With shipped false the second copy goes to a folder beside the game, and StreamingAssets keeps
// its older content. A failed or timed-out command is reported through EXPECT_EQ, so the test goes
// on and still gets the output.
std::string Game::Pack(bool shipped, const std::vector<std::string>& extra) {
    std::vector<std::string> args{"pack", content().string(), "-o", serverRoot().string(), "--shipped",
                                  (shipped ? dir() / "StreamingAssets" : root() / "unshipped").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    ChildProcess pack(EcshellBinary(), args, root());
    const int code = pack.Wait(std::chrono::seconds(60));
    EXPECT_EQ(code, 0) << pack.output();
    return pack.output();
}

// The hash covers the exact bytes of version.txt, so this has to run after the last write to that
// file.
void Game::Restamp() {
    json update = json::parse(Read(serverDir() / "update.json"));
    update["version_md5"] = Md5(Read(serverDir() / "version.txt"));
    testing_support::WriteFile(serverDir() / "update.json", update.dump());
}

// Appends one line to each list: three bytes stored as "d" add "d = 3" to size.txt and "d = " with
// the MD5 to version.txt. A name already listed would get a second line; ReplaceServerFile handles
// that case.
void Game::AddServerFile(const std::string& name, const std::string& bytes) {
    testing_support::WriteFile(serverDir() / name, bytes);
    testing_support::WriteFile(serverDir() / "version.txt",
                               Read(serverDir() / "version.txt") + name + " = " + Md5(bytes) + "\n");
    testing_support::WriteFile(serverDir() / "size.txt",
                               Read(serverDir() / "size.txt") + name + " = " + std::to_string(bytes.size()) + "\n");
    Restamp();
}

void Game::ReplaceServerFile(const std::string& name, const std::string& bytes) {
    testing_support::WriteFile(serverDir() / name, bytes);
    for (const auto& [list, value] : {std::pair<std::string, std::string>{"version.txt", Md5(bytes)},
                                      {"size.txt", std::to_string(bytes.size())}}) {
        // The name is compared together with " = ", so replacing "ui/a" leaves a line for "ui/ab"
        // alone. A name that is not listed changes neither list, though its file is still written.
        std::istringstream in(Read(serverDir() / list));
        std::string line, out;
        while (std::getline(in, line)) out += (line.rfind(name + " = ", 0) == 0 ? name + " = " + value : line) + "\n";
        testing_support::WriteFile(serverDir() / list, out);
    }
    Restamp();
}

// Only the hash in update.json follows the new text. size.txt and the files themselves stay as
// they were, so the lists may disagree afterwards.
void Game::SetServerVersionText(const std::string& text) {
    testing_support::WriteFile(serverDir() / "version.txt", text);
    Restamp();
}

void Game::EditUpdateJson(const json& patch) {
    json update = json::parse(Read(serverDir() / "update.json"));
    // A merge patch joins nested objects, replaces arrays whole and removes a key whose patch
    // value is null. Restamp is not called, so a version_md5 given in the patch stays until the
    // next edit that restamps.
    update.merge_patch(patch);
    testing_support::WriteFile(serverDir() / "update.json", update.dump());
}

void Game::WriteSettings(const std::string& baseUrl, const json& extra) {
    json settings = {{"ecglobal", {{"m_baseDownloadResourceURL", baseUrl}}}};
    // The extra settings are merged last, so they can add to ecglobal or override the base URL.
    settings.merge_patch(extra);
    tmp_.Write("game/settings.json", settings.dump(2));
}

// Replaces the whole file. Every value that is not a string is labelled "int", so pass only
// integers and texts.
void Game::WritePrefs(const json& prefs) {
    json list = json::array();
    for (const auto& [key, value] : prefs.items())
        list.push_back({{"key", key}, {"type", value.is_string() ? "string" : "int"}, {"value", value}});
    testing_support::WriteFile(data() / "PlayerPrefs.json", json{{"version", 1}, {"prefs", list}}.dump());
}

json Game::Prefs() const {
    json out = json::object();
    if (!fs::exists(data() / "PlayerPrefs.json")) return out;
    // Parsing without exceptions turns a damaged file into a discarded value, which the next check
    // treats like a missing file.
    const json file = json::parse(Read(data() / "PlayerPrefs.json"), nullptr, false);
    if (!file.is_object() || !file.contains("prefs")) return out;
    for (const auto& p : file["prefs"]) out[p.value("key", "")] = p["value"];
    return out;
}

std::unique_ptr<ChildProcess> Game::Start(const std::vector<std::string>& extra, double fps) {
    std::ostringstream f;
    // The stream prints 30 as "30", where std::to_string would give "30.000000".
    f << fps;
    std::vector<std::string> args{"run", dir().string(), "--data-dir", data().string(), "--fps", f.str()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto child = std::make_unique<ChildProcess>(EcshellBinary(), args, root());
    EXPECT_TRUE(child->started());
    return child;
}

fs::path Game::WriteInput(const std::string& name, const std::string& lines) { return tmp_.Write(name, lines); }

std::vector<json> Game::Analytics() const {
    std::vector<json> out;
    std::ifstream in(data() / "analytics.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        json j = json::parse(line, nullptr, false);
        // A line that does not parse, such as one still being written by a live run, is skipped. A
        // missing file gives an empty list.
        if (!j.is_discarded()) out.push_back(std::move(j));
    }
    return out;
}

std::vector<std::string> Game::Startups() const {
    std::vector<std::string> out;
    for (const auto& r : Analytics())
        if (r.value("call", "") == "track" && r.value("event", "") == "startup")
            out.push_back(r["properties"].value("status", ""));
    return out;
}

void Game::ClearAnalytics() const {
    std::error_code ec;
    fs::remove(data() / "analytics.jsonl", ec);
}

std::string Game::Read(const fs::path& file) {
    std::string bytes, error;
    // An unreadable file looks the same as an empty one. In Restamp and EditUpdateJson the empty
    // text makes json::parse throw when update.json is missing.
    if (!util::file::ReadWholeFile(file, bytes, &error)) return {};
    return bytes;
}

std::vector<std::string> Game::FilesUnder(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) out.push_back(fs::relative(it->path(), folder).generic_string());
    // Directory order is unspecified, so the names are sorted to let two listings be compared
    // directly.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace e2e
