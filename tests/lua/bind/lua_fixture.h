#pragma once
// A real Lua state prepared like the entry behaviour does (native preparation, vector and
// rectangle constructors, bindings), with helpers to run script text.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log/log.h"
#include "lua/bind/lua_register.h"
#include "lua/state/lua_state.h"
#include "lua_script.h"

namespace bindtest {

// Minimal stand-ins of the scripts' Types.Vector and Types.Rect.
inline const char* kVectorPrelude = R"LUA(
local V = {}
V.__index = V
V.__eq = function(a, b) return a.x == b.x and a.y == b.y and a.z == b.z and a.w == b.w end
V.__tostring = function(a) return string.format("(%g, %g, %g)", a.x, a.y, a.z or 0) end
function _Vector2Ctor_(x, y) return setmetatable({x = x, y = y}, V) end
function _Vector3Ctor_(x, y, z) return setmetatable({x = x, y = y, z = z}, V) end
function _Vector4Ctor_(x, y, z, w) return setmetatable({x = x, y = y, z = z, w = w}, V) end
function _RectCtor_(x, y, w, h) return {x = x, y = y, width = w, height = h} end
function Vector3(x, y, z) return _Vector3Ctor_(x, y, z) end
function FormatFunctionInfo(f) local i = debug.getinfo(f, "S") return i.short_src .. ":" .. i.linedefined end
)LUA";

// Opens the process's one Lua state (wLua::L) prepared like the entry behaviour does (native
// preparation), then runs the prelude when given. Returns its lua_State.
inline lua_State* OpenLua(const char* prelude = nullptr) {
    wLua::L = std::make_unique<LuaState>();
    lua_State* L = wLua::L->L;
    exp_clear_luastate();
    exp_setup_luastate(L);
    if (prelude) {
        EXPECT_TRUE(wLua::L->DoString(prelude, "prelude"));
    }
    return L;
}

// The same, then registers the classes that add puts in a Lua_Register.
inline lua_State* OpenLua(const std::function<void(Lua_Register&)>& add) {
    lua_State* L = OpenLua();
    Lua_Register bindings;
    add(bindings);
    bindings.RegisterCSFuncs(L);
    return L;
}

// Closes wLua::L when it is open.
inline void CloseLua() {
    if (!wLua::L) return;
    wLua::L->Close();
    wLua::L.reset();
    exp_clear_luastate();
}

class LuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        logId_ = engine::Log::AddListener([this](const engine::LogMessage& m) {
            if (m.type == engine::LogType::Error || m.type == engine::LogType::Exception) errors.push_back(m.text);
        });
        L = OpenLua(kVectorPrelude);
        ASSERT_FALSE(HasFailure());
        AddBindings();
        bindings.RegisterCSFuncs(L);
    }
    void TearDown() override {
        CloseLua();
        engine::Log::RemoveListener(logId_);
    }
    // Adds the classes the test needs to bindings.
    virtual void AddBindings() {}

    // Runs the chunk; "" on success, else the error text.
    std::string Run(const std::string& code) { return testing_support::LuaRun(L, code, {"test"}); }
    // Whether the chunk fails with a Lua error that begins with prefix and carries a Lua traceback,
    // as every error of a host function does.
    ::testing::AssertionResult FailsWith(const std::string& code, std::string_view prefix) {
        return testing_support::LuaFailsWith(L, code, prefix, {"test"});
    }
    // Runs "return <expr>" and gives the result as text (tostring), or "ERROR: ..." on failure.
    std::string Eval(const std::string& expr) { return testing_support::LuaEval(L, expr, {"eval"}); }
    void FullGC() { lua_gc(L, LUA_GCCOLLECT, 0); }

    lua_State* L = nullptr;
    Lua_Register bindings;
    std::vector<std::string> errors;

private:
    int logId_ = 0;
};

}  // namespace bindtest
