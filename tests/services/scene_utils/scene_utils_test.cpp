// ECVimbraHelper, ExpandUtils and UITools over a real hierarchy.
#include "../../lua/state/scene_tree.h"
#include "services/scene_utils/scene_utils.h"
#include "util/text/number.h"

namespace {

using engine::GameObject;

// Empty components that serve as lookup targets. SpecialMarker derives from Marker to show that a
// search for the base name also finds the derived type.
struct Marker : engine::Behaviour {};
struct SpecialMarker : Marker {};

// Builds a tree in which Root holds a and c, and a holds b. That gives a direct child, a
// grandchild and a sibling branch to search.
class SceneUtilsTest : public SceneTreeTest {
protected:
    void SetUp() override {
        SceneTreeTest::SetUp();
        engine::TypeRegistry::Register<Marker>("Marker");
        // The second template argument names the base, so the registry knows that a SpecialMarker
        // is also a Marker.
        engine::TypeRegistry::Register<SpecialMarker, Marker>("SpecialMarker");
        root = Make("Root", nullptr);
        a = Make("a", root);
        b = Make("b", a);
        c = Make("c", root);
    }
    void TearDown() override {
        SceneTreeTest::TearDown();
        // The cache is shared state that outlives a test. Without this a later test could start
        // with "Marker" already in it, and the check for an empty cache would fail.
        ExpandUtils::TypeCache().clear();
    }
    GameObject *root, *a, *b, *c;
};

TEST_F(SceneUtilsTest, ChildLookups) {
    // A path goes down one direct child for each name, whether given as text with slashes or as a
    // list. One missing step, as in a, x, b below, ends the search with null.
    EXPECT_EQ(ECVimbraHelper::FindChild(root, "a/b"), b);
    EXPECT_EQ(ECVimbraHelper::FindChild(root, std::vector<std::string>{"a", "b"}), b);
    EXPECT_EQ(ECVimbraHelper::FindChild(root, "b"), nullptr);  // not a direct child
    EXPECT_EQ(ECVimbraHelper::FindChild(root, std::vector<std::string>{"a", "x", "b"}), nullptr);
    // The recursive search tests the starting object itself before its descendants.
    EXPECT_EQ(ECVimbraHelper::FindChildRecursively(root, "Root"), root);
    EXPECT_EQ(ECVimbraHelper::FindChildRecursively(root, "b"), b);
    EXPECT_EQ(ECVimbraHelper::FindChildRecursively(nullptr, "b"), nullptr);

    GameObject* found = nullptr;
    // RequireChild hands the result back through its reference argument and reports a missing
    // child by throwing.
    ECVimbraHelper::RequireChild(root, found, "c");
    EXPECT_EQ(found, c);
    try {
        ECVimbraHelper::RequireChild(root, found, "zz");
        // Reached when nothing was thrown. FAIL records the failure and returns from the test, so
        // the catch block can't hide it.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Child with name zz not found in " + root->ToString());
    }
    EXPECT_THROW(ECVimbraHelper::RequireChild(root, found, std::vector<std::string>{"a", "q"}), std::runtime_error);

    b->AddComponent<Marker>();
    EXPECT_NE(ECVimbraHelper::FindChild<Marker>(root, "a/b"), nullptr);
    EXPECT_NE(ECVimbraHelper::FindChildComponentRecursively<Marker>(root, "b"), nullptr);
    Marker* m = nullptr;
    try {
        ECVimbraHelper::RequireChild<Marker>(root, m, std::vector<std::string>{"c"});
        FAIL();
    } catch (const std::runtime_error& e) {
        // The overload taking a list words its message differently from the one taking a single
        // name, tested next, so each text is compared in full.
        EXPECT_EQ(std::string(e.what()), "Component with type Marker (last child name: c) not found in " + root->ToString());
    }
    try {
        ECVimbraHelper::RequireChild<Marker>(root, m, "c");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Component with child name c and type Marker not found in " + root->ToString());
    }
}

TEST_F(SceneUtilsTest, ToGetComponentCachesOnlySuccessfulLookups) {
    EXPECT_EQ(ExpandUtils::ToGetComponent(a, "Marker"), nullptr);
    // The failed lookup left no entry, so a type that is missing now can still be found later.
    EXPECT_TRUE(ExpandUtils::TypeCache().empty());
    EXPECT_EQ(ExpandUtils::ToGetComponent(a, ""), nullptr);
    // The cast picks the GameObject overload; a bare nullptr would fit the others as well.
    EXPECT_EQ(ExpandUtils::ToGetComponent(static_cast<GameObject*>(nullptr), "Marker"), nullptr);

    auto* special = b->AddComponent<SpecialMarker>();
    auto* plain = c->AddComponent<Marker>();
    // b holds a SpecialMarker, and the entry is stored under the name that was asked for,
    // "Marker", not under the type found.
    EXPECT_EQ(ExpandUtils::ToGetComponent(b, "Marker"), special);
    ASSERT_EQ(ExpandUtils::TypeCache().count("Marker"), 1u);
    // The cached name still finds every kind of Marker, through every overload.
    EXPECT_EQ(ExpandUtils::ToGetComponent(c, "Marker"), plain);
    EXPECT_EQ(ExpandUtils::ToGetComponent(c->transform(), "Marker"), plain);
    EXPECT_EQ(ExpandUtils::ToGetComponent(static_cast<engine::Component*>(plain), "Marker"), plain);
    // A cached name doesn't imply a result: the object is still searched, and a has no Marker.
    EXPECT_EQ(ExpandUtils::ToGetComponent(a, "Marker"), nullptr);
}

TEST(ExpandUtilsText, VectorTexts) {
    // Too few parts or one unreadable part give the zero vector as a whole. Parts after the third
    // are ignored, and spaces and exponents are accepted.
    EXPECT_EQ(ExpandUtils::ToVector3("1|2"), glm::vec3(0.0f));
    EXPECT_EQ(ExpandUtils::ToVector3("a|2|3"), glm::vec3(0.0f));
    EXPECT_EQ(ExpandUtils::ToVector3("1.5|2|3|9"), glm::vec3(1.5f, 2.0f, 3.0f));
    EXPECT_EQ(ExpandUtils::ToVector3(" -1 |2e1|0.25"), glm::vec3(-1.0f, 20.0f, 0.25f));
    // An unreadable entry is left out and its neighbours are kept. When no entry can be read, the
    // result is empty, not a list of length 0.
    auto list = ExpandUtils::ToVector3List("1|2|3;x;4|5|6");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<glm::vec3>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_FALSE(ExpandUtils::ToVector3List("x"));
    EXPECT_FALSE(ExpandUtils::ToVector3List(""));

    // ToStringN2 follows the device format, so the format is fixed before exact texts are
    // compared.
    util::text::NumberFormat::SetDevice(util::text::NumberFormat::Invariant());
    // Thousands are grouped and two decimals kept. A half is rounded away from zero, so -0.125
    // becomes -0.13.
    EXPECT_EQ(ExpandUtils::ToStringN2(glm::vec3(1234.5f, -0.125f, 2.0f)), "1,234.50|-0.13|2.00");
    EXPECT_EQ(ExpandUtils::ToStringN2(glm::vec2(1.0f, 1000000.0f)), "1.00|1,000,000.00");
    EXPECT_EQ(ExpandUtils::ToVector3(ExpandUtils::ToStringN2(glm::vec3(1234.5f, 2.25f, -3.0f))),
              glm::vec3(1234.5f, 2.25f, -3.0f));
}

// ToVector3 reads back what ToStringN2 writes in the device's number format.
TEST(ExpandUtilsText, VectorTextsRoundTripInTheDeviceFormat) {
    // The values have at most two decimals and are exact in binary, so the two-decimal text loses
    // nothing and == can be used.
    const glm::vec3 v(1234.5f, 2.0f, -3.25f);
    for (const char* locale : {"en_US", "de_DE", "fr_FR", "hi_IN", "ar_EG"}) {
        SCOPED_TRACE(locale);
        util::text::NumberFormat::SetDevice(util::text::NumberFormat::ForLocale(locale));
        const std::string text = ExpandUtils::ToStringN2(v);
        EXPECT_EQ(ExpandUtils::ToVector3(text), v) << text;
        auto list = ExpandUtils::ToVector3List(text + ";" + ExpandUtils::ToStringN2(glm::vec3(0.5f, 1, 2)));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->size(), 2u);
    }
    util::text::NumberFormat::SetDevice(util::text::NumberFormat::ForLocale("de_DE"));
    // In this format the point groups thousands and the comma marks decimals, the reverse of the
    // invariant one.
    EXPECT_EQ(ExpandUtils::ToVector3("1.234,50|2,00|3,00"), glm::vec3(1234.5f, 2.0f, 3.0f));
    EXPECT_EQ(ExpandUtils::ToVector3("-1,5|2|3"), glm::vec3(-1.5f, 2.0f, 3.0f));
    // The format is global to the process, so it is put back for the tests that follow.
    util::text::NumberFormat::SetDevice(util::text::NumberFormat::Invariant());
}

TEST(VimbraHelperMisc, ColoursAndVectors) {
    // The bytes from the top are alpha 80, red FF, green 10 and blue 02. They all differ, so a
    // mixed-up channel shows.
    const uint32_t c = 0x80FF1002u;
    EXPECT_EQ(ECVimbraHelper::GetAlpha(c), 0x80);
    EXPECT_EQ(ECVimbraHelper::GetRed(c), 0xFF);
    EXPECT_EQ(ECVimbraHelper::GetGreen(c), 0x10);
    EXPECT_EQ(ECVimbraHelper::GetBlue(c), 0x02);
    EXPECT_TRUE(ECVimbraHelper::Color32Equal(ECVimbraHelper::UInt32ToColor32(c), 0xFF, 0x10, 0x02, 0x80));
    EXPECT_EQ(ECVimbraHelper::RGBHexString(c), "ff1002");
    // Height is left out: the root of 3² + 4² is 5, whatever the 100 in y.
    EXPECT_FLOAT_EQ(ECVimbraHelper::GetMagnitudeH({3, 100, 4}), 5.0f);
    std::string text = "Unable to find shaders used for the terrain engine. x", stack;
    int type = 0;
    ECVimbraHelper::PreprocessLog(text, stack, type);
    // The type is passed by reference, and this text turns it from 0 into 2.
    EXPECT_EQ(type, 2);
}

TEST_F(SceneUtilsTest, AddChildPlacesTheInstanceUnderTheParent) {
    // The template gets an offset and a scale, so the checks below prove that the instance is
    // reset to position 0 and scale 1.
    a->transform()->SetLocalPosition({5, 6, 7});
    a->transform()->SetLocalScale({2, 2, 2});
    auto child = UITools::AddChild(c, a);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->name(), "a(Clone)");
    EXPECT_EQ(child->transform()->parent(), c->transform());
    EXPECT_EQ(child->transform()->localPosition(), glm::vec3(0.0f));
    EXPECT_EQ(child->transform()->localScale(), glm::vec3(1.0f));
    EXPECT_EQ(child->transform()->childCount(), 1);  // b came along
    EXPECT_EQ(UITools::AddChild(c, nullptr), nullptr);
}

}  // namespace
