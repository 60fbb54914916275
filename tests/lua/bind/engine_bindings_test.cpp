// The core engine bindings, driven by real scripts.
#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/type_registry.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "lua/bind/bind.h"
#include "engine_lua_fixture.h"
#include "services/lua/services_module.h"

namespace {

// An empty component, enough for tests that look components up by type name and need one kind that
// is not a renderer.
struct Image : engine::Behaviour {};
// Stand-ins of the engine's renderer kinds.
struct Renderer : engine::Behaviour {};
// Derives from the local Renderer, as the next type does, so a search for Renderer objects can
// find both kinds.
struct MeshRenderer : Renderer {};
struct SkinnedMeshRenderer : Renderer {};

// Overrides AddBindings to choose its own set of types and bindings, including the local ones,
// before a test's scripts run.
class EngineBindingsTest : public bindtest::EngineLuaTest {
protected:
    void AddBindings() override {
        // Component types are registered with the engine, which lets AddComponent and GetComponent
        // find them by name. The class bindings below are a separate step that gives the same
        // names their Lua tables; a type used by scripts here needs both.
        engine::RegisterCoreComponents();
        engine::TypeRegistry::Register<Image>("Image");
        engine::TypeRegistry::Register<Renderer>("Renderer");
        // The second template argument records the C++ base, so a query for Renderer can also
        // match this type.
        engine::TypeRegistry::Register<MeshRenderer, Renderer>("MeshRenderer");
        engine::TypeRegistry::Register<SkinnedMeshRenderer, Renderer>("SkinnedMeshRenderer");
        lua::bindings::AddEngineBindings(bindings);
        services::AddServicesBindings(bindings);
        // The bindings of these types belong to other modules; stand-ins with the engine bases.
        bindings.Add(lua::bind::ClassBuilder<Image>("Image", "Behaviour").Build());
        // The base is given as a class table name. MeshRenderer leads to Renderer and then to
        // Behaviour, which is how scripts reach members such as enabled on it.
        bindings.Add(lua::bind::ClassBuilder<Renderer>("Renderer", "Behaviour").Build());
        bindings.Add(lua::bind::ClassBuilder<MeshRenderer>("MeshRenderer", "Renderer").Build());
        bindings.Add(lua::bind::ClassBuilder<SkinnedMeshRenderer>("SkinnedMeshRenderer", "Renderer").Build());
    }
};

TEST_F(EngineBindingsTest, PropertiesByPlainNamesAndOverloads) {
    // Translate adds 1 to an x of 1, so the position ends at (2, 2, 3). The object has not been
    // rotated yet, so its own axes match the world's.
    ASSERT_EQ(Run(R"(
        go = GameObject.GameObject("hero")
        go.position = Vector3(1, 2, 3)
        go:Translate(Vector3(1, 0, 0))
        go.name = "hero2"
    )"), "");
    EXPECT_EQ(Eval("go.name"), "hero2");
    EXPECT_EQ(Eval("go.position.x .. ',' .. go.position.y .. ',' .. go.position.z"), "2,2,3");
    // The game object and its transform expose the same position, so a change through one is seen
    // through the other.
    EXPECT_EQ(Eval("go.transform.position.x"), "2");
    EXPECT_EQ(Eval("go.transform.gameObject.name"), "hero2");
    // Translate_2 takes the space: 0 = world
    ASSERT_EQ(Run("go.eulerAngles = Vector3(0, 90, 0) go:Translate_2(Vector3(0, 0, 1), 0)"), "");
    // World space ignores the 90 degree turn, so z goes from 3 to 4 and x stays 2.
    EXPECT_EQ(Eval("go.position.z"), "4");
    ASSERT_EQ(Run("go:Translate(Vector3(0, 0, 1))"), "");  // self space: forward is +x now
    // x goes from 2 to 3, but the rotation leaves a small float error, so the value is rounded to
    // three decimals before it is compared as text.
    EXPECT_EQ(Eval("math.floor(go.position.x * 1000 + 0.5) / 1000"), "3");
    EXPECT_EQ(Eval("go.activeSelf"), "true");
    ASSERT_EQ(Run("go:SetActive(false)"), "");
    EXPECT_EQ(Eval("go.activeInHierarchy"), "false");
    // static access through class tables
    EXPECT_EQ(Eval("Mathf.PI > 3.14 and Mathf.PI < 3.15"), "true");
    EXPECT_EQ(Eval("Mathf.Clamp(5, 0, 3)"), "3");
    EXPECT_EQ(Eval("Screen.currentResolution.width > 0"), "true");
    EXPECT_EQ(Eval("type(Time.realtimeSinceStartup)"), "number");
    // The two numbers are joined as text: red 1 and green 0 give "10".
    EXPECT_EQ(Eval("Color.red.r .. Color.red.g"), "10");
}

TEST_F(EngineBindingsTest, HierarchyMembersReturnSceneObjects) {
    // Builds the chain root, a, b, using the parent property for one link and the SetParent method
    // for the other, so both ways are covered.
    ASSERT_EQ(Run(R"(
        root = GameObject.GameObject("root")
        a = GameObject.GameObject("a")
        b = GameObject.GameObject("b")
        a.parent = root
        b:SetParent(a)
    )"), "");
    // childCount counts direct children; b is a grandchild and is left out.
    EXPECT_EQ(Eval("root.childCount"), "1");
    EXPECT_EQ(Eval("root:GetChild(0).name"), "a");
    // GetChild on a game object gives a GameObject, while the same call on a transform gives a
    // Transform.
    EXPECT_EQ(Eval("getmetatable(root:GetChild(0)) == GameObject"), "true");
    EXPECT_EQ(Eval("getmetatable(root.transform:GetChild(0)) == Transform"), "true");
    EXPECT_EQ(Eval("b.root.name"), "root");
    EXPECT_EQ(Eval("b.parent.name"), "a");
    EXPECT_EQ(Eval("root:FindChild('a/b').name"), "b");
    // A bare name is searched for below the direct children too, so b is found without its path.
    EXPECT_EQ(Eval("root:FindChild('b').name"), "b");
    EXPECT_EQ(Eval("root:FindDirect('a/b').name"), "b");
    // The flag decides whether the search goes deeper: with false, b is missed because it is not a
    // direct child of root, and with true it is found.
    EXPECT_EQ(Eval("root:FindChildDirect('b', false)"), "nil");
    EXPECT_EQ(Eval("root:FindChildDirect('b', true).name"), "b");
    // nil given to the parent setter
    EXPECT_TRUE(FailsWith("a.parent = nil", "userdata null call"));
}

TEST_F(EngineBindingsTest, FindGivesNilAndFindChildGivesNoValue) {
    // The object has no children, so each child search below has to miss.
    ASSERT_EQ(Run("go = GameObject.GameObject('lonely')"), "");
    EXPECT_EQ(Eval("GameObject.Find('nobody')"), "nil");
    EXPECT_EQ(Eval("GameObject.Find('lonely').name"), "lonely");
    EXPECT_EQ(Eval("getmetatable(GameObject.Find('lonely')) == GameObject"), "true");
    // The second argument names the class table to push the result with, here Object instead of
    // the default GameObject.
    EXPECT_EQ(Eval("getmetatable(GameObject.Find('lonely', 'Object')) == Object"), "true");
    // select('#') counts returned values, so it can tell returning nothing from returning nil. A
    // missed FindChild returns nothing.
    EXPECT_EQ(Eval("select('#', go:FindChild('missing'))"), "0");
    // Once assigned to a local, the missing value reads as nil, so ordinary script code sees no
    // difference.
    EXPECT_EQ(Eval("(function() local c = go:FindChild('missing') return c end)()"), "nil");
    // FindChildByPrefix returns one value even on a miss, unlike FindChild.
    EXPECT_EQ(Eval("select('#', go:FindChildByPrefix('mis', true))"), "1");
}

TEST_F(EngineBindingsTest, ComponentsByTypeName) {
    // One Image sits on the panel and one on its child, so searches with and without children give
    // different counts. plain has none and covers the empty results.
    ASSERT_EQ(Run(R"(
        panel = GameObject.GameObject("panel")
        icon = GameObject.GameObject("icon")
        icon.parent = panel
        img1 = panel:AddComponent("Image")
        img2 = icon:AddComponent("Image")
        plain = GameObject.GameObject("plain")
    )"), "");
    EXPECT_EQ(Eval("getmetatable(img1).name"), "Image");  // pushed with the class table asked for
    EXPECT_EQ(Eval("#panel:GetComponents('Image')"), "1");
    // The search includes the object itself: the panel's own Image and the icon's make 2.
    EXPECT_EQ(Eval("#panel:GetComponentsInChildren('Image', false)"), "2");
    // Compared through IsEq because separate pushes of one object can give separate userdata, for
    // which == would be false.
    EXPECT_EQ(Eval("Object.IsEq(panel:GetComponentsInChildren('Image', false)[2], img2)"), "true");
    EXPECT_EQ(Eval("type(plain:GetComponents('Image'))"), "table");
    // A search for several components gives an empty table on a miss, so scripts can take its
    // length or loop over it without a nil test. The single GetComponent gives nil instead.
    EXPECT_EQ(Eval("#plain:GetComponents('Image')"), "0");
    EXPECT_EQ(Eval("plain:GetComponent('Image')"), "nil");
    EXPECT_EQ(Eval("Object.IsEq(panel:GetComponentInChildren('Image'), img1)"), "true");
    EXPECT_EQ(Eval("#panel:GetSceneObjectWithComponentInChildren('Image', false)"), "2");
    // This variant returns the objects that hold the component and not the components, hence the
    // name "icon".
    EXPECT_EQ(Eval("panel:GetSceneObjectWithComponentInChildren('Image', false)[2].name"), "icon");
    EXPECT_EQ(Eval("img1.enabled"), "true");  // through the proxy of the base
    EXPECT_EQ(Eval("img1.gameObject.name"), "panel");
    // A component's name is its game object's, both ways, and follows renames.
    EXPECT_EQ(Eval("img1.name .. ',' .. panel.transform.name"), "panel,panel");
    // Writing the name on the component renames its game object, so the object, its Image and its
    // transform all read "badge".
    ASSERT_EQ(Run("img2.name = 'badge'"), "");
    EXPECT_EQ(Eval("icon.name .. ',' .. img2.name .. ',' .. icon.transform.name"), "badge,badge,badge");
}

TEST_F(EngineBindingsTest, RenderersInChildrenByKind) {
    // Five components are possible matches. The Image is not a renderer, one Renderer is disabled
    // and one is on an inactive object, which leaves the body's MeshRenderer and the arm's
    // SkinnedMeshRenderer.
    ASSERT_EQ(Run(R"(
        body = GameObject.GameObject("body")
        arm = GameObject.GameObject("arm")
        arm.parent = body
        off = GameObject.GameObject("off")
        off.parent = body
        body:AddComponent("MeshRenderer")
        arm:AddComponent("SkinnedMeshRenderer")
        arm:AddComponent("Renderer").enabled = false
        off:AddComponent("Renderer")
        off:SetActive(false)
        body:AddComponent("Image")
        list = body:GetRenderersInChildren()
    )"), "");
    EXPECT_EQ(Eval("#list"), "2");  // the disabled one and the one on an inactive object are left out
    // Each entry carries the class table of its real type and not the shared Renderer one. The
    // order matters too: the object itself comes before its child.
    EXPECT_EQ(Eval("getmetatable(list[1]).name .. ',' .. getmetatable(list[2]).name"),
              "MeshRenderer,SkinnedMeshRenderer");
    EXPECT_EQ(Eval("list[2].gameObject.name"), "arm");
    // With no renderers the result is an empty table, not nil.
    EXPECT_EQ(Eval("#GameObject.GameObject('bare'):GetRenderersInChildren()"), "0");
}

TEST_F(EngineBindingsTest, IsEqAndDestroy) {
    // The object is made in C++ and held here, so the test can still ask it about its state after
    // the engine has destroyed it.
    auto go = engine::GameObject::Create("shared");
    for (const char* name : {"a", "b"}) {
        // Pushing the same object twice gives two userdata, each with an id of its own. The rest
        // of the test depends on that: removing a's id must leave b's in place.
        LuaStatic::addObject2Lua(L, LuaObject(go), "GameObject");
        lua_setglobal(L, name);
    }
    EXPECT_EQ(Eval("a ~= b"), "true");  // two userdata...
    EXPECT_EQ(Eval("Object.IsEq(a, b)"), "true");  // ...for one object
    EXPECT_EQ(Eval("a:IsEq(b)"), "true");
    // nil is a valid argument to IsEq and compares as not equal instead of raising an error.
    EXPECT_EQ(Eval("Object.IsEq(a, nil)"), "false");
    EXPECT_EQ(Eval("Object.IsEq(a, GameObject.GameObject('other'))"), "false");

    // Destroy removes the userdata's id at once: its members then fail with "Lua traceback:".
    ASSERT_EQ(Run("Object.Destroy(a)"), "");
    EXPECT_TRUE(FailsWith("a:SetActive(false)", "Lua traceback:"));
    // isnil still answers for a userdata whose id is gone, where other members raise an error, so
    // scripts can test before they call.
    EXPECT_EQ(Eval("a.isnil"), "true");
    // b still stands for the object, which the engine destroys at the end of the frame.
    EXPECT_EQ(Eval("b.isnil"), "false");
    // Runs the engine's delayed destruction by hand, in place of the end of a frame.
    engine::World::ProcessDestroys();
    EXPECT_TRUE(go->IsDestroyed());
    // b's id is still registered, but isnil also looks at whether the object has been destroyed.
    EXPECT_EQ(Eval("b.isnil"), "true");
    // A member that tests for a destroyed object fails with its own message, different from the
    // one for an id that is no longer registered.
    EXPECT_TRUE(FailsWith("local p = b.position", "nullobj call"));
    // SetActive skips the test and reaches the engine, whose failure becomes a Lua error
    EXPECT_TRUE(FailsWith("b:SetActive(true)", "The object of type 'GameObject' has been destroyed"));
}

TEST_F(EngineBindingsTest, InstantiateNamesTheClassTable) {
    // c1 leaves the class table to the default and c2 names one. The Image is added after those
    // two clones, so it is cloned separately as c3. c4 also sets a position and a rotation.
    ASSERT_EQ(Run(R"(
        tpl = GameObject.GameObject("tpl")
        child = GameObject.GameObject("kid")
        child.parent = tpl
        c1 = Object.Instantiate(tpl)
        c2 = Object.Instantiate(tpl, "Object")
        img = tpl:AddComponent("Image")
        c3 = Object.Instantiate(img)
        c4 = Object.InstantiateEx(tpl, Vector3(5, 6, 7), Quaternion.Euler(0, 90, 0))
    )"), "");
    // The clone's name is the template's with "(Clone)" added.
    EXPECT_EQ(Eval("c1.name"), "tpl(Clone)");
    EXPECT_EQ(Eval("getmetatable(c1) == GameObject"), "true");
    EXPECT_EQ(Eval("getmetatable(c2) == Object"), "true");
    // Cloning copies the hierarchy, so the child comes along.
    EXPECT_EQ(Eval("c1.childCount"), "1");
    // A cloned component gets the table of its own type, not GameObject's.
    EXPECT_EQ(Eval("getmetatable(c3).name"), "Image");
    EXPECT_EQ(Eval("Object.IsEq(c3, img)"), "false");
    // InstantiateEx places the clone at the given (5, 6, 7), so y is 6.
    EXPECT_EQ(Eval("c4.position.y"), "6");
    EXPECT_TRUE(FailsWith("Object.Instantiate(nil)", "Instantiate: the object to clone is null"));
}

TEST_F(EngineBindingsTest, QuaternionOperatorsAndValueSemantics) {
    // q1 and q2 describe the same turn of 90 degrees about y, built in two ways. The * operator
    // takes either a vector, which it rotates, or another quaternion, which it combines.
    ASSERT_EQ(Run(R"(
        q1 = Quaternion.Euler(0, 90, 0)
        q2 = Quaternion.AngleAxis(90, Vector3(0, 1, 0))
        id = Quaternion.identity
        v = q1 * Vector3(0, 0, 1)
        qq = q1 * q1
    )"), "");
    // Equality compares the rotations and not the userdata, so two separately made values can be
    // equal.
    EXPECT_EQ(Eval("q1 == q2"), "true");
    EXPECT_EQ(Eval("q1 == id"), "false");
    // Turning forward (0, 0, 1) by 90 degrees about y gives +x. Rounding hides the small float
    // error.
    EXPECT_EQ(Eval("math.floor(v.x + 0.5) .. ',' .. math.floor(math.abs(v.z) + 0.5)"), "1,0");
    EXPECT_EQ(Eval("getmetatable(qq) == Quaternion"), "true");
    // Two turns of 90 degrees add up to 180.
    EXPECT_EQ(Eval("math.floor(qq.eulerAngles.y + 0.5)"), "180");
    // a member that changes a value type changes the value its userdata stands for
    ASSERT_EQ(Run("q3 = Quaternion.identity q3:Set(0, 0, 0, -1) q3.x = 1"), "");
    // x was written after Set, and w keeps the -1 from Set, so both changes landed in the same
    // value.
    EXPECT_EQ(Eval("q3.x .. ',' .. q3.w"), "1,-1");
    // The two boxes start equal and b2 alone grows, so the comparisons below cover both an equal
    // and an unequal pair.
    ASSERT_EQ(Run(R"(
        b1 = Bounds.Bounds(Vector3(0, 0, 0), Vector3(2, 2, 2))
        b2 = Bounds.Bounds(Vector3(0, 0, 0), Vector3(2, 2, 2))
        b2:Encapsulate(Vector3(3, 0, 0))
    )"), "");
    EXPECT_EQ(Eval("b1 == Bounds.Bounds(Vector3(0, 0, 0), Vector3(2, 2, 2))"), "true");
    EXPECT_EQ(Eval("b1 == b2"), "false");
    // Size 2 around the origin spans -1 to 1 on each axis; taking in the point at x = 3 moves
    // max.x from 1 to 3.
    EXPECT_EQ(Eval("b2.max.x"), "3");
    // The point (1, 1, 1) is exactly the corner of the box, so the border counts as inside.
    EXPECT_EQ(Eval("b1:Contains(Vector3(1, 1, 1))"), "true");
    ASSERT_EQ(Run("c = Color.Color(1, 0.5, 0) c.a = 0.25"), "");
    // 0.5 and 0.25 are exact in binary floating point, so they print without rounding noise.
    EXPECT_EQ(Eval("c.g .. ',' .. c.a"), "0.5,0.25");
    EXPECT_EQ(Eval("c:ToString()"), "RGBA(1.000, 0.500, 0.000, 0.250)");
}

TEST_F(EngineBindingsTest, BinaryReaderAndWriter) {
    // The number after Write picks the overload, and so how many bytes are written. The reader is
    // given the writer's bytes plus "h" and "i" as two-byte characters, low byte first.
    ASSERT_EQ(Run(R"(
        w = BinaryWriter.CreateFromLuaString("AB")
        w:Write_5(258)          -- Int32
        w:Write_9("hé")         -- length-prefixed text
        w:Write_4(-2)           -- Int16
        r = BinaryReader.CreateFromLuaString(w:ToArray() .. "h\0i\0")
    )"), "");
    // 2 bytes of "AB", 4 for the Int32, 1 length byte plus 3 for "hé" (é takes two bytes in UTF-8)
    // and 2 for the Int16 make 12. New data goes after the starting text.
    EXPECT_EQ(Eval("w.Length"), "12");
    // Nothing in the stream marks the types, so the reads must follow the order of the writes
    // exactly.
    EXPECT_EQ(Eval("r:ReadBytes(2)"), "AB");
    EXPECT_EQ(Eval("r:ReadInt32()"), "258");
    EXPECT_EQ(Eval("r:ReadString()"), "hé");
    EXPECT_EQ(Eval("r:ReadInt16()"), "-2");
    // The argument counts characters, not bytes: 2 characters use up the last 4 bytes.
    EXPECT_EQ(Eval("r:ReadUnicodeString(2)"), "hi");
    // The 12 written and 4 added bytes have been read by now, so a single further byte must fail.
    EXPECT_TRUE(FailsWith("r:ReadByte()", "Unable to read beyond the end of the stream."));
    ASSERT_EQ(Run("sw = Stopwatch.StartNew()"), "");
    EXPECT_EQ(Eval("sw.IsRunning"), "true");
    EXPECT_EQ(Eval("sw.ElapsedMilliseconds >= 0"), "true");
}

}  // namespace

namespace {

TEST_F(EngineBindingsTest, DatesAndExpandUtilsFromLua) {
    EXPECT_EQ(Eval("ExpandUtils.GetTimestampByDate(2021, 1, 1, 0, 0, 0, 0)"), "1609459200");
    // Year 51 gives the same timestamp as 2021, so a small year is counted from 1970: 1970 + 51 =
    // 2021.
    EXPECT_EQ(Eval("ExpandUtils.GetTimestampByDate(51, 1, 1, 0, 0, 0, 0)"), "1609459200");
    // The month comes before the year. 2000 is divisible by 400, so it is a leap year and February
    // has 29 days.
    EXPECT_EQ(Eval("ExpandUtils.GetDayCountInMonth(2, 2000)"), "29");
    // Shanghai is 8 hours ahead of UTC, so 14:30:15 there is 06:30:15 UTC, which is the expected
    // timestamp.
    EXPECT_EQ(Eval("DataTimeInterface.ConvertDateStringToTimeStamp('Asia/Shanghai', '2021-03-05 14:30:15')"),
              "1614925815");
    // The result depends on the current time, so the test checks that it lies in the future and
    // not an exact value.
    EXPECT_EQ(Eval("DataTimeInterface.GetSubscriptionEndTimeStamp('Asia/Shanghai') > os.time()"), "true");
    EXPECT_TRUE(FailsWith("DataTimeInterface.ConvertDateStringToTimeStamp('Atlantis/Capital', '2021-03-05')",
                          "unknown time zone: \"Atlantis/Capital\""));
    EXPECT_TRUE(FailsWith("DataTimeInterface.ConvertDateStringToTimeStamp('UTC', 'not a date')",
                          "not a date: \"not a date\""));
    // The text has four parts for three components; the extra one is ignored and does not cause a
    // failure.
    EXPECT_EQ(Eval("ExpandUtils.ToVector3('1.5|2|3|9').y"), "2");
    // An entry that is not a vector is skipped, so 2 of the 3 remain.
    EXPECT_EQ(Eval("#ExpandUtils.ToVector3List('1|2|3;x;4|5|6')"), "2");
    // When no entry can be read the result is nil and not an empty table, so scripts must test it
    // before taking its length.
    EXPECT_EQ(Eval("ExpandUtils.ToVector3List('x')"), "nil");
    ASSERT_EQ(Run("go = GameObject.GameObject('holder') img = go:AddComponent('Image')"), "");
    EXPECT_EQ(Eval("Object.IsEq(ExpandUtils.ToGetComponent(go, 'Image'), img)"), "true");
    // A type name that matches nothing gives nil and raises no error.
    EXPECT_EQ(Eval("ExpandUtils.ToGetComponent(go, 'Nothing')"), "nil");
}

}  // namespace

namespace {

TEST_F(EngineBindingsTest, StaticServices) {
    // Sets the platform by hand, so the two expectations below do not depend on the machine
    // running the test.
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    // Enum values reach Lua as plain numbers; Android is 11.
    EXPECT_EQ(Eval("Application.platform"), "11");
    EXPECT_EQ(Eval("Application.isMobilePlatform"), "true");
    ASSERT_EQ(Run("Application.targetFrameRate = 30"), "");
    EXPECT_EQ(Eval("Application.targetFrameRate"), "30");
    ASSERT_EQ(Run("PlayerPrefs.SetInt('coins', 7) PlayerPrefs.SetString('who', 'me')"), "");
    EXPECT_EQ(Eval("PlayerPrefs.GetInt('coins')"), "7");
    // The second overload takes a fallback, returned because the key was never set.
    EXPECT_EQ(Eval("PlayerPrefs.GetInt_2('missing', 3)"), "3");
    EXPECT_EQ(Eval("PlayerPrefs.GetString('who')"), "me");
    EXPECT_EQ(Eval("PlayerPrefs.HasKey('coins')"), "true");
    // Empties the stored preferences, so the values set above are not left for other tests.
    ASSERT_EQ(Run("PlayerPrefs.DeleteAll()"), "");
    EXPECT_EQ(Eval("PlayerPrefs.HasKey('coins')"), "false");
    // Input state is shared by the whole process, so it is cleared before the test expects no
    // touches and no pressed key.
    engine::Input::Reset();
    EXPECT_EQ(Eval("Input.touchCount"), "0");
    EXPECT_EQ(Eval("Input.GetKey('Escape')"), "false");
    EXPECT_EQ(Eval("Input.mousePosition.z"), "0");
    ASSERT_EQ(Run("Time.timeScale = 0.25"), "");
    EXPECT_EQ(Eval("Time.timeScale"), "0.25");
    // The script's 0.25 changed a static setting, so it is put back to 1 for the tests that run
    // afterwards.
    engine::Time::SetTimeScale(1);
    // The model differs from machine to machine, so the type is checked and not the text.
    EXPECT_EQ(Eval("type(SystemInfo.deviceModel)"), "string");
    EXPECT_EQ(Eval("Screen.width > 0 and Screen.safeArea.width > 0"), "true");
}

}  // namespace
