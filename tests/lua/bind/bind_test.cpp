// The binding templates on a small shell type of the test's own.
#include <gtest/gtest.h>

#include "lua/bind/bind.h"
#include "lua_fixture.h"

namespace {

// A small type with one member of each shape the builder must bind: a writable field, a read-only
// one, an overload pair, a value-type result and a throwing call. The tests count on the starting
// value 0 and label "c".
struct Counter {
    int value = 0;
    std::string label = "c";

    int Add(int n) { return value += n; }
    // Bound under the same script name as Add, so it shows how a second overload gets its own key.
    int Add2(int a, int b) { return value += a + b; }
    // x follows value while y and z are fixed, so with value 10 the script's x + z gives 10 + 2 =
    // 12.
    glm::vec3 AsVector() const { return {float(value), 1.0f, 2.0f}; }
    void Throw() { throw std::runtime_error("counter broke"); }
};

// Shares no base with Counter, which makes its userdata a wrong type for Counter's members.
struct Tagged {
    std::string tag;
};

// Derives from Counter so that an inherited member and one of its own can be used on the same
// object.
struct Special : Counter {
    int bonus = 100;
};

}  // namespace

ECS_LUA_NAME(Counter, "Counter");
ECS_LUA_NAME(Special, "Special");
ECS_LUA_NAME(Tagged, "Tagged");

namespace {

// Methods sharing a name are told apart by binding order: the first stays Add and the second
// becomes Add_2, so swapping the two lines would change what scripts call. The lua_State parameter
// of Opt is supplied by the binding and takes no script argument.
lua::bind::BindingClass BindCounter() {
    return lua::bind::ClassBuilder<Counter>("Counter", nullptr)
        .Ctor<[]() { return std::make_shared<Counter>(); }>()
        .Field<&Counter::value>("value")
        .Get<&Counter::label>("label")
        .Method<&Counter::Add>("Add")
        .Method<&Counter::Add2>("Add")
        .Method<&Counter::AsVector>("AsVector")
        .Method<&Counter::Throw>("Throw")
        .Method<[](Counter& c, std::optional<int> n, lua_State* L) { return n ? *n : -c.value; }>("Opt")
        .Method<[](const Counter& c) { return std::vector<int>{c.value, c.value * 2}; }>("Pair")
        .Method<[](Counter& c) { return lua::bind::Results{0}; }>("Nothing")
        .Set<[](Counter& c, Counter* other) { c.value = other->value; }>("other")
        .Static<[](std::string_view s) { return std::string(s) + "!"; }>("Shout")
        .StaticGet<[]() { return 42; }>("Answer")
        .Static<[](lua::bind::Truncated<int32_t> v) { return v.value; }>("Truncate")
        .Build();
}

// No constructor is bound, so a test has to create a Tagged in C++ and push it.
lua::bind::BindingClass BindTagged() {
    return lua::bind::ClassBuilder<Tagged>("Tagged", nullptr).Field<&Tagged::tag>("tag").Build();
}

// The base is given twice, as a C++ type and as a class table name. Only bonus is bound here;
// value and Add are reached through Counter's table.
lua::bind::BindingClass BindSpecial() {
    return lua::bind::ClassBuilder<Special, Counter>("Special", "Counter")
        .Ctor<[]() { return std::make_shared<Special>(); }>()
        .Get<&Special::bonus>("bonus")
        .Build();
}

class BindTest : public bindtest::LuaTest {
protected:
    // Special names Counter as its base, so Counter has to be registered as well for the inherited
    // members to resolve.
    void AddBindings() override {
        bindings.Add(BindCounter());
        bindings.Add(BindTagged());
        bindings.Add(BindSpecial());
    }
};

// The steps share one object and build on each other: value goes 0, 5, then 7 after Add(2), then
// 10 after Add_2(1, 2). The later expectations use that 10.
TEST_F(BindTest, PropertiesMethodsAndOverloads) {
    ASSERT_EQ(Run("c = Counter.Counter()"), "");
    EXPECT_EQ(Eval("c.value"), "0");
    ASSERT_EQ(Run("c.value = 5"), "");
    EXPECT_EQ(Eval("c.value"), "5");
    EXPECT_EQ(Eval("c:Add(2)"), "7");
    EXPECT_EQ(Eval("c:Add_2(1, 2)"), "10");
    EXPECT_EQ(Eval("c.label"), "c");
    EXPECT_EQ(Eval("c:AsVector().x + c:AsVector().z"), "12");
    EXPECT_EQ(Eval("c:Opt(3)"), "3");
    // A missing argument arrives as an empty optional, so the lambda returns -value, which is -10
    // here.
    EXPECT_EQ(Eval("c:Opt()"), "-10");
    // Pair returns {10, 20}; the vector becomes a Lua table indexed from 1, so [2] is 20.
    EXPECT_EQ(Eval("#c:Pair() .. ':' .. c:Pair()[2]"), "2:20");
    EXPECT_EQ(Eval("select('#', c:Nothing())"), "0");
    // BindCounter lists no isnil, yet the bound class answers it.
    EXPECT_EQ(Eval("c.isnil"), "false");
    // static access through the class table
    EXPECT_EQ(Eval("Counter.Shout('hey')"), "hey!");
    EXPECT_EQ(Eval("Counter.Answer"), "42");
    // the raw method table keys
    EXPECT_EQ(Eval("type(mtCounter.get_value) .. type(mtCounter.set_value) .. type(mtCounter.Add_2)"),
              "functionfunctionfunction");
    EXPECT_EQ(Eval("getmetatable(c) == Counter and Counter.name"), "Counter");
}

TEST_F(BindTest, ErrorsCarryATraceback) {
    ASSERT_EQ(Run("c = Counter.Counter()"), "");
    // a host exception becomes a Lua error with a traceback
    EXPECT_TRUE(FailsWith("c:Throw()", "counter broke"));
    // an id that is not in the registry (a userdata the registry never made)
    EXPECT_TRUE(FailsWith("mtCounter.Add(newproxy(false), 1)", "Lua traceback:"));
    EXPECT_TRUE(FailsWith("mtCounter.Add(nil, 1)", "Lua traceback:"));
    // nil given to an object setter
    EXPECT_TRUE(FailsWith("c.other = nil", "userdata null call"));
    // The setter's lambda reads other->value without a check, so it relies on the binding having
    // refused nil before the call.
    ASSERT_EQ(Run("local d = Counter.Counter() d.value = 9 c.other = d"), "");
    EXPECT_EQ(Eval("c.value"), "9");
    // a property without a setter
    EXPECT_NE(Run("c.label = 'x'"), "");
}

TEST_F(BindTest, WrongTypeIsACastErrorAndIsnil) {
    // A Tagged userdata handed to a Counter member.
    auto tagged = std::make_shared<Tagged>();
    // Pushes the userdata with Tagged's class table; lua_setglobal then pops it and names it t.
    LuaStatic::addObject2Lua(L, LuaObject(tagged), "Tagged");
    lua_setglobal(L, "t");
    // Calling through mtCounter bypasses t's own class table, so the type check inside the binding
    // is what gets tested.
    EXPECT_TRUE(FailsWith("mtCounter.Add(t, 1)", "Specified cast is not valid"));
    // For an object of another type get_isnil answers true instead of raising, the same answer it
    // gives for nil.
    EXPECT_EQ(Eval("mtCounter.get_isnil(t)"), "true");
    EXPECT_EQ(Eval("mtTagged.get_isnil(t)"), "false");
    EXPECT_EQ(Eval("mtCounter.get_isnil(nil)"), "true");
}

// NaN (0/0) and nil become 0, and a numeric string is converted first. 2^31 is 2147483648, one
// above the int32 maximum, so it stops at 2147483647.
TEST_F(BindTest, TruncatedIntegersGoTowardZeroAndStopAtTheTypesBounds) {
    const std::pair<const char*, const char*> cases[] = {
        {"1234.9", "1234"},        {"-3.7", "-3"},          {"0/0", "0"},  {"1e20", "2147483647"},
        {"-1e20", "-2147483648"}, {"'12.5'", "12"},        {"nil", "0"},  {"2^31", "2147483647"},
    };
    // The argument is pasted into the script as source text, so Lua itself evaluates expressions
    // such as 0/0 and 2^31.
    for (const auto& [arg, expected] : cases)
        EXPECT_EQ(Eval((std::string("Counter.Truncate(") + arg + ")").c_str()), expected) << arg;
}

TEST_F(BindTest, MembersOfTheBaseTypeFindADerivedObject) {
    ASSERT_EQ(Run("s = Special.Special() s.value = 2"), "");  // the base's setter, through the proxy
    EXPECT_EQ(Eval("s:Add(3)"), "5");
    // bonus comes from Special and value from Counter: 100 + 5 = 105.
    EXPECT_EQ(Eval("s.bonus + s.value"), "105");
    EXPECT_EQ(Eval("mtCounter.get_isnil(s)"), "false");
    // The reverse direction must fail, since a plain Counter is not a Special.
    EXPECT_TRUE(FailsWith("mtSpecial.get_bonus(Counter.Counter())", "Specified cast is not valid"));
}

TEST_F(BindTest, RelinkingAClassIsSeenByObjectsThatUsedItsMembers) {
    ASSERT_EQ(Run("s = Special.Special()"), "");
    // Uses Add once before the relink, so that a resolved member exists which could go stale.
    EXPECT_EQ(Eval("s:Add(1)"), "1");
    // A new Counter class whose Add doubles, and Special linked to it again.
    auto counter = lua::bind::ClassBuilder<Counter>("Counter", nullptr)
                       .Method<[](Counter& c, int n) { return c.value += 2 * n; }>("Add")
                       .Build();
    Lua_Register::RegisterClass(L, counter);
    Lua_Register::SetMtLinkClass(L, counter);
    // Special is linked after Counter so that its chain leads to the new Counter table.
    Lua_Register::SetMtLinkClass(L, BindSpecial());
    ASSERT_EQ(Run("t = Special.Special()"), "");
    EXPECT_EQ(Eval("t:Add(1)"), "2");
    // s stands at 1, so the doubling Add gives 1 + 2 = 3; a result of 2 would mean the old Add was
    // still in use.
    EXPECT_EQ(Eval("s:Add(1)"), "3") << "an object of the old class table resolves Add again";
    // Registering and linking from the host must leave no values behind on the Lua stack.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(BindTest, ARegisterListLinkedAgainIsSeenByObjectsThatUsedItsMembers) {
    ASSERT_EQ(Run("s = Special.Special()"), "");
    EXPECT_EQ(Eval("s:Add(1)"), "1");
    // A new Counter class whose Add triples; a list holding Special links it again.
    Lua_Register::RegisterClass(L, lua::bind::ClassBuilder<Counter>("Counter", nullptr)
                                       .Method<[](Counter& c, int n) { return c.value += 3 * n; }>("Add")
                                       .Build());
    // The list holds Special alone. Counter was registered just above without a link call of its
    // own, so the refresh has to come from SetMtLink on this list.
    Lua_Register relinked;
    relinked.Add(BindSpecial());
    relinked.SetMtLink(L);
    EXPECT_EQ(Eval("s:Add(1)"), "4") << "the list's link drops the resolved members";
    EXPECT_EQ(lua_gettop(L), 0);
}

// Reports one result but leaves an extra value under it.
int PushesTwoReturnsOne(lua_State* L) {
    lua_pushinteger(L, 1);
    lua_pushinteger(L, 2);
    return 1;
}
// Pushes nothing, so Lua would take the caller's own argument as the result.
int ReturnsAnArgument(lua_State* L) { return 1; }
int Balanced(lua_State* L) {
    lua_pushinteger(L, lua_gettop(L));
    return 1;
}
// Called with two arguments it ends with a stack of one value, lower than it started.
int DropsArgumentsThenPushesOne(lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, 7);
    return 1;
}
// The two tables stay under the result, so the stack ends at three values.
int DropsArgumentsButLeavesATable(lua_State* L) {
    lua_settop(L, 0);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushinteger(L, 7);
    return 1;
}

#ifndef NDEBUG
TEST(StackCheckDeathTest, HostFunctionsThatLeaveOrReturnTheWrongValuesAbort) {
    // The threadsafe style runs the test binary again for each death test instead of just forking
    // the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each call gets its own Lua state, so one function's stack cannot affect the next.
    auto call = [](lua_CFunction f, int args) {
        lua_State* L = luaL_newstate();
        lua_pushcfunction(L, f);
        for (int i = 0; i < args; ++i) lua_pushinteger(L, i);
        const int status = lua_pcall(L, args, 1, 0);
        lua_close(L);
        return status;
    };
    EXPECT_EQ(call(&lua::bind::Guarded<&Balanced>, 2), 0);
    EXPECT_DEATH(call(&lua::bind::Guarded<&PushesTwoReturnsOne>, 0), "stack imbalance.*PushesTwoReturnsOne");
    EXPECT_DEATH(call(&lua::bind::Guarded<&ReturnsAnArgument>, 1), "stack imbalance.*ReturnsAnArgument");
    // Two arguments plus one result should leave three values, but this function leaves one.
    EXPECT_DEATH(call(&lua::bind::Guarded<&DropsArgumentsThenPushesOne>, 2), "stack imbalance");
    // With the second template argument true, dropping arguments is accepted, so the same function
    // passes.
    EXPECT_EQ(call(&StackChecked<&DropsArgumentsThenPushesOne, true>, 2), 0);
    // One argument plus one result allows two values; the two leftover tables bring the stack to
    // three.
    EXPECT_DEATH(call(&StackChecked<&DropsArgumentsButLeavesATable, true>, 1), "expected at most 2");
}
#endif

TEST_F(BindTest, CollectedUserdataLeaveTheRegistry) {
    // Clears garbage from the setup first, so it cannot disappear later and spoil the counts.
    FullGC();
    const size_t before = LuaStatic::objs().size();
    ASSERT_EQ(Run("keep = Counter.Counter() for i = 1, 100 do local c = Counter.Counter() end"), "");
    // One kept object and 100 loop locals make 101. The count holds as long as no collection runs
    // during the loop.
    EXPECT_EQ(LuaStatic::objs().size(), before + 101);
    FullGC();
    EXPECT_EQ(LuaStatic::objs().size(), before + 1);
    EXPECT_EQ(Eval("getmetatable(keep).__gc ~= nil"), "true");
}

// d = c copies the reference and not the Counter, so adding 4 through d turns c's 3 into 7.
TEST_F(BindTest, ValueTypesChangeTheValueTheUserdataStandsFor) {
    ASSERT_EQ(Run("c = Counter.Counter() c.value = 3 d = c"), "");
    ASSERT_EQ(Run("d:Add(4)"), "");
    EXPECT_EQ(Eval("c.value"), "7");
}

}  // namespace
