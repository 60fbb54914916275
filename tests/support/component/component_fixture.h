#pragma once
// A component module under test: its types and Lua classes with the engine's (and, with kUi, the
// UI's) in a real Lua state, a player on the manual clock, and a template instantiated as the root.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../lua/bind/lua_fixture.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/scene/resources.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/bindings/ui_names.h"

namespace componenttest {

template <class Module, bool kUi = true>
class ComponentTest : public bindtest::LuaTest {
protected:
    void SetUp() override {
        module.RegisterTypes();
        bindtest::LuaTest::SetUp();
    }
    void AddBindings() override {
        lua::bindings::AddEngineBindings(bindings);
        if constexpr (kUi) lua::bindings::AddUiBindings(bindings);
        module.RegisterBindings(bindings);
    }
    // Writes resources/Prefabs/<name>.json and loads it as a template (null when it does not load).
    std::shared_ptr<engine::GameObject> WriteTemplate(const std::string& name, const std::string& json) {
        h.Write("resources/Prefabs/" + name + ".json", json);
        auto tpl = engine::Resources::LoadTemplate("Prefabs/" + name);
        EXPECT_TRUE(tpl) << name;
        return tpl;
    }
    // Instantiates the template as root (named name when given) and runs a frame.
    void Show(const engine::GameObject* tpl, const char* name = nullptr) {
        root = engine::Object::Instantiate(tpl);
        if (name) root->SetName(name);
        h.Frame();
    }
    // The component T of the object at path under root, or null.
    template <class T>
    T* Find(const char* path) {
        auto* t = root->transform()->Find(path);
        return t ? t->gameObject()->GetComponent<T>() : nullptr;
    }
    engine::GameObject* Object(const char* path) { return root->transform()->Find(path)->gameObject(); }

    Module module;
    testing_support::PlayerHarness h;
    std::shared_ptr<engine::GameObject> root;
};

}  // namespace componenttest
