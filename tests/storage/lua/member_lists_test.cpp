// The method tables the scripts rely on: every storage class with exactly its member keys, and the
// behaviours falling back to the engine's Behaviour proxy.
#include <gtest/gtest.h>

#include <algorithm>

#include "storage_lua_fixture.h"

namespace {

using storagelua::StorageLuaTest;

// Collects the string keys of a global table, sorted because lua_next visits them in no defined
// order. A global that is missing or not a table gives an empty list, which then fails the
// comparison.
std::vector<std::string> Keys(lua_State* L, const std::string& table) {
    std::vector<std::string> keys;
    lua_getglobal(L, table.c_str());
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            // The type is checked first because lua_tostring converts a number key in place, which
            // would confuse the next lua_next call.
            if (lua_type(L, -2) == LUA_TSTRING) keys.emplace_back(lua_tostring(L, -2));
            // Drops the value but leaves the key, from which lua_next continues.
            lua_pop(L, 1);
        }
    }
    // Removes the global pushed at the start, table or not, so the stack is balanced on return.
    lua_pop(L, 1);
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST_F(StorageLuaTest, MethodTablesHoldExactlyTheBoundMembers) {
    // The member lists must be in byte order to match Keys: capitals, then underscore, then small
    // letters. So __ExecuteQuery stands between Open and get_isnil, and get_Length comes before
    // get_bytes. A newly bound member has to be inserted at its sorted place.
    const std::vector<std::pair<std::string, std::vector<std::string>>> classes = {
        {"ByteArray", {"ByteArray", "ToLuaString", "get_Length", "get_bytes", "get_isnil"}},
        {"CommonUserData",
         {"get_intValue", "get_isnil", "get_strValue", "get_xIndex", "get_yIndex", "set_intValue", "set_strValue",
          "set_xIndex", "set_yIndex"}},
        {"DataConfig",
         {"CreateDataConfig", "GetCount", "GetFullDataByColumnName", "GetFullDataByIndex", "LoadDataTxt",
          "get_isnil"}},
        {"DatabaseManger",
         {"DatabaseBegin", "DatabaseClose", "DatabaseCommit", "DatabaseDataDeleteInfo", "DatabaseDataDeleteKeyValue",
          "DatabaseDataDeleteMoreInfo", "DatabaseDataGetInfos", "DatabaseDataGetKeyValues", "DatabaseDataInsertInfo",
          "DatabaseDataUpdateInfo", "DatabaseDataUpdateInfos", "DatabaseDataUpdateKeyValue",
          "DatabaseDataUpdateMoreKeyValues", "DatabaseDropAllTable", "DatabaseGetAllTable", "DatabaseOpen",
          "DatabaseRollback", "DatabaseTableAddKey", "DatabaseTableCreateInfos", "DatabaseTableCreateKeyValues",
          "DatabaseTableDrop", "DatabaseTableGetKeys", "DatabaseTableIsExists", "DatabaseTableIsKeyExists",
          "DatabaseTableRemoveAll", "GetInstance", "Init", "get_isnil"}},
        {"SqlCipherConnection",
         {"Close", "CopyFrom", "ExecuteBlobQuery", "ExecuteBlobQuery_2", "ExecuteBoolQuery", "ExecuteInsertBlob",
          "ExecuteInsertBlob_2", "ExecuteNonQuery", "ExecuteQuery", "GetInstance", "Init", "Open", "__ExecuteQuery",
          "get_isnil"}},
        {"SystemAndVimbra", {"HandleCmdProcess", "RegCallBackFunc", "VimbraCallSystem", "get_GetInstance", "get_isnil"}},
    };
    for (const auto& [name, members] : classes) {
        EXPECT_EQ(Keys(L, "mt" + name), members) << name;
        EXPECT_EQ(Eval(name + ".name"), name);
        // rawget skips metamethods, so __index must be stored in the mtp table itself and not be
        // found through a parent.
        EXPECT_EQ(Eval("rawget(mtp" + name + ", '__index') == mt" + name), "true") << name;
        // ByteArray and DataConfig are plain objects without the Behaviour fallback; the other
        // classes in the list, CommonUserData included, must have it.
        const bool behaviour = name != "ByteArray" && name != "DataConfig";
        EXPECT_EQ(Eval("getmetatable(mt" + name + ") == mtpBehaviour"), behaviour ? "true" : "false") << name;
    }
}

}  // namespace
