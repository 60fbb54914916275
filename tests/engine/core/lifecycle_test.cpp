/*
 * Checks when behaviours get their callbacks and what becomes of objects that are destroyed, also
 * while their own code is running. Recorder writes each callback to the shared Events list, and a
 * test compares that list with the expected order after driving frames by hand. Ownership matters
 * throughout: the world keeps objects alive until they are destroyed, and a shared_ptr held by a
 * test keeps only the memory afterwards. Later tests cover lookup by name, path and tag, the layer
 * table and singletons.
 */
#include <stdexcept>

#include "core_test_util.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/scene_query.h"
#include "engine/core/singleton.h"
#include "engine/log/log.h"

using namespace engine;
using core_test::Events;
using core_test::Frame;
using core_test::Frames;

namespace {

class Recorder : public Behaviour {
public:
    // Read at the time of each callback, so events before the id is changed are noted under "R".
    std::string id = "R";
    void Note(const char* what) { Events().push_back(id + "." + what); }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
};

// Overrides no callback, so it should cost nothing in the update phase.
class Quiet : public Behaviour {};

class Thrower : public Behaviour {
public:
    void Update() override { throw std::runtime_error("boom"); }
};

// On an active object Awake and OnEnable have already run under the default id when this sets the
// new one; on an inactive object they come later and use it.
Recorder* AddRecorder(GameObject* go, const std::string& id) {
    auto* r = go->AddComponent<Recorder>();
    r->id = id;
    return r;
}

class LifecycleTest : public core_test::CoreTest {};

TEST_F(LifecycleTest, CallbacksRunInEngineOrder) {
    auto go = GameObject::Create("obj");
    AddRecorder(go.get(), "A");
    AddRecorder(go.get(), "B");
    // Awake/OnEnable of a component added to an active object happen inside AddComponent (ids are
    // set afterwards, so they are recorded under the default id).
    EXPECT_EQ(Events(), (std::vector<std::string>{"R.Awake", "R.OnEnable", "R.Awake", "R.OnEnable"}));
    Events().clear();

    Frame();
    // Each phase finishes for all behaviours before the next begins: B starts before A gets its
    // first Update.
    EXPECT_EQ(Events(), (std::vector<std::string>{"A.Start", "B.Start", "A.Update", "B.Update", "A.LateUpdate",
                                                  "B.LateUpdate"}));
    Events().clear();

    Frame();
    EXPECT_EQ(Events(), (std::vector<std::string>{"A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate"}));
    Events().clear();

    // Marks the object only. The following frame still updates it and then destroys it, with both
    // OnDisable calls ahead of the first OnDestroy.
    Object::Destroy(go.get());
    EXPECT_FALSE(go->IsDestroyed());  // only at the end of the frame
    Frame();
    EXPECT_EQ(Events(), (std::vector<std::string>{"A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate", "A.OnDisable",
                                                  "B.OnDisable", "A.OnDestroy", "B.OnDestroy"}));
    // `go` still holds the memory, so a destroyed object can be asked.
    EXPECT_TRUE(go->IsDestroyed());
}

TEST_F(LifecycleTest, InactiveAndDisabledBehaviours) {
    auto go = GameObject::Create("obj");
    go->SetActive(false);
    // Awake is put off while the object is inactive, so it will be noted under "A".
    auto* r = AddRecorder(go.get(), "A");
    Frame();
    EXPECT_TRUE(Events().empty()) << "no Awake while the object is inactive";

    r->SetEnabled(false);
    go->SetActive(true);
    EXPECT_EQ(Events(), (std::vector<std::string>{"A.Awake"})) << "Awake runs even for a disabled behaviour";
    Frame();
    EXPECT_EQ(Events().size(), 1u) << "no Start or Update while disabled";

    // OnEnable runs at once, while Start waits for the start phase of the next frame.
    r->SetEnabled(true);
    Frame();
    EXPECT_EQ(Events(), (std::vector<std::string>{"A.Awake", "A.OnEnable", "A.Start", "A.Update", "A.LateUpdate"}));
    Events().clear();

    // A parent's deactivation disables the child's behaviours; reactivation does not Start again.
    auto parent = GameObject::Create("parent");
    go->transform()->SetParent(parent->transform());
    parent->SetActive(false);
    EXPECT_FALSE(go->activeInHierarchy());
    // activeSelf is the object's own switch; activeInHierarchy also needs every parent to be
    // active.
    EXPECT_TRUE(go->activeSelf());
    parent->SetActive(true);
    Frame();
    EXPECT_EQ(Events(), (std::vector<std::string>{"A.OnDisable", "A.OnEnable", "A.Update", "A.LateUpdate"}));
}

TEST_F(LifecycleTest, OnlyOverridersAreInTheUpdateList) {
    auto go = GameObject::Create("obj");
    go->AddComponent<Quiet>();
    go->AddComponent<Recorder>();
    Frame();
    // Of the two behaviours, Recorder overrides Update and Quiet does not.
    EXPECT_EQ(World::updateListSize(), 1);
}

TEST_F(LifecycleTest, ExceptionInUpdateIsLoggedAndTheFrameGoesOn) {
    auto go = GameObject::Create("obj");
    // Added before the recorder, so its exception comes first and A.Update shows that the loop
    // went on.
    go->AddComponent<Thrower>();
    AddRecorder(go.get(), "A");
    long before = Log::Count(LogType::Exception);
    Frame();
    EXPECT_EQ(Log::Count(LogType::Exception), before + 1);
    EXPECT_NE(std::find(Events().begin(), Events().end(), "A.Update"), Events().end());
}

TEST_F(LifecycleTest, DestroyWithDelayUsesGameTime) {
    auto go = GameObject::Create("obj");
    Object::Destroy(go.get(), 0.5f);
    // 1/32 is exact in binary, so the frame times add up without rounding. The 15 frames are one
    // short of 16/32 = 0.5 s.
    Frames(15, 1.0 / 32);  // 0.46875 s
    EXPECT_FALSE(go->IsDestroyed());
    Time::SetTimeScale(0);
    // These 20 frames would pass the due time easily if real time counted.
    Frames(20, 1.0 / 32);
    EXPECT_FALSE(go->IsDestroyed()) << "time scale 0 holds game time";
    Time::SetTimeScale(1);
    // The 16th counted frame brings game time to exactly 0.5 s, and that is enough.
    Frames(1, 1.0 / 32);
    EXPECT_TRUE(go->IsDestroyed());
}

TEST_F(LifecycleTest, DestroyedButReferenced) {
    auto parent = GameObject::Create("parent");
    auto child = GameObject::Create("child");
    child->transform()->SetParent(parent->transform());
    auto* r = AddRecorder(child.get(), "C");
    // This pointer keeps the component's memory past the destruction of its object and, further
    // down, past the release of that object.
    std::shared_ptr<Recorder> held = Share(r);
    std::weak_ptr<GameObject> weakParent = parent;

    Object::Destroy(parent.get());
    Frame();
    EXPECT_TRUE(parent->IsDestroyed());
    EXPECT_TRUE(child->IsDestroyed()) << "children go with their parent";
    EXPECT_TRUE(held->IsDestroyed());
    // IsAlive is false for a destroyed component even though the pointer is not null.
    EXPECT_FALSE(IsAlive(held));
    EXPECT_EQ(held->id, "C") << "memory stays valid for holders";
    EXPECT_EQ(GameObject::Find("child"), nullptr);
    // Destruction also takes the child out of its parent, so no link to the destroyed parent
    // remains.
    EXPECT_EQ(child->transform()->parent(), nullptr);
    EXPECT_EQ(World::ObjectCount(), 0);
    auto live = GameObject::Create("live");
    child->transform()->SetParent(live->transform());
    EXPECT_EQ(live->transform()->childCount(), 0) << "a destroyed object cannot rejoin a hierarchy";
    Object::DestroyImmediate(live.get());

    // The test held the last strong reference, so the weak pointer expires here.
    parent.reset();
    EXPECT_TRUE(weakParent.expired()) << "the engine holds no reference once destroyed";
    child.reset();
    // The back pointer must read as null, because the object it referred to has been freed while
    // the component is still held.
    EXPECT_EQ(held->gameObject(), nullptr) << "a component outliving its object sees no object";
    Object::Destroy(held.get());  // harmless
    Frame();
}

// Held by nothing but the engine, so that an early free would show (AddressSanitizer).
class SelfDestroyer : public Behaviour {
public:
    bool wholeObject = true;
    int after = 0;
    void Update() override {
        if (wholeObject) Object::DestroyImmediate(gameObject());
        else Object::DestroyImmediate(this);
        after = 1;  // still allocated until the phase ends
        Events().push_back(IsDestroyed() ? "destroyed, went on" : "alive");
    }
};

TEST_F(LifecycleTest, CallbacksMayDestroyTheirOwnObjectAtOnceAndGoOn) {
    std::weak_ptr<GameObject> weak;
    {
        auto go = GameObject::Create("a");
        go->AddComponent<SelfDestroyer>();
        weak = go;
        auto part = GameObject::Create("b");
        part->AddComponent<SelfDestroyer>()->wholeObject = false;
    }
    Frame();
    EXPECT_EQ(Events(), (std::vector<std::string>{"destroyed, went on", "destroyed, went on"}));
    EXPECT_TRUE(weak.expired()) << "freed once the phase is over";
    // Only the component of "b" was destroyed, so its object stays.
    EXPECT_NE(GameObject::Find("b"), nullptr);

    auto* host = GameObject::Create("host")->AddComponent<Quiet>();
    int step = 0;
    // A coroutine keeps its parameters in its own frame, but captures would live in the temporary
    // lambda, which is gone by the time the routine resumes. So the pointers are passed as
    // arguments.
    host->StartRoutine([](Quiet* h, int* step) -> Routine {
        co_await NextFrame{};
        Object::DestroyImmediate(h->gameObject());
        *step = h->IsDestroyed() ? 2 : 1;
    }(host, &step));
    Frame();
    // 2 means the routine ran on after destroying its own host, 1 that the host was not marked
    // destroyed, and 0 that the routine did not get that far.
    EXPECT_EQ(step, 2);
    EXPECT_EQ(GameObject::Find("host"), nullptr);
}

// Moves its object out of the hierarchy being destroyed.
class Escaper : public Behaviour {
public:
    Transform* refuge = nullptr;
    // Runs while the parent is being destroyed, the moment at which a move could leave the child
    // half destroyed.
    void OnDestroy() override { transform()->SetParent(refuge); }
};

TEST_F(LifecycleTest, AChildCannotEscapeItsParentsDestruction) {
    auto refuge = GameObject::Create("refuge");
    auto parent = GameObject::Create("parent");
    auto child = GameObject::Create("child");
    child->transform()->SetParent(parent->transform());
    child->AddComponent<Escaper>()->refuge = refuge->transform();
    Object::DestroyImmediate(parent.get());
    EXPECT_TRUE(child->IsDestroyed()) << "not left half destroyed under another parent";
    EXPECT_EQ(refuge->transform()->childCount(), 0);
}

TEST_F(LifecycleTest, DestroyComponentOnlyAndTransformRefused) {
    auto go = GameObject::Create("obj");
    auto* r = AddRecorder(go.get(), "A");
    Events().clear();
    Object::DestroyImmediate(r);
    EXPECT_EQ(Events(), (std::vector<std::string>{"A.OnDisable", "A.OnDestroy"}));
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    long errors = Log::Count(LogType::Error);
    // A transform cannot be removed on its own: the call logs one error and changes nothing.
    Object::DestroyImmediate(go->transform());
    EXPECT_EQ(Log::Count(LogType::Error), errors + 1);
    EXPECT_FALSE(go->IsDestroyed());
}

TEST_F(LifecycleTest, FindByNamePathAndTag) {
    auto a = GameObject::Create("a");
    auto b = GameObject::Create("b");
    auto c = GameObject::Create("c");
    b->transform()->SetParent(a->transform());
    c->transform()->SetParent(b->transform());
    c->SetTag("MainCamera");
    // A plain name matches at any depth; a name with slashes is a path from a root, with or
    // without a leading slash.
    EXPECT_EQ(GameObject::Find("c"), c.get());
    EXPECT_EQ(GameObject::Find("a/b/c"), c.get());
    EXPECT_EQ(GameObject::Find("/a/b"), b.get());
    EXPECT_EQ(GameObject::Find("b/c"), nullptr) << "paths start at a root";
    EXPECT_EQ(GameObject::FindWithTag("MainCamera"), c.get());
    b->SetActive(false);
    EXPECT_EQ(GameObject::Find("c"), nullptr) << "inactive objects are not found";
    EXPECT_EQ(a->transform()->Find("b/c"), c->transform()) << "the transform lookup sees inactive children";
    // Lookup by type name gives null for an unknown type instead of failing.
    EXPECT_EQ(a->GetComponent("Transform"), a->transform());
    EXPECT_EQ(a->GetComponent("NoSuchType"), nullptr);
}

TEST_F(LifecycleTest, LayersByName) {
    // The layer table is static, so the test starts from the defaults and puts them back at the
    // end.
    LayerMask::ResetLayers();
    EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
    EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
    EXPECT_EQ(LayerMask::NameToLayer("Plane"), 8);
    EXPECT_EQ(LayerMask::NameToLayer("nope"), -1);
    EXPECT_EQ(LayerMask::LayerToName(2), "Ignore Raycast");
    // 40 is past the last layer, as a mask has 32 bits, and gives an empty name.
    EXPECT_EQ(LayerMask::LayerToName(40), "");
    std::string error;
    // Layer 99 is out of range, so the call reports failure.
    EXPECT_FALSE(LayerMask::ConfigureLayers(nlohmann::json{{"9", "Enemies"}, {"99", "x"}}, &error));
    EXPECT_EQ(LayerMask::NameToLayer("Enemies"), 9) << "valid entries still apply";
    // Bits 0 and 9: 1 + 512 = 513.
    EXPECT_EQ(LayerMask::GetMask({"Default", "Enemies"}), (1u << 0) | (1u << 9));
    LayerMask::ResetLayers();
}

class Manager : public Behaviour {
public:
    static Manager* GetInstance() { return FindOrCreateSingleton<Manager>("Manager"); }
};

TEST_F(LifecycleTest, SingletonFindsOrCreatesAndSurvives) {
    Manager* m = Manager::GetInstance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->gameObject()->name(), "Manager");
    // Moved to the scene that survives loading, so that a scene change does not destroy it.
    EXPECT_EQ(m->gameObject()->scene(), GameObject::kDontDestroyOnLoadScene);
    EXPECT_EQ(Manager::GetInstance(), m);
    // Removes the first instance, so that the next lookup has to find another one.
    Object::DestroyImmediate(m->gameObject());

    auto existing = GameObject::Create("Holder");
    // Placed on an object called "Holder", so its name tells a found instance from a created one.
    auto* own = existing->AddComponent<Manager>();
    EXPECT_EQ(Manager::GetInstance(), own) << "an active instance in the scene is taken";
    EXPECT_EQ(existing->scene(), GameObject::kDontDestroyOnLoadScene);

    // Freed with everything else: the next call makes a new one (no dangling record).
    existing.reset();
    World::Clear();
    Manager* fresh = Manager::GetInstance();
    ASSERT_NE(fresh, nullptr);
    // The name is "Manager" and not "Holder", so this is a new instance.
    EXPECT_EQ(fresh->gameObject()->name(), "Manager");
}

}  // namespace
