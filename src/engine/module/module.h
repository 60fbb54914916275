#pragma once
// Module: what a subsystem implements once to plug into a run. The engine's own modules (core, web
// requests, asset loads, and later rendering, physics, UI, audio...) implement it directly; shell
// subsystems implement ShellModule (lua/module/shell_module.h), which adds the Lua side.
//
// A run (engine::GameRunner::Run) takes a ModuleList and calls, in list order:
//   RegisterTypes()       component types with engine::TypeRegistry (engine/core/type_registry.h)
//   RegisterAssetKinds()  asset kinds its bundles hold (engine::AssetKinds::Register, engine/assets)
//   InstallSystems(p)     frame systems: p.AddSystem(FramePhase::X, fn, "name")
//   OnRunStart()          after all of the above, before the first scene; false stops the run with
//                         exit code 1 (log why)
// then runs the frames, and at the end (objects destroyed) OnRunEnd() in reverse list order.
// Every hook is optional. A module never wires itself from anywhere else.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Player;

class Module {
public:
    virtual ~Module() = default;
    // A short lowercase name for logs and errors ("core", "network").
    virtual std::string_view Name() const = 0;

    virtual void RegisterTypes() {}
    virtual void RegisterAssetKinds() {}
    virtual void InstallSystems(Player& player) {}
    virtual bool OnRunStart() { return true; }
    virtual void OnRunEnd() {}
};

// The modules of a run, in their order. The list owns them.
class ModuleList {
public:
    template <class M, class... Args>
    M& Add(Args&&... args) {
        auto m = std::make_unique<M>(std::forward<Args>(args)...);
        M& ref = *m;
        modules_.push_back(std::move(m));
        return ref;
    }
    void Add(std::unique_ptr<Module> module) { modules_.push_back(std::move(module)); }

    std::span<const std::unique_ptr<Module>> modules() const { return modules_; }
    // The first module of type M, or null.
    template <class M>
    M* Find() const {
        for (auto& m : modules_)
            if (auto* p = dynamic_cast<M*>(m.get())) return p;
        return nullptr;
    }

    // Every module's RegisterTypes, then RegisterAssetKinds, then InstallSystems.
    void Install(Player& player) const;
    // OnRunStart in order; stops at the first that fails and gives its name in *failed.
    bool Start(std::string* failed = nullptr) const;
    // OnRunEnd in reverse order.
    void End() const;

    // The list of the run in progress (null outside a run). Lua-side hooks use it to reach the
    // shell modules; tests set one with ActiveModules.
    static const ModuleList* Active();

private:
    friend class ActiveModules;
    std::vector<std::unique_ptr<Module>> modules_;
};

// Makes a list the active one for the scope's lifetime (the runner does it for a run).
class ActiveModules {
public:
    explicit ActiveModules(const ModuleList& list);
    ~ActiveModules();
    ActiveModules(const ActiveModules&) = delete;
    ActiveModules& operator=(const ActiveModules&) = delete;

private:
    const ModuleList* previous_;
};

// Calls f(M&) for every module of the active list that is an M, in list order (or reverse order).
template <class M, class F>
void ForEachActive(F&& f) {
    if (const ModuleList* list = ModuleList::Active())
        for (auto& m : list->modules())
            if (auto* p = dynamic_cast<M*>(m.get())) f(*p);
}
template <class M, class F>
void ForEachActiveReversed(F&& f) {
    if (const ModuleList* list = ModuleList::Active()) {
        auto modules = list->modules();
        for (auto it = modules.rbegin(); it != modules.rend(); ++it)
            if (auto* p = dynamic_cast<M*>(it->get())) f(*p);
    }
}

}  // namespace engine
