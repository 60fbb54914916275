#pragma once
// Input of the engine layer: touches, mouse buttons, keys and axes.
//
// Nothing reads a device here. Events are injected (by the window, by --input scripts, by tests) and
// take effect at the next BeginFrame(), which the frame loop calls once per frame before behaviours
// update. Within a frame the state does not change, with the usual engine semantics:
//   - a touch that began is Began for exactly one frame, then Stationary until it moves (Moved for
//     the frames in which it moved) and Ended or Canceled for one frame, after which it is gone;
//   - touches keep the order in which they began; Input::GetTouch(i) indexes that order;
//   - GetMouseButtonDown/Up and GetKeyDown/Up are true only in the frame of the change;
//   - a press and release injected for the same frame give both Down and Up in that frame;
//   - as on phones, the first touch also drives mouse button 0 and mousePosition
//     (SetSimulateMouseWithTouches(false) turns that off).
// Touch events of a finger that would hide a phase wait for the next frame: a touch that began in
// this frame shows Began before it moves or ends, and an ended finger can begin again only in the
// next frame. tapCount counts taps of the same finger that begin within 15 frames and 40 pixels of
// the previous tap's end.
// Positions are screen pixels, origin at the bottom left.
//
// Script format (--input FILE, LoadScript): one event per line, "<frame> <event> <args...>":
//   12 touch 0 began 540 960        touch <fingerId> began|moved|stationary|ended|canceled <x> <y>
//   20 mouse 0 down 100 200         mouse <button 0..2> down|up <x> <y>
//   20 mousemove 120 220            mousemove <x> <y>
//   22 scroll 0 -1                  scroll <dx> <dy>   (wheel notches; positive y is away from the user)
//   21 key Escape down              key <KeyCode name> down|up
//   30 axis Horizontal 1            axis <name> <value>   (held until changed; the name may have
//                                   spaces: "30 axis Mouse X 2.5")
// '#' starts a comment; blank lines are ignored; frames are the frame loop's frame count and need not
// be in order. An event is applied by BeginFrame(frame) for the first frame >= its frame number.
// A bad line makes LoadScript fail with "<file>:<line>: <reason>" and nothing of the script is kept.
//
// Main thread only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };
const char* TouchPhaseName(TouchPhase phase);  // "Began", ...
std::optional<TouchPhase> ParseTouchPhase(std::string_view name);  // case-insensitive

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};
    glm::vec2 deltaPosition{0.0f};
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

enum class KeyCode {
    None = 0,
    Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32,
    Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Delete = 127,
    UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276,
    Insert = 277, Home = 278, End = 279, PageUp = 280, PageDown = 281,
    F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    RightShift = 303, LeftShift = 304, RightControl = 305, LeftControl = 306, RightAlt = 307, LeftAlt = 308,
    Mouse0 = 323, Mouse1 = 324, Mouse2 = 325,
    Menu = 319,
};
// Names as the enumerators ("Escape", "A", "Alpha1", "LeftShift", "F5"); also the lower-case engine
// key names "escape", "a", "1", "left shift", "space", "return", "up", ... Case-insensitive.
std::optional<KeyCode> ParseKeyCode(std::string_view name);
const char* KeyCodeName(KeyCode key);  // "" for an unknown code

class Input {
public:
    // Current frame.
    static int touchCount();
    static Touch GetTouch(int index);  // a default Touch for an index out of range
    static const std::vector<Touch>& touches();
    static bool touchSupported();
    static bool multiTouchEnabled();
    static void SetMultiTouchEnabled(bool enabled);  // when off, only the first finger is tracked
    static bool simulateMouseWithTouches();
    static void SetSimulateMouseWithTouches(bool enabled);

    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static glm::vec2 mousePosition();
    // Wheel movement in this frame (the sum of the frame's scroll events; zero otherwise).
    static glm::vec2 mouseScrollDelta();

    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool GetKey(std::string_view name);  // unknown names are false
    static bool GetKeyDown(std::string_view name);
    static bool GetKeyUp(std::string_view name);
    static bool anyKey();      // a key or mouse button held
    static bool anyKeyDown();  // a key or mouse button went down in this frame

    // Axes are the values set by SetAxis (default 0), clamped to [-1, 1]; GetAxisRaw gives -1, 0 or 1.
    // Without a set value the axes "Horizontal" and "Vertical" follow the arrow keys and WASD, and
    // "Mouse X" / "Mouse Y" are this frame's pointer movement in pixels times 0.1 (mouse or first
    // touch). The two mouse axes are never clamped, and GetAxisRaw gives them unchanged.
    static float GetAxis(std::string_view name);
    static float GetAxisRaw(std::string_view name);

    // Injection: takes effect at the next BeginFrame.
    static void InjectTouch(int fingerId, TouchPhase phase, glm::vec2 position);
    static void InjectMouseButton(int button, bool down, glm::vec2 position);
    static void InjectMousePosition(glm::vec2 position);
    static void InjectMouseScroll(glm::vec2 delta);  // non-finite deltas are dropped
    static void InjectKey(KeyCode key, bool down);
    static bool InjectKey(std::string_view name, bool down);  // false for an unknown name
    static void SetAxis(std::string_view name, float value);

    // Called once per frame by the frame loop: ages last frame's state and applies the injected
    // events and the script's events for frames <= frameCount.
    static void BeginFrame(int frameCount);

    // Replaces the loaded script. Returns false with *error set (and keeps the previous script) on a
    // bad line or an unreadable file.
    static bool LoadScript(const std::string& path, std::string* error);
    static bool LoadScriptText(const std::string& text, const std::string& name, std::string* error);
    static int pendingScriptEvents();

    // Forgets every touch, button, key, axis, pending event and the script.
    static void Reset();
};

}  // namespace engine
