#pragma once
// A player on a manual clock for tests: exact frame times, a temporary data folder, touch injection.
//
//   testing_support::PlayerHarness h;             // 60 fps, temp game and data folders
//   h.Write("resources/scenes/Main.json", "...");  // files of the game folder
//   h.LoadScene("Main");                            // queued, performed by the next frame
//   h.Frames(30);                                   // half a second of game time
//   h.Tap({540, 960});                              // touch down this frame, up the next
//
// Construction resets the engine's global state (objects, scenes, input, settings, time, tweens,
// trigger pairs), installs the engine's modules (engine/registration: types, asset kinds, frame
// systems: web requests, tweens, animation, audio, skeletons, physics, OnGUI) and
// configures Application with the game folder (default: a fresh temporary folder) and
// <temp>/persistent as the writable data folder (with its own, empty persistent preferences);
// destruction clears objects and scenes again.
// Link the test with test_harness.
#include <memory>
#include <string>

#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include "engine/app/application.h"
#include "engine/input/input.h"
#include "engine/loop/player.h"
#include "engine/module/module.h"
#include "temp_dir.h"

namespace testing_support {

class PlayerHarness {
public:
    struct Options {
        double fps = 60;
        std::string gameDir;  // empty: the temporary folder itself
        engine::RuntimePlatform platform = engine::RuntimePlatform::Android;
        nlohmann::json settings = nlohmann::json::object();
    };

    PlayerHarness();
    explicit PlayerHarness(Options options);
    ~PlayerHarness();
    PlayerHarness(const PlayerHarness&) = delete;
    PlayerHarness& operator=(const PlayerHarness&) = delete;

    engine::Player& player() { return *player_; }
    engine::ManualClock& clock() { return *clock_; }
    TempDir& temp() { return temp_; }
    const std::string& gameDir() const { return gameDir_; }
    std::string dataDir() const;
    double frameTime() const { return 1.0 / options_.fps; }

    // Writes a file under the game folder.
    std::filesystem::path Write(const std::string& relativePath, const std::string& content) const;

    // Advances the clock by one frame time, then runs a frame.
    void Frame();
    void Frames(int n);
    // Runs frames until `seconds` of clock time have passed (at least one frame).
    void FramesFor(double seconds);
    // Runs frames until pred() holds, at most maxFrames; returns whether it held.
    template <class Pred>
    bool FramesUntil(Pred pred, int maxFrames = 600) {
        for (int i = 0; i < maxFrames; ++i) {
            if (pred()) return true;
            Frame();
        }
        return pred();
    }

    // Queues the scene and runs one frame (the load happens in that frame's scene-load phase).
    bool LoadScene(const std::string& name);

    // Touch input, applied at the next frame.
    void Touch(int fingerId, engine::TouchPhase phase, glm::vec2 position);
    // A finger down in the next frame and up in the one after (runs both frames).
    void Tap(glm::vec2 position, int fingerId = 0);

private:
    Options options_;
    TempDir temp_;
    std::string gameDir_;
    std::shared_ptr<engine::ManualClock> clock_;
    std::unique_ptr<engine::Player> player_;
    engine::ModuleList engineModules_;
};

}  // namespace testing_support
