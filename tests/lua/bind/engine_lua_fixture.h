#pragma once
// Scripts over the engine's types and bindings. After each test the Lua state is closed, then the
// scene objects go and the engine's global state (tweens, physics, screen, render and quality
// settings) is back to its defaults.
#include "engine/app/application.h"
#include "engine/core/world.h"
#include "engine/lighting/lighting.h"
#include "engine/physics/physics.h"
#include "engine/registration/register_all.h"
#include "engine/tween/tween.h"
#include "lua/bindings/engine_bindings.h"
#include "lua_fixture.h"

namespace bindtest {

class EngineLuaTest : public LuaTest {
protected:
    void AddBindings() override {
        engine::RegisterEngineTypes();
        lua::bindings::AddEngineBindings(bindings);
    }
    void TearDown() override {
        engine::tween::Tweens::Reset();  // tweens hold Lua callbacks
        LuaTest::TearDown();
        engine::World::Clear();
        engine::Physics::Reset();
        engine::Screen::Reset();
        engine::RenderSettings::Reset();
        engine::QualitySettings::Reset();
    }
};

}  // namespace bindtest
