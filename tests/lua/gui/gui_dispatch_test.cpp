// A panel template with a GUIMsgHandler, driven by real injected touches: the scripts' message
// table receives the controls' messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../bind/lua_fixture.h"
#include "boot/config/ec_global.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/events/event_system.h"
#include "engine/input/input.h"
#include "engine/scene/resources.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphic.h"
#include "harness/player_harness.h"
#include "localization/ui/localization_ui_module.h"
#include "localization/ui/qz_ui_language.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/bindings/ui_names.h"
#include "lua/gui/gui_event_listener.h"
#include "lua/gui/gui_events.h"
#include "lua/gui/gui_module.h"
#include "lua/gui/gui_msg_handler.h"
#include "lua/state/lua_static.h"

using namespace engine;

namespace {

// Screen 1080x1920; a child at anchoredPosition (x, y) of the full-screen canvas is centred on
// (540 + x, 960 + y).
const char* kPanel = R"({"name":"Panel","rectTransform":{},
 "components":[{"type":"Canvas"},{"type":"GraphicRaycaster"},{"type":"GUIMsgHandler"}],
 "children":[
  {"name":"Btn","rectTransform":{"anchoredPosition":[0,0],"sizeDelta":[300,120]},
   "components":[{"type":"Image"},{"type":"Button"},{"type":"GUIEventListener"}]},
  {"name":"List","rectTransform":{"anchoredPosition":[0,500],"sizeDelta":[600,400]},
   "components":[{"type":"Image"},{"type":"RectMask2D"},
     {"type":"ScrollRect","fields":{"content":{"$ref":"Panel/List/Content","component":"RectTransform"},
       "horizontal":false,"movementType":0,"inertia":false}}],
   "children":[{"name":"Content","rectTransform":{"anchorMin":[0,1],"anchorMax":[1,1],"pivot":[0.5,1],
       "sizeDelta":[0,1200],"anchoredPosition":[0,0]},
     "children":[{"name":"Item1","rectTransform":{"anchorMin":[0,1],"anchorMax":[1,1],"pivot":[0.5,1],
         "sizeDelta":[0,200],"anchoredPosition":[0,0]},
       "components":[{"type":"Image"},{"type":"GUIEventListener"}]}]}]},
  {"name":"Toggle","rectTransform":{"anchoredPosition":[0,-400],"sizeDelta":[100,100]},
   "components":[{"type":"Image"},{"type":"Toggle"}]},
  {"name":"Input","rectTransform":{"anchoredPosition":[0,-600],"sizeDelta":[400,100]},
   "components":[{"type":"Image"},
     {"type":"InputField","fields":{"textComponent":{"$ref":"Panel/Input/Text","component":"Text"}}}],
   "children":[{"name":"Text","rectTransform":{"anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},
     "components":[{"type":"Text","fields":{"raycastTarget":false}}]}]},
  {"name":"Shop","rectTransform":{"anchoredPosition":[300,-800],"sizeDelta":[100,100]},
   "components":[{"type":"Image"},{"type":"CommonClickEvent","fields":{"eventKey":"shop","eventValue":"7"}}]},
  {"name":"Title","rectTransform":{"anchoredPosition":[0,800],"sizeDelta":[600,100]},
   "components":[{"type":"Text","fields":{"text":"","raycastTarget":false}},
     {"type":"QZUILanguage","fields":{"zh_cnKey":"开始","zh_cnFontSize":10}}]},
  {"name":"Zone","transform":{"position":[0,0,100]},
   "components":[{"type":"BoxCollider","fields":{"isTrigger":true,"size":[2,2,2]}}]},
  {"name":"Anim","active":false,"rectTransform":{"anchoredPosition":[-400,-800],"sizeDelta":[10,10]},
   "components":[{"type":"Animation","fields":{"clips":["Anim/open"],"clip":"open","playAutomatically":true}},
     {"type":"UIPlayEvent"},{"type":"AnimationEndEvent"}]}
 ]})";

// The event sits on the clip's last instant, 0.1 s, and carries the name "open" that the scripts
// should receive. The Anim object starts inactive and plays automatically, so activating it is
// what starts the clip.
const char* kOpenClip = R"({"length":0.1,"frameRate":30,"wrapMode":"Once",
 "curves":[{"type":"Transform","property":"localScale.x","keys":[[0,1],[0.1,2]]}],
 "events":[{"time":0.1,"functionName":"OnAnimationFinished","stringParameter":"open"}]})";

// The message table records every call as one line of text.
const char* kMessages = R"LUA(
log = {}
local function rec(...)
    local t = {}
    for i = 1, select("#", ...) do
        local v = select(i, ...)
        if type(v) == "table" and v.x then v = string.format("(%g,%g)", v.x, v.y) end
        if type(v) == "userdata" then v = "obj:" .. v.name end
        t[#t + 1] = tostring(v)
    end
    log[#log + 1] = table.concat(t, " ")
end
Instance = { tag = "inst" }
Msg = {
    onClickObj = function(self, sender) rec("clickObj", sender, self == Instance) end,
    onClick = function(self, name) rec("click", name) end,
    onTouchDown = function(self, name) rec("down", name) end,
    onTouchUp = function(self, name) rec("up", name) end,
    onLongPress = function(self, name, state) rec("long", name, state) end,
    onDragStart = function(self, name, pos, delta) rec("dragStart", name) end,
    onDrag = function(self, name, pos, delta, target) rec("drag", name, target) end,
    onDragEnd = function(self, name, target) rec("dragEnd", name, target) end,
    onToggle = function(self, name, on) rec("toggle", name, on) end,
    onTextChange = function(self, name, text) rec("text", name, text) end,
    onSubmitObj = function(self, sender, field) rec("submit", sender, field.text) end,
    onAnimationFinish = function(self, name, clip) rec("anim", name, clip) end,
    onTriggerEnter = function(self, name) rec("enter", name) end,
    onTriggerExit = function(self, name) rec("exit", name) end,
}
function Log() local s = table.concat(log, "|"); log = {}; return s end
)LUA";

// Loads the panel from a template, lets Lua instantiate it and connects its handler to the table
// Msg with Instance as self. Tests then inject touches, keys or messages, run frames and compare
// the text that the Lua functions recorded. The harness must exist before the Lua set-up and go
// last, and the component types must be registered before the template that names them is loaded.
class GuiTest : public bindtest::LuaTest {
protected:
    void SetUp() override {
        harness = std::make_unique<testing_support::PlayerHarness>();
        // The template refers to GUIMsgHandler, GUIEventListener and QZUILanguage by name, so both
        // modules register their types before it is read.
        gui.RegisterTypes();
        labels.RegisterTypes();
        bindtest::LuaTest::SetUp();
        harness->Write("resources/Prefabs/Panel.json", kPanel);
        harness->Write("resources/Anim/open.anim", kOpenClip);
        GameObject::Create("EventSystem")->AddComponent<EventSystem>();
        tpl = Resources::LoadTemplate("Prefabs/Panel");
        ASSERT_TRUE(tpl);
        // The template has to be a Lua global before the script below can instantiate it.
        LuaStatic::addObject2Lua(L, LuaObject(tpl), "GameObject");
        lua_setglobal(L, "PanelTemplate");
        ASSERT_EQ(Run(kMessages), "");
        // OnLocalization is defined before the panel is instantiated, so the Title label already
        // finds it and shows "Start".
        ASSERT_EQ(Run(R"(
            function OnLocalization(key) return "Start" end
            panel = Object.Instantiate(PanelTemplate)
            handler = panel:GetComponent("GUIMsgHandler")
            handler:SetMsgTable(Msg, Instance)
        )"), "");
        harness->Frame();  // starts the behaviours
        panel = tpl ? GameObject::Find("Panel(Clone)") : nullptr;
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override {
        bindtest::LuaTest::TearDown();
        // The factor is static and the font size test changes it, so it is put back for the tests
        // that follow.
        ECGlobal::SetFontSizePercent = 1.0f;
        tpl.reset();
        harness.reset();
    }
    void AddBindings() override {
        lua::bindings::AddEngineBindings(bindings);
        lua::bindings::AddUiBindings(bindings);
        gui.RegisterBindings(bindings);
        labels.RegisterBindings(bindings);
    }
    // The Lua function also empties the list, so each call returns just what was recorded since
    // the one before. An empty string means that no message came.
    std::string Log() { return Eval("Log()"); }
    // The path is relative to the panel. The result is null when either the child or the component
    // is missing.
    template <class T>
    T* Find(const char* path) {
        Transform* t = panel->transform()->Find(path);
        return t ? t->gameObject()->GetComponent<T>() : nullptr;
    }
    void Touch(int finger, TouchPhase phase, glm::vec2 p) { harness->Touch(finger, phase, p); }
    // A drag by `dy` pixels upwards in steps of 10, then the release.
    void Drag(glm::vec2 from, float dy) {
        Touch(0, TouchPhase::Began, from);
        harness->Frame();
        // One frame for each step: a dy of 60 sends six moves, at 10 to 60, and the release then
        // comes at the last position.
        for (float y = 10; y <= dy; y += 10) {
            Touch(0, TouchPhase::Moved, from + glm::vec2(0, y));
            harness->Frame();
        }
        Touch(0, TouchPhase::Ended, from + glm::vec2(0, dy));
        harness->Frame();
    }

    GuiModule gui;
    LocalizationUiModule labels;
    std::unique_ptr<testing_support::PlayerHarness> harness;
    std::shared_ptr<GameObject> tpl;
    GameObject* panel = nullptr;
    // Screen positions worked out from the template. The list is centred at y 960 + 500 = 1460 and
    // 400 high, so its top is at 1660; Item1 fills the upper 200 of it, from 1460 to 1660, and
    // kItem at 1600 lies inside. The others are the centres of their controls, for example kShop
    // at (540 + 300, 960 - 800).
    const glm::vec2 kBtn{540, 960}, kItem{540, 1600}, kToggle{540, 560}, kInput{540, 360}, kShop{840, 160};
};

TEST_F(GuiTest, PressAndReleaseBeforeTheLongPress) {
    // A tap ends before the long-press delay, so no "long" line is expected. The closing "true" in
    // the log means that the function got Instance as self.
    harness->Tap(kBtn);
    // "onClickObj" wins over "onClick" and gets the object; the others get the name.
    EXPECT_EQ(Log(), "down Btn|up Btn|clickObj obj:Btn true");
}

TEST_F(GuiTest, LongPressStartsOnRealTimeAndEndsBeforeTouchUp) {
    Time::SetTimeScale(0);  // the delay runs on real time
    Touch(0, TouchPhase::Began, kBtn);
    // Nothing has come after 0.1 s and the message is there after 0.25 s, so the test brackets the
    // delay without fixing its exact length.
    harness->FramesFor(0.1);
    EXPECT_EQ(Log(), "down Btn");
    harness->FramesFor(0.15);
    EXPECT_EQ(Log(), "long Btn true");
    harness->FramesFor(0.5);
    EXPECT_EQ(Log(), "");  // at most once per press
    Touch(0, TouchPhase::Ended, kBtn);
    harness->Frame();
    // The end of the long press comes first, then the release. A long press does not take away the
    // click.
    EXPECT_EQ(Log(), "long Btn false|up Btn|clickObj obj:Btn true");
    // The scale is shared by the whole process. The checks above are EXPECTs, so this line is
    // reached even when one of them fails.
    Time::SetTimeScale(1);
}

TEST_F(GuiTest, SecondFingerEndsTheRunningLongPressFirst) {
    Touch(0, TouchPhase::Began, kBtn);
    // 0.3 s is enough for the first finger's long press to start, which the second finger then has
    // to end.
    harness->FramesFor(0.3);
    EXPECT_EQ(Log(), "down Btn|long Btn true");
    Touch(1, TouchPhase::Began, kBtn + glm::vec2(20, 0));
    harness->Frame();
    EXPECT_EQ(Log(), "long Btn false|down Btn");
    Touch(0, TouchPhase::Ended, kBtn);
    Touch(1, TouchPhase::Ended, kBtn + glm::vec2(20, 0));
    harness->Frame();
    // Only one thing is asked of the releases: the second finger, lifted after a single frame,
    // must not have started a long press.
    EXPECT_EQ(Log().find("long Btn true"), std::string::npos);
}

TEST_F(GuiTest, DragOnAListItemScrollsTheListAndReportsTheDrag) {
    auto* content = Find<RectTransform>("List/Content");
    ASSERT_NE(content, nullptr);
    const float before = content->anchoredPosition().y;
    Drag(kItem, 60);
    // The drag begins past the 10-pixel threshold; the content follows the pointer from there.
    EXPECT_NEAR(content->anchoredPosition().y - before, 50, 0.5f);
    const std::string log = Log();
    // rfind with position 0 can match only at the start, which makes this a check of the log's
    // beginning. The number of later drag lines is left open.
    EXPECT_EQ(log.rfind("down Item1|dragStart Item1|drag Item1 obj:Item1|", 0), 0u) << log;
    EXPECT_NE(log.find("up Item1"), std::string::npos) << log;
    EXPECT_NE(log.find("dragEnd Item1 obj:Item1"), std::string::npos) << log;
}

TEST_F(GuiTest, UseDragBreakDropsTheClickThatEndsADrag) {
    struct Case {
        bool useDragBreak;
        bool clicked;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.useDragBreak);
        // Get returns the button's listener, and the flag is set on it. Both cases use the same
        // panel, so the flag is written each time.
        ASSERT_EQ(Run(std::string("GUIEventListener.Get(panel.transform:Find('Btn').gameObject, handler)"
                                  ".useDragBreak = ") +
                      (c.useDragBreak ? "true" : "false")),
                  "");
        // 30 pixels are more than the drag threshold of 10 but less than half the button's height
        // of 120, so the release is still over the button and would count as a click.
        Drag(kBtn, 30);
        const std::string log = Log();
        EXPECT_NE(log.find("dragStart Btn"), std::string::npos) << log;
        EXPECT_NE(log.find("drag Btn"), std::string::npos) << log;
        EXPECT_NE(log.find("dragEnd Btn"), std::string::npos) << log;
        EXPECT_NE(log.find("up Btn"), std::string::npos) << log;
        // The flag affects the click alone; the drag and release messages above are expected in
        // both cases.
        EXPECT_EQ(log.find("clickObj") != std::string::npos, c.clicked) << log;
    }
}

TEST_F(GuiTest, OnUpdateIsTakenWhenTheTableIsSet) {
    // The handler was given Msg before onUpdate existed in it. It does not notice the new function
    // until SetMsgTable runs again, even with the same table, so the first three frames count
    // nothing.
    ASSERT_EQ(Run("ticks = 0; Msg.onUpdate = function(self, name, dt) ticks = ticks + 1; lastDt = dt end"), "");
    harness->Frames(3);
    EXPECT_EQ(Eval("ticks"), "0");
    ASSERT_EQ(Run("handler:SetMsgTable(Msg, Instance)"), "");
    harness->Frames(3);
    EXPECT_EQ(Eval("ticks"), "3");
    // The function receives the frame time in seconds, and the harness steps 1/60 s a frame.
    EXPECT_EQ(Eval("math.abs(lastDt - 1/60) < 1e-4"), "true");
}

TEST_F(GuiTest, SetMsgTableNeedsTwoTables) {
    struct Case {
        const char* call;
        const char* error;
    };
    // The numbers in the messages count the handler itself as #1, because the colon call passes it
    // first. With two wrong arguments the first one is reported.
    for (const Case& c : {Case{"handler:SetMsgTable(5, {})", "SetMsgTable #2 must be a table"},
                          Case{"handler:SetMsgTable(Msg, 5)", "SetMsgTable #3 must be a table"},
                          Case{"handler:SetMsgTable(nil, nil)", "SetMsgTable #2 must be a table"}}) {
        EXPECT_TRUE(FailsWith(c.call, c.error)) << c.call;
    }
    // The table that was set still works.
    harness->Tap(kBtn);
    EXPECT_EQ(Log(), "down Btn|up Btn|clickObj obj:Btn true");
}

TEST_F(GuiTest, ToggleAndInputFieldReportThroughTheHandler) {
    harness->Tap(kToggle);
    EXPECT_EQ(Log(), "toggle Toggle true");

    // The tap gives the field the focus, which the typing below needs.
    harness->Tap(kInput);
    auto* field = Find<InputField>("Input");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isFocused());
    field->ProcessText("hi");
    // Each character is a change of its own, so two characters give two messages, each with the
    // whole text so far.
    EXPECT_EQ(Log(), "text Input h|text Input hi");
    // Key down and key up get a frame each, so that the field sees a complete key press.
    Input::InjectKey(KeyCode::Return, true);
    harness->Frame();
    Input::InjectKey(KeyCode::Return, false);
    harness->Frame();
    EXPECT_EQ(Log(), "submit obj:Input hi");
}

TEST_F(GuiTest, AnimationEndReachesTheHandlerAndTheCallback) {
    // The callback is set while the object is still inactive, so it is in place before the clip
    // starts. The end of the clip must arrive by both routes, as a message through the handler and
    // as a call to this function.
    ASSERT_EQ(Run(R"(
        local anim = panel.transform:Find("Anim").gameObject
        anim:GetComponent("AnimationEndEvent"):SetLuaCallback(function(name) ended = name end)
        anim:SetActive(true)
    )"), "");
    // Three times the clip's length, so the event at 0.1 s has certainly been passed.
    harness->FramesFor(0.3);
    EXPECT_EQ(Log(), "anim Anim open");
    EXPECT_EQ(Eval("ended"), "open");
}

TEST_F(GuiTest, CommonClickEventCallsTheGlobal) {
    // Defined after the panel was created: the global is looked up when the click happens. Its two
    // arguments are the eventKey and eventValue fields of the template.
    ASSERT_EQ(Run("function OnCommonClickEvent(k, v) common = k .. '=' .. v end"), "");
    harness->Tap(kShop);
    EXPECT_EQ(Eval("common"), "shop=7");
}

TEST_F(GuiTest, TouchConnectsCollidersAndListenersAddedLater) {
    // The new object gets a collider but no listener. handler:Touch() is what adds the listener
    // and connects it to the handler, and the checks below look for both.
    ASSERT_EQ(Run(R"(
        local extra = GameObject.GameObject("Extra")
        extra.transform:SetParent(panel.transform, false)
        extra:AddComponent("BoxCollider")
        handler:Touch()
        listener = extra:GetComponent("GUIEventListener")
    )"), "");
    // The first test is for a plain nil, the second for a handle that has no object behind it.
    EXPECT_EQ(Eval("listener ~= nil and not listener.isnil"), "true");
    auto* extra = panel->transform()->Find("Extra");
    ASSERT_NE(extra, nullptr);
    auto* l = extra->gameObject()->GetComponent<GUIEventListener>();
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->HasHandler());
}

TEST_F(GuiTest, TriggerContactsOfAPanelColliderReachTheHandler) {
    Transform* zone = panel->transform()->Find("Zone");
    ASSERT_NE(zone, nullptr);
    // Read from the running panel, since Zone is a child of the canvas and its world position need
    // not equal the numbers in the template.
    const glm::vec3 at = zone->position();
    auto ball = GameObject::Create("Ball");
    ball->AddComponent("BoxCollider");
    // 50 units away is far outside the zone, so no contact may be reported before the ball is
    // moved.
    ball->transform()->SetPosition(at + glm::vec3(50, 0, 0));
    harness->FramesFor(0.1);
    EXPECT_EQ(Log(), "");
    // Half a unit off centre, well within a zone 2 units wide, so the two colliders overlap.
    ball->transform()->SetPosition(at + glm::vec3(0.5f, 0, 0));
    harness->FramesFor(0.1);
    EXPECT_EQ(Log(), "enter Ball");  // the sender is the other object; a lasting contact sends nothing more
    ball->transform()->SetPosition(at + glm::vec3(50, 0, 0));
    harness->FramesFor(0.1);
    EXPECT_EQ(Log(), "exit Ball");
}

TEST_F(GuiTest, SetFontAndDayChangeCallTheScripts) {
    ASSERT_EQ(Run(R"(
        seen = {}
        function OnSetFont(obj, renderer) seen[#seen + 1] = obj.text .. (renderer and "+renderer" or "") end
    )"), "");
    auto* setFont = panel->transform()->Find("Title")->gameObject()->AddComponent<QZUISetFont>();
    setFont->lbl = Find<Text>("Title");
    setFont->Start();  // does nothing by itself
    EXPECT_EQ(Eval("#seen"), "0");
    auto meshObject = GameObject::Create("Mesh");
    auto* mesh = meshObject->AddComponent<TextMesh>();
    mesh->text = "3D";
    setFont->mesh = mesh;
    EXPECT_TRUE(setFont->ReceiveMessage("OnSetFont", ""));
    // One message leads to one call for the label and one for the mesh, in that order. Neither
    // entry ends in "+renderer", so the second argument was empty both times.
    EXPECT_EQ(Eval("table.concat(seen, ',')"), "Start,3D");
    // Switching isNeed off makes the direct call do nothing, and the count stays at 2.
    setFont->isNeed = false;
    setFont->OnSetFont();
    EXPECT_EQ(Eval("#seen"), "2");

    auto* day = meshObject->AddComponent<CommonAnimationEvent>();
    ASSERT_EQ(Run("function DayChanged(name, value) day = name .. ':' .. value end"), "");
    // The callback is wrapped from the value on top of the stack. It must hold the function by
    // itself, because the stack slot is popped before the message arrives.
    lua_getglobal(L, "DayChanged");
    day->RegCallBackFunc(LUACALLBACKFUNC(L, -1));
    lua_pop(L, 1);
    EXPECT_TRUE(day->ReceiveMessage("OnDayChange", "5"));
    EXPECT_EQ(Eval("day"), "OnDayChange:5");
}

// A message table that is also the instance is released once: a double release would hand one
// registry slot to two later holders.
TEST_F(GuiTest, SameReferenceTwiceIsReleasedOnce) {
    auto* h = panel->GetComponent<GUIMsgHandler>();
    lua_newtable(L);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    h->SetMsgTable(ref, ref);
    // Lets go of both references, which here are the same slot. luaL_ref hands out freed slots
    // again, so a slot freed twice would be given to a and b alike.
    h->SetMsgTable(LUA_NOREF, LUA_NOREF);
    lua_newtable(L);
    const int a = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    const int b = luaL_ref(L, LUA_REGISTRYINDEX);
    EXPECT_NE(a, b);
    luaL_unref(L, LUA_REGISTRYINDEX, a);
    luaL_unref(L, LUA_REGISTRYINDEX, b);
}

// A handler outliving the Lua state neither calls nor releases into it.
TEST_F(GuiTest, HandlerAfterTheStateClosed) {
    wLua::L->Close();
    wLua::L.reset();
    exp_clear_luastate();
    // The tap tries the calling path and destroying the panel tries the releasing path. The test
    // passes if neither touches the closed state.
    harness->Tap(kBtn);
    Object::DestroyImmediate(panel);
    SUCCEED();
}

// ---- localized labels

TEST_F(GuiTest, LabelFontSizeIsRoundedHalfToEven) {
    struct Case {
        float factor;
        int base;
        int expected;
    };
    auto* title = Find<QZUILanguage>("Title");
    auto* text = Find<Text>("Title");
    ASSERT_TRUE(title && text);
    EXPECT_EQ(text->text, "Start");
    EXPECT_EQ(text->fontSize, 10);
    // 1.25 x 10 = 12.5 goes down to 12, 1.25 x 14 = 17.5 goes up to 18 and 1.5 x 3 = 4.5 goes down
    // to 4, each time to the even neighbour. Infinity and 3e38 x 10 are too large for an int and
    // give its maximum instead.
    for (const Case& c : {Case{1.25f, 10, 12}, Case{1.25f, 14, 18}, Case{1.0f, 1, 1}, Case{1.5f, 3, 4},
                          Case{std::numeric_limits<float>::infinity(), 10, std::numeric_limits<int>::max()},
                          Case{3e38f, 10, std::numeric_limits<int>::max()}}) {
        ECGlobal::SetFontSizePercent = c.factor;
        title->zh_cnFontSize = c.base;
        ASSERT_EQ(Run("handler:OnLocalization()"), "");
        EXPECT_EQ(text->fontSize, c.expected) << c.factor << " x " << c.base;
    }
    // A NaN factor leaves the size as it was.
    ECGlobal::SetFontSizePercent = 1.0f;
    // First sets a size of 20 with a valid factor, so that an unchanged size can be told from one
    // left by the cases above.
    title->zh_cnFontSize = 20;
    title->OnLocalization();
    ECGlobal::SetFontSizePercent = std::nanf("");
    title->OnLocalization();
    EXPECT_EQ(text->fontSize, 20);
}

TEST_F(GuiTest, LabelKeepsItsTextAndTheStackWhenTheScriptFails) {
    auto* title = Find<QZUILanguage>("Title");
    auto* text = Find<Text>("Title");
    ASSERT_TRUE(title && text);
    // The entry point keeps its preload function on the stack across frames.
    lua_pushstring(L, "kept");
    // Every call of OnLocalization below, failing or not, must leave the stack at this height.
    const int top = lua_gettop(L);
    ASSERT_EQ(Run("function OnLocalization(key) error('no table') end"), "");
    // Drops earlier entries, so that the later check sees only the error raised by the label's own
    // call.
    errors.clear();
    title->OnLocalization();
    EXPECT_EQ(text->text, "Start");
    EXPECT_EQ(lua_gettop(L), top);
    ASSERT_FALSE(errors.empty());
    // An empty translation counts as none, and the label keeps the text it had.
    ASSERT_EQ(Run("function OnLocalization(key) return '' end"), "");
    title->OnLocalization();
    EXPECT_EQ(text->text, "Start");
    ASSERT_EQ(Run("function OnLocalization(key) return key .. '!' end"), "");
    // With isAdjust off the label changes its text but not its size, so the 33 set here by hand
    // survives.
    title->isAdjust = false;
    text->SetFontSize(33);
    title->OnLocalization();
    EXPECT_EQ(text->text, "开始!");
    EXPECT_EQ(text->fontSize, 33);
    EXPECT_EQ(lua_gettop(L), top);
    // Removes the string pushed at the start of the test.
    lua_settop(L, top - 1);
}

TEST_F(GuiTest, LabelWithoutLuaUsesTheBuiltInTable) {
    wLua::L->Close();
    wLua::L.reset();
    exp_clear_luastate();
    auto* title = Find<QZUILanguage>("Title");
    auto* text = Find<Text>("Title");
    ASSERT_TRUE(title && text);
    // With isNeed off the text stays the "Start" it got while Lua was still running, but the size
    // is applied: 16 at the factor 1.
    title->isNeed = false;
    title->zh_cnFontSize = 16;
    title->OnLocalization();
    EXPECT_EQ(text->text, "Start");
    EXPECT_EQ(text->fontSize, 16);  // isNeed false still sizes
    title->isNeed = true;
    title->OnLocalization();
    EXPECT_EQ(text->text, "开始");  // no table loaded: the key is its own text
}

}  // namespace
