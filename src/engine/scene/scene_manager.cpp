/*
 * Keeps the table of loaded scenes and turns a scene name into live objects in the World.
 * LoadScene puts an operation in a queue, ProcessPendingLoads drains it through LoadSceneNow, and
 * the caller's operation then reports the outcome. LoadSceneNow resolves the name to a file,
 * validates the document, clears the old scene in Single mode, and has SceneLoader build under a
 * fresh handle before it tells the handlers. The static methods share one Data instance, while the
 * World holds the active scene's handle.
 */
#include "engine/scene/scene_manager.h"

#include <map>
#include <vector>

#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/scene/resources.h"
#include "engine/scene/scene_loader.h"

namespace engine {

namespace {
struct Data {
    std::map<int, Scene> scenes;  // loaded scenes by handle
    // Handles and handler ids count up and are not rewound by Reset, so an old one cannot match a
    // newer scene or handler.
    int nextHandle = 1;
    std::vector<std::shared_ptr<SceneLoadOperation>> queue;
    std::vector<std::pair<int, SceneManager::SceneLoaded>> handlers;
    int nextHandler = 1;
};

Data& D() {
    static Data d;
    return d;
}

void DestroyLoadedSceneObjects() {
    // Roots are gathered before the first is destroyed, so the World's objects do not change under
    // ForEachObject, and the shared pointers hold them until the loop ends.
    std::vector<std::shared_ptr<GameObject>> roots;
    World::ForEachObject([&](GameObject* go) {
        if (!go->transform()->parent() && go->scene() != GameObject::kDontDestroyOnLoadScene) roots.push_back(Share(go));
    });
    for (auto& go : roots) Object::DestroyImmediate(go.get());
}
}  // namespace

Scene SceneManager::GetActiveScene() {
    auto& d = D();
    auto it = d.scenes.find(World::activeScene());
    if (it != d.scenes.end()) return it->second;
    // The active handle has no entry yet while BuildScene runs, as in an Awake call, so the caller
    // gets that handle with no name and isLoaded false.
    Scene s;
    s.handle = World::activeScene();
    return s;
}

int SceneManager::sceneCount() { return static_cast<int>(D().scenes.size()); }

std::optional<std::string> SceneManager::FindSceneFile(std::string_view name) {
    return Resources::FindScene(name);
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    auto op = std::make_shared<SceneLoadOperation>();
    op->name_ = std::string(name);
    op->mode_ = mode;
    D().queue.push_back(op);
    return op;
}

bool SceneManager::LoadSceneNow(std::string_view name, LoadSceneMode mode, std::string* error) {
    if (!Resources::IsSafePath(name)) {
        if (error)
            *error = "Scene '" + std::string(name) +
                     "' is refused: scene names stay inside the resource folders (no absolute path, \"..\" or "
                     "backslash)";
        return false;
    }
    auto file = FindSceneFile(name);
    if (!file) {
        if (error)
            *error = "Scene '" + std::string(name) +
                     "' couldn't be loaded because there is no scenes/" + std::string(name) +
                     ".json in the game folder or the resource folders";
        return false;
    }
    nlohmann::json doc;
    if (!SceneLoader::ReadJsonFile(*file, &doc, error)) return false;
    // Check the whole document before anything is destroyed: a bad scene leaves the old one in place.
    if (!SceneLoader::ValidateScene(doc, *file, error)) return false;
    auto& d = D();
    if (mode == LoadSceneMode::Single) {
        DestroyLoadedSceneObjects();
        d.scenes.clear();
    }
    Scene scene;
    scene.handle = d.nextHandle++;
    scene.name = std::string(name);
    scene.path = *file;
    int previous = World::activeScene();
    // BuildScene puts objects in the active scene, so the new handle must be active first. An
    // additive load puts the previous handle back afterwards.
    World::SetActiveScene(scene.handle);
    BuildResult built;
    if (!SceneLoader::BuildScene(doc, *file, &built, error)) {
        if (mode == LoadSceneMode::Additive) World::SetActiveScene(previous);
        return false;
    }
    scene.isLoaded = true;
    d.scenes[scene.handle] = scene;
    if (mode == LoadSceneMode::Additive) World::SetActiveScene(previous);
    Log::Info("Scene loaded: " + scene.name);
    // The copy keeps this loop valid when a handler adds or removes handlers, and a throwing
    // handler does not stop the rest.
    auto handlers = d.handlers;
    for (auto& [id, h] : handlers) {
        try {
            h(scene, mode);
        } catch (const std::exception& e) {
            Log::Exception(std::string("sceneLoaded handler failed: ") + e.what());
        } catch (...) {
            Log::Exception("sceneLoaded handler failed with an unknown exception");
        }
    }
    return true;
}

int SceneManager::AddSceneLoaded(SceneLoaded handler) {
    auto& d = D();
    int id = d.nextHandler++;
    d.handlers.emplace_back(id, std::move(handler));
    return id;
}

void SceneManager::RemoveSceneLoaded(int id) {
    auto& h = D().handlers;
    for (auto it = h.begin(); it != h.end(); ++it) {
        if (it->first == id) {
            h.erase(it);
            return;
        }
    }
}

void SceneManager::ProcessPendingLoads() {
    auto& d = D();
    if (d.queue.empty()) return;
    // Taking the queue first means a load requested by an Awake or a handler during this loop
    // waits for the next call.
    auto queue = std::move(d.queue);
    d.queue.clear();
    for (auto& op : queue) {
        std::string error;
        try {
            op->succeeded_ = LoadSceneNow(op->name_, op->mode_, &error);
            if (!op->succeeded_) Log::Error(error);
        } catch (const std::exception& e) {
            op->succeeded_ = false;
            Log::Exception("Scene '" + op->name_ + "' failed to load: " + e.what());
        } catch (...) {
            op->succeeded_ = false;
            Log::Exception("Scene '" + op->name_ + "' failed to load with an unknown exception");
        }
        // Set on failure too, so a routine waiting on IsDone goes on; succeeded tells the outcomes
        // apart.
        op->done_ = true;
    }
}

int SceneManager::pendingLoadCount() { return static_cast<int>(D().queue.size()); }

void SceneManager::Reset() {
    auto& d = D();
    d.scenes.clear();
    d.queue.clear();
    d.handlers.clear();
}

}  // namespace engine
