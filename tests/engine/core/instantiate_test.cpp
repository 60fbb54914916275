/*
 * Checks that Object::Instantiate makes a complete, independent copy of an object tree. The
 * component types here cover two ways of cloning: Linker can be copy-constructed, while Unique and
 * UniqueBehaviour cannot and depend on their registration. The fixture therefore registers all
 * three before each test, after the base fixture has registered the core types. The tests also
 * cover placement, destroyed originals, the enabled state and adding components by type name.
 */
#include "core_test_util.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

using namespace engine;

namespace {

// Holds a reference in each form the clone has to handle: raw, shared, weak and a list. `awakes`
// is not a registered field, but the copy constructor still carries it over.
class Linker : public Behaviour {
public:
    int count = 0;
    std::string label;
    GameObject* target = nullptr;
    std::shared_ptr<Transform> targetTransform;
    std::weak_ptr<GameObject> outside;
    std::vector<Linker*> peers;
    int awakes = 0;
    void Awake() override { ++awakes; }
};

// Not copy-constructible: cloned through the factory and its registered fields.
class Unique : public Component {
public:
    Unique() = default;
    Unique(const Unique&) = delete;
    int value = 0;
    std::unique_ptr<int> scratch;
};

// Has no registered fields, so its enabled state has to reach the clone by some other way than a
// field of its own.
class UniqueBehaviour : public Behaviour {
public:
    UniqueBehaviour() = default;
    UniqueBehaviour(const UniqueBehaviour&) = delete;
    int enables = 0;
    void OnEnable() override { ++enables; }
};

class InstantiateTest : public core_test::CoreTest {
protected:
    // The base SetUp comes first because it registers the core component types.
    void SetUp() override {
        CoreTest::SetUp();
        TypeRegistry::Register<Linker>("Linker")
            .Field("count", &Linker::count)
            .Field("label", &Linker::label)
            .Field("target", &Linker::target)
            .Field("targetTransform", &Linker::targetTransform)
            .Field("outside", &Linker::outside)
            .Field("peers", &Linker::peers);
        TypeRegistry::Register<Unique>("Unique").Field("value", &Unique::value);
        TypeRegistry::Register<UniqueBehaviour>("UniqueBehaviour");
    }
};

TEST_F(InstantiateTest, DeepCloneRepointsInternalReferences) {
    auto world = GameObject::Create("world");
    auto tpl = GameObject::Create("Panel");
    auto child = GameObject::Create("Child");
    child->transform()->SetParent(tpl->transform());
    child->transform()->SetLocalPosition({1, 2, 3});
    child->SetLayer(5);
    child->SetTag("Player");
    auto* link = tpl->AddComponent<Linker>();
    link->count = 7;
    link->label = "x";
    link->target = child.get();
    link->targetTransform = Share(child->transform());
    // `world` also becomes the clone's parent, yet it lies outside the copied tree, so this
    // reference must not change.
    link->outside = world;
    auto* childLink = child->AddComponent<Linker>();
    // One entry points at the component itself and one at a component further down, so re-pointing
    // has to work in both cases.
    link->peers = {link, childLink};
    auto* u = child->AddComponent<Unique>();
    u->value = 42;
    // Done after the child's components were added, so they have already been awoken once in the
    // original.
    child->SetActive(false);

    auto clone = Object::Instantiate(tpl.get(), world->transform());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->name(), "Panel(Clone)");
    EXPECT_EQ(clone->transform()->parent(), world->transform());
    Transform* cc = clone->transform()->Find("Child");
    ASSERT_NE(cc, nullptr);
    EXPECT_NE(cc, child->transform());
    EXPECT_EQ(cc->localPosition(), glm::vec3(1, 2, 3));
    EXPECT_EQ(cc->gameObject()->layer(), 5);
    EXPECT_EQ(cc->gameObject()->tag(), "Player");
    EXPECT_FALSE(cc->gameObject()->activeSelf());

    auto* l2 = clone->GetComponent<Linker>();
    ASSERT_NE(l2, nullptr);
    EXPECT_EQ(l2->count, 7);
    EXPECT_EQ(l2->label, "x");
    EXPECT_EQ(l2->target, cc->gameObject()) << "re-pointed into the clone";
    EXPECT_EQ(l2->targetTransform.get(), cc);
    EXPECT_EQ(l2->outside.lock(), world) << "references out of the hierarchy stay";
    ASSERT_EQ(l2->peers.size(), 2u);
    EXPECT_EQ(l2->peers[0], l2);
    EXPECT_EQ(l2->peers[1], cc->gameObject()->GetComponent<Linker>());
    // Fields are copied (awakes included), then the clone is awoken once, after it is complete.
    EXPECT_EQ(l2->awakes, link->awakes + 1);
    EXPECT_EQ(cc->gameObject()->GetComponent<Linker>()->awakes, childLink->awakes) << "inactive child: no Awake";
    ASSERT_NE(cc->gameObject()->GetComponent<Unique>(), nullptr);
    // The value comes through the registered field, since Unique has no copy constructor.
    EXPECT_EQ(cc->gameObject()->GetComponent<Unique>()->value, 42);

    // The original is untouched.
    EXPECT_EQ(link->target, child.get());
    // Still one child: the cloned child hangs under the clone and not under the template.
    EXPECT_EQ(tpl->transform()->childCount(), 1);
}

TEST_F(InstantiateTest, RectTransformsAndDestroyedOriginals) {
    auto tpl = GameObject::Create("Button", true);
    // The cast is valid because passing true to Create gives the object a RectTransform.
    static_cast<RectTransform*>(tpl->transform())->SetSizeDelta({160, 40});
    auto clone = Object::Instantiate(tpl.get());
    auto* rt = dynamic_cast<RectTransform*>(clone->transform());
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->sizeDelta(), glm::vec2(160, 40));
    EXPECT_EQ(clone->GetComponent("RectTransform"), rt);

    auto parent = GameObject::Create("parent");
    parent->transform()->SetPosition({10, 0, 0});
    // Position and rotation are meant in world space. Under a parent at x = 10 the clone still
    // ends at (1, 2, 3), which makes its local x -9.
    auto placed = Object::Instantiate(tpl.get(), glm::vec3(1, 2, 3), EulerToQuat({0, 90, 0}), parent->transform());
    EXPECT_EQ(placed->transform()->parent(), parent->transform());
    EXPECT_NEAR(glm::distance(placed->transform()->position(), glm::vec3(1, 2, 3)), 0, 1e-4);
    EXPECT_NEAR(placed->transform()->eulerAngles().y, 90, 1e-3);

    Object::DestroyImmediate(tpl.get());
    // `tpl` still owns the memory, so the pointer is valid, but a destroyed original gives null,
    // as a null one does.
    EXPECT_EQ(Object::Instantiate(tpl.get()), nullptr);
    EXPECT_EQ(Object::Instantiate(nullptr), nullptr);
}

// The enabled state must be in place before the clone is awoken, or a disabled behaviour would get
// an OnEnable on the way.
TEST_F(InstantiateTest, DisabledBehavioursStayDisabledInTheClone) {
    auto tpl = GameObject::Create("tpl");
    tpl->AddComponent<Linker>()->SetEnabled(false);            // cloned by its copy constructor
    tpl->AddComponent<UniqueBehaviour>()->SetEnabled(false);   // cloned by the factory and fields
    auto clone = Object::Instantiate(tpl.get());
    EXPECT_FALSE(clone->GetComponent<Linker>()->enabled());
    auto* unique = clone->GetComponent<UniqueBehaviour>();
    ASSERT_NE(unique, nullptr);
    EXPECT_FALSE(unique->enabled());
    // The original was enabled once when it was added, so 0 means that the clone was never
    // switched on, not even for a moment.
    EXPECT_EQ(unique->enables, 0);
}

TEST_F(InstantiateTest, AddComponentByName) {
    auto go = GameObject::Create("go");
    auto* c = go->AddComponent("Linker");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->TypeName(), "Linker");
    EXPECT_EQ(go->GetComponent("Linker"), c);
    EXPECT_EQ(go->GetComponent("Behaviour"), c) << "base type names find derived components";
    EXPECT_EQ(go->AddComponent("Behaviour"), nullptr) << "abstract";
    EXPECT_EQ(go->AddComponent("Missing"), nullptr);
    // An object has one transform, so asking for another returns the existing one.
    EXPECT_EQ(go->AddComponent("Transform"), go->transform());
    // The transform and the Linker: the refused additions left nothing behind.
    EXPECT_EQ(go->GetComponents(TypeRegistry::Find("Component")).size(), 2u);
}

}  // namespace
