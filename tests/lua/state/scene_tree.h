#pragma once
// A fixture for tests over a real hierarchy of scene objects: Make() builds it, the world is cleared
// after each test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

class SceneTreeTest : public ::testing::Test {
protected:
    void SetUp() override { engine::RegisterCoreComponents(); }
    void TearDown() override { engine::World::Clear(); }

    // A new scene object under parent (a root when parent is null), kept alive by the fixture.
    engine::GameObject* Make(const std::string& name, engine::GameObject* parent) {
        auto go = engine::GameObject::Create(name);
        if (parent) go->transform()->SetParent(parent->transform(), false);
        keep.push_back(go);
        return go.get();
    }

    std::vector<std::shared_ptr<engine::GameObject>> keep;
};
