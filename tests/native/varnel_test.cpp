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

// C accessors as the bindings make them: a getter and a setter taking (obj[, value]), the setter's
// assigner taking (obj, key, value), and a closure getter. Each records the stack it saw.
int g_level = 0;
std::string g_seen;

void See(lua_State* L, const char* who) {
    g_seen += std::string(who) + ":" + std::to_string(lua_gettop(L)) + ";";
}
int CGetLevel(lua_State* L) {
    See(L, "get");
    if (lua_type(L, 1) != LUA_TUSERDATA) return luaL_error(L, "not an object");
    lua_pushinteger(L, g_level);
    return 1;
}
int CSetLevel(lua_State* L) {
    See(L, "set");
    g_level = static_cast<int>(lua_tointeger(L, 2));
    return 0;
}
int CAssignLevel(lua_State* L) {
    See(L, "assign");
    g_level = static_cast<int>(lua_tointeger(L, 3));
    return 0;
}
int CGetFails(lua_State* L) { return luaL_error(L, "getter failed"); }
int CGetUpvalue(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

TEST_F(VarnelTest, HostAccessorsAreCachedPerKeyAndCalledWithTheirArguments) {
    exp_register_assigner(L, &CSetLevel, &CAssignLevel);
    lua_getglobal(L, "mtBase");
    lua_pushcfunction(L, &CGetLevel);
    lua_setfield(L, -2, "get_level");
    lua_pushcfunction(L, &CSetLevel);
    lua_setfield(L, -2, "set_level");
    lua_pushcfunction(L, &CGetFails);
    lua_setfield(L, -2, "get_broken");
    lua_pushstring(L, "from upvalue");
    lua_pushcclosure(L, &CGetUpvalue, 1);
    lua_setfield(L, -2, "get_up");
    lua_pop(L, 1);
    MakeObject();
    g_level = 0;
    g_seen.clear();
    for (int i = 1; i <= 3; ++i) {
        Run(("obj.level = " + std::to_string(i)).c_str());
        EXPECT_EQ(Eval("obj.level"), std::to_string(i));
    }
    // Resolved once, then called directly from the cache: the assigner with (obj, key, value) and the
    // cache entry above them, the getter with the object at 1 (and the key and the entry above it).
    EXPECT_EQ(g_seen, "assign:3;get:1;assign:4;get:3;assign:4;get:3;");
    EXPECT_EQ(Eval("mtBase.set_level(obj, 9) or obj.level"), "9");
    EXPECT_NE(Eval("obj.broken").find("getter failed"), std::string::npos);
    EXPECT_NE(Eval("obj.broken").find("getter failed"), std::string::npos);
    EXPECT_EQ(Eval("obj.up"), "from upvalue");
    EXPECT_EQ(Eval("obj.up"), "from upvalue");
    EXPECT_NE(Eval("Derived.level").find("not an object"), std::string::npos);  // static access: no arguments
    EXPECT_EQ(Eval("obj:Hello('a')"), "hello a");
    EXPECT_EQ(Eval("obj:Hello('b')"), "hello b");

    // A setter without an assigner gets (obj, value).
    exp_reset_accessor_caches(L);
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "varnel.assigners");
    g_seen.clear();
    Run("obj.level = 4 obj.level = 5");
    EXPECT_EQ(g_seen, "set:2;set:2;");
    EXPECT_EQ(g_level, 5);
}

TEST_F(VarnelTest, ChangedMethodTablesAreSeenAfterAReset) {
    MakeObject();
    EXPECT_EQ(Eval("obj:Hello('x')"), "hello x");
    EXPECT_EQ(Eval("obj.name"), "base:nil");
    // A key not used yet is resolved when first used.
    Run("mtDerived.Bye = function() return 'bye' end");
    EXPECT_EQ(Eval("obj:Bye()"), "bye");
    // Entries already used are cached until the caches are reset; Lua accessors are looked up each time.
    Run("mtBase.Hello = function() return 'hi' end mtBase.get_name = function() return 'new' end");
    EXPECT_EQ(Eval("obj:Hello('x')"), "hello x");
    EXPECT_EQ(Eval("obj.name"), "new");
    exp_reset_accessor_caches(L);
    EXPECT_EQ(Eval("obj:Hello('x')"), "hi");
    // A new base link is seen after a reset too.
    Run("mtOther = { Hello = function() return 'other' end } setmetatable(mtDerived, { __index = mtOther })");
    exp_reset_accessor_caches(L);
    EXPECT_EQ(Eval("obj:Hello('x')"), "other");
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
