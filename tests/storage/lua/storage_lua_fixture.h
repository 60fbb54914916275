#pragma once
// A real Lua state prepared like the entry behaviour does (native preparation, engine and storage
// bindings), over a fresh engine world and a temporary folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/singleton.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "lua/bind/lua_register.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/state/lua_state.h"
#include "storage/lua/storage_bindings.h"
#include "storage/native/storage_registration.h"
#include "storage/native/system_and_vimbra.h"
#include "storage/sqlcipher/database_manger.h"
#include "storage/sqlcipher/sql_cipher_connection.h"
#include "temp_dir.h"

namespace storagelua {

class StorageLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetMainThread();
        listener_ = engine::Log::AddListener([this](const engine::LogMessage& m) {
            (m.type == engine::LogType::Error || m.type == engine::LogType::Exception ? errors : infos)
                .push_back(m.text);
        });
        engine::RegisterCoreComponents();
        RegisterStorageComponents();
        engine::World::Clear();
        ForgetSingletons();
        wLua::L = std::make_unique<LuaState>();
        L = wLua::L->L;
        exp_clear_luastate();
        exp_setup_luastate(L);
        lua::bindings::AddEngineBindings();
        RegisterStorageBindings();
        Lua_Register::Install();
        wLua::L->RegisterCSFuncs();
    }
    void TearDown() override {
        CloseLua();
        engine::World::Clear();
        ForgetSingletons();  // World::Clear frees the objects the slots point to
        engine::Log::RemoveListener(listener_);
    }
    void CloseLua() {
        if (!wLua::L) return;
        wLua::L->Close();
        wLua::L.reset();
        exp_clear_luastate();
    }
    static void ForgetSingletons() {
        engine::SetSingletonInstance<SystemAndVimbra>(nullptr);
        engine::SetSingletonInstance<DatabaseManger>(nullptr);
        engine::SetSingletonInstance<SqlCipherConnection>(nullptr);
    }

    // Runs a chunk; "" on success, else the error text.
    std::string Run(const std::string& code) {
        const int top = lua_gettop(L);
        std::string err;
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0)
            err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(non-text error)";
        lua_settop(L, top);
        return err;
    }
    // tostring(expr), or "ERROR: ..." when it fails.
    std::string Eval(const std::string& expr) {
        const int top = lua_gettop(L);
        const std::string code = "return tostring(" + expr + ")";
        std::string out;
        if (luaL_loadbuffer(L, code.data(), code.size(), "=eval") != 0 || lua_pcall(L, 0, 1, 0) != 0)
            out = std::string("ERROR: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        else
            out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
        lua_settop(L, top);
        return out;
    }
    // Sets the global `name` to the text.
    void SetString(const char* name, const std::string& value) {
        lua_pushlstring(L, value.data(), value.size());
        lua_setglobal(L, name);
    }
    bool LoggedError(const std::string& part) {
        engine::Log::DispatchPending();
        for (const auto& e : errors)
            if (e.find(part) != std::string::npos) return true;
        return false;
    }

    testing_support::TempDir dir;
    lua_State* L = nullptr;
    std::vector<std::string> errors;
    std::vector<std::string> infos;

private:
    int listener_ = 0;
};

}  // namespace storagelua
