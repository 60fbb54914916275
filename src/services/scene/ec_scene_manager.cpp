#include "services/scene/ec_scene_manager.h"

#include "engine/core/singleton.h"
#include "engine/core/type_registry.h"

void ECSceneManager::RegisterType() { engine::TypeRegistry::Register<ECSceneManager>("ECSceneManager"); }

ECSceneManager* ECSceneManager::GetInstance() {
    if (engine::IsAlive(m_Instance)) return m_Instance;
    m_Instance = engine::FindOrCreateSingleton<ECSceneManager>("ECSceneManager");
    return m_Instance;
}

void ECSceneManager::Awake() {
    if (!engine::IsAlive(m_Instance)) m_Instance = this;
}

void ECSceneManager::OnDestroy() {
    if (m_Instance == this) m_Instance = nullptr;
}

void ECSceneManager::OnEnable() {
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
