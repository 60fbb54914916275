#pragma once
// Running script text in a test's Lua state: protected, the stack left as it was.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "native/varnel/varnel.h"

namespace testing_support {

struct LuaChunk {
    const char* name = "=test";          // chunk name; nullptr names the chunk after its text
    const char* errorPrefix = "ERROR: ";  // put before the message of a failed LuaEval
};

// Runs the chunk; "" on success, else the error text.
std::string LuaRun(lua_State* L, std::string_view code, LuaChunk chunk = {});
// tostring(expr), or errorPrefix followed by the error text.
std::string LuaEval(lua_State* L, std::string_view expr, LuaChunk chunk = {"=eval"});
// Whether the chunk fails with an error that begins with prefix and carries a Lua traceback.
::testing::AssertionResult LuaFailsWith(lua_State* L, std::string_view code, std::string_view prefix,
                                        LuaChunk chunk = {});

}  // namespace testing_support
