#pragma once
// ECSceneManager: switches to a scene two frames after LoadScene (single mode: scene objects that
// survive scene changes stay), and tells the stored callback the name of every scene that finishes
// loading, until a later LoadScene replaces it.
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/scene/scene_manager.h"

class ECSceneManager : public engine::Behaviour {
public:
    using Callback = std::function<void(const std::string& sceneName)>;

    static inline ECSceneManager* m_Instance = nullptr;
    Callback callback;

    static ECSceneManager* GetInstance();
    static void RegisterType();

    void LoadScene(const std::string& sceneName, Callback onLoaded);
    void OnSceneLoaded(const engine::Scene& scene, engine::LoadSceneMode mode);

    std::string_view TypeName() const override { return "ECSceneManager"; }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    engine::Routine LoadRoutine(std::string sceneName);
    int subscription_ = 0;
};
