// LuaStatic's child searches, layers, component searches over a real hierarchy.
#include "lua/state/lua_static.h"
#include "scene_tree.h"

namespace {

using engine::GameObject;

class SceneSearchTest : public SceneTreeTest {
protected:
    void SetUp() override {
        SceneTreeTest::SetUp();
        // P ─┬─ obj ─┬─ a ── b (deep)
        //    │       ├─ x ── a ── b (xb)
        //    │       └─ prefab_item ── inner
        //    └─ c
        P = Make("P", nullptr);
        obj = Make("obj", P);
        a = Make("a", obj);
        deep = Make("b", a);
        x = Make("x", obj);
        xa = Make("a", x);
        xb = Make("b", xa);
        item = Make("prefab_item", obj);
        inner = Make("inner", item);
        c = Make("c", P);
    }

    GameObject *P, *obj, *a, *deep, *x, *xa, *xb, *item, *inner, *c;
};

TEST_F(SceneSearchTest, FindChildPaths) {
    struct Case {
        const char* path;
        GameObject* expected;
    };
    const Case cases[] = {
        {"a/b", deep},   // b anywhere below the direct child a (first in child order)
        {"x/a/b", xb},   // x and a must be direct children
        {"b", deep},     // last segment: whole subtree, depth first
        {"inner", inner},
        {"../c", c},     // the parent's subtree
        {".", obj},
        {"./x", x},
        {"..", P},
    };
    for (const Case& k : cases) EXPECT_EQ(LuaStatic::FindChild(obj, k.path), k.expected) << k.path;
    for (const char* none : {"/a", "a//b", "b/a", "q/b", "a/", "", "x/b/a"})
        EXPECT_EQ(LuaStatic::FindChild(obj, none), nullptr) << none;
    EXPECT_EQ(LuaStatic::FindChild(nullptr, "a"), nullptr);
    EXPECT_EQ(LuaStatic::FindChildDirect(P, "..", false), nullptr);  // root has no parent
}

TEST_F(SceneSearchTest, DirectAndPrefixSearches) {
    EXPECT_EQ(LuaStatic::FindChildDirect(obj, "b", false), nullptr);
    EXPECT_EQ(LuaStatic::FindChildDirect(obj, "b", true), deep);
    EXPECT_EQ(LuaStatic::FindChildByPrefix(obj, "prefab_", false), item);
    EXPECT_EQ(LuaStatic::FindChildByPrefix(obj, "inn", false), nullptr);
    EXPECT_EQ(LuaStatic::FindChildByPrefix(obj, "inn", true), inner);
    EXPECT_EQ(LuaStatic::FindChildByPrefix(obj, ".", true), nullptr);
}

TEST_F(SceneSearchTest, SetLayerAndComponentSearches) {
    LuaStatic::SetLayer(obj, 5, false);
    EXPECT_EQ(obj->layer(), 5);
    EXPECT_EQ(a->layer(), 0);
    LuaStatic::SetLayer(obj, 7, true);
    EXPECT_EQ(xb->layer(), 7);
    EXPECT_EQ(P->layer(), 0);

    EXPECT_EQ(LuaStatic::GetComponents(obj, "Transform").size(), 1u);
    EXPECT_EQ(LuaStatic::GetComponents(obj, "UnityEngine.Transform").size(), 1u);
    EXPECT_TRUE(LuaStatic::GetComponents(obj, "NoSuchType").empty());
    EXPECT_EQ(LuaStatic::GetComponentsInChildren(obj, "Transform", false).size(), 8u);
    item->SetActive(false);
    EXPECT_EQ(LuaStatic::GetComponentsInChildren(obj, "Transform", false).size(), 6u);
    EXPECT_EQ(LuaStatic::GetComponentsInChildren(obj, "Transform", true).size(), 8u);
    EXPECT_EQ(LuaStatic::GetComponentInChildren(obj, "Transform"), obj->transform());
    EXPECT_EQ(LuaStatic::GetComponentInChildren(obj, "Nope"), nullptr);
    LuaStatic::RenderHide(obj, true);  // no renderer type registered: nothing happens
}

}  // namespace
