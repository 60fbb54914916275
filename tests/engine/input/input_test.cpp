/*
 * Pins down how injected touches, mouse buttons, keys, axes and script lines turn into the state
 * that Input reports per frame. A test queues events with the Inject calls or loads a script,
 * begins a frame, and only then reads the result. Input is static state shared by the whole
 * process, so the fixture resets it around each test. Phases flattens the current touches into one
 * string, so a whole frame can be compared at once, order included.
 */
#include "engine/input/input.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

using engine::Input;
using engine::KeyCode;
using engine::TouchPhase;

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { Input::Reset(); }
    void TearDown() override { Input::Reset(); }
    // Counts up before the call, so the first frame of a test is 1; googletest builds a new
    // fixture object per test, which starts the count over.
    void Frame() { Input::BeginFrame(++frame_); }
    int frame_ = 0;
};

// Phases of every touch in index order, e.g. "0:Began 1:Stationary".
std::string Phases() {
    std::string out;
    for (const auto& t : Input::touches()) {
        if (!out.empty()) out += ' ';
        out += std::to_string(t.fingerId) + ":" + engine::TouchPhaseName(t.phase);
    }
    return out;
}

TEST_F(InputTest, TouchPhasesFrameByFrame) {
    Input::InjectTouch(0, TouchPhase::Began, {540, 960});
    EXPECT_EQ(Input::touchCount(), 0);  // not before the next frame
    Frame();
    EXPECT_EQ(Phases(), "0:Began");
    EXPECT_TRUE(Input::GetMouseButtonDown(0));  // the first touch drives the mouse
    Frame();
    EXPECT_EQ(Phases(), "0:Stationary");
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));

    Input::InjectTouch(0, TouchPhase::Moved, {550, 960});
    // Two moves before one frame merge into a single Moved: the last position wins and the delta
    // spans both, (560, 970) - (540, 960) = (20, 10).
    Input::InjectTouch(0, TouchPhase::Moved, {560, 970});
    Frame();
    EXPECT_EQ(Phases(), "0:Moved");
    EXPECT_EQ(Input::GetTouch(0).position, glm::vec2(560, 970));
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(20, 10));
    Frame();
    EXPECT_EQ(Phases(), "0:Stationary");
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(0, 0));

    Input::InjectTouch(0, TouchPhase::Ended, {560, 970});
    Frame();
    EXPECT_EQ(Phases(), "0:Ended");
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
}

TEST_F(InputTest, TwoFingersAndQuickTaps) {
    Input::InjectTouch(0, TouchPhase::Began, {100, 100});
    Input::InjectTouch(1, TouchPhase::Began, {200, 200});
    Frame();
    EXPECT_EQ(Phases(), "0:Began 1:Began");

    Input::InjectTouch(0, TouchPhase::Canceled, {100, 100});
    Input::InjectTouch(1, TouchPhase::Moved, {210, 200});
    Frame();
    EXPECT_EQ(Phases(), "0:Canceled 1:Moved");
    Frame();
    EXPECT_EQ(Phases(), "1:Stationary");  // finger 1 is now touch 0

    // A tap that begins and ends within one frame still shows Began, then Ended, one frame each;
    // a second tap right after counts as a double tap.
    Input::InjectTouch(2, TouchPhase::Began, {300, 300});
    Input::InjectTouch(2, TouchPhase::Ended, {300, 300});
    Input::InjectTouch(2, TouchPhase::Began, {305, 300});
    Frame();
    EXPECT_EQ(Phases(), "1:Stationary 2:Began");
    Frame();
    EXPECT_EQ(Phases(), "1:Stationary 2:Ended");
    Frame();
    EXPECT_EQ(Phases(), "1:Stationary 2:Began");
    // GetTouch takes an index, not a finger id: index 1 is finger 2 here, as finger 1 holds index
    // 0.
    EXPECT_EQ(Input::GetTouch(1).tapCount, 2);

    // A move of a finger that never began is ignored.
    Input::InjectTouch(9, TouchPhase::Moved, {1, 1});
    Frame();
    EXPECT_EQ(Phases(), "1:Stationary 2:Stationary");

    Input::SetMultiTouchEnabled(false);
    // With multi-touch off a further finger is refused while others are down, but fingers 1 and 2,
    // which already touch, stay, so the count is still 2.
    Input::InjectTouch(3, TouchPhase::Began, {1, 1});
    Input::InjectTouch(3, TouchPhase::Moved, {2, 2});
    Frame();
    EXPECT_EQ(Input::touchCount(), 2);
}

TEST_F(InputTest, ButtonsKeysAndAxes) {
    Input::InjectMouseButton(1, true, {10, 20});
    ASSERT_TRUE(Input::InjectKey("Escape", true));
    ASSERT_TRUE(Input::InjectKey("left", true));
    EXPECT_FALSE(Input::InjectKey("NoSuchKey", true));
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Mouse1)) << "mouse buttons are keys too";
    EXPECT_FALSE(Input::GetKey(KeyCode::Mouse0));
    EXPECT_EQ(Input::mousePosition(), glm::vec2(10, 20));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey("escape"));
    EXPECT_TRUE(Input::anyKeyDown());
    EXPECT_EQ(Input::GetAxis("Horizontal"), -1.0f);

    Input::InjectKey(KeyCode::Escape, false);
    Input::InjectMouseButton(1, true, {10, 20});  // already down: nothing new
    // A set value takes precedence over the keys: left is still held and would give -1, yet
    // Horizontal reads 0.25. GetAxisRaw turns that 0.25 into a full 1, and the 7 of Zoom is
    // clamped to 1.
    Input::SetAxis("Horizontal", 0.25f);
    Input::SetAxis("Zoom", 7.0f);
    Frame();
    EXPECT_FALSE(Input::GetMouseButtonDown(1));
    EXPECT_TRUE(Input::GetMouseButton(1));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.25f);
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f);
    EXPECT_EQ(Input::GetAxis("Zoom"), 1.0f);

    // Down and up in the same frame: both visible, not held.
    Input::InjectMouseButton(0, true, {1, 1});
    Input::InjectMouseButton(0, false, {1, 1});
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST_F(InputTest, MouseAxesFollowThePointerUnclamped) {
    Input::InjectMousePosition({100, 100});
    Frame();
    // The first position is the starting point; the axes report the change since the frame before,
    // times 0.1: (150 - 100) * 0.1 = 5 and (80 - 100) * 0.1 = -2.
    Input::InjectMousePosition({150, 80});
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 5.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), -2.0f);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Mouse X"), 5.0f);
    Frame();  // no movement
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);

    // The first touch moves the pointer too.
    Input::InjectTouch(0, TouchPhase::Began, {150, 80});
    Frame();
    Input::InjectTouch(0, TouchPhase::Moved, {130, 80});
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), -2.0f);

    // A scripted value with a spaced name, held and not clamped.
    ASSERT_TRUE(Input::LoadScriptText("10 axis Mouse Y 3.5\n10 axis Horizontal 4\n", "axes.txt", nullptr));
    Input::BeginFrame(10);
    EXPECT_EQ(Input::GetAxis("Mouse Y"), 3.5f);
    EXPECT_EQ(Input::GetAxis("Horizontal"), 1.0f);
}

TEST_F(InputTest, ScriptDrivesFrames) {
    testing_support::TempDir dir;
    // The moved line for frame 3 stands before the began line for frame 2, so events must be
    // applied by frame number, not line order. The comment and the blank line are no events, which
    // leaves six pending.
    const auto file = dir.Write("input.txt",
                                "# a tap and a key\n"
                                "\n"
                                "3 touch 0 moved 560 960   # after the began below\n"
                                "2 touch 0 began 540 960\n"
                                "5 touch 0 ended 560 960\n"
                                "4 key Escape down\n"
                                "4 mouse 2 down 1.5 2.5\n"
                                "6 axis Vertical -1\n");
    std::string error;
    ASSERT_TRUE(Input::LoadScript(file.string(), &error)) << error;
    EXPECT_EQ(Input::pendingScriptEvents(), 6);

    std::vector<std::string> seen;
    for (int f = 1; f <= 7; ++f) {
        Input::BeginFrame(f);
        seen.push_back(Phases());
        if (f == 4) {
            EXPECT_TRUE(Input::GetKeyDown("Escape"));
            EXPECT_TRUE(Input::GetMouseButtonDown(2));
            // The mouse event of this frame gives 1.5 2.5, but the finger held since frame 2
            // decides the pointer, so its last position is reported.
            EXPECT_EQ(Input::mousePosition(), glm::vec2(560, 960));
        }
    }
    // Entry 0 is frame 1. Frame 4 has no touch event, hence Stationary, and frame 6 is empty
    // because Ended was shown in frame 5.
    EXPECT_EQ(seen, (std::vector<std::string>{"", "0:Began", "0:Moved", "0:Stationary", "0:Ended", "", ""}));
    EXPECT_EQ(Input::GetAxis("Vertical"), -1.0f);
    EXPECT_EQ(Input::pendingScriptEvents(), 0);
}

TEST_F(InputTest, BadScriptLineIsAnErrorAndNothingIsApplied) {
    // Each pair is a faulty line and the start of the error it must give. The line number is 2
    // because the loop puts one valid line before it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1 touch 0 began 5", "bad.txt:2: expected"},
        {"x touch 0 began 5 5", "bad.txt:2: bad frame number \"x\""},
        {"1 touch 0 pressed 5 5", "bad.txt:2: unknown touch phase \"pressed\""},
        {"1 touch 0 began 5 y", "bad.txt:2: bad position"},
        {"1 mouse 3 down 5 5", "bad.txt:2: bad mouse button"},
        {"1 key Nope down", "bad.txt:2: unknown key \"Nope\""},
        {"1 key A sideways", "bad.txt:2: expected down or up"},
        {"1 axis Horizontal lots", "bad.txt:2: bad axis value"},
        {"1 jump", "bad.txt:2: unknown event \"jump\""},
        {"-1 key A down", "bad.txt:2: bad frame number"},
    };
    ASSERT_TRUE(Input::LoadScriptText("1 key B down\n", "good.txt", nullptr));
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        std::string error;
        EXPECT_FALSE(Input::LoadScriptText("1 key A down\n" + line + "\n2 key C down\n", "bad.txt", &error));
        // With position 0, rfind can match only at the start of the text, so this is a prefix
        // test.
        EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
    }
    // The earlier good script is still the one in force.
    Input::BeginFrame(1);
    EXPECT_TRUE(Input::GetKey(KeyCode::B));
    EXPECT_FALSE(Input::GetKey(KeyCode::A));

    std::string error;
    EXPECT_FALSE(Input::LoadScript("/nonexistent/input.txt", &error));
    EXPECT_NE(error.find("/nonexistent/input.txt"), std::string::npos);
}

}  // namespace
