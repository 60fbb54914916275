#pragma once
// A real Lua state prepared like the entry behaviour does (native preparation, vector and
// rectangle constructors, bindings), with helpers to run script text.
#include <gtest/gtest.h>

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

class LuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        logId_ = engine::Log::AddListener([this](const engine::LogMessage& m) {
            if (m.type == engine::LogType::Error || m.type == engine::LogType::Exception) errors.push_back(m.text);
        });
        wLua::L = std::make_unique<LuaState>();
        L = wLua::L->L;
        exp_setup_luastate(L);
        ASSERT_TRUE(wLua::L->DoString(kVectorPrelude, "prelude"));
        AddBindings();
        bindings.RegisterCSFuncs(L);
    }
    void TearDown() override {
        if (wLua::L) wLua::L->Close();
        wLua::L.reset();
        exp_clear_luastate();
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
