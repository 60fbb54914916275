#pragma once
// Colliders on a player on the manual clock (the harness installs the physics step with the engine
// modules); the world, the physics and the screen are reset after each test.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "harness/player_harness.h"

namespace physicstest {

class PhysicsWorldTest : public ::testing::Test {
protected:
    void TearDown() override {
        engine::World::Clear();
        engine::Physics::Reset();
        engine::Screen::Reset();
    }
    // A new object at pos on the layer with the component C.
    template <class C>
    C* Add(const std::string& name, const glm::vec3& pos, int layer = 0) {
        auto go = engine::GameObject::Create(name);
        go->transform()->SetPosition(pos);
        go->SetLayer(layer);
        return go->AddComponent<C>();
    }

    testing_support::PlayerHarness h;
};

}  // namespace physicstest
