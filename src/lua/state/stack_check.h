#pragma once
// StackCheck: the debug-build check of a host function's stack discipline. A host function returning
// n results must leave exactly its entry stack plus those n values: nothing pushed and left behind,
// no argument returned in place of a result it forgot to push. A function that discards its
// arguments (lua_settop(L, 0) first) is checked with dropsArguments: nothing may be left below its
// results beyond what remains of the arguments. A failed check prints the function and the heights
// and aborts. In Release (NDEBUG) it compiles away.
//
//   int F(lua_State* L) {
//       StackCheck check(L, "F");
//       ...
//       return check.Return(1);
//   }
//
// Lua errors and exceptions leave without a check. Functions that return their whole stack (a
// pcall) are not checked.
#include <cstdio>
#include <cstdlib>

#include "native/varnel/varnel.h"

class StackCheck {
public:
#ifndef NDEBUG
    StackCheck(lua_State* L, const char* function, bool dropsArguments = false)
        : L_(L), entry_(lua_gettop(L)), function_(function), dropsArguments_(dropsArguments) {}
    int Return(int results) const {
        const int top = lua_gettop(L_);
        const int below = top - results;
        if (results < 0 || results > top || below > entry_ || (!dropsArguments_ && below != entry_))
            Fail(results, top);
        return results;
    }

private:
    [[noreturn]] void Fail(int results, int top) const {
        std::fprintf(stderr,
                     "host function stack imbalance: %s was called with %d values and returned %d of %d "
                     "(expected %s%d on the stack)\n",
                     function_, entry_, results, top, dropsArguments_ ? "at most " : "", entry_ + results);
        std::abort();
    }
    lua_State* L_;
    int entry_;
    const char* function_;
    bool dropsArguments_;
#else
    StackCheck(lua_State*, const char*, bool = false) {}
    int Return(int results) const { return results; }
#endif
};

// F with the check.
template <lua_CFunction F, bool DropsArguments = false>
int StackChecked(lua_State* L) {
    StackCheck check(L, __PRETTY_FUNCTION__, DropsArguments);
    return check.Return(F(L));
}
