#pragma once
// A game folder of scripts only, its bundles packed by the project's packer (the shipped copy in
// the game's StreamingAssets), a real resource server on 127.0.0.1, and runs of the real player
// through the boot chain, with a per-frame hook that plays the player's part.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/shell_setup.h"
#include "boot/config/ec_global.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/ui/graphic.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"
#include "engine/module/module.h"
#include "engine/runner/game_runner.h"
#include "engine/scene/resources.h"
#include "platform/analytics/talking_data_interface.h"
#include "platform/crash/bugly_interface.h"
#include "resources/file_server/file_server.h"
#include "resources/packer/packer.h"
#include "temp_dir.h"
#include "util/file/read_file.h"

namespace boot_test {

namespace fs = std::filesystem;

// Runs a function once per frame (Update phase).
class DriverModule final : public engine::Module {
public:
    explicit DriverModule(std::function<void()> fn) : fn_(std::move(fn)) {}
    std::string_view Name() const override { return "test-driver"; }
    void InstallSystems(engine::Player& player) override { player.AddSystem(engine::FramePhase::Update, fn_, "test-driver"); }

private:
    std::function<void()> fn_;
};

// The screen centre of a UI object (world coordinates under a root canvas are screen pixels).
inline glm::vec2 ScreenCentre(engine::GameObject* go) {
    glm::vec3 c[4];
    static_cast<engine::RectTransform*>(go->transform())->GetWorldCorners(c);
    return {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
}

class BootChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetMainThread();
        engine::Log::SetConsole(std::getenv("BOOT_TEST_LOG") != nullptr);
        listener_ = engine::Log::AddListener([this](const engine::LogMessage& m) { logs.push_back(m.text); });
        engine::Resources::SetBuiltinDir((testing_support::SourceDir() / "resources").string());
        TalkingDataInterface::Reset();
        BuglyInterface::IsInitialized = false;
        const fs::path demo = testing_support::SourceDir() / "content/demo";
        fs::create_directories(game());
        fs::copy(demo / "Lua", game() / "Lua", fs::copy_options::recursive);
        // No language tables: the texts shown are the keys themselves.
        fs::copy(demo / "content", game() / "content", fs::copy_options::recursive);
        Pack();
    }
    void TearDown() override {
        server.Stop();
        engine::Log::RemoveListener(listener_);
        engine::Log::SetConsole(true);
    }

    fs::path game() const { return dir / "game"; }
    fs::path data() const { return dir / "data"; }
    fs::path serverTree() const { return dir / "out/version1.0/Android"; }
    fs::path downloads() const { return data() / "abdoc/version1.0/Android"; }

    void Pack() {
        resources::PackOptions o;
        o.contentDir = game() / "content";
        o.outputDir = dir / "out";
        o.platform = "Android";
        o.version = "1.0";
        o.secret = ECGlobal::AssetBundlesSecret();
        o.readOnlyDataDir = game() / "StreamingAssets";
        auto r = resources::Pack(o);
        ASSERT_TRUE(r.ok) << r.error;
    }

    void Serve() {
        if (server.port() != 0) return;
        ASSERT_NE(server.Start(dir / "out"), 0) << server.error();
        WriteSettings(nlohmann::json::object());
    }
    void WriteSettings(nlohmann::json extra) {
        nlohmann::json s = {{"ecglobal", {{"m_baseDownloadResourceURL", server.BaseUrl()}}}};
        if (extra.is_object()) s.merge_patch(extra);
        testing_support::WriteFile(game() / "settings.json", s.dump());
    }
    void WriteUpdateJson(const nlohmann::json& doc) { testing_support::WriteFile(serverTree() / "update.json", doc.dump()); }

    // Runs the chain from the privacy gate. `each` runs every frame; the run ends when the game
    // quits, after `frames` frames, or (by default) once StartGame has run.
    int Run(std::function<void()> each = {}, int frames = 6000, bool stopAtStart = true) {
        Serve();
        engine::RunConfig config;
        config.gameDir = game().string();
        config.dataDir = data().string();
        config.frames = frames;
        config.fps = 240;  // frames at a steady pace: servers answer in real time
        config.firstScene = "Privacy";
        engine::ModuleList modules = app::ShellModules({});
        frame = 0;
        modules.Add<DriverModule>([this, each, stopAtStart] {
            ++frame;
            if (each) each();
            if (stopAtStart && Logged("LUA: StartGame: the Lua side is running")) engine::Application::Quit();
        });
        logs.clear();
        ResetTap();
        return engine::GameRunner::Run(config, modules, &error);
    }

    // Taps the consent panel's button ("Yes" or "No") once it is on screen.
    std::function<void()> AnswerConsent(const std::string& button) {
        return [this, button] { TapWhenShown("panel_privacy/Box/" + button); };
    }
    // A real touch on the object at `path` (from a root object), down in one frame and up in the next.
    void TapWhenShown(const std::string& path) {
        if (tapPhase_ == 1) {
            engine::Input::InjectTouch(0, engine::TouchPhase::Ended, tapAt_);
            tapPhase_ = 2;
            return;
        }
        if (tapPhase_ != 0) return;
        const auto slash = path.find('/');
        engine::GameObject* root = FindAnywhere(path.substr(0, slash));
        if (!root) return;
        engine::Transform* t = root->transform()->Find(path.substr(slash + 1));
        if (!t || ++seen_ < 2) return;  // shown for a frame: laid out and raycast once
        engine::Canvas::ForceUpdateCanvases();
        tapAt_ = ScreenCentre(t->gameObject());
        engine::Input::InjectTouch(0, engine::TouchPhase::Began, tapAt_);
        tapPhase_ = 1;
    }
    static engine::GameObject* FindAnywhere(const std::string& name) {
        if (auto* go = engine::GameObject::Find(name + "(Clone)")) return go;
        return engine::GameObject::Find(name);
    }
    void ResetTap() {
        tapPhase_ = 0;
        seen_ = 0;
    }

    bool Logged(const std::string& text) const {
        for (auto& l : logs)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    int CountLogged(const std::string& text) const {
        int n = 0;
        for (auto& l : logs)
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }
    // The "startup" statuses in analytics.jsonl, in order.
    std::vector<std::string> Statuses() const {
        std::vector<std::string> out;
        for (const auto& r : AnalyticsRecords())
            if (r.value("event", "") == "startup") out.push_back(r["properties"].value("status", ""));
        return out;
    }
    std::vector<nlohmann::json> AnalyticsRecords() const {
        std::vector<nlohmann::json> out;
        std::string text;
        if (!util::file::ReadWholeFile(data() / "analytics.jsonl", text)) return out;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            if (end > start) out.push_back(nlohmann::json::parse(text.substr(start, end - start)));
            start = end + 1;
        }
        return out;
    }
    static bool Contains(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    std::string ReadText(const fs::path& p) const { return testing_support::TempDir::Read(p); }

    testing_support::TempDir dir;
    resources::FileServer server;
    std::string error;
    std::vector<std::string> logs;
    int frame = 0;

private:
    int listener_ = 0;
    int tapPhase_ = 0;
    int seen_ = 0;
    glm::vec2 tapAt_{0, 0};
};

}  // namespace boot_test
