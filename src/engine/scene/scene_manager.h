#pragma once
// Scenes by name. A scene is the file scenes/<Name>.json of the game folder, else of a resource root
// (Resources::FindScene).
//
// LoadScene queues the load; the frame loop performs it in its scene-load phase (after input and app
// events, before Start), so a load asked for during a frame happens in the next frame's phase.
// Single mode destroys every scene object that is not marked DontDestroyOnLoad, then builds the new
// scene, makes it the active scene, runs Awake/OnEnable of its objects and raises the scene-loaded
// event (Start follows in the same frame). Additive mode keeps the loaded objects.
// A scene that is missing or malformed is an error in the log and changes nothing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class LoadSceneMode { Single = 0, Additive = 1 };

struct Scene {
    int handle = 0;
    std::string name;
    std::string path;  // the file; empty for the initial empty scene
    bool isLoaded = false;
    bool IsValid() const { return handle > 0; }
};

// Completion of a queued scene load, awaitable from routines.
class SceneLoadOperation {
public:
    bool IsDone() const { return done_; }
    bool succeeded() const { return succeeded_; }
    const std::string& sceneName() const { return name_; }

private:
    friend class SceneManager;
    std::string name_;
    LoadSceneMode mode_ = LoadSceneMode::Single;
    bool done_ = false;
    bool succeeded_ = false;
};

class SceneManager {
public:
    using SceneLoaded = std::function<void(const Scene&, LoadSceneMode)>;

    static Scene GetActiveScene();
    static int sceneCount();  // loaded scenes (not counting the DontDestroyOnLoad objects)

    static std::shared_ptr<SceneLoadOperation> LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // Loads at once (the scene-load phase uses it; tools and tests may). False with *error when the
    // scene is missing or malformed; then nothing changed.
    static bool LoadSceneNow(std::string_view name, LoadSceneMode mode, std::string* error);

    static std::optional<std::string> FindSceneFile(std::string_view name);

    // The scene-loaded event. Ids start at 1; removing an unknown id does nothing. Handlers may
    // subscribe or unsubscribe while the event runs (changes apply to the next event).
    static int AddSceneLoaded(SceneLoaded handler);
    static void RemoveSceneLoaded(int id);

    // The frame loop's scene-load phase: performs the queued loads in order.
    static void ProcessPendingLoads();
    static int pendingLoadCount();

    // Forgets scenes, queued loads and handlers (the objects are the World's business).
    static void Reset();
};

}  // namespace engine
