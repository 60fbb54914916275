/*
 * Builds worlds from JSON documents and checks the objects, references, events and errors that
 * come out. Documents go either straight to SceneLoader or through files in a temporary directory,
 * which Resources and SceneManager look up under a game root and a shell root. Door is the test
 * component: its fields cover the value and reference kinds a document can set, and its callbacks
 * write to a shared event list that shows the order of creation and destruction. The world, the
 * scene manager, the resource roots and that list are static, so the fixture resets them around
 * each test. Queued loads take effect only when ProcessPendingLoads is called.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/layers.h"
#include "engine/core/transform.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/scene/resources.h"
#include "engine/scene/scene_loader.h"
#include "engine/scene/scene_manager.h"
#include "temp_dir.h"

using namespace engine;

// A field type of another module whose loader throws.
struct Fragile {};
namespace engine {
// The specialisation has to be declared before Brittle's field is registered, since that is where
// the codec for the field type is chosen.
template <>
struct FieldCodec<Fragile> {
    static constexpr bool isReference = false;
    // Throws whatever the JSON holds, so a document with this field fails in the middle of
    // building and not in validation.
    static bool Load(const Json&, Fragile&, LoadContext&) { throw std::runtime_error("fragile field"); }
    static void Write(const Fragile&, Json& j, WriteContext&) { j = nullptr; }
};
}  // namespace engine

namespace {

// Registered only by the test that needs it; the fixture registers just the core components and
// Door.
class Brittle : public Behaviour {
public:
    Fragile part;
};

// One list for the whole process, made on first use. SetUp empties it, so a test sees only its own
// events.
std::vector<std::string>& Events() {
    static std::vector<std::string> e;
    return e;
}

// The initial values matter: a field whose JSON value is refused keeps them, and the tests compare
// against them, such as speed 1 and count 0.
class Door : public Behaviour {
public:
    float speed = 1;
    int count = 0;
    uint8_t small = 0;
    std::string label;
    // The three references resolve differently: target to an object, handle to its transform, and
    // other to a component on it that is named in the document.
    GameObject* target = nullptr;
    Transform* handle = nullptr;
    std::shared_ptr<Door> other;
    glm::vec3 offset{0};
    // glm takes w first, so this is the identity rotation. Documents give rotations as Euler
    // degrees.
    glm::quat turn{1, 0, 0, 0};
    void Awake() override { Events().push_back("Awake " + gameObject()->name()); }
    void OnDestroy() override { Events().push_back("OnDestroy " + gameObject()->name()); }
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterCoreComponents();
        TypeRegistry::Register<Door>("Door")
            .Field("speed", &Door::speed)
            .Field("count", &Door::count)
            .Field("small", &Door::small)
            .Field("label", &Door::label)
            .Field("target", &Door::target)
            .Field("handle", &Door::handle)
            .Field("other", &Door::other)
            .Field("offset", &Door::offset)
            .Field("turn", &Door::turn);
        // Leftovers of an earlier test go before the roots are set. The event list is emptied
        // last, so an OnDestroy raised by this clearing would not show up in the test.
        World::Clear();
        SceneManager::Reset();
        // The order is the search order: a file under game hides one of the same path under shell.
        Resources::SetRoots({(dir / "game").string(), (dir / "shell").string()});
        Events().clear();
    }
    void TearDown() override {
        World::Clear();
        SceneManager::Reset();
        // The temporary directory goes away with the fixture, so the roots must not keep pointing
        // into it.
        Resources::SetRoots({});
    }
    testing_support::TempDir dir;
};

// Three faults are planted here: an unknown component type, a string for speed, and a reference to
// an object that does not exist. House also refers to Garden, which comes later in the array, so
// references can be resolved only after all objects have been created.
const char* kHouse = R"({
  "objects": [
    { "name": "House", "layer": "Plane", "tag": "Home",
      "transform": { "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2] },
      "components": [
        { "type": "Door", "fields": { "speed": 2.5, "label": "front", "target": {"$ref": "House/Hall/Lamp"},
                                      "handle": {"$ref": "Garden"}, "other": {"$ref": "Garden", "component": "Door"},
                                      "offset": [1, 0, 0], "turn": [0, 0, 90] } },
        { "type": "NoSuchThing" },
        { "type": "Door", "enabled": false, "fields": { "speed": "fast", "target": {"$ref": "Nowhere"} } }
      ],
      "children": [
        { "name": "Hall", "active": false, "children": [ { "name": "Lamp" } ] }
      ] },
    { "name": "Garden", "components": [ { "type": "Door" } ] },
    { "name": "Menu", "rectTransform": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-10, -10] } }
  ]
})";

TEST_F(SceneTest, BuildsObjectsComponentsAndReferences) {
    BuildResult built;
    std::string error;
    ASSERT_TRUE(SceneLoader::BuildScene(nlohmann::json::parse(kHouse), "house.json", &built, &error)) << error;
    ASSERT_EQ(built.roots.size(), 3u);
    GameObject* house = built.roots[0].get();
    // The document gives the layer by name; "Plane" stands for number 8.
    EXPECT_EQ(house->layer(), 8);
    EXPECT_EQ(house->tag(), "Home");
    EXPECT_EQ(house->transform()->localPosition(), glm::vec3(1, 2, 3));
    EXPECT_NEAR(house->transform()->localEulerAngles().y, 90, 1e-3);
    // Find starts below the object it is called on, so the path leaves out "House", while a $ref
    // begins with the root's name. The inactive Hall does not stop the search.
    Transform* lamp = house->transform()->Find("Hall/Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_FALSE(lamp->gameObject()->activeInHierarchy());

    auto doors = house->GetComponents<Door>();
    ASSERT_EQ(doors.size(), 2u) << "the unknown type is left out, the rest loads";
    Door* d = doors[0];
    EXPECT_EQ(d->speed, 2.5f);
    EXPECT_EQ(d->label, "front");
    EXPECT_EQ(d->target, lamp->gameObject());
    EXPECT_EQ(d->handle, built.roots[1]->transform());
    EXPECT_EQ(d->other.get(), built.roots[1]->GetComponent<Door>());
    EXPECT_EQ(d->offset, glm::vec3(1, 0, 0));
    EXPECT_NEAR(QuatToEuler(d->turn).z, 90, 1e-3);
    // Being disabled does not hold back Awake, which is why "Awake House" is expected twice below.
    EXPECT_FALSE(doors[1]->enabled());
    EXPECT_EQ(doors[1]->speed, 1.0f) << "a bad value keeps the default";
    EXPECT_EQ(doors[1]->target, nullptr);
    EXPECT_EQ(built.warnings.size(), 3u);  // unknown type, bad speed, unresolved reference

    // A "rectTransform" key makes the object carry a RectTransform in place of a plain Transform,
    // so the cast gives null for an object without it.
    auto* menu = dynamic_cast<RectTransform*>(built.roots[2]->transform());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->sizeDelta(), glm::vec2(-10, -10));

    // Awake ran once everything existed (both doors of House, the Garden door; none on inactive objects).
    EXPECT_EQ(Events(), (std::vector<std::string>{"Awake House", "Awake House", "Awake Garden"}));
}

TEST_F(SceneTest, MalformedDocumentsCreateNothing) {
    // Each case pairs a document with a piece of the message it must give. The third shows that
    // errors inside children carry the path of names, "a/b".
    struct Case {
        const char* doc;
        const char* expect;
    } cases[] = {
        {R"({"objects": {}})", "\"objects\" array"},
        {R"({"objects": [{"name": 5}]})", "\"name\" must be a string"},
        {R"({"objects": [{"name": "a", "children": [{"name": "b", "components": [{"fields": {}}]}]}]})",
         "a/b: each component needs a \"type\""},
        {R"({"objects": [{"name": "a", "layer": true}]})", "\"layer\""},
    };
    for (const auto& c : cases) {
        std::string error;
        // The result pointer may be null when the caller wants only the verdict and the message.
        EXPECT_FALSE(SceneLoader::BuildScene(nlohmann::json::parse(c.doc), "bad.json", nullptr, &error)) << c.doc;
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        // A fault deep in a document must not leave its parents behind, so the world is checked
        // after each case.
        EXPECT_EQ(World::ObjectCount(), 0);
    }
    // Found by the fuzzer: a number too large for a double throws another kind of exception.
    dir.Write("game/scenes/Huge.json", R"({"objects":[{"name":"a","transform":{"position":[1e99999,0,0]}}]})");
    std::string huge;
    EXPECT_FALSE(SceneManager::LoadSceneNow("Huge", LoadSceneMode::Single, &huge));
    EXPECT_NE(huge.find("Huge.json: a number is out of range"), std::string::npos) << huge;
    dir.Write("game/Prefabs/Huge.json", R"({"name":"a","components":[{"type":"Door","fields":{"speed":9e999}}]})");
    // LoadTemplate has no error parameter; a null result is how the caller learns of the failure.
    EXPECT_EQ(Resources::LoadTemplate("Prefabs/Huge"), nullptr);
    dir.Write("broken.json", "{\n  \"objects\": [\n    oops ]\n}");
    nlohmann::json doc;
    std::string error;
    EXPECT_FALSE(SceneLoader::ReadJsonFile((dir / "broken.json").string(), &doc, &error));
    EXPECT_NE(error.find("broken.json:3:5"), std::string::npos) << error;
    dir.Write("huge.json", R"({"objects": [{"name": "a", "transform": {"position": [1e999, 0, 0]}}]})");
    EXPECT_FALSE(SceneLoader::ReadJsonFile((dir / "huge.json").string(), &doc, &error));
    EXPECT_NE(error.find("huge.json: a number is out of range"), std::string::npos) << error;
}

// An object nested `levels` deep through "children".
std::string Nested(int levels) {
    // Nested(n) gives n + 1 objects: n named "n" and the leaf. Nested(1) is one object "n" whose
    // children hold just the leaf.
    std::string s;
    for (int i = 0; i < levels; ++i) s += R"({"name":"n","children":[)";
    s += R"({"name":"leaf"})";
    for (int i = 0; i < levels; ++i) s += "]}";
    return s;
}

// Deep documents fail with a clear error instead of overflowing the stack (parser, validator, builder).
TEST_F(SceneTest, DeeplyNestedScenesAndTemplatesAreRefused) {
    // Each level opens two JSON brackets, an object and its children array. 200 levels in a scene
    // are 2 + 400 + 1 = 403 deep, below the 512 limit of the text, and so reach the limit of 128
    // objects; 8000 levels fail at the first limit.
    struct Case {
        int levels;
        const char* expect;
    } cases[] = {
        {8000, "nested deeper than 512 levels"},  // refused before parsing
        {200, "objects nested deeper than 128 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        dir.Write("game/scenes/Deep.json", R"({"objects":[)" + Nested(c.levels) + "]}");
        std::string error;
        EXPECT_FALSE(SceneManager::LoadSceneNow("Deep", LoadSceneMode::Single, &error));
        EXPECT_NE(error.find("Deep.json"), std::string::npos) << error;
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        dir.Write("game/Prefabs/Deep.json", Nested(c.levels));
        EXPECT_EQ(Resources::LoadTemplate("Prefabs/Deep"), nullptr);
        EXPECT_EQ(World::ObjectCount(), 0);
    }
    // 127 levels and the leaf make 128 objects, the deepest scene that is still accepted.
    dir.Write("game/scenes/Fine.json", R"({"objects":[)" + Nested(127) + "]}");
    std::string error;
    EXPECT_TRUE(SceneManager::LoadSceneNow("Fine", LoadSceneMode::Single, &error)) << error;
    EXPECT_EQ(World::ObjectCount(), 128);
}

TEST_F(SceneTest, SingleLoadKeepsSurvivorsAndRaisesTheEvent) {
    dir.Write("game/scenes/First.json", R"({"objects": [{"name": "Old", "components": [{"type": "Door"}]},
                                                           {"name": "Keeper", "components": [{"type": "Door"}]}]})");
    dir.Write("shell/scenes/Second.json", R"({"objects": [{"name": "New", "components": [{"type": "Door"}]}]})");
    dir.Write("game/scenes/Bad.json", R"({"objects": 3})");
    dir.Write("game/scenes/BadChild.json", R"({"objects": [{"name": "X", "children": [{"name": 5}]}]})");
    std::vector<std::string> loaded;
    // The handler holds loaded by reference, so it has to be removed before this test returns. It
    // also writes to the event list, which places the callback among the Awake and OnDestroy
    // calls.
    int id = SceneManager::AddSceneLoaded([&](const Scene& s, LoadSceneMode) {
        loaded.push_back(s.name);
        Events().push_back("loaded " + s.name);
    });

    auto op = SceneManager::LoadScene("First");
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(GameObject::Find("Old"), nullptr) << "loads wait for the scene-load phase";
    SceneManager::ProcessPendingLoads();
    EXPECT_TRUE(op->IsDone() && op->succeeded());
    EXPECT_EQ(SceneManager::GetActiveScene().name, "First");
    // The mark is set after First is loaded and before the next single load, which would otherwise
    // destroy Keeper with the rest.
    Object::DontDestroyOnLoad(GameObject::Find("Keeper"));
    Events().clear();

    SceneManager::LoadScene("Second");
    SceneManager::ProcessPendingLoads();
    // The old scene is torn down first, then the new objects wake, and the handler runs last.
    // Keeper appears in neither role: it is not destroyed and does not wake again.
    EXPECT_EQ(Events(), (std::vector<std::string>{"OnDestroy Old", "Awake New", "loaded Second"}));
    EXPECT_NE(GameObject::Find("Keeper"), nullptr);
    EXPECT_EQ(GameObject::Find("Old"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Second");

    // Missing and malformed scenes change nothing.
    long errors = Log::Count(LogType::Error);
    auto missing = SceneManager::LoadScene("Nowhere");
    SceneManager::LoadScene("Bad");
    SceneManager::LoadScene("BadChild");
    // A name that climbs out of the scenes directory fails like a missing scene. The four loads
    // queued here log one error each.
    SceneManager::LoadScene("../escape");
    SceneManager::ProcessPendingLoads();
    EXPECT_TRUE(missing->IsDone());
    EXPECT_FALSE(missing->succeeded());
    EXPECT_EQ(Log::Count(LogType::Error), errors + 4);
    EXPECT_NE(GameObject::Find("New"), nullptr);
    // A single load must find its file and accept it before it unloads anything; otherwise these
    // failures would have left an empty world.
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Second");

    SceneManager::RemoveSceneLoaded(id);
    std::string error;
    // LoadSceneNow does not go through the queue, and as the handler is gone, loaded still holds
    // two names afterwards.
    ASSERT_TRUE(SceneManager::LoadSceneNow("First", LoadSceneMode::Additive, &error)) << error;
    EXPECT_EQ(loaded, (std::vector<std::string>{"First", "Second"}));
    EXPECT_NE(GameObject::Find("New"), nullptr) << "additive keeps what is loaded";
}

TEST_F(SceneTest, ExceptionsOfLoadersAndHandlersAreLoggedAndTheFrameGoesOn) {
    TypeRegistry::Register<Brittle>("Brittle").Field("part", &Brittle::part);
    dir.Write("game/scenes/Brittle.json",
              R"({"objects": [{"name": "B", "components": [{"type": "Brittle", "fields": {"part": 1}}]}]})");
    dir.Write("game/scenes/Plain.json", R"({"objects": [{"name": "P"}]})");
    // An int is not a std::exception, so a handler that catches only those would let it through.
    int id = SceneManager::AddSceneLoaded([](const Scene&, LoadSceneMode) { throw 42; });
    long exceptions = Log::Count(LogType::Exception);
    auto brittle = SceneManager::LoadScene("Brittle");
    auto plain = SceneManager::LoadScene("Plain");
    SceneManager::ProcessPendingLoads();
    SceneManager::RemoveSceneLoaded(id);
    // A failed load still counts as done, so code that waits on IsDone() does not wait forever;
    // succeeded() tells the two apart.
    EXPECT_TRUE(brittle->IsDone());
    EXPECT_FALSE(brittle->succeeded());
    EXPECT_TRUE(plain->IsDone() && plain->succeeded()) << "the next queued load still runs";
    // One exception comes from the field loader in Brittle, the other from the handler after
    // Plain. The handler's exception does not turn Plain into a failed load.
    EXPECT_EQ(Log::Count(LogType::Exception), exceptions + 2);
    EXPECT_NE(GameObject::Find("P"), nullptr);
}

TEST_F(SceneTest, TemplatesAreAssetsUntilInstantiated) {
    dir.Write("shell/Prefabs/Panel.json", R"({"name": "Panel", "rectTransform": {"sizeDelta": [300, 200]},
        "components": [{"type": "Door", "fields": {"target": {"$ref": "Panel/Close"}}}],
        "children": [{"name": "Close", "rectTransform": {}}]})");
    dir.Write("game/Prefabs/Panel2.json", R"({"objects": [{"name": "Panel2"}]})");
    dir.Write("game/texts/hello.txt", "你好");

    auto tpl = Resources::LoadTemplate("Prefabs/Panel");
    ASSERT_NE(tpl, nullptr);
    EXPECT_TRUE(tpl->isAsset());
    EXPECT_EQ(Resources::LoadTemplate("Prefabs/Panel"), tpl) << "cached";
    EXPECT_EQ(GameObject::Find("Panel"), nullptr) << "a template is not a scene object";
    EXPECT_TRUE(Events().empty()) << "its behaviours never run";
    EXPECT_EQ(World::ObjectCount(), 0);

    // The second argument gives the canvas a RectTransform, which the static_cast below depends
    // on.
    auto canvas = GameObject::Create("Canvas", true);
    static_cast<RectTransform*>(canvas->transform())->SetSizeDelta({1080, 1920});
    auto panel = Object::Instantiate(tpl.get(), canvas->transform());
    EXPECT_EQ(panel->name(), "Panel(Clone)");
    EXPECT_FALSE(panel->isAsset());
    EXPECT_EQ(GameObject::Find("Panel(Clone)"), panel.get());
    // The template's reference to its own Close has to be moved to the clone's Close; kept as it
    // was, the copy would act on the shared template.
    EXPECT_EQ(panel->GetComponent<Door>()->target, panel->transform()->Find("Close")->gameObject());
    EXPECT_EQ(Events(), (std::vector<std::string>{"Awake Panel(Clone)"}));
    EXPECT_EQ(static_cast<RectTransform*>(panel->transform())->anchoredPosition(), glm::vec2(0, 0));

    long errors = Log::Count(LogType::Error);
    // Destroying the template and destroying one of its components are both refused, with one
    // error each. As templates are cached, a destroyed one would be missing for later callers.
    Object::Destroy(tpl.get());
    Object::DestroyImmediate(tpl->GetComponent<Door>());
    EXPECT_EQ(Log::Count(LogType::Error), errors + 2);
    EXPECT_TRUE(IsAlive(tpl)) << "templates cannot be destroyed";
    EXPECT_NE(tpl->GetComponent<Door>(), nullptr);

    // A template file may also wrap its object in an "objects" array, as a scene does.
    EXPECT_NE(Resources::LoadTemplate("Prefabs/Panel2"), nullptr);
    // Load picks the asset type from the file it finds: a GameObject for the JSON template, a
    // TextAsset for the text. The path is given without an extension.
    EXPECT_NE(std::dynamic_pointer_cast<GameObject>(Resources::Load("Prefabs/Panel")), nullptr);
    auto text = std::dynamic_pointer_cast<TextAsset>(Resources::Load("texts/hello"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "你好");
    EXPECT_EQ(Resources::LoadTemplate("Prefabs/Missing"), nullptr);
    // Paths that climb upwards, absolute paths and "." segments are refused, while brackets and
    // underscores in names are allowed.
    EXPECT_EQ(Resources::LoadText("../secret"), nullptr);
    EXPECT_EQ(Resources::LoadText("/etc/passwd"), nullptr);
    EXPECT_FALSE(Resources::IsSafePath("a/./b"));
    EXPECT_TRUE(Resources::IsSafePath("Prefabs/UI_Root(2D)"));
}

TEST_F(SceneTest, IntegerFieldsRefuseValuesOutOfRange) {
    struct Case {
        const char* fields;
        int count;
        int small;
    } cases[] = {
        {R"({"count": 7, "small": 255})", 7, 255},
        {R"({"count": 1e300, "small": 256})", 0, 0},
        {R"({"count": -3000000000, "small": -1})", 0, 0},
        {R"({"count": 18446744073709551615, "small": 2.5})", 0, 2},
    };
    for (const auto& c : cases) {
        std::string doc = std::string(R"({"name": "D", "components": [{"type": "Door", "fields": )") + c.fields + "}]}";
        std::string error;
        auto tpl = SceneLoader::BuildTemplate(nlohmann::json::parse(doc), "ints", &error);
        // A value out of range costs only its own field; the template is still built.
        ASSERT_NE(tpl, nullptr) << error;
        EXPECT_EQ(tpl->GetComponent<Door>()->count, c.count) << c.fields;
        EXPECT_EQ(tpl->GetComponent<Door>()->small, c.small) << c.fields;
    }
}

TEST_F(SceneTest, GameResourcesOverrideTheShells) {
    dir.Write("shell/Prefabs/Box.json", R"({"name": "ShellBox"})");
    dir.Write("game/Prefabs/Box.json", R"({"name": "GameBox"})");
    // Both roots hold Prefabs/Box, so the name inside the file tells which one was read.
    EXPECT_EQ(Resources::LoadTemplate("Prefabs/Box")->name(), "GameBox");
}

TEST_F(SceneTest, WrittenObjectsLoadBackTheSame) {
    BuildResult built;
    std::string error;
    ASSERT_TRUE(SceneLoader::BuildScene(nlohmann::json::parse(kHouse), "house.json", &built, &error)) << error;
    // Only House is written, so Garden, which handle and other refer to, lies outside the
    // document.
    nlohmann::json written = SceneLoader::WriteObject(*built.roots[0]);
    auto copy = SceneLoader::BuildTemplate(written, "written", &error);
    ASSERT_NE(copy, nullptr) << error;
    // Comparing the JSON of the copy with the JSON it was built from covers everything the writer
    // puts out, children and disabled components included.
    EXPECT_EQ(SceneLoader::WriteObject(*copy), written);
    Door* d = copy->GetComponent<Door>();
    EXPECT_EQ(d->target, copy->transform()->Find("Hall/Lamp")->gameObject());
    EXPECT_EQ(d->handle, nullptr) << "references out of the object are written as null";
}

}  // namespace
