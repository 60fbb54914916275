/*
 * Checks how transforms place, turn and order themselves in a hierarchy, and how rectangles follow
 * their anchors. Each test builds a small tree, changes one part and reads the result from
 * another, so stale cached values would show as wrong positions. Vectors are mostly compared with
 * a tolerance, as rotations leave rounding errors. The expected numbers follow from parent size,
 * scale or rotation and are partly written out as sums.
 */
#include <glm/gtc/epsilon.hpp>

#include "core_test_util.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

using namespace engine;

namespace {

class TransformTest : public core_test::CoreTest {};

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
    EXPECT_TRUE(glm::all(glm::epsilonEqual(a, b, eps))) << a.x << "," << a.y << "," << a.z << " vs " << b.x << ","
                                                         << b.y << "," << b.z;
}

TEST_F(TransformTest, WorldPlacementThroughParents) {
    auto p = GameObject::Create("p");
    auto c = GameObject::Create("c");
    p->transform()->SetPosition({10, 0, 0});
    p->transform()->SetLocalEulerAngles({0, 90, 0});
    p->transform()->SetLocalScale({2, 2, 2});
    c->transform()->SetParent(p->transform(), false);
    c->transform()->SetLocalPosition({0, 0, 1});
    // Local +Z of a parent turned 90 degrees about Y points along world +X; the scale doubles it.
    ExpectNear(c->transform()->position(), {12, 0, 0});
    ExpectNear(c->transform()->forward(), {1, 0, 0});
    ExpectNear(p->transform()->InverseTransformPoint(c->transform()->position()), {0, 0, 1});
    // TransformDirection only turns, so the length stays 1, while TransformVector applies the
    // scale of 2 as well. Neither adds the parent's position of 10.
    ExpectNear(p->transform()->TransformDirection({0, 0, 1}), {1, 0, 0});
    ExpectNear(p->transform()->TransformVector({0, 0, 1}), {2, 0, 0});

    // Moving the parent moves the cached child matrix too.
    p->transform()->SetPosition({0, 5, 0});
    ExpectNear(c->transform()->position(), {2, 5, 0});

    // worldPositionStays keeps the world placement.
    c->transform()->SetParent(nullptr, true);
    ExpectNear(c->transform()->position(), {2, 5, 0});
    // Without a parent, local and world values are the same, so the scale of 2 and the turn of 90
    // degrees that came from the parent must now be the child's own.
    ExpectNear(c->transform()->localScale(), {2, 2, 2});
    ExpectNear(c->transform()->eulerAngles(), {0, 90, 0});
}

TEST_F(TransformTest, EulerAnglesRoundTrip) {
    for (glm::vec3 e : {glm::vec3(10, 20, 30), glm::vec3(350, 45, 5), glm::vec3(0, 270, 180), glm::vec3(89, 0, 0)}) {
        glm::quat q = EulerToQuat(e);
        // The comparison is made on rotations, not angles, since several sets of Euler angles can
        // describe the same rotation.
        glm::quat back = EulerToQuat(QuatToEuler(q));
        // q and -q are the same rotation, so the sign of the dot product is dropped; a size of 1
        // means that they match.
        EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-4f) << e.x << " " << e.y << " " << e.z;
    }
    ExpectNear(QuatToEuler(EulerToQuat({0, -90, 0})), {0, 270, 0});
}

TEST_F(TransformTest, HierarchyOrderAndCycles) {
    auto root = GameObject::Create("root");
    std::vector<std::shared_ptr<GameObject>> kids;
    for (const char* n : {"a", "b", "c"}) {
        kids.push_back(GameObject::Create(n));
        kids.back()->transform()->SetParent(root->transform());
    }
    Transform* r = root->transform();
    EXPECT_EQ(r->childCount(), 3);
    // The order goes from a, b, c to c, a, b, which puts a at index 1. The index 99 below is cut
    // to the last place and gives a, b, c again.
    kids[2]->transform()->SetAsFirstSibling();
    EXPECT_EQ(r->GetChild(0)->gameObject()->name(), "c");
    EXPECT_EQ(kids[0]->transform()->GetSiblingIndex(), 1);
    kids[2]->transform()->SetSiblingIndex(99);
    EXPECT_EQ(r->GetChild(2)->gameObject()->name(), "c");
    EXPECT_EQ(r->GetChild(3), nullptr);

    r->SetParent(kids[0]->transform());  // its own child: refused
    EXPECT_EQ(r->parent(), nullptr);
    EXPECT_EQ(kids[1]->transform()->root(), r);
    EXPECT_EQ(r->Find("a//b"), nullptr);
    EXPECT_EQ(r->Find(""), nullptr);
}

TEST_F(TransformTest, LookAtAndRotate) {
    auto go = GameObject::Create("eye");
    go->transform()->LookAt(glm::vec3(5, 0, 0));
    ExpectNear(go->transform()->forward(), {1, 0, 0});
    go->transform()->Rotate({0, -90, 0});
    ExpectNear(go->transform()->forward(), {0, 0, 1});
    // The two turns have cancelled out, so moving along local or world axes gives the same
    // position here.
    go->transform()->Translate({0, 0, 2});
    ExpectNear(go->transform()->position(), {0, 0, 2});
}

TEST_F(TransformTest, RectTransformLayout) {
    auto canvas = GameObject::Create("canvas", true);
    // The cast is unchecked and relies on the second argument of Create having made the transform
    // a RectTransform.
    auto* cr = static_cast<RectTransform*>(canvas->transform());
    cr->SetSizeDelta({1080, 1920});
    EXPECT_FLOAT_EQ(cr->rect().width, 1080);
    EXPECT_FLOAT_EQ(cr->rect().x, -540);

    // A stretched panel with 10 px margins.
    auto panel = GameObject::Create("panel", true);
    auto* pr = static_cast<RectTransform*>(panel->transform());
    pr->SetParent(cr, false);
    pr->SetAnchorMin({0, 0});
    pr->SetAnchorMax({1, 1});
    // With stretched anchors the size delta is added to the parent's size: 1080 - 20 = 1060 and
    // 1920 - 20 = 1900, which leaves 10 on each side.
    pr->SetSizeDelta({-20, -20});
    pr->SetAnchoredPosition({0, 0});
    EXPECT_FLOAT_EQ(pr->rect().width, 1060);
    EXPECT_FLOAT_EQ(pr->rect().height, 1900);
    EXPECT_EQ(pr->offsetMin(), glm::vec2(10, 10));
    EXPECT_EQ(pr->offsetMax(), glm::vec2(-10, -10));

    // A button anchored to the panel's top right corner keeps its offset when the canvas resizes.
    auto button = GameObject::Create("button", true);
    auto* br = static_cast<RectTransform*>(button->transform());
    br->SetParent(pr, false);
    br->SetAnchorMin({1, 1});
    br->SetAnchorMax({1, 1});
    br->SetSizeDelta({100, 50});
    br->SetAnchoredPosition({-60, -35});
    ExpectNear(br->localPosition(), {530 - 60, 950 - 35, 0});
    cr->SetSizeDelta({720, 1280});
    EXPECT_FLOAT_EQ(pr->rect().width, 700);
    EXPECT_EQ(br->anchoredPosition(), glm::vec2(-60, -35));
    ExpectNear(br->localPosition(), {350 - 60, 630 - 35, 0});

    glm::vec3 corners[4];
    br->GetWorldCorners(corners);
    // Corner 0 is the lower left one: the centre at (290, 595) less half of 100 x 50 gives (240,
    // 570).
    ExpectNear(corners[0], {350 - 60 - 50, 630 - 35 - 25, 0});

    // Moving the lower left offset must leave the upper right one alone, so the size and the
    // anchored position have to change together.
    pr->SetOffsetMin({20, 30});
    EXPECT_EQ(pr->offsetMin(), glm::vec2(20, 30));
    EXPECT_EQ(pr->offsetMax(), glm::vec2(-10, -10));
}

}  // namespace
