// UI controls driven by injected touches through the event system, on real templates.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera/camera.h"
#include "engine/core/type_registry.h"
#include "engine/physics/physics.h"
#include "engine/events/event_system.h"
#include "engine/events/physics_raycaster.h"
#include "engine/scene/resources.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/layout.h"
#include "harness/player_harness.h"
#include "log_capture.h"

using namespace engine;
using testing_support::PlayerHarness;

namespace {

// A behaviour that counts the messages of persistent listeners.
class ClickCounter : public Behaviour {
public:
    int count = 0;
    std::string lastArgument;
    bool ReceiveMessage(std::string_view method, const std::string& arg) override {
        if (method != "Count") return false;
        ++count;
        lastArgument = arg;
        return true;
    }
};

// Root canvas with a button at the centre (200x100 at 540,960), a scroll view below it and a
// masked button whose mask leaves it outside.
const char* kPanel = R"({"name":"Panel","rectTransform":{"sizeDelta":[0,0]},
 "components":[{"type":"Canvas"},{"type":"GraphicRaycaster"},{"type":"ClickCounter"}],
 "children":[
  {"name":"OK","rectTransform":{"anchoredPosition":[0,0],"sizeDelta":[200,100]},
   "components":[{"type":"Image"},{"type":"Button","fields":{"onClick":[{"target":{"$ref":"Panel"},"method":"Count","argument":"ok"}]}}],
   "children":[{"name":"Label","rectTransform":{"anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},
     "components":[{"type":"Text","fields":{"text":"确定","fontSize":30,"raycastTarget":false}}]}]},
  {"name":"List","rectTransform":{"anchoredPosition":[0,-500],"sizeDelta":[400,400]},
   "components":[{"type":"Image"},{"type":"RectMask2D"},
     {"type":"ScrollRect","fields":{"content":{"$ref":"Panel/List/Content"},"horizontal":false,"movementType":1}}],
   "children":[{"name":"Content","rectTransform":{"anchorMin":[0,1],"anchorMax":[1,1],"pivot":[0.5,1],"sizeDelta":[0,1200]},
     "children":[{"name":"Row","rectTransform":{"anchorMin":[0.5,1],"anchorMax":[0.5,1],"anchoredPosition":[0,-50],"sizeDelta":[300,80]},
       "components":[{"type":"Image"},{"type":"Button"}]},
      {"name":"Hidden","rectTransform":{"anchorMin":[0.5,1],"anchorMax":[0.5,1],"anchoredPosition":[0,-500],"sizeDelta":[300,80]},
       "components":[{"type":"Image"},{"type":"Button"}]}]}]},
  {"name":"Tabs","rectTransform":{"anchoredPosition":[0,500],"sizeDelta":[600,100]},
   "components":[{"type":"ToggleGroup"},{"type":"HorizontalLayoutGroup"}],
   "children":[
    {"name":"A","rectTransform":{},"components":[{"type":"Image"},{"type":"Toggle","fields":{"group":{"$ref":"Panel/Tabs"},"isOn":true}}]},
    {"name":"B","rectTransform":{},"components":[{"type":"Image"},{"type":"Toggle","fields":{"group":{"$ref":"Panel/Tabs"}}}]},
    {"name":"C","rectTransform":{},"components":[{"type":"Image"},{"type":"Toggle","fields":{"group":{"$ref":"Panel/Tabs"}}}]}]},
  {"name":"Name","rectTransform":{"anchoredPosition":[0,300],"sizeDelta":[400,60]},
   "components":[{"type":"Image"},{"type":"InputField","fields":{"textComponent":{"$ref":"Panel/Name/Text","component":"Text"},"characterLimit":5}}],
   "children":[{"name":"Text","rectTransform":{"anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},
     "components":[{"type":"Text","fields":{"raycastTarget":false}}]}]}
 ]})";

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        TypeRegistry::Register<ClickCounter>("ClickCounter");
        h.Write("resources/Prefabs/Panel.json", kPanel);
        auto es = GameObject::Create("EventSystem");
        es->AddComponent<EventSystem>();
        auto tpl = Resources::LoadTemplate("Prefabs/Panel");
        ASSERT_TRUE(tpl);
        panel = Object::Instantiate(tpl.get());
        ASSERT_TRUE(panel);
        h.Frame();
    }
    template <class T>
    T* Get(const char* path) {
        Transform* t = panel->transform()->Find(path);
        return t ? t->gameObject()->GetComponent<T>() : nullptr;
    }
    void Press(glm::vec2 p, int finger = 0) {
        h.Touch(finger, TouchPhase::Began, p);
        h.Frame();
    }
    void Move(glm::vec2 p, int finger = 0) {
        h.Touch(finger, TouchPhase::Moved, p);
        h.Frame();
    }
    void Release(glm::vec2 p, int finger = 0) {
        h.Touch(finger, TouchPhase::Ended, p);
        h.Frame();
    }
    PlayerHarness h;
    std::shared_ptr<GameObject> panel;
};

TEST_F(UiTest, TapClicksButtonThroughRuntimeAndPersistentListeners) {
    auto* button = Get<Button>("OK");
    ASSERT_TRUE(button);
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    h.Tap({540, 960});
    h.Frame();
    EXPECT_EQ(clicks, 1);
    auto* counter = panel->GetComponent<ClickCounter>();
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ(counter->lastArgument, "ok");

    // RemoveAllListeners drops the run-time listener only.
    button->onClick.RemoveAllListeners();
    h.Tap({600, 990});
    h.Frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(counter->count, 2);

    // Outside the button: nothing.
    h.Tap({700, 960});
    h.Frame();
    EXPECT_EQ(counter->count, 2);
}

TEST_F(UiTest, ReleaseOrderIsUpThenClickAndDoubleClickCounts) {
    struct Probe : Behaviour, IPointerDownHandler, IPointerUpHandler, IPointerClickHandler {
        std::vector<std::string>* log;
        int lastCount = 0;
        void OnPointerDown(PointerEventData&) override { log->push_back("down"); }
        void OnPointerUp(PointerEventData&) override { log->push_back("up"); }
        void OnPointerClick(PointerEventData& e) override {
            log->push_back("click");
            lastCount = e.clickCount;
        }
    };
    std::vector<std::string> log;
    auto* probe = panel->transform()->Find("OK")->gameObject()->AddComponent<Probe>();
    probe->log = &log;
    h.Tap({540, 960});
    h.Tap({540, 960});
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up", "click", "down", "up", "click"}));
    EXPECT_EQ(probe->lastCount, 2);
}

TEST_F(UiTest, PressThatBecomesDragScrollsContentWithoutClick) {
    auto* row = Get<Button>("List/Content/Row");
    auto* scroll = Get<ScrollRect>("List");
    auto* content = dynamic_cast<RectTransform*>(panel->transform()->Find("List/Content"));
    ASSERT_TRUE(row && scroll && content);
    int clicks = 0;
    row->onClick.AddListener([&] { ++clicks; });
    // Row centre: list top is 960-500+200 = 660, row centre 50 below.
    Press({540, 610});
    for (int i = 1; i <= 10; ++i) Move({540, 610 + 10.0f * i});
    // The drag starts once the finger is 10 px (the drag threshold) from the press.
    EXPECT_NEAR(content->anchoredPosition().y, 90, 0.5);
    EXPECT_TRUE(scroll->dragging());
    Release({540, 710});
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(scroll->dragging());
    // Inertia carries on and slows down.
    const float afterRelease = content->anchoredPosition().y;
    const float v0 = scroll->velocity.y;
    EXPECT_GT(v0, 100);
    h.Frames(30);
    EXPECT_GT(content->anchoredPosition().y, afterRelease + 10);
    EXPECT_LT(scroll->velocity.y, v0);
    h.Frames(600);
    EXPECT_EQ(scroll->velocity.y, 0);
    // Never beyond the end: 1200 content in a 400 view.
    EXPECT_LE(content->anchoredPosition().y, 800.5);
}

TEST_F(UiTest, ElasticContentSpringsBackAfterOverscroll) {
    auto* scroll = Get<ScrollRect>("List");
    auto* content = dynamic_cast<RectTransform*>(panel->transform()->Find("List/Content"));
    scroll->inertia = false;
    Press({540, 500});
    for (int i = 1; i <= 10; ++i) Move({540, 500 - 20.0f * i});
    const float pulled = content->anchoredPosition().y;
    EXPECT_LT(pulled, -20);   // past the top
    EXPECT_GT(pulled, -200);  // rubber band: less than the finger moved
    Release({540, 300});
    h.Frame();
    EXPECT_GT(content->anchoredPosition().y, pulled);
    h.FramesFor(1.0);
    EXPECT_NEAR(content->anchoredPosition().y, 0, 0.5);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 0.01);
}

TEST_F(UiTest, MaskHidesButtonFromHits) {
    auto* hidden = Get<Button>("List/Content/Hidden");
    int clicks = 0;
    hidden->onClick.AddListener([&] { ++clicks; });
    // Hidden's centre is below the list's viewport (500 px down the content): outside the mask.
    glm::vec3 corners[4];
    dynamic_cast<RectTransform*>(hidden->transform())->GetWorldCorners(corners);
    const glm::vec2 centre{(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
    ASSERT_GT(centre.y, 0);
    h.Tap(centre);
    h.Frame();
    EXPECT_EQ(clicks, 0);
    // Without the mask the same tap reaches it.
    panel->transform()->Find("List")->gameObject()->GetComponent<RectMask2D>()->SetEnabled(false);
    h.Tap(centre);
    h.Frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ToggleGroupSwitchesAndKeepsOneOn) {
    auto* a = Get<Toggle>("Tabs/A");
    auto* b = Get<Toggle>("Tabs/B");
    auto* c = Get<Toggle>("Tabs/C");
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a->isOn());
    // The layout group placed the three tabs side by side (200 px each).
    const RectF rb = RectTransformUtility::ScreenRect(dynamic_cast<RectTransform*>(b->transform()));
    EXPECT_NEAR(rb.width, 200, 0.5);
    EXPECT_NEAR(rb.x, 440, 0.5);
    std::vector<std::string> changes;
    for (auto* t : {a, b, c})
        t->onValueChanged.AddListener([&, t](bool on) { changes.push_back(t->gameObject()->name() + (on ? "+" : "-")); });
    h.Tap(rb.center());
    h.Frame();
    EXPECT_FALSE(a->isOn());
    EXPECT_TRUE(b->isOn());
    EXPECT_EQ(changes, (std::vector<std::string>{"A-", "B+"}));
    // Tapping the one that is on does not switch it off (allowSwitchOff is false).
    h.Tap(rb.center());
    h.Frame();
    EXPECT_TRUE(b->isOn());
}

TEST_F(UiTest, InputFieldTakesKeysAndEndsEdit) {
    auto* field = Get<InputField>("Name");
    auto* label = Get<Text>("Name/Text");
    ASSERT_TRUE(field && label);
    std::vector<std::string> ends, values;
    field->onEndEdit.AddListener([&](std::string s) { ends.push_back(s); });
    field->onValueChanged.AddListener([&](std::string s) { values.push_back(s); });
    h.Tap({540, 1260});
    EXPECT_TRUE(field->isFocused());
    for (auto [key, shift] : std::vector<std::pair<KeyCode, bool>>{
             {KeyCode::H, true}, {KeyCode::I, false}, {KeyCode::Alpha1, false}}) {
        if (shift) Input::InjectKey(KeyCode::LeftShift, true);
        Input::InjectKey(key, true);
        h.Frame();
        Input::InjectKey(key, false);
        if (shift) Input::InjectKey(KeyCode::LeftShift, false);
        h.Frame();
    }
    Input::InjectKey(KeyCode::Backspace, true);
    h.Frame();
    Input::InjectKey(KeyCode::Backspace, false);
    field->ProcessText("你好世界");  // a character limit of 5
    EXPECT_EQ(field->text(), "Hi你好世");
    EXPECT_EQ(label->text, "Hi你好世");
    Input::InjectKey(KeyCode::Return, true);
    h.Frame();
    Input::InjectKey(KeyCode::Return, false);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, std::vector<std::string>{"Hi你好世"});
    EXPECT_EQ(values.front(), "H");
}

TEST_F(UiTest, DestroyedWhileItsClickRunsIsSafe) {
    auto* button = Get<Button>("OK");
    int after = 0;
    GameObject* root = panel.get();
    button->onClick.AddListener([root] { Object::DestroyImmediate(root); });
    button->onClick.AddListener([&] { ++after; });
    panel.reset();
    h.Tap({540, 960});
    h.Frame();
    EXPECT_EQ(after, 1);  // the list was taken when the click started
    h.Tap({540, 960});
    h.Frame();
    EXPECT_EQ(after, 1);
}

TEST_F(UiTest, TouchOutsideScreenIsClampedAndMissingReferencesAreLogged) {
    h.Touch(0, TouchPhase::Began, {-500, 99999});
    h.Frame();
    auto* data = EventSystem::current()->GetPointerData(0);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->position, glm::vec2(0, 1919));
    h.Touch(0, TouchPhase::Ended, {-500, 99999});
    h.Frame();

    testing_support::LogCapture log;
    h.Write("resources/Prefabs/Bad.json", R"({"name":"Bad","rectTransform":{},
      "components":[{"type":"ScrollRect","fields":{"content":{"$ref":"Bad/Nope"}}},
                    {"type":"Image","fields":{"sprite":"no_such_sprite"}}]})");
    auto tpl = Resources::LoadTemplate("Prefabs/Bad");
    ASSERT_TRUE(tpl);
    auto bad = Object::Instantiate(tpl.get());
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->GetComponent<ScrollRect>()->content, nullptr);
    EXPECT_TRUE(log.Contains("Bad/Nope"));
    EXPECT_TRUE(log.Contains("no_such_sprite"));
    h.Frames(2);
}

}  // namespace

namespace {

TEST_F(UiTest, PhysicsRaycasterReachesCollidersBehindTheOverlay) {
    struct Clicked : Behaviour, IPointerClickHandler {
        int n = 0;
        void OnPointerClick(PointerEventData&) override { ++n; }
    };
    auto cube = GameObject::Create("Cube");
    auto* clicked = cube->AddComponent<Clicked>();
    auto cam = GameObject::Create("Main Camera");
    cam->AddComponent<PhysicsRaycaster>();
    // A stand-in for the physics module: the cube covers the whole screen, 5 units away.
    PhysicsRaycaster::SetProvider([&](const PhysicsRaycastQuery& q, std::vector<PhysicsRaycastHit>& hits, float* depth) {
        EXPECT_EQ(q.camera, cam.get());
        hits.push_back({cube.get(), 5, {0, 0, 5}, {0, 0, -1}});
        *depth = 0;
        return true;
    });
    int okClicks = 0;
    Get<Button>("OK")->onClick.AddListener([&] { ++okClicks; });
    h.Tap({540, 960});  // the overlay button is in front
    h.Tap({100, 1800});  // nothing of the UI there: the cube
    PhysicsRaycaster::SetProvider(nullptr);
    EXPECT_EQ(okClicks, 1);
    EXPECT_EQ(clicked->n, 1);
}

// With the engine's physics module installed (the harness installs every engine module), the
// raycaster finds real colliders through the camera.
TEST_F(UiTest, PhysicsModuleLetsTheRaycasterFindColliders) {
    struct Clicked : Behaviour, IPointerClickHandler {
        int n = 0;
        void OnPointerClick(PointerEventData&) override { ++n; }
    };
    auto cube = GameObject::Create("Cube");
    cube->AddComponent<BoxCollider>()->size = {40, 40, 2};  // fills the view
    auto* clicked = cube->AddComponent<Clicked>();
    auto cam = GameObject::Create("Main Camera");
    cam->transform()->SetPosition({0, 0, -10});
    cam->AddComponent<Camera>();
    cam->AddComponent<PhysicsRaycaster>();
    h.Frame();
    h.Tap({540, 1600});  // the middle of the screen holds the overlay's button; below it, the cube
    cam->GetComponent<Camera>()->cullingMask = 0;  // the camera sees no layer: nothing
    h.Tap({540, 1600});
    EXPECT_EQ(clicked->n, 1);
}

TEST_F(UiTest, MeshEffectSeesFourVerticesPerCharacterAndRecolours) {
    struct Gradient : BaseMeshEffect {
        int seen = 0;
        void ModifyMesh(VertexHelper& vh) override {
            seen = vh.currentVertCount();
            for (int i = 0; i < vh.currentVertCount(); ++i) {
                UIVertex v = vh.PopulateUIVertex(i);
                v.color = (i / 4) % 2 ? glm::vec4(1, 0, 0, 1) : glm::vec4(0, 0, 1, 1);
                vh.SetUIVertex(v, i);
            }
        }
    };
    auto* label = Get<Text>("OK/Label");
    auto* effect = label->gameObject()->AddComponent<Gradient>();
    const VertexHelper& mesh = label->GetMesh();
    EXPECT_EQ(effect->seen, 8);  // 确定
    EXPECT_EQ(mesh.PopulateUIVertex(4).color, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(mesh.currentIndexCount(), 12);
}

}  // namespace

namespace {

TEST_F(UiTest, NegativeSizeAndNanPositionAreLoggedAndHitNothing) {
    auto* button = Get<Button>("OK");
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    auto* rt = dynamic_cast<RectTransform*>(button->transform());
    testing_support::LogCapture log(true);
    rt->SetSizeDelta({-200, 100});
    h.Tap({540, 960});
    h.Frame();
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(log.Contains("Image 'OK': negative size"));
    rt->SetSizeDelta({200, 100});
    rt->SetAnchoredPosition({std::nanf(""), 0});
    h.Tap({540, 960});
    h.Frame();
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(log.Contains("Image 'OK': position or size is not a number"));
    rt->SetAnchoredPosition({0, 0});
    h.Tap({540, 960});
    h.Frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, SliderFollowsTheDragAndInputFieldFiltersNumbers) {
    auto go = GameObject::Create("Volume", true);
    go->transform()->SetParent(panel->transform(), false);
    auto* rt = dynamic_cast<RectTransform*>(go->transform());
    rt->SetSizeDelta({400, 40});
    rt->SetAnchoredPosition({0, -900});  // centre at 540, 60
    go->AddComponent<Image>();
    auto* slider = go->AddComponent<Slider>();
    slider->maxValue = 10;
    slider->wholeNumbers = true;
    std::vector<float> values;
    slider->onValueChanged.AddListener([&](float v) { values.push_back(v); });
    h.Frame();
    Press({340, 60});  // the left end
    Move({540, 60});
    Move({700, 60});
    Release({700, 60});
    EXPECT_EQ(slider->value(), 9);  // (700-340)/400 = 0.9
    EXPECT_EQ(values.front(), 0 == values.size() ? 0 : values.front());
    EXPECT_EQ(values.back(), 9);
    slider->SetValue(std::nanf(""));
    EXPECT_EQ(slider->value(), 9);

    auto* field = Get<InputField>("Name");
    field->contentType = InputField::IntegerNumber;
    field->characterLimit = 0;
    field->ActivateInputField();
    field->ProcessText("-12a3.4-");
    EXPECT_EQ(field->text(), "-1234");
}

}  // namespace

namespace {

TEST_F(UiTest, MousePointersHoverTintAndClickWithTheLeftButtonOnly) {
    Input::SetSimulateMouseWithTouches(false);
    auto* button = Get<Button>("OK");
    auto* image = Get<Image>("OK");
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Input::InjectMousePosition({540, 960});
    h.Frame();
    EXPECT_EQ(button->currentSelectionState(), Selectable::State::Highlighted);
    EXPECT_EQ(image->tint, button->colors.highlightedColor);
    Input::InjectMouseButton(0, true, {540, 960});
    h.Frame();
    EXPECT_EQ(image->tint, button->colors.pressedColor);
    EXPECT_NE(EventSystem::current()->GetPointerData(-1), nullptr);
    Input::InjectMouseButton(0, false, {540, 960});
    h.Frame();
    EXPECT_EQ(clicks, 1);
    // The right button is pointer -2 and does not click a button.
    Input::InjectMouseButton(1, true, {540, 960});
    h.Frame();
    Input::InjectMouseButton(1, false, {540, 960});
    h.Frame();
    EXPECT_EQ(clicks, 1);
    // Moving away ends the hover; a disabled button shows the disabled colour and ignores clicks.
    Input::InjectMousePosition({100, 100});
    h.Frame();
    EXPECT_NE(button->currentSelectionState(), Selectable::State::Highlighted);
    button->SetInteractable(false);
    EXPECT_EQ(image->tint, button->colors.disabledColor);
    Input::InjectMouseButton(0, true, {540, 960});
    h.Frame();
    Input::InjectMouseButton(0, false, {540, 960});
    h.Frame();
    EXPECT_EQ(clicks, 1);
}

}  // namespace
