#pragma once
// Behaviours of the demo game's engine scene (content/demo/scenes/EngineDemo.json).
#include <string>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/module/module.h"

namespace engine::demo {

// Logs its lifecycle ("DemoLifecycle <name>: Awake", ...) and runs a routine that waits waitSeconds
// of game time, logs "DemoLifecycle <name>: waited <s> s" and, with quitWhenDone, quits (except in a
// window, which runs until it is closed).
class DemoLifecycle : public Behaviour {
public:
    std::string message = "hello from the engine";
    float waitSeconds = 0.5f;
    bool quitWhenDone = false;
    int updates = 0;

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

private:
    void Note(const std::string& what) const;
    Routine Wait();
    bool lateLogged_ = false;
};

// Registers the demo behaviours with the type registry.
void RegisterDemoComponents();

// The demo behaviours as a module ("demo").
class DemoModule final : public Module {
public:
    std::string_view Name() const override { return "demo"; }
    void RegisterTypes() override { RegisterDemoComponents(); }
};

}  // namespace engine::demo
