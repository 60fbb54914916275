/*
 * Runs script text through one protected load-and-call helper and turns the outcome into strings
 * or test results, restoring the stack height afterwards.
 */
#include "lua_script.h"

namespace testing_support {
namespace {

// Loads and calls the text with nresults; false with the error on the stack.
bool Call(lua_State* L, const std::string& text, const char* name, int nresults) {
    // A load error skips the call, so either failure leaves exactly one error value on top.
    return luaL_loadbuffer(L, text.data(), text.size(), name ? name : text.c_str()) == 0 &&
           lua_pcall(L, 0, nresults, 0) == 0;
}

// lua_tostring gives null for values such as tables or nil, hence the fallback. The returned copy
// stays valid after the stack is reset.
std::string TopText(lua_State* L, const char* fallback) {
    const char* s = lua_tostring(L, -1);
    return s ? s : fallback;
}

}  // namespace

std::string LuaRun(lua_State* L, std::string_view code, LuaChunk chunk) {
    const int top = lua_gettop(L);
    std::string err;
    if (!Call(L, std::string(code), chunk.name, 0)) err = TopText(L, "(non-text error)");
    lua_settop(L, top);
    return err;
}

std::string LuaEval(lua_State* L, std::string_view expr, LuaChunk chunk) {
    const int top = lua_gettop(L);
    std::string out;
    // Wrapping means expr must be an expression: 1+1 yields "2", while a statement is a syntax
    // error.
    if (!Call(L, "return tostring(" + std::string(expr) + ")", chunk.name, 1))
        out = chunk.errorPrefix + TopText(L, "?");
    else
        out = TopText(L, "nil");
    lua_settop(L, top);
    return out;
}

::testing::AssertionResult LuaFailsWith(lua_State* L, std::string_view code, std::string_view prefix,
                                        LuaChunk chunk) {
    const std::string err = LuaRun(L, code, chunk);
    // rfind from position 0 tests for a leading prefix. No message handler is installed here, so
    // the traceback must already be in the error text.
    if (err.rfind(prefix, 0) == 0 && err.find("stack traceback:") != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << code << " gave: " << (err.empty() ? "(no error)" : err);
}

}  // namespace testing_support
