// The object registry, host-value conversion and vector marshalling in a real state.
#include "lua_fixture.h"

namespace {

// The hierarchy Shape, Square, Tile serves the cast tests; Plain is unrelated to it and must not
// be reachable by any cast from there.
struct Shape {
    virtual ~Shape() = default;
    int sides = 0;
};
struct Square : Shape {
    Square() { sides = 4; }
};
struct Tile : Square {};
struct Plain {
    int value = 3;
};

// Pushes a fresh Plain registered under the class table name "Plain" (may not exist).
int PushPlain(lua_State* L) {
    // The class name points into the Lua string at index 1, so that argument must stay on the
    // stack while the name is in use. The return value is the number of results for Lua.
    return LuaStatic::addObject2Lua(L, LuaObject::Make<Plain>(), lua_tostring(L, 1));
}

// Converts argument 1 with Funcs::GetObj and returns a description of the host value.
int Describe(lua_State* L) {
    // Tables, functions and unknown userdata leave here as a Lua error, so the visitor needs no
    // branch for them.
    LuaHostValue v = Funcs::GetObj(L, 1);
    std::string text = std::visit(
        [](auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) return "none";
            else if constexpr (std::is_same_v<T, bool>) return x ? "bool:true" : "bool:false";
            else if constexpr (std::is_same_v<T, double>) return "number:" + std::to_string(static_cast<int>(x));
            else if constexpr (std::is_same_v<T, std::string>) return "string:" + x;
            else if constexpr (std::is_same_v<T, void*>) return "pointer";
            else return x.template Is<Plain>() ? "object:Plain" : "object";
        },
        v);
    lua_pushstring(L, text.c_str());
    return 1;
}

// Adds to the fixture two C functions that tests call from Lua, PushPlain and Describe, and a
// class table that serves as metatable for the pushed objects.
class RegistryTest : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        lua_register(L, "PushPlain", &PushPlain);
        lua_register(L, "Describe", &Describe);
        // A class table as the bindings make it: name and __gc.
        Run("PlainClass = { name = 'PlainClass' }");
        lua_getglobal(L, "PlainClass");
        // When Lua collects a userdata with this metatable, __gc takes its entry out of the
        // registry. Without it the entries would outlive their userdata and the counts would not
        // fall.
        lua_pushcfunction(L, &LuaStatic::RemoveObject);
        lua_setfield(L, -2, "__gc");
        lua_pop(L, 1);
    }
    // Reads the count through Lua, as scripts do; Eval returns text, which is why it is converted.
    long Count() { return std::stol(Eval("Debug.GetObjectCount()")); }
};

TEST_F(RegistryTest, CountsGrowWithPushesAndFallAfterCollection) {
    // Leftover garbage is collected first, so a later collection cannot push the count below base.
    Run("collectgarbage('collect')");
    const long base = Count();
    // An unknown class name does not prevent registration, so all three pushes count. The last
    // line of the test shows that this object is released on collection too.
    Run("a = PushPlain('PlainClass') b = PushPlain('PlainClass') c = PushPlain('NoSuchClass')");
    EXPECT_EQ(Count(), base + 3);
    EXPECT_EQ(Eval("a ~= b"), "true");
    EXPECT_EQ(Eval("getmetatable(a) == PlainClass"), "true");
    Run("a = nil b = nil c = nil collectgarbage('collect')");
    EXPECT_EQ(Count(), base);
}

TEST_F(RegistryTest, SameObjectTwiceGivesTwoIds) {
    auto shared = std::make_shared<Plain>();
    int64_t id1 = 0, id2 = 0;
    LuaStatic::addObject2LuaPtr(L, shared, "PlainClass", &id1);
    std::vector<int64_t> traced;
    // The optional callback receives the id just assigned, here id2 and not id1.
    LuaStatic::addObject2LuaPtr(L, shared, "PlainClass", &id2, [&](int64_t id) { traced.push_back(id); });
    EXPECT_NE(id1, id2);
    EXPECT_EQ(traced, std::vector<int64_t>{id2});
    // The second push is on top, so the first userdata sits at -2.
    EXPECT_EQ(id1, LuaStatic::GetId(L, -2));
    LuaObject o1, o2;
    // Both ids lead to the same host object. o1 and o2 each share ownership of it, so they have to
    // be cleared before the use count is checked.
    ASSERT_TRUE(LuaStatic::GetObj(id1, &o1));
    ASSERT_TRUE(LuaStatic::GetObj(id2, &o2));
    EXPECT_TRUE(o1.SameObject(o2));
    EXPECT_EQ(o1.Get<Plain>(), shared.get());
    // The stack held the last references to both userdata. Emptying it lets the collection run
    // their __gc, which removes the entries.
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    // A null output pointer just asks whether the id is known.
    EXPECT_FALSE(LuaStatic::GetObj(id1, nullptr));
    o1 = nullptr;
    o2 = nullptr;
    EXPECT_EQ(shared.use_count(), 1);  // the registry let go of it

    // A null pointer is not registered: nil is pushed and the id is written as 0.
    LuaStatic::addObject2LuaPtr(L, nullptr, "PlainClass", &id1);
    EXPECT_TRUE(lua_isnil(L, -1));
    EXPECT_EQ(id1, 0);
}

TEST_F(RegistryTest, GetObjConvertsValuesAndRejectsUnknownUserdata) {
    EXPECT_EQ(Eval("Describe(nil)"), "none");
    EXPECT_EQ(Eval("Describe(true)"), "bool:true");
    EXPECT_EQ(Eval("Describe(12)"), "number:12");
    EXPECT_EQ(Eval("Describe('s')"), "string:s");
    EXPECT_EQ(Eval("Describe(PushPlain('PlainClass'))"), "object:Plain");
    lua_pushlightuserdata(L, this);
    lua_setglobal(L, "light");
    EXPECT_EQ(Eval("Describe(light)"), "pointer");

    // A full userdata is looked up in the registry and rejected if it has no entry, whereas the
    // light one above passes through as a plain pointer.
    lua_newuserdata(L, 1);  // not made by the registry
    lua_setglobal(L, "stranger");
    std::string err = Eval("select(2, pcall(Describe, stranger))");
    EXPECT_EQ(err.rfind("GetObj: obj not exist\nstack traceback:", 0), 0u) << err;
    err = Eval("select(2, pcall(Describe, {}))");
    EXPECT_EQ(err.rfind("GetObj: wrong value type: table", 0), 0u) << err;
    EXPECT_NE(Eval("select(2, pcall(Describe, print))").find("wrong value type: function"), std::string::npos);

    // A detached entry is unknown too.
    Run("p = PushPlain('PlainClass')");
    lua_getglobal(L, "p");
    // The userdata stays alive in the global p while its entry is gone, so using it must give an
    // error and not a stale object.
    EXPECT_TRUE(LuaStatic::RemoveId(LuaStatic::GetId(L, -1)));
    lua_pop(L, 1);
    EXPECT_NE(Eval("select(2, pcall(Describe, p))").find("GetObj: obj not exist"), std::string::npos);
}

TEST_F(RegistryTest, TracebackHelpers) {
    lua_pushinteger(L, 1);
    // Returns the text and leaves the stack as it was; traceback below pushes the text instead and
    // returns 1, so a C function can return its result directly.
    std::string text = LuaStatic::GetTraceBack(L, "msg");
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(text.rfind("msg\nstack traceback:", 0), 0u);
    EXPECT_EQ(LuaStatic::traceback(L, "m2"), 1);
    EXPECT_EQ(lua_gettop(L), 2);
}

TEST_F(RegistryTest, VectorsAndRectsCrossBothWays) {
    ASSERT_TRUE(state->Preload());
    // Plain tables without a metatable are enough for reading, since the fields are found by name.
    Run("v = { x = 1.5, y = -2 } r = { x = 1, y = 2, width = 3, height = 4 } w = { x = 1, y = 2, z = 3, w = 4 }");
    lua_getglobal(L, "v");
    glm::vec3 v3 = LuaStatic::ReadVector3FromLua(L, -1);
    EXPECT_EQ(v3, glm::vec3(1.5f, -2.0f, 0.0f));  // missing z reads 0
    // The same table serves as a two-component vector; reading did not pop it, so -1 still refers
    // to it.
    EXPECT_EQ(LuaStatic::ReadVector2FromLua(L, -1), glm::vec2(1.5f, -2.0f));
    lua_getglobal(L, "w");
    EXPECT_EQ(LuaStatic::ReadVector4FromLua(L, -1), glm::vec4(1, 2, 3, 4));
    lua_getglobal(L, "r");
    engine::Rect r = LuaStatic::ReadRectFromLua(L, -1);
    EXPECT_EQ(r.width, 3.0f);
    EXPECT_EQ(r.height, 4.0f);
    lua_settop(L, 0);

    LuaStatic::WriteVector2ToLua(L, {1, 2});
    LuaStatic::WriteVector3ToLua(L, {1, 2, 3});
    LuaStatic::WriteVector4ToLua(L, {1, 2, 3, 4});
    LuaStatic::WriteRectToLua(L, {5, 6, 7, 8});
    ASSERT_EQ(lua_gettop(L), 4);
    // The values come off the stack in the reverse of the order in which they were written, so the
    // rectangle is named first.
    lua_setglobal(L, "R");
    lua_setglobal(L, "V4");
    lua_setglobal(L, "V3");
    lua_setglobal(L, "V2");
    EXPECT_EQ(Eval("V2"), "Vector2(1, 2)");
    EXPECT_EQ(Eval("V3 + Vector3.New(1, 1, 1)"), "Vector3(2, 3, 4)");
    EXPECT_EQ(Eval("V4.w"), "4");
    EXPECT_EQ(Eval("R"), "Rect(x:5, y:6, width:7, height:8)");
}

TEST(LuaObjectTest, CastsByStoredTypeAndDeclaredBases) {
    // The pointer is converted to Shape before it is stored, so Shape is the stored type and needs
    // no declared base.
    LuaObject square = std::shared_ptr<Shape>(std::make_shared<Square>());
    EXPECT_NE(square.Get<Shape>(), nullptr);
    EXPECT_EQ(square.Get<Plain>(), nullptr);
    LuaObject derived = std::make_shared<Square>();
    // Has to run before the registration below, which applies to the type and so also changes what
    // this existing object answers.
    EXPECT_EQ(derived.Get<Shape>(), nullptr);  // a base that was never declared
    LuaObject::RegisterBase<Square, Shape>();
    ASSERT_NE(derived.Get<Shape>(), nullptr);  // upcast of a non-engine type
    EXPECT_EQ(derived.Get<Shape>()->sides, 4);
    EXPECT_TRUE(derived.As<Shape>());
    EXPECT_EQ(derived.Get<Plain>(), nullptr);
    LuaObject tile = std::make_shared<Tile>();
    // Just the direct base is declared. The cast to Shape combines this step with the earlier one
    // from Square to Shape.
    LuaObject::RegisterBase<Tile, Square>();
    ASSERT_NE(tile.Get<Shape>(), nullptr);  // through Square
    EXPECT_EQ(tile.Get<Shape>()->sides, 4);
    LuaObject value = LuaObject::Make<glm::vec3>(1, 2, 3);
    value.Get<glm::vec3>()->z = 9;  // values are shared: a binding writes back into the entry
    EXPECT_EQ(value.Get<glm::vec3>()->z, 9.0f);
    EXPECT_FALSE(LuaObject());
    // Two empty objects do not count as the same object, although both hold nothing.
    EXPECT_FALSE(LuaObject().SameObject(LuaObject()));
}

TEST(LuaCallback, HoldsAReference) {
    // A bare state without the fixture or the standard libraries is enough, as the function merely
    // returns a number.
    lua_State* L = luaL_newstate();
    luaL_dostring(L, "function f() return 11 end");
    lua_getglobal(L, "f");
    // Takes its own reference to the value at the index without popping it. The pop below
    // therefore leaves the callback valid.
    LUACALLBACKFUNC cb(L, -1);
    lua_pop(L, 1);
    ASSERT_TRUE(cb);
    ASSERT_TRUE(cb.Push(L));
    lua_call(L, 0, 1);
    EXPECT_EQ(lua_tointeger(L, -1), 11);
    // An empty callback reports false, so a caller must check the result before lua_call.
    EXPECT_FALSE(LUACALLBACKFUNC().Push(L));
    lua_close(L);
}

}  // namespace

#include <random>
#include <unordered_map>

namespace {

// Random inserts, replacements and erases against std::unordered_map, with aligned keys like
// userdata addresses (clusters included).
TEST(LuaObjectMapTest, AgreesWithAReferenceMap) {
    LuaObjectMap map;
    std::unordered_map<int64_t, int> ref;
    // A fixed seed repeats the same sequence in each run, so a failure can be reproduced.
    std::mt19937_64 rng(7);
    auto value = [](int v) { return LuaObject::Make<int>(v); };
    for (int step = 0; step < 200000; ++step) {
        // Keys are multiples of 16 from 16 to 80000, never 0. With 5000 keys over 200000 steps
        // each one is hit about 40 times, which mixes replacements and repeated erases in.
        int64_t key = static_cast<int64_t>((rng() % 5000 + 1) * 16);
        // Two of three outcomes insert, so the map stays well filled while erases keep opening
        // gaps.
        switch (rng() % 3) {
            case 0:
            case 1: {
                int v = static_cast<int>(rng() % 1000);
                map.insert_or_assign(key, value(v));
                ref[key] = v;
                break;
            }
            // Both return the number of entries removed, so erasing an absent key has to give 0 in
            // both.
            default: ASSERT_EQ(map.erase(key), ref.erase(key)); break;
        }
        // The full comparison is costly, so it runs at steps 0, 10007, 20014 and so on up to
        // 190133, which is 20 times.
        if (step % 10007 == 0) {
            ASSERT_EQ(map.size(), ref.size());
            for (auto& [k, v] : ref) {
                const LuaObject* o = map.find(k);
                ASSERT_NE(o, nullptr);
                ASSERT_EQ(*o->Get<int>(), v);
            }
            size_t seen = 0;
            // A visited key that the reference lacks adds 0 and a skipped one adds nothing, so
            // either the visit or the find loop above exposes a difference.
            map.for_each([&](int64_t k, const LuaObject&) { seen += ref.count(k); });
            ASSERT_EQ(seen, ref.size());
        }
    }
    EXPECT_EQ(map.find(0), nullptr);
    // Key 0 is not a usable key: the insert is ignored and the size does not change.
    map.insert_or_assign(0, value(1));
    EXPECT_EQ(map.size(), ref.size());
}

}  // namespace
