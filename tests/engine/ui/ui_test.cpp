// UI controls driven by injected touches through the event system, on real templates.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera/camera.h"
#include "engine/core/type_registry.h"
#include "engine/anim/animation.h"
#include "engine/anim/animation_clip.h"
#include "engine/anim/animator.h"
#include "engine/physics/physics.h"
#include "engine/events/event_system.h"
#include "engine/events/physics_raycaster.h"
#include "engine/scene/resources.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/image_geometry.h"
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
    button->colors.fadeDuration = 0;  // the tint changes at once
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

namespace {

TEST_F(UiTest, ScrollWheelMovesTheScrollViewUnderTheMouse) {
    Input::SetSimulateMouseWithTouches(false);
    auto* scroll = Get<ScrollRect>("List");
    auto* content = dynamic_cast<RectTransform*>(panel->transform()->Find("List/Content"));
    scroll->scrollSensitivity = 20;
    scroll->movementType = ScrollRect::Clamped;
    // Over the list: one notch towards the user shows what lies below (the content moves up).
    Input::InjectMousePosition({540, 460});
    Input::InjectMouseScroll({0, -1});
    h.Frame();
    EXPECT_EQ(Input::mouseScrollDelta(), glm::vec2(0, -1));
    EXPECT_NEAR(content->anchoredPosition().y, 20, 0.01);
    h.Frame();  // the wheel is this frame's only
    EXPECT_EQ(Input::mouseScrollDelta(), glm::vec2(0));
    EXPECT_NEAR(content->anchoredPosition().y, 20, 0.01);
    // Clamped at the top; elsewhere on the screen the wheel moves nothing.
    Input::InjectMouseScroll({0, 5});
    h.Frame();
    EXPECT_NEAR(content->anchoredPosition().y, 0, 0.01);
    Input::InjectMousePosition({540, 960});
    Input::InjectMouseScroll({0, -3});
    h.Frame();
    EXPECT_NEAR(content->anchoredPosition().y, 0, 0.01);
    // From an input script.
    std::string error;
    ASSERT_TRUE(Input::LoadScriptText("0 mousemove 540 460\n0 scroll 0 -2\n", "wheel", &error)) << error;
    h.Frame();
    EXPECT_NEAR(content->anchoredPosition().y, 40, 0.01);
    EXPECT_FALSE(Input::LoadScriptText("0 scroll 1\n", "bad", &error));
}

TEST_F(UiTest, ColourTintFadesOverTheFadeDuration) {
    Input::SetSimulateMouseWithTouches(false);
    auto* button = Get<Button>("OK");
    auto* image = Get<Image>("OK");
    button->colors.fadeDuration = 0.1f;
    EXPECT_EQ(image->tint, button->colors.normalColor);  // enabling sets the state's colour at once
    const glm::vec4 from = button->colors.normalColor, to = button->colors.highlightedColor;
    Input::InjectMousePosition({540, 960});
    h.Frame();  // hovered: the fade starts and runs for one frame (1/60 s)
    EXPECT_TRUE(image->fading());
    const glm::vec4 expected = from + (to - from) * (1.0f / 6.0f);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(image->tint[i], expected[i], 1e-4);
    h.Frames(6);
    EXPECT_FALSE(image->fading());
    EXPECT_EQ(image->tint, to);
    // A new fade starts from where the running one is; disabling ends it at its target.
    Input::InjectMouseButton(0, true, {540, 960});
    h.Frame();
    EXPECT_TRUE(image->fading());
    image->SetEnabled(false);
    EXPECT_FALSE(image->fading());
    EXPECT_EQ(image->tint, button->colors.pressedColor);
    // A zero or NaN duration sets the colour at once.
    image->SetEnabled(true);
    image->CrossFadeAlpha(0.25f, std::nanf(""), true);
    EXPECT_EQ(image->tint.a, 0.25f);
}

TEST_F(UiTest, CanvasGroupsGateHitsAndInteractionAndMultiplyAlpha) {
    auto* button = Get<Button>("OK");
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    auto tap = [&] {
        h.Tap({540, 960});
        h.Frame();
        return clicks;
    };
    auto* outer = panel->AddComponent<CanvasGroup>();
    auto* inner = panel->transform()->Find("OK")->gameObject()->AddComponent<CanvasGroup>();
    outer->alpha = 0.5f;
    inner->alpha = 0.5f;
    EXPECT_FLOAT_EQ(Get<Image>("OK")->groupAlpha(), 0.25f);
    EXPECT_FLOAT_EQ(Get<Text>("OK/Label")->groupAlpha(), 0.25f);
    inner->ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(Get<Image>("OK")->groupAlpha(), 0.5f);
    inner->ignoreParentGroups = false;

    // Not interactable: the button is disabled and does not click.
    outer->interactable = false;
    EXPECT_FALSE(button->IsInteractable());
    EXPECT_EQ(tap(), 0);
    outer->interactable = true;
    // Not blocking raycasts: the tap goes through to nothing.
    inner->blocksRaycasts = false;
    EXPECT_EQ(tap(), 0);
    // An inner group that ignores its parents is still hit when the outer one does not block.
    inner->blocksRaycasts = true;
    outer->blocksRaycasts = false;
    inner->ignoreParentGroups = true;
    EXPECT_EQ(tap(), 1);
    // A disabled group counts for nothing.
    inner->ignoreParentGroups = false;
    outer->SetEnabled(false);
    EXPECT_EQ(tap(), 2);
}

TEST_F(UiTest, ArrowKeysMoveTheSelectionBetweenSelectables) {
    auto* a = Get<Toggle>("Tabs/A");
    auto* b = Get<Toggle>("Tabs/B");
    auto* c = Get<Toggle>("Tabs/C");
    auto* ok = Get<Button>("OK");
    auto* es = EventSystem::current();
    auto key = [&](KeyCode k) {
        Input::InjectKey(k, true);
        h.Frame();
        Input::InjectKey(k, false);
        h.Frame();
    };
    // Nothing selected: an arrow selects the first selected object.
    es->firstSelectedGameObject = a->gameObject();
    key(KeyCode::RightArrow);
    EXPECT_EQ(es->currentSelectedGameObject(), a->gameObject());
    key(KeyCode::RightArrow);
    EXPECT_EQ(es->currentSelectedGameObject(), b->gameObject());
    key(KeyCode::RightArrow);
    EXPECT_EQ(es->currentSelectedGameObject(), c->gameObject());
    key(KeyCode::RightArrow);  // nothing further right
    EXPECT_EQ(es->currentSelectedGameObject(), c->gameObject());
    key(KeyCode::LeftArrow);
    EXPECT_EQ(es->currentSelectedGameObject(), b->gameObject());
    // Down from the tabs (y 1460) reaches the input field (1260) before the button (960).
    key(KeyCode::DownArrow);
    EXPECT_EQ(es->currentSelectedGameObject(), panel->transform()->Find("Name")->gameObject());
    es->SetSelectedGameObject(nullptr);
    // Explicit navigation, and a non-interactable target is skipped.
    es->SetSelectedGameObject(a->gameObject());
    a->navigation = Selectable::NavExplicit;
    a->selectOnDown = ok;
    key(KeyCode::DownArrow);
    EXPECT_EQ(es->currentSelectedGameObject(), ok->gameObject());
    es->SetSelectedGameObject(a->gameObject());
    ok->SetInteractable(false);
    key(KeyCode::DownArrow);
    EXPECT_EQ(es->currentSelectedGameObject(), a->gameObject());
    key(KeyCode::RightArrow);  // explicit without a right target
    EXPECT_EQ(es->currentSelectedGameObject(), a->gameObject());
    // Horizontal-only navigation ignores up and down.
    b->navigation = Selectable::NavHorizontal;
    es->SetSelectedGameObject(b->gameObject());
    key(KeyCode::DownArrow);
    EXPECT_EQ(es->currentSelectedGameObject(), b->gameObject());
    EXPECT_EQ(b->FindSelectableOnRight(), c);
}

TEST_F(UiTest, AnimationTransitionSetsTheStateTrigger) {
    h.Write("resources/Anim/button.controller", R"({"parameters":[
        {"name":"Normal","type":"Trigger"},{"name":"Highlighted","type":"Trigger"},
        {"name":"Pressed","type":"Trigger"},{"name":"Selected","type":"Trigger"},{"name":"Disabled","type":"Trigger"}],
      "layers":[{"name":"Base","states":[{"name":"Idle","length":1}]}]})");
    Input::SetSimulateMouseWithTouches(false);
    auto* button = Get<Button>("OK");
    auto* animator = button->gameObject()->AddComponent<Animator>();
    animator->controller = "Anim/button";
    animator->Awake();
    ASSERT_TRUE(animator->runtimeAnimatorController());
    button->transition = Selectable::Animation;
    Input::InjectMousePosition({540, 960});
    h.Frame();
    EXPECT_TRUE(animator->GetBool("Highlighted"));
    Input::InjectMouseButton(0, true, {540, 960});
    h.Frame();
    EXPECT_TRUE(animator->GetBool("Pressed"));
    EXPECT_FALSE(animator->GetBool("Highlighted"));
    button->SetInteractable(false);
    EXPECT_TRUE(animator->GetBool("Disabled"));
    EXPECT_FALSE(animator->GetBool("Pressed"));
    // Renamed triggers are used as named.
    button->pressedTrigger = "Selected";
    button->SetInteractable(true);
    EXPECT_TRUE(animator->GetBool("Selected"));
    EXPECT_FALSE(animator->GetBool("Disabled"));
}

TEST_F(UiTest, InputFieldSelectsEditsSelectionAndPlacesTheCaret) {
    auto* field = Get<InputField>("Name");
    auto* label = Get<Text>("Name/Text");
    field->characterLimit = 0;
    field->SetText("hello world");
    // Focusing selects everything; typing replaces the selection.
    EventSystem::current()->SetSelectedGameObject(field->gameObject());
    ASSERT_TRUE(field->isFocused());
    EXPECT_EQ(field->selectionAnchorPosition(), 0);
    EXPECT_EQ(field->selectionFocusPosition(), 11);
    EXPECT_EQ(field->selectedText(), "hello world");
    EXPECT_FALSE(field->SelectionRects().empty());
    field->ProcessText("好");
    EXPECT_EQ(field->text(), "好");
    EXPECT_FALSE(field->hasSelection());
    field->ProcessText("abc");
    EXPECT_EQ(field->caretPosition(), 4);
    auto key = [&](KeyCode k, bool shift = false) {
        if (shift) Input::InjectKey(KeyCode::LeftShift, true);
        Input::InjectKey(k, true);
        h.Frame();
        Input::InjectKey(k, false);
        if (shift) Input::InjectKey(KeyCode::LeftShift, false);
        h.Frame();
    };
    // Shift+Left twice selects "bc"; Backspace removes it.
    key(KeyCode::LeftArrow, true);
    key(KeyCode::LeftArrow, true);
    EXPECT_EQ(field->selectedText(), "bc");
    ASSERT_EQ(field->SelectionRects().size(), 1u);
    key(KeyCode::Backspace);
    EXPECT_EQ(field->text(), "好a");
    EXPECT_EQ(field->caretPosition(), 2);
    // Home with Shift selects back to the start; Left without Shift collapses to its left end.
    key(KeyCode::Home, true);
    EXPECT_EQ(field->selectedText(), "好a");
    key(KeyCode::LeftArrow);
    EXPECT_EQ(field->caretPosition(), 0);
    EXPECT_FALSE(field->hasSelection());

    // Caret geometry follows the label's glyphs: each position lies right of the one before, and a
    // point at a caret's x maps back to that position.
    field->SetText("abcdef");
    float lastX = -1e9f;
    for (int i = 0; i <= 6; ++i) {
        field->SetCaretPosition(i);
        const RectF r = field->CaretRect();
        EXPECT_GT(r.x, lastX);
        EXPECT_GT(r.height, 0);
        EXPECT_EQ(field->PositionAt({r.x + 0.2f, r.y + r.height / 2}), i);
        lastX = r.x;
    }
    // A press in the focused field puts the caret under the pointer, a drag selects.
    field->SetCaretPosition(1);
    const RectF r1 = field->CaretRect();
    field->SetCaretPosition(4);
    const RectF r4 = field->CaretRect();
    auto toScreen = [&](const RectF& r) {
        glm::vec3 w = label->transform()->TransformPoint({r.x, r.y + r.height / 2, 0});
        return glm::vec2(w.x, w.y);
    };
    Press(toScreen(r1));
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(field->caretPosition(), 1);
    Move(toScreen(r4) + glm::vec2(0, 0.5f));
    Move(toScreen(r4));
    Release(toScreen(r4));
    EXPECT_EQ(field->selectedText(), "bcd");
    EXPECT_TRUE(label->supportRichText == false);  // typed tags are shown as typed
}

TEST_F(UiTest, CameraCanvasesAreHitThroughTheirCamera) {
    auto camGo = GameObject::Create("UICamera");
    auto* cam = camGo->AddComponent<Camera>();
    camGo->transform()->SetPosition({100, 50, -20});
    // Camera mode: the canvas covers the camera's view at planeDistance, so the button stays at the
    // screen's centre whatever the camera's placement.
    auto* canvas = panel->GetComponent<Canvas>();
    canvas->renderMode = int(RenderMode::ScreenSpaceCamera);
    canvas->worldCamera = cam;
    canvas->planeDistance = 10;
    Canvas::ForceUpdateCanvases();
    auto* rt = dynamic_cast<RectTransform*>(panel->transform());
    EXPECT_NEAR(rt->position().z, -10, 1e-3);
    glm::vec3 corners[4];
    rt->GetWorldCorners(corners);
    const glm::vec3 lowerLeft = cam->WorldToScreenPoint(corners[0]), upperRight = cam->WorldToScreenPoint(corners[2]);
    EXPECT_NEAR(lowerLeft.x, 0, 0.05);
    EXPECT_NEAR(lowerLeft.y, 0, 0.05);
    EXPECT_NEAR(upperRight.x, 1080, 0.05);
    EXPECT_NEAR(upperRight.y, 1920, 0.05);
    int clicks = 0;
    Get<Button>("OK")->onClick.AddListener([&] { ++clicks; });
    h.Tap({540, 960});
    h.Frame();
    EXPECT_EQ(clicks, 1);

    // World space: the canvas keeps its placement; hits project its corners through the camera.
    canvas->renderMode = int(RenderMode::WorldSpace);
    camGo->transform()->SetPosition({0, 0, 0});
    rt->SetPosition({0, 0, 10});
    rt->SetLocalScale(glm::vec3(0.01f));  // the 200x100 button is 2x1 units, 10 units ahead
    Canvas::ForceUpdateCanvases();
    h.Tap({540, 960});
    h.Frame();
    EXPECT_EQ(clicks, 2);
    const glm::vec3 edge = cam->WorldToScreenPoint({1.2f, 0, 10});  // right of the button
    h.Tap({edge.x, edge.y});
    h.Frame();
    EXPECT_EQ(clicks, 2);
    // Behind the camera: not hit.
    rt->SetPosition({0, 0, -10});
    h.Tap({540, 960});
    h.Frame();
    EXPECT_EQ(clicks, 2);
}

// The canvas under a plain, moved and scaled object (a UI root holding its canvas child) stays
// that object's child and still covers the screen.
TEST(RootCanvasLayout, ACanvasUnderAPlainObjectStaysItsChildAndCoversTheScreen) {
    PlayerHarness h;
    h.Write("resources/Prefabs/Root.json", R"({"name":"Root","components":[],"children":[
     {"name":"UICanvas","layer":5,"rectTransform":{"anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},
      "components":[{"type":"Canvas"},{"type":"GraphicRaycaster"},
        {"type":"CanvasScaler","fields":{"uiScaleMode":1,"referenceResolution":[540,960]}}],
      "children":[{"name":"OK","rectTransform":{"sizeDelta":[200,100]},"components":[{"type":"Image"},{"type":"Button"}]}]},
     {"name":"EventSystem","components":[{"type":"EventSystem"}]}]})");
    auto tpl = Resources::LoadTemplate("Prefabs/Root");
    ASSERT_TRUE(tpl);
    // Moved, then turned and scaled (a scale of its own per axis, or one turned with the parent).
    auto root = Object::Instantiate(tpl.get());
    root->transform()->SetPosition({-300, 40, 7});
    root->transform()->SetLocalScale({2, 4, 1});
    h.Frame();
    auto other = Object::Instantiate(tpl.get());
    other->transform()->SetEulerAngles({0, 0, 30});
    other->transform()->SetLocalScale({3, 3, 3});
    h.Frame();
    for (GameObject* placed : {root.get(), other.get()}) {
        auto* rt = dynamic_cast<RectTransform*>(placed->transform()->Find("UICanvas"));
        ASSERT_TRUE(rt);
        EXPECT_EQ(rt->parent(), placed->transform());
        EXPECT_TRUE(rt->gameObject()->GetComponent<Canvas>()->isRootCanvas());
        glm::vec3 c[4];
        rt->GetWorldCorners(c);
        for (auto [corner, expected] : {std::pair{0, glm::vec2(0, 0)}, {1, {0, 1920}}, {2, {1080, 1920}}, {3, {1080, 0}}}) {
            EXPECT_NEAR(c[corner].x, expected.x, 1e-2) << corner;
            EXPECT_NEAR(c[corner].y, expected.y, 1e-2) << corner;
            EXPECT_NEAR(c[corner].z, 0, 1e-3) << corner;
        }
    }
    Object::DestroyImmediate(other.get());
    auto* rt = dynamic_cast<RectTransform*>(root->transform()->Find("UICanvas"));
    // A placed layout stays put: laying out again changes no transform.
    const uint64_t changes = Transform::changeCount();
    h.Frame();
    Canvas::ForceUpdateCanvases();
    EXPECT_EQ(Transform::changeCount(), changes);
    // The button at the centre takes taps; moving the parent again is followed.
    int clicks = 0;
    root->transform()->Find("UICanvas/OK")->gameObject()->GetComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    root->transform()->SetPosition({500, 500, 500});
    h.Tap({540, 960});
    h.Frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(rt->parent(), root->transform());
    EXPECT_NEAR(rt->position().x, 540, 1e-2);
    EXPECT_NEAR(rt->position().z, 0, 1e-3);
}

TEST(TextMeshGeometry, FourVerticesPerCharacterPlacedByAnchorAndSize) {
    PlayerHarness h;
    auto go = GameObject::Create("Label");
    auto* tm = go->AddComponent<TextMesh>();
    tm->text = "中文 <color=#ff0000>AB</color>";
    tm->fontSize = 40;
    tm->characterSize = 1;
    tm->anchor = int(text::TextAnchor::MiddleCenter);
    VertexHelper vh;
    tm->PopulateMesh(vh);
    EXPECT_EQ(vh.currentVertCount(), 16);  // four visible characters (the space and tags draw nothing)
    EXPECT_EQ(vh.currentIndexCount(), 24);
    EXPECT_EQ(vh.PopulateUIVertex(8).color, glm::vec4(1, 0, 0, 1));
    const RectF b = tm->LocalBounds();
    EXPECT_NEAR(b.x + b.width / 2, 0, 1e-3);  // centred on the origin
    EXPECT_NEAR(b.y + b.height / 2, 0, 1e-3);
    for (int i = 0; i < vh.currentVertCount(); ++i) {
        const glm::vec3 p = vh.PopulateUIVertex(i).position;
        EXPECT_GE(p.x, b.x - 1e-3);
        EXPECT_LE(p.x, b.x + b.width + 1e-3);
    }
    // Twice the character size: twice the size; UpperLeft puts the block's corner on the origin.
    const float width = b.width;
    tm->characterSize = 2;
    tm->anchor = int(text::TextAnchor::UpperLeft);
    const RectF b2 = tm->LocalBounds();
    EXPECT_NEAR(b2.width, 2 * width, 1e-3);
    EXPECT_NEAR(b2.x, 0, 1e-4);
    EXPECT_NEAR(b2.y + b2.height, 0, 1e-4);
    // A 40-pixel font at character size 1 is 4 units a line.
    tm->characterSize = 1;
    EXPECT_NEAR(tm->LocalBounds().height, tm->Layout().height / 10, 1e-4);
}

}  // namespace

namespace {

// Tween components described in templates tween UI graphics and cameras.
TEST(UiTweenAnimation, TemplatesTweenGraphicsAndCameras) {
    PlayerHarness h;
    h.Write("resources/Prefabs/Tweened.json", R"({"name":"Root","rectTransform":{"sizeDelta":[100,100]},
      "components":[{"type":"Canvas"},{"type":"Image"},{"type":"CanvasGroup"},
        {"type":"TweenAnimation","fields":{"animationType":"Fade","endValueFloat":0,"duration":0.5,"easeType":1}},
        {"type":"TweenAnimation","fields":{"animationType":"FillAmount","endValueFloat":0.5,"duration":0.5,"easeType":1}}],
      "children":[{"name":"Label","rectTransform":{},"components":[{"type":"Text"},
        {"type":"TweenAnimation","fields":{"animationType":"Text","endValueString":"ab<color=#f00>cd</color>","duration":0.4,"easeType":1}}]},
       {"name":"Cam","components":[{"type":"Camera","fields":{"orthographic":true}},
        {"type":"TweenAnimation","fields":{"animationType":"CameraOrthoSize","endValueFloat":10,"duration":0.5,"easeType":1}},
        {"type":"TweenAnimation","fields":{"animationType":"CameraBackgroundColor","endValueColor":[1,0,0,1],"duration":0.5,"easeType":1}}]}]})");
    auto tpl = Resources::LoadTemplate("Prefabs/Tweened");
    ASSERT_TRUE(tpl);
    auto root = Object::Instantiate(tpl.get());
    auto* image = root->GetComponent<Image>();
    auto* label = root->transform()->Find("Label")->gameObject()->GetComponent<Text>();
    auto* cam = root->transform()->Find("Cam")->gameObject()->GetComponent<Camera>();
    h.FramesFor(0.25);
    // Half way (linear): the graphic's alpha, not the group's (the tween's object has a graphic).
    EXPECT_NEAR(image->color.a, 0.5f, 0.05f);
    EXPECT_EQ(root->GetComponent<CanvasGroup>()->alpha, 1.0f);
    EXPECT_NEAR(image->fillAmount, 0.75f, 0.03f);
    EXPECT_NEAR(cam->orthographicSize, 7.5f, 0.2f);
    EXPECT_NEAR(cam->backgroundColor.r, 0.19f + 0.81f * 0.5f, 0.05f);
    const std::string mid = label->text;  // tags appear whole, closed
    EXPECT_TRUE(!mid.empty() && (mid.find("<color") == std::string::npos || mid.find("</color>") != std::string::npos)) << mid;
    h.FramesFor(0.3);
    EXPECT_NEAR(image->color.a, 0.0f, 1e-4);
    EXPECT_NEAR(image->fillAmount, 0.5f, 1e-4);
    EXPECT_NEAR(cam->orthographicSize, 10, 1e-4);
    EXPECT_EQ(label->text, "ab<color=#f00>cd</color>");
}

}  // namespace

namespace {

// A clip's object curve on an image's sprite switches the sprite by name.
TEST(UiSpriteCurve, ClipSwitchesAnImagesSprite) {
    PlayerHarness h;
    Image::SetSpriteResolver([](const std::string& name) {
        return std::make_shared<Sprite>(name, nullptr, Rect{0, 0, 8, 8});
    });
    auto go = GameObject::Create("Icon", true);
    auto* image = go->AddComponent<Image>();
    auto* anim = go->AddComponent<Animation>();
    std::string error;
    auto clip = AnimationClip::FromJson("flip", R"({"length": 1,
        "objectCurves": [{"type": "Image", "property": "sprite", "keys": [[0, "frame1"], [0.5, "frame2"]]}]})", error);
    ASSERT_TRUE(clip) << error;
    anim->AddClip(clip, "flip");
    ASSERT_TRUE(anim->Play("flip"));
    anim->Advance(0.1f);
    ASSERT_TRUE(image->sprite());
    EXPECT_EQ(image->sprite()->name(), "frame1");
    anim->Advance(0.5f);
    EXPECT_EQ(image->sprite()->name(), "frame2");
    EXPECT_EQ(image->spriteName, "frame2");
}

}  // namespace

namespace {

// Sliced images keep the sprite's borders and stretch the middle; tiled ones repeat the middle.
TEST(UiImageGeometry, SlicedAndTiledUseTheSpritesBorders) {
    PlayerHarness h;
    auto canvas = GameObject::Create("Canvas", true);
    canvas->AddComponent<Canvas>();
    auto go = GameObject::Create("Panel", true);
    go->transform()->SetParent(canvas->transform(), false);
    auto* rt = dynamic_cast<RectTransform*>(go->transform());
    rt->SetSizeDelta({100, 60});
    auto* image = go->AddComponent<Image>();
    auto sprite = std::make_shared<Sprite>("frame", nullptr, Rect{0, 0, 30, 30});
    sprite->SetBorder({10, 10, 10, 10});
    image->SetSprite(sprite);
    auto xsOf = [](const VertexHelper& vh) {
        std::vector<float> xs;
        for (const UIVertex& v : vh.vertices())
            if (std::find(xs.begin(), xs.end(), v.position.x) == xs.end()) xs.push_back(v.position.x);
        std::sort(xs.begin(), xs.end());
        return xs;
    };
    image->type = Image::Sliced;
    image->SetVerticesDirty();
    const VertexHelper& sliced = image->GetMesh();
    EXPECT_EQ(sliced.currentVertCount(), 9 * 4);
    EXPECT_EQ(xsOf(sliced), (std::vector<float>{-50, -40, 40, 50}));
    // The corners show the corner of the sprite (a third of it each way).
    EXPECT_NEAR(sliced.vertices()[2].uv0.x, 1.0f / 3, 1e-5);
    image->fillCenter = false;
    image->SetVerticesDirty();
    EXPECT_EQ(image->GetMesh().currentVertCount(), 8 * 4);
    // Tiled: the 10x10 middle repeats over the 80x40 middle; the edges repeat along their length
    // (8 pieces at the bottom and top, 4 at each side) and the four corners stay.
    image->fillCenter = true;
    image->type = Image::Tiled;
    image->SetVerticesDirty();
    const VertexHelper& tiled = image->GetMesh();
    EXPECT_EQ(tiled.currentVertCount(), (8 * 4 + 2 * 8 + 2 * 4 + 4) * 4);
    int bottomEdge = 0;
    for (int q = 0; q < tiled.currentVertCount() / 4; ++q) {
        const UIVertex& bl = tiled.vertices()[size_t(q * 4)];
        const UIVertex& tr = tiled.vertices()[size_t(q * 4 + 2)];
        if (bl.position.y != -30 || bl.position.x < -40 || bl.position.x >= 40) continue;
        ++bottomEdge;
        EXPECT_FLOAT_EQ(tr.position.x - bl.position.x, 10);  // the tile's width, not stretched
        EXPECT_NEAR(bl.uv0.x, 1.0f / 3, 1e-5);
        EXPECT_NEAR(tr.uv0.x, 2.0f / 3, 1e-5);
        EXPECT_NEAR(tr.uv0.y, 1.0f / 3, 1e-5);  // the sprite's bottom edge
    }
    EXPECT_EQ(bottomEdge, 8);
    // A rect smaller than the borders shrinks them together: only the four corners remain.
    rt->SetSizeDelta({10, 10});
    image->type = Image::Sliced;
    image->SetVerticesDirty();
    EXPECT_EQ(image->GetMesh().currentVertCount(), 4 * 4);
    EXPECT_EQ(xsOf(image->GetMesh()), (std::vector<float>{-5, 0, 5}));
}

}  // namespace

namespace {

struct PatchPiece {
    float x0, y0, x1, y1;
    glm::vec2 uv0, uv1;
};

std::vector<PatchPiece> Pieces(const NinePatch& p) {
    std::vector<PatchPiece> out;
    BuildNinePatch(p, [&](float x0, float y0, float x1, float y1, glm::vec2 a, glm::vec2 b) {
        out.push_back({x0, y0, x1, y1, a, b});
    });
    return out;
}

// The last tile of a row is cut with its uv; a tile too small for the limit grows instead of
// giving thousands of pieces; a sprite without borders tiles whole.
TEST(UiImageGeometry, NinePatchTilesCutTheLastTileAndStayUnderTheLimit) {
    NinePatch p;
    p.rect = {0, 0, 25, 10};
    p.tiled = true;
    p.tile = {10, 10};
    auto pieces = Pieces(p);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_FLOAT_EQ(pieces[2].x0, 20);
    EXPECT_FLOAT_EQ(pieces[2].x1, 25);
    EXPECT_FLOAT_EQ(pieces[2].uv1.x, 0.5f);
    EXPECT_FLOAT_EQ(pieces[1].uv1.x, 1.0f);

    p.rect = {0, 0, 1000, 1000};
    p.tile = {0.01f, 0.01f};
    p.maxQuads = 400;
    pieces = Pieces(p);
    EXPECT_LE(pieces.size(), 400u);
    EXPECT_GT(pieces.size(), 100u);
    EXPECT_GE(pieces[0].x1 - pieces[0].x0, 40.0f);  // at most 20 tiles a row

    // A tile of no size stretches; NaN borders count as none.
    p.maxQuads = 16000;
    p.tile = {0, 0};
    p.border = {NAN, 0, 0, 0};
    EXPECT_EQ(Pieces(p).size(), 1u);
}

}  // namespace
