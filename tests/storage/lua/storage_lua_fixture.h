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
#include "../../lua/bind/lua_fixture.h"
#include "lua/bindings/engine_bindings.h"
#include "storage/io/ec_thread_manager.h"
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
        L = bindtest::OpenLua([](Lua_Register& bindings) {
            lua::bindings::AddEngineBindings(bindings);
            AddStorageBindings(bindings);
        });
    }
    void TearDown() override {
        bindtest::CloseLua();
        engine::World::Clear();
        ForgetSingletons();  // World::Clear frees the objects the slots point to
        engine::Log::RemoveListener(listener_);
    }
    static void ForgetSingletons() {
        engine::SetSingletonInstance<SystemAndVimbra>(nullptr);
        engine::SetSingletonInstance<DatabaseManger>(nullptr);
        engine::SetSingletonInstance<SqlCipherConnection>(nullptr);
        engine::SetSingletonInstance<ECThreadManager>(nullptr);
    }

    // Runs a chunk; "" on success, else the error text.
    std::string Run(const std::string& code) { return testing_support::LuaRun(L, code); }
    // tostring(expr), or "ERROR: ..." when it fails.
    std::string Eval(const std::string& expr) { return testing_support::LuaEval(L, expr); }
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
