// Varnel's exports in a real state: the accessor dispatch through method tables and their proxies,
// static access, the key integers, the log hook and the exported loaders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "native/varnel/varnel.h"

namespace {

class VarnelTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        exp_clear_luastate();
        exp_setup_luastate(L);
        // A base type with a property and a method, a derived type with its own property, linked the
        // way the bindings link them: mtDerived's metatable is mtpBase = { __index = mtBase }.
        Run(R"(
            store = {}
            mtBase = {
              get_name = function(o) return "base:" .. tostring(store[o]) end,
              set_name = function(o, v) store[o] = v end,
              Hello = function(o, a) return "hello " .. a end,
              get_count = function(...) return select('#', ...) end,
              set_level = function(v) staticLevel = v end,
            }
            mtpBase = { __index = mtBase }
            mtDerived = { get_size = function(o) return 42 end }
            setmetatable(mtDerived, mtpBase)
            Derived = { name = "Derived" }
            local csmt = {}
            Derived.__index = cs_index(mtDerived)
            Derived.__newindex = cs_newindex(mtDerived)
            csmt.__index = csmt_index(mtDerived)
            csmt.__newindex = csmt_newindex(mtDerived)
            setmetatable(Derived, csmt)
        )");
    }
    void TearDown() override {
        lua_close(L);
        exp_clear_luastate();
    }
    void Run(const char* code) {
        ASSERT_EQ(luaL_loadbufferPtr(L, code, std::strlen(code), "=test"), 0) << lua_tostring(L, -1);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    }
    std::string Eval(const char* expr) {
        std::string code = std::string("return ") + expr;
        if (luaL_loadbuffer(L, code.c_str(), code.size(), "=eval") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            std::string err = std::string("error: ") + lua_tostring(L, -1);
            lua_pop(L, 1);
            return err;
        }
        const char* s = luaL_typename(L, -1);
        std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : s;
        lua_pop(L, 1);
        return out;
    }
    // A userdata with the class table as metatable, stored as the global obj.
    void MakeObject() {
        lua_newuserdata(L, 1);
        lua_getglobal(L, "Derived");
        lua_setmetatable(L, -2);
        lua_setglobal(L, "obj");
    }
    lua_State* L = nullptr;
};

TEST_F(VarnelTest, ObjectAccessGoesThroughGettersSettersAndMethodsAlongTheProxyChain) {
    MakeObject();
    EXPECT_EQ(Eval("obj.size"), "42");              // own getter
    EXPECT_EQ(Eval("obj.name"), "base:nil");        // base getter through mtpBase
    Run("obj.name = 'n1'");                          // base setter
    EXPECT_EQ(Eval("obj.name"), "base:n1");
    EXPECT_EQ(Eval("obj:Hello('x')"), "hello x");   // plain method entry
    EXPECT_EQ(Eval("obj.missing"), "nil");
    EXPECT_EQ(Eval("obj[1]"), "nil");
    EXPECT_EQ(Eval("obj.count"), "1");              // getters get exactly the object
    std::string err = Eval("(function() obj.size = 3 end)()");
    EXPECT_NE(err.find("size does not exist or is read-only"), std::string::npos) << err;
    // Repeated access (cached prefixed keys) gives the same answers.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Eval("obj.name"), "base:n1");
}

TEST_F(VarnelTest, StaticAccessThroughTheClassTable) {
    EXPECT_EQ(Eval("Derived.name"), "Derived");     // raw field of the class table
    EXPECT_EQ(Eval("Derived.count"), "0");          // static getters get no arguments
    EXPECT_EQ(Eval("Derived.Hello(nil, 'y')"), "hello y");
    Run("Derived.level = 7");                        // static setter
    EXPECT_EQ(Eval("staticLevel"), "7");
    Run("Derived.helper = 5");                       // no setter: stored in the class table
    EXPECT_EQ(Eval("rawget(Derived, 'helper')"), "5");
}

TEST_F(VarnelTest, AccessorFactoriesRejectNonTables) {
    EXPECT_NE(Eval("cs_index(1)").find("table expected"), std::string::npos);
}

TEST_F(VarnelTest, ManyDistinctKeysStayCorrectBeyondTheCache) {
    MakeObject();
    Run("for i = 1, 5000 do mtBase['get_k' .. i] = function() return i end end");
    EXPECT_EQ(Eval("(function() local s = 0 for i = 1, 5000 do s = s + obj['k' .. i] end return s end)()"),
              std::to_string(5000 * 5001 / 2));
}

TEST(VarnelExports, KeyIntegersAreStableAndLoadersWork) {
    EXPECT_EQ(exp_assetbundle_secret1(), exp_assetbundle_secret1());
    std::string key = std::to_string(exp_assetbundle_secret1()) + std::to_string(exp_assetbundle_secret2()) +
                      std::to_string(exp_assetbundle_secret3()) + std::to_string(exp_assetbundle_secret4());
    EXPECT_FALSE(key.empty());

    lua_State* L = luaL_newstate();
    lua_pushstdcallcfunction(L, [](lua_State* s) {
        lua_pushinteger(s, 5);
        return 1;
    });
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tointeger(L, -1), 5);
    const char code[] = "return 1 +";
    EXPECT_NE(luaL_loadbufferPtr(L, code, sizeof code - 1, "=bad"), 0);
    lua_close(L);
}

std::vector<std::pair<int, std::string>> g_logged;

TEST(VarnelExports, LogHookReportsSetupWithoutAState) {
    g_logged.clear();
    exp_init_VimbraLog([](int32_t type, const char* msg) { g_logged.emplace_back(type, msg); });
    exp_setup_luastate(nullptr);
    exp_init_VimbraLog(nullptr);
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(g_logged[0].first, 0);
}

}  // namespace
