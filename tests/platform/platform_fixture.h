/*
 * Gives each platform test its own Lua state and a player whose frames the test advances by hand.
 * Singletons are dropped before the state opens and again after it closes, so a test neither
 * inherits an instance nor leaves one behind.
 */
#pragma once
// A player on the manual clock with a real Lua state carrying the engine and platform bindings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/singleton.h"
#include "../lua/bind/lua_fixture.h"
#include "lua/bindings/engine_bindings.h"
#include "platform/ads/ad_interface.h"
#include "platform/lua/platform_module.h"
#include "platform/notifications/notification_sender.h"
#include "harness/player_harness.h"

namespace platformtest {

class PlatformLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPlatformComponents();
        Forget();
        L = bindtest::OpenLua([](Lua_Register& bindings) {
            lua::bindings::AddEngineBindings(bindings);
            AddPlatformBindings(bindings);
        });
    }
    void TearDown() override {
        bindtest::CloseLua();
        Forget();
    }
    static void Forget() {
        // Each singleton is held in two places, its own static pointer and the engine's slot;
        // clearing just one could leave the old instance reachable.
        ADInterface::m_Instance = nullptr;
        NotificationSender::m_Instance = nullptr;
        engine::SetSingletonInstance<ADInterface>(nullptr);
        engine::SetSingletonInstance<NotificationSender>(nullptr);
    }
    std::string Run(const std::string& code) { return testing_support::LuaRun(L, code); }
    std::string Eval(const std::string& expr) { return testing_support::LuaEval(L, expr); }

    testing_support::PlayerHarness h;
    lua_State* L = nullptr;
};

}  // namespace platformtest
