// Queries by component type: FindObjectsOfType and the application events, answered from the
// world's index by type, keep the order and filters of a scan over every object.
#include <gtest/gtest.h>

#include "core_test_util.h"
#include "engine/core/scene_query.h"

using namespace engine;
using core_test::CoreTest;

namespace {

struct Marker : Component {};
// Counts the pauses it is told of; a resume, where p is false, adds nothing.
struct Tagged : Behaviour {
    int paused = 0;
    void OnApplicationPause(bool p) override { paused += p ? 1 : 0; }
};
struct FastTagged : Tagged {};
// Finds the Tagged behaviours while it is being destroyed.
struct Watcher : Behaviour {
    // Points to a vector owned by the test. It must be set before the object is destroyed, since
    // OnDestroy writes through it without a check.
    std::vector<Tagged*>* seen = nullptr;
    void OnDestroy() override { *seen = FindObjectsOfType<Tagged>(true); }
};

// The answer of a plain scan over every object, as the queries gave before the index.
template <class T>
std::vector<T*> Scan(bool includeInactive) {
    std::vector<T*> out;
    World::ForEachObject([&](GameObject* go) {
        if (!includeInactive && !go->activeInHierarchy()) return;
        for (const auto& c : go->components()) {
            // The cast also accepts classes derived from T, so a scan for Tagged finds FastTagged
            // too.
            T* t = dynamic_cast<T*>(c.get());
            if (!t || c->IsDestroyed()) continue;
            // Only behaviours can be disabled. The compile-time test keeps the call to enabled()
            // out of the scans for Transform, Marker and Component, which would not compile with
            // it.
            if constexpr (std::is_base_of_v<Behaviour, T>)
                if (!includeInactive && !t->enabled()) continue;
            out.push_back(t);
        }
    });
    return out;
}

class WorldIndexTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        TypeRegistry::Register<Tagged>("Tagged");
        // C++ offers no run-time list of a class's bases, so the registration names Tagged as the
        // base of FastTagged.
        TypeRegistry::Register<FastTagged, Tagged>("FastTagged");
    }
    template <class T>
    void ExpectSameAsScan(const char* step) {
        for (bool inactive : {false, true})
            EXPECT_EQ(FindObjectsOfType<T>(inactive), Scan<T>(inactive)) << step << (inactive ? " (all)" : "");
    }
};

TEST_F(WorldIndexTest, AnswersMatchAFullScanThroughChanges) {
    std::vector<std::shared_ptr<GameObject>> objects;
    // Objects 0 and 15 get both a Tagged and a FastTagged, so a query for Tagged must also keep
    // the order of two matches within one object.
    for (int i = 0; i < 30; ++i) {
        objects.push_back(GameObject::Create("o" + std::to_string(i)));
        if (i % 3 == 0) objects.back()->AddComponent<Tagged>();
        if (i % 5 == 0) objects.back()->AddComponent<FastTagged>();
        if (i % 4 == 0) objects.back()->AddComponent<Marker>();
    }
    ExpectSameAsScan<Tagged>("created");
    ExpectSameAsScan<Transform>("created");

    // Components added later to older objects still come in object order.
    objects[1]->AddComponent<Tagged>();
    objects[2]->AddComponent<FastTagged>();
    objects[0]->AddComponent<Marker>();
    ExpectSameAsScan<Tagged>("added to old objects");
    ExpectSameAsScan<Marker>("added to old objects");
    EXPECT_EQ(FindObjectOfType<Tagged>(), objects[0]->GetComponent<Tagged>());

    // Activation, enabling, parenting and destruction.
    objects[3]->SetActive(false);
    objects[6]->GetComponent<Tagged>()->SetEnabled(false);
    objects[10]->transform()->SetParent(objects[3]->transform());  // below an inactive object
    // The vector still holds a shared_ptr to this object, so its memory stays. It must leave the
    // answers because it is destroyed, not because it is freed.
    Object::DestroyImmediate(objects[9].get());
    // This removes one component and keeps its object, so object 12 must still be found through
    // its Transform and Marker.
    Object::DestroyImmediate(objects[12]->GetComponent<Tagged>());
    Object::Destroy(objects[15].get());
    ExpectSameAsScan<Tagged>("changed");
    core_test::Frame();  // the delayed destroy
    ExpectSameAsScan<Tagged>("after the frame");
    ExpectSameAsScan<Behaviour>("after the frame");
    ExpectSameAsScan<Component>("after the frame");

    // By registered type.
    auto byType = FindObjectsOfType(TypeOf<FastTagged>(), false);
    auto fast = Scan<FastTagged>(false);
    ASSERT_EQ(byType.size(), fast.size());
    for (size_t i = 0; i < fast.size(); ++i) EXPECT_EQ(byType[i], fast[i]);

    // Many destroyed and recreated: holes are squeezed out, and nothing dangles (AddressSanitizer).
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 200; ++i) GameObject::Create("tmp")->AddComponent<Tagged>();
        // The loop runs over a list of its own, so destroying objects does not disturb it. Each
        // temporary object has a single Tagged, so no later entry belongs to an object that an
        // earlier step destroyed.
        for (auto* t : FindObjectsOfType<Tagged>(true))
            if (t->gameObject()->name() == "tmp") Object::DestroyImmediate(t->gameObject());
        ExpectSameAsScan<Tagged>("recreated");
    }
    // The test still holds shared_ptrs to the objects, yet a cleared world must answer with
    // nothing.
    World::Clear();
    EXPECT_TRUE(FindObjectsOfType<Transform>(true).empty());
}

TEST_F(WorldIndexTest, ObjectsBeingDestroyedAndTemplatesAreLeftOut) {
    auto keep = GameObject::Create("keep");
    auto* kept = keep->AddComponent<Tagged>();
    auto doomed = GameObject::Create("doomed");
    doomed->AddComponent<Tagged>();
    std::vector<Tagged*> seen;
    // The query made during the destruction asks for inactive ones too, and must still leave out
    // the Tagged that sits on the same dying object.
    doomed->AddComponent<Watcher>()->seen = &seen;
    Object::DestroyImmediate(doomed.get());
    EXPECT_EQ(seen, std::vector<Tagged*>{kept});

    auto tpl = GameObject::CreateAsset("template");
    // Templates are not part of the world, so even a query that includes inactive objects must
    // pass over this one.
    tpl->AddComponent<Tagged>();
    EXPECT_EQ(FindObjectsOfType<Tagged>(true), std::vector<Tagged*>{kept});
}

TEST_F(WorldIndexTest, ApplicationEventsReachActiveEnabledBehavioursOnly) {
    auto a = GameObject::Create("a");
    auto* on = a->AddComponent<Tagged>();
    auto* fast = a->AddComponent<FastTagged>();
    // The returned shared_ptr is dropped at once; the world keeps the object alive, so the raw
    // pointer stays usable.
    auto* off = GameObject::Create("b")->AddComponent<Tagged>();
    off->SetEnabled(false);
    auto hidden = GameObject::Create("c");
    auto* inactive = hidden->AddComponent<Tagged>();
    hidden->SetActive(false);
    World::SendApplicationPause(true);
    EXPECT_EQ(on->paused, 1);
    // Exactly 1: a FastTagged is also a Tagged, and it must not get the event once for each type.
    EXPECT_EQ(fast->paused, 1);
    EXPECT_EQ(off->paused, 0);
    EXPECT_EQ(inactive->paused, 0);
}

}  // namespace
