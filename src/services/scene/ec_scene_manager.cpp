/*
 * Runs scene switches as a routine and reports finished loads from an engine event. LoadScene
 * stores the callback and starts the routine, but the routine never calls it: the scene-loaded
 * subscription, held between OnEnable and OnDisable, leads to OnSceneLoaded, which does.
 */
#include "services/scene/ec_scene_manager.h"

#include "engine/core/singleton.h"
#include "engine/core/type_registry.h"

void ECSceneManager::RegisterType() { engine::TypeRegistry::Register<ECSceneManager>("ECSceneManager"); }

ECSceneManager* ECSceneManager::GetInstance() { return engine::InstanceIn(m_Instance, "ECSceneManager"); }

void ECSceneManager::Awake() { engine::RecordInstance(m_Instance, this); }

void ECSceneManager::OnDestroy() { engine::ForgetInstance(m_Instance, this); }

void ECSceneManager::OnEnable() {
    // A non-zero subscription_ means the handler is already registered; a second registration
    // would run the callback twice for one load.
    if (subscription_) return;
    subscription_ = engine::SceneManager::AddSceneLoaded(
        [this](const engine::Scene& scene, engine::LoadSceneMode mode) { OnSceneLoaded(scene, mode); });
}

void ECSceneManager::OnDisable() {
    engine::SceneManager::RemoveSceneLoaded(subscription_);
    subscription_ = 0;
}

void ECSceneManager::LoadScene(const std::string& sceneName, Callback onLoaded) {
    callback = std::move(onLoaded);
    StartRoutine(LoadRoutine(sceneName));
}

engine::Routine ECSceneManager::LoadRoutine(std::string sceneName) {
    co_await engine::NextFrame{};
    co_await engine::NextFrame{};
    engine::SceneManager::LoadScene(sceneName, engine::LoadSceneMode::Single);
    co_await engine::NextFrame{};
    co_await engine::NextFrame{};
}

void ECSceneManager::OnSceneLoaded(const engine::Scene& scene, engine::LoadSceneMode) {
    if (callback) callback(scene.name);
}
