/*
 * Gives a test a complete engine player whose time moves when the test asks for it. The
 * constructor clears the engine's global state, points it at the test's folders and installs the
 * modules on a new player. Scene loading, taps and timed runs then all go through Frame, and the
 * destructor clears the global state again. Because that state is shared by the process, two
 * harnesses must not live at once.
 */
#include "harness/player_harness.h"

#include <stdexcept>

#include "engine/core/layers.h"
#include "engine/core/messages.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/prefs/player_prefs.h"
#include "engine/registration/register_all.h"
#include "engine/scene/resources.h"
#include "engine/scene/scene_manager.h"
#include "engine/tween/tween.h"

namespace testing_support {

namespace {
// Runs at both ends of a harness's life, so neither earlier tests nor this one leave objects,
// input or tweens behind.
void ResetEngine() {
    engine::World::Clear();
    engine::SceneManager::Reset();
    engine::Resources::ClearCache();
    engine::Input::Reset();
    engine::LayerMask::ResetLayers();
    engine::Messages::Clear();
    engine::tween::Tweens::Reset();
    engine::Physics::Reset();
}
}  // namespace

PlayerHarness::PlayerHarness() : PlayerHarness(Options{}) {}

PlayerHarness::PlayerHarness(Options options) : options_(std::move(options)) {
    // frameTime divides by fps; zero has no usable result and a negative value would turn the
    // clock back.
    if (options_.fps <= 0) throw std::invalid_argument("PlayerHarness needs fps > 0");
    gameDir_ = options_.gameDir.empty() ? temp_.str() : options_.gameDir;
    ResetEngine();
    engine::RegisterEngineTypes();
    engine::Settings::Set(options_.settings);
    engine::ApplicationConfig config;
    config.gameDir = gameDir_;
    // Stays in the temporary folder even when the caller supplies a game folder.
    config.dataDir = (temp_.path() / "persistent").string();
    config.platform = options_.platform;
    engine::Application::Configure(config);
    // This harness's own preferences, never those of a test that ran before in the process.
    engine::PlayerPrefs::Load();
    engine::Resources::SetBuiltinDir((SourceDir() / "resources").string());
    engine::Resources::ConfigureForGame(gameDir_);
    clock_ = std::make_shared<engine::ManualClock>(1000.0);
    player_ = std::make_unique<engine::Player>(clock_);
    // The engine's modules as a run has them: types, asset kinds, frame systems (web requests, asset
    // loads, tweens, animation).
    engine::AddEngineModules(engineModules_);
    engineModules_.Install(*player_);
}

PlayerHarness::~PlayerHarness() {
    // The player goes first, while the engine state it runs on still exists. temp_ is removed
    // after this body, once the resource roots are cleared.
    player_.reset();
    ResetEngine();
    engine::Settings::Reset();
    engine::Resources::SetRoots({});
}

std::string PlayerHarness::dataDir() const { return engine::Application::persistentDataPath(); }

std::filesystem::path PlayerHarness::Write(const std::string& relativePath, const std::string& content) const {
    return WriteFile(std::filesystem::path(gameDir_) / relativePath, content);
}

void PlayerHarness::Frame() {
    // The clock moves first, so the frame already sees the new time: 1000 + 1/60 for the first one
    // at 60 fps.
    clock_->Advance(frameTime());
    player_->Frame();
}

void PlayerHarness::Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
}

void PlayerHarness::FramesFor(double seconds) {
    // The small margin absorbs rounding in the summed frame times, which could otherwise add a
    // frame. At 60 fps, 0.02 seconds takes two frames, since one covers about 0.0167.
    double end = clock_->Now() + seconds - 1e-9;
    do {
        Frame();
    } while (clock_->Now() < end);
}

bool PlayerHarness::LoadScene(const std::string& name) {
    auto op = engine::SceneManager::LoadScene(name);
    Frame();
    return op->succeeded();
}

void PlayerHarness::Touch(int fingerId, engine::TouchPhase phase, glm::vec2 position) {
    engine::Input::InjectTouch(fingerId, phase, position);
}

void PlayerHarness::Tap(glm::vec2 position, int fingerId) {
    Touch(fingerId, engine::TouchPhase::Began, position);
    // A frame must consume the touch-down before the release is injected, or both would fall into
    // the same frame.
    Frame();
    Touch(fingerId, engine::TouchPhase::Ended, position);
    Frame();
}

}  // namespace testing_support
