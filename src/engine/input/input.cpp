/*
 * Turns scripted and injected input events into a per-frame snapshot that the static Input queries
 * read. The Inject calls and SetAxis only append to a pending queue, and LoadScript fills a list
 * sorted by frame; BeginFrame ages the previous snapshot, collects the due script events and then
 * the pending ones, and applies them to the one shared State. Down and up edges, scroll and
 * movement deltas last one frame, while held buttons, held keys and axis values persist.
 * BeginFrame has to run before the frame's queries, and a touch event that cannot be shown yet
 * returns to the queue for a later frame.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>
#include <variant>

#include <glm/geometric.hpp>

#include "engine/log/log.h"
#include "util/file/read_file.h"
#include "util/text/strings.h"

namespace engine {

namespace {

// Sizes the button arrays in State. anyKey, anyKeyDown and MouseButtonOf spell out the three
// buttons themselves, so a different count means changing them as well.
constexpr int kMouseButtons = 3;
// A second tap by the same finger counts as a multi-tap when it begins within this many frames of
// the previous tap's end and this many pixels of its position.
constexpr int kTapFrames = 15;
// "Mouse X" / "Mouse Y": pointer movement in pixels per frame times this (the engine's default).
constexpr float kMouseAxisSensitivity = 0.1f;
constexpr float kTapDistance = 40.0f;

struct TouchEvent {
    int fingerId;
    TouchPhase phase;
    glm::vec2 position;
};
struct MouseEvent {
    int button;
    bool down;
    glm::vec2 position;
};
struct MoveEvent {
    glm::vec2 position;
};
struct KeyEvent {
    KeyCode key;
    bool down;
};
struct AxisEvent {
    std::string name;
    float value;
};
struct ScrollEvent {
    glm::vec2 delta;
};
using Event = std::variant<TouchEvent, MouseEvent, MoveEvent, KeyEvent, AxisEvent, ScrollEvent>;

struct ScriptEvent {
    int frame;
    Event event;
};

// Where and when a finger last ended a touch, and the tap count it had reached. EndTap writes it
// and the finger's next Began reads it.
struct LastTap {
    int frame = -1000000;
    glm::vec2 position{0.0f};
    int count = 0;
};

struct State {
    std::vector<Touch> touches;
    // Events injected since the last BeginFrame, plus touch events that BeginFrame put back
    // because they had to wait.
    std::vector<Event> pending;
    std::vector<ScriptEvent> script;  // sorted by frame, stable
    // Index of the first script event not yet taken; the entries before it have been moved from
    // and must not be read.
    size_t scriptNext = 0;
    bool multiTouch = true;
    bool simulateMouse = true;
    // The number given to the latest BeginFrame; tap timing is measured in it.
    int frame = 0;
    std::set<int> ignoredFingers;  // fingers that began while multi-touch was off and another was down

    // mouseHeld lasts from press to release; mouseDown and mouseUp mark the change and are cleared
    // by the next BeginFrame.
    std::array<bool, kMouseButtons> mouseHeld{}, mouseDown{}, mouseUp{};
    glm::vec2 mouse{0.0f};
    glm::vec2 mouseDelta{0.0f};  // movement of the pointer in this frame
    glm::vec2 scroll{0.0f};      // wheel movement in this frame

    // KeyCode values as integers, with the same split as the mouse buttons: held persists, down
    // and up last one frame.
    std::set<int> keysHeld, keysDown, keysUp;
    // The transparent comparator lets GetAxis search with a string_view without building a string.
    std::map<std::string, float, std::less<>> axes;
    std::unordered_map<int, LastTap> taps;
};

// The state is built on first use, so it is ready even for a call made during static
// initialisation of another source file. Access to it takes no lock, so calls must not overlap
// between threads.
State& S() {
    static State state;
    return state;
}

bool Finished(TouchPhase phase) { return phase == TouchPhase::Ended || phase == TouchPhase::Canceled; }

// The pointer goes into the touches vector and is valid only until a touch is added or removed.
// ApplyTouch adds one only when this returned null, so it never holds a stale pointer.
Touch* FindTouch(int fingerId) {
    for (Touch& t : S().touches) {
        if (t.fingerId == fingerId) return &t;
    }
    return nullptr;
}

struct KeyName {
    KeyCode code;
    const char* name;
};

// Built once, then searched from front to back in both directions, by ParseKeyCode and by
// KeyCodeName. A code listed twice would be reported under its first name.
const std::vector<KeyName>& KeyNames() {
    static const std::vector<KeyName> names = [] {
        std::vector<KeyName> n = {
            {KeyCode::None, "None"},         {KeyCode::Backspace, "Backspace"},   {KeyCode::Tab, "Tab"},
            {KeyCode::Return, "Return"},     {KeyCode::Escape, "Escape"},         {KeyCode::Space, "Space"},
            {KeyCode::Delete, "Delete"},     {KeyCode::UpArrow, "UpArrow"},       {KeyCode::DownArrow, "DownArrow"},
            {KeyCode::RightArrow, "RightArrow"}, {KeyCode::LeftArrow, "LeftArrow"}, {KeyCode::Insert, "Insert"},
            {KeyCode::Home, "Home"},         {KeyCode::End, "End"},               {KeyCode::PageUp, "PageUp"},
            {KeyCode::PageDown, "PageDown"}, {KeyCode::RightShift, "RightShift"}, {KeyCode::LeftShift, "LeftShift"},
            {KeyCode::RightControl, "RightControl"}, {KeyCode::LeftControl, "LeftControl"},
            {KeyCode::RightAlt, "RightAlt"}, {KeyCode::LeftAlt, "LeftAlt"},       {KeyCode::Menu, "Menu"},
            {KeyCode::Mouse0, "Mouse0"},     {KeyCode::Mouse1, "Mouse1"},         {KeyCode::Mouse2, "Mouse2"},
        };
        static const char* const kDigits[] = {"Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4",
                                              "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9"};
        // Digit codes equal their ASCII characters: i = 7 gives 55, which is '7'. ParseKeyCode
        // relies on this when it casts a digit character straight to a KeyCode.
        for (int i = 0; i < 10; ++i) n.push_back({static_cast<KeyCode>(48 + i), kDigits[i]});
        static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                               "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
        // Letters take the codes of the lower-case ASCII characters, though their names are upper
        // case: i = 3 gives 100, 'd', named "D".
        for (int i = 0; i < 26; ++i) n.push_back({static_cast<KeyCode>(97 + i), kLetters[i]});
        static const char* const kF[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
        for (int i = 0; i < 12; ++i) n.push_back({static_cast<KeyCode>(282 + i), kF[i]});
        return n;
    }();
    return names;
}

// The engine's lower-case key names that differ from the enumerator names.
const std::unordered_map<std::string, KeyCode>& KeyAliases() {
    // Keys must be written in lower case, because ParseKeyCode lowers the name before it looks
    // here.
    static const std::unordered_map<std::string, KeyCode> aliases = {
        {"up", KeyCode::UpArrow},       {"down", KeyCode::DownArrow},       {"left", KeyCode::LeftArrow},
        {"right", KeyCode::RightArrow}, {"enter", KeyCode::Return},         {"esc", KeyCode::Escape},
        {"left shift", KeyCode::LeftShift}, {"right shift", KeyCode::RightShift},
        {"left ctrl", KeyCode::LeftControl}, {"right ctrl", KeyCode::RightControl},
        {"left alt", KeyCode::LeftAlt}, {"right alt", KeyCode::RightAlt},   {"page up", KeyCode::PageUp},
        {"page down", KeyCode::PageDown}, {"mouse 0", KeyCode::Mouse0},     {"mouse 1", KeyCode::Mouse1},
        {"mouse 2", KeyCode::Mouse2},
    };
    return aliases;
}

// Stores the count as well as the time and place, so that the next Began can add one to it. Only
// Ended leads here; a canceled touch leaves the finger's earlier record as it was.
void EndTap(const Touch& t) {
    LastTap& tap = S().taps[t.fingerId];
    tap.frame = S().frame;
    tap.position = t.position;
    tap.count = t.tapCount;
}

// Applies one touch event. Returns false when the event must wait for the next frame: a touch shows
// each of Began and Ended/Canceled for a whole frame.
bool ApplyTouch(const TouchEvent& e) {
    State& s = S();
    // An ignored finger stays ignored until it lifts, even if the other finger has gone or
    // multi-touch is back on by then. Its events count as handled, so none are queued again and no
    // "without having begun" warning appears.
    if (s.ignoredFingers.count(e.fingerId)) {
        if (Finished(e.phase)) s.ignoredFingers.erase(e.fingerId);
        return true;
    }
    Touch* t = FindTouch(e.fingerId);
    // A finished touch blocks every further event of its finger, a new Began included, because its
    // entry is removed only by the next BeginFrame. A touch in its Began frame still accepts
    // Stationary and a repeated Began, since neither changes that phase.
    if (t && (Finished(t->phase) || (t->phase == TouchPhase::Began && e.phase != TouchPhase::Stationary &&
                                     e.phase != TouchPhase::Began))) {
        return false;
    }
    switch (e.phase) {
        case TouchPhase::Began: {
            if (t) {  // already down: only the position changes
                // Only a Stationary touch turns into Moved here. One that began this frame keeps
                // Began, so the game still sees the start, and the movement shows in deltaPosition
                // alone.
                t->deltaPosition += e.position - t->position;
                t->position = e.position;
                if (t->phase == TouchPhase::Stationary && t->deltaPosition != glm::vec2(0.0f)) t->phase = TouchPhase::Moved;
                return true;
            }
            // Only a new finger is tested, so fingers already down when multi-touch is switched
            // off carry on. A touch that finished this frame does not count, so another finger may
            // begin in the same frame.
            if (!s.multiTouch) {
                for (const Touch& other : s.touches) {
                    if (!Finished(other.phase)) {  // one finger only
                        s.ignoredFingers.insert(e.fingerId);
                        return true;
                    }
                }
            }
            Touch touch;
            touch.fingerId = e.fingerId;
            touch.position = e.position;
            touch.phase = TouchPhase::Began;
            const auto it = s.taps.find(e.fingerId);
            touch.tapCount = 1;
            // Example: a tap with count 1 ends in frame 10 at (100, 100). A Began of the same
            // finger in frame 25 at (130, 100) is 15 frames and 30 pixels away, so tapCount
            // becomes 2; in frame 26 it would start again at 1.
            if (it != s.taps.end() && s.frame - it->second.frame <= kTapFrames &&
                glm::distance(it->second.position, e.position) <= kTapDistance) {
                touch.tapCount = it->second.count + 1;
            }
            s.touches.push_back(touch);
            return true;
        }
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            // Returning true drops the event. With false, BeginFrame would queue it again and the
            // warning would repeat every frame.
            if (!t) {
                Log::Warning("Input: touch " + std::to_string(e.fingerId) + " moved without having begun; ignored");
                return true;
            }
            // Several moves in one frame add up: from (10, 10) by way of (13, 10) to (15, 10) the
            // delta is (5, 0). A move to the same position leaves the phase alone, so a resting
            // finger stays Stationary.
            if (e.phase == TouchPhase::Moved && e.position != t->position) {
                t->deltaPosition += e.position - t->position;
                t->position = e.position;
                t->phase = TouchPhase::Moved;
            }
            return true;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            if (!t) {
                Log::Warning("Input: touch " + std::to_string(e.fingerId) + " ended without having begun; ignored");
                return true;
            }
            // The last step counts as movement too, so a finger that lifts away from its last
            // known position still reports the whole delta.
            t->deltaPosition += e.position - t->position;
            t->position = e.position;
            t->phase = e.phase;
            if (e.phase == TouchPhase::Ended) EndTap(*t);
            return true;
    }
    return true;
}

// The flags react only to a change: a second press of a held button raises no new mouseDown but
// still moves the pointer. A press and release in the same frame leave both mouseDown and mouseUp
// set and mouseHeld clear. A button outside 0 to 2 is dropped together with its position.
void ApplyButton(int button, bool down, glm::vec2 position) {
    State& s = S();
    if (button < 0 || button >= kMouseButtons) return;
    s.mouse = position;
    if (down && !s.mouseHeld[button]) {
        s.mouseHeld[button] = true;
        s.mouseDown[button] = true;
    } else if (!down && s.mouseHeld[button]) {
        s.mouseHeld[button] = false;
        s.mouseUp[button] = true;
    }
}

void ApplyKey(KeyCode key, bool down) {
    State& s = S();
    const int code = static_cast<int>(key);
    // insert reports whether the key was new, so key repeat from the keyboard sets keysDown only
    // for the first press. Likewise, a release of a key that was not held raises no keysUp.
    if (down && s.keysHeld.insert(code).second) {
        s.keysDown.insert(code);
    } else if (!down && s.keysHeld.erase(code) > 0) {
        s.keysUp.insert(code);
    }
}

// The pointer axes are movement, not a stick: never clamped.
bool IsMouseAxis(std::string_view name) { return name == "Mouse X" || name == "Mouse Y"; }

// Applies an event other than a touch (touches go through ApplyTouch, which may make them wait).
void Apply(const Event& event) {
    if (const auto* m = std::get_if<MouseEvent>(&event)) {
        ApplyButton(m->button, m->down, m->position);
    } else if (const auto* mv = std::get_if<MoveEvent>(&event)) {
        S().mouse = mv->position;
    } else if (const auto* k = std::get_if<KeyEvent>(&event)) {
        ApplyKey(k->key, k->down);
    } else if (const auto* a = std::get_if<AxisEvent>(&event)) {
        // An axis value of 3 is stored as 1, but for "Mouse X" it stays 3. The value remains until
        // another event for that name or Reset replaces it.
        S().axes[a->name] = IsMouseAxis(a->name) ? a->value : std::clamp(a->value, -1.0f, 1.0f);
    } else if (const auto* w = std::get_if<ScrollEvent>(&event)) {
        if (std::isfinite(w->delta.x) && std::isfinite(w->delta.y)) S().scroll += w->delta;
    }
}

bool KeySet(const std::set<int>& set, KeyCode key) { return set.count(static_cast<int>(key)) > 0; }

// Script parsing.

bool ParseInt(std::string_view text, int* out) {
    // The number has to fill the whole text: "12x", an empty word, a leading plus sign and a value
    // too large for int all fail.
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *out);
    return ec == std::errc() && ptr == end;
}

bool ParseFloat(std::string_view text, float* out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *out);
    // from_chars accepts "inf" and "nan"; the finite test keeps them out of positions and axis
    // values.
    return ec == std::errc() && ptr == end && std::isfinite(*out);
}

// Turns the words of one script line into an event. On failure it returns false with *reason set,
// and *out may already hold the frame number, so the caller must discard it.
bool ParseLine(const std::vector<std::string>& w, ScriptEvent* out, std::string* reason) {
    if (w.size() < 2) {
        *reason = "expected \"<frame> <event> <args...>\"";
        return false;
    }
    if (!ParseInt(w[0], &out->frame) || out->frame < 0) {
        *reason = "bad frame number \"" + w[0] + "\"";
        return false;
    }
    const std::string kind = util::text::ToLowerAscii(w[1]);
    // Checks the exact word count and must come before any use of w[2] or later, since neither the
    // branches nor position() test the index themselves.
    auto need = [&](size_t n, const char* usage) {
        if (w.size() == n) return true;
        *reason = std::string("expected \"") + usage + "\"";
        return false;
    };
    auto position = [&](size_t i, glm::vec2* p) {
        if (ParseFloat(w[i], &p->x) && ParseFloat(w[i + 1], &p->y)) return true;
        *reason = "bad position \"" + w[i] + " " + w[i + 1] + "\"";
        return false;
    };
    if (kind == "touch") {
        if (!need(6, "<frame> touch <fingerId> began|moved|stationary|ended|canceled <x> <y>")) return false;
        TouchEvent e{};
        if (!ParseInt(w[2], &e.fingerId) || e.fingerId < 0) {
            *reason = "bad finger id \"" + w[2] + "\"";
            return false;
        }
        auto phase = ParseTouchPhase(w[3]);
        if (!phase) {
            *reason = "unknown touch phase \"" + w[3] + "\"";
            return false;
        }
        e.phase = *phase;
        if (!position(4, &e.position)) return false;
        out->event = e;
        return true;
    }
    if (kind == "mouse") {
        if (!need(6, "<frame> mouse <button> down|up <x> <y>")) return false;
        MouseEvent e{};
        if (!ParseInt(w[2], &e.button) || e.button < 0 || e.button >= kMouseButtons) {
            *reason = "bad mouse button \"" + w[2] + "\" (0, 1 or 2)";
            return false;
        }
        const std::string dir = util::text::ToLowerAscii(w[3]);
        if (dir != "down" && dir != "up") {
            *reason = "expected down or up, not \"" + w[3] + "\"";
            return false;
        }
        e.down = dir == "down";
        if (!position(4, &e.position)) return false;
        out->event = e;
        return true;
    }
    if (kind == "mousemove") {
        if (!need(4, "<frame> mousemove <x> <y>")) return false;
        MoveEvent e{};
        if (!position(2, &e.position)) return false;
        out->event = e;
        return true;
    }
    if (kind == "scroll") {
        if (!need(4, "<frame> scroll <dx> <dy>")) return false;
        ScrollEvent e{};
        if (!position(2, &e.delta)) return false;
        out->event = e;
        return true;
    }
    if (kind == "key") {
        if (!need(4, "<frame> key <name> down|up")) return false;
        auto key = ParseKeyCode(w[2]);
        // "None" is in the name table and parses, but it stands for no key, so a script may not
        // press it.
        if (!key || *key == KeyCode::None) {
            *reason = "unknown key \"" + w[2] + "\"";
            return false;
        }
        const std::string dir = util::text::ToLowerAscii(w[3]);
        if (dir != "down" && dir != "up") {
            *reason = "expected down or up, not \"" + w[3] + "\"";
            return false;
        }
        out->event = KeyEvent{*key, dir == "down"};
        return true;
    }
    if (kind == "axis") {
        // The name may have spaces ("Mouse X"): every word between the event and the value.
        if (w.size() < 4) {
            *reason = "expected \"<frame> axis <name> <value>\"";
            return false;
        }
        float value = 0;
        if (!ParseFloat(w.back(), &value)) {
            *reason = "bad axis value \"" + w.back() + "\"";
            return false;
        }
        std::string name = w[2];
        // Example: "5 axis Mouse X 12" splits into five words; the loop adds only w[3], which
        // gives the name "Mouse X", and the last word gives the value 12. Several spaces inside a
        // name shrink to one.
        for (size_t i = 3; i + 1 < w.size(); ++i) name += " " + w[i];
        out->event = AxisEvent{std::move(name), value};
        return true;
    }
    *reason = "unknown event \"" + w[1] + "\" (touch, mouse, mousemove, scroll, key or axis)";
    return false;
}

}  // namespace

const char* TouchPhaseName(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::Began: return "Began";
        case TouchPhase::Moved: return "Moved";
        case TouchPhase::Stationary: return "Stationary";
        case TouchPhase::Ended: return "Ended";
        case TouchPhase::Canceled: return "Canceled";
    }
    return "";
}

std::optional<TouchPhase> ParseTouchPhase(std::string_view name) {
    const std::string s = util::text::ToLowerAscii(name);
    if (s == "began") return TouchPhase::Began;
    if (s == "moved") return TouchPhase::Moved;
    if (s == "stationary") return TouchPhase::Stationary;
    if (s == "ended") return TouchPhase::Ended;
    if (s == "canceled" || s == "cancelled") return TouchPhase::Canceled;
    return std::nullopt;
}

// Tries the enumerator names without regard to case, then a single digit, then the aliases. "none"
// yields KeyCode::None, which is a value and not a failure, so callers that need a real key test
// for it.
std::optional<KeyCode> ParseKeyCode(std::string_view name) {
    const std::string s = util::text::ToLowerAscii(name);
    if (s.empty()) return std::nullopt;
    for (const KeyName& k : KeyNames()) {
        if (util::text::EqualsIgnoreAsciiCase(k.name, s)) return k.code;
    }
    // "7" becomes code 55, the same as "Alpha7".
    if (s.size() == 1 && std::isdigit(static_cast<unsigned char>(s[0]))) return static_cast<KeyCode>(s[0]);
    const auto& aliases = KeyAliases();
    if (auto it = aliases.find(s); it != aliases.end()) return it->second;
    return std::nullopt;
}

// Returns a string literal that stays valid for the whole program, or an empty string for a code
// without an entry in the table.
const char* KeyCodeName(KeyCode key) {
    for (const KeyName& k : KeyNames()) {
        if (k.code == key) return k.name;
    }
    return "";
}

int Input::touchCount() { return static_cast<int>(S().touches.size()); }

// An index out of range gives a default Touch instead of failing, so a loop that reads past
// touchCount gets no real finger.
Touch Input::GetTouch(int index) {
    const auto& t = S().touches;
    if (index < 0 || index >= static_cast<int>(t.size())) return Touch{};
    return t[static_cast<size_t>(index)];
}

// Refers to the live list, which the next BeginFrame changes; copy it to keep a frame's touches.
const std::vector<Touch>& Input::touches() { return S().touches; }
bool Input::touchSupported() { return true; }
bool Input::multiTouchEnabled() { return S().multiTouch; }
void Input::SetMultiTouchEnabled(bool enabled) { S().multiTouch = enabled; }
bool Input::simulateMouseWithTouches() { return S().simulateMouse; }
void Input::SetSimulateMouseWithTouches(bool enabled) { S().simulateMouse = enabled; }

bool Input::GetMouseButton(int b) { return b >= 0 && b < kMouseButtons && S().mouseHeld[b]; }
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < kMouseButtons && S().mouseDown[b]; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < kMouseButtons && S().mouseUp[b]; }
glm::vec2 Input::mousePosition() { return S().mouse; }
glm::vec2 Input::mouseScrollDelta() { return S().scroll; }
void Input::InjectMouseScroll(glm::vec2 delta) {
    // A delta that is not finite is dropped here, because scroll adds up over the frame and one
    // NaN would spoil the sum.
    if (std::isfinite(delta.x) && std::isfinite(delta.y)) S().pending.push_back(ScrollEvent{delta});
}

namespace {
// The mouse button of Mouse0..Mouse2, else -1.
int MouseButtonOf(KeyCode key) {
    // Needs Mouse0 to Mouse2 to have consecutive codes, as the button number is the distance from
    // Mouse0.
    const int code = static_cast<int>(key);
    const int first = static_cast<int>(KeyCode::Mouse0);
    return code >= first && code <= static_cast<int>(KeyCode::Mouse2) ? code - first : -1;
}
}  // namespace

bool Input::GetKey(KeyCode key) {
    // Mouse key codes are answered from the button state, which mouse events and the simulated
    // mouse fill, and not from keysHeld.
    const int button = MouseButtonOf(key);
    return button >= 0 ? GetMouseButton(button) : KeySet(S().keysHeld, key);
}
bool Input::GetKeyDown(KeyCode key) {
    const int button = MouseButtonOf(key);
    return button >= 0 ? GetMouseButtonDown(button) : KeySet(S().keysDown, key);
}
bool Input::GetKeyUp(KeyCode key) {
    const int button = MouseButtonOf(key);
    return button >= 0 ? GetMouseButtonUp(button) : KeySet(S().keysUp, key);
}
bool Input::GetKey(std::string_view name) {
    auto key = ParseKeyCode(name);
    return key && GetKey(*key);
}
bool Input::GetKeyDown(std::string_view name) {
    auto key = ParseKeyCode(name);
    return key && GetKeyDown(*key);
}
bool Input::GetKeyUp(std::string_view name) {
    auto key = ParseKeyCode(name);
    return key && GetKeyUp(*key);
}

bool Input::anyKey() {
    const State& s = S();
    // With mouse simulation on, a finger on the screen counts as well, since the first touch holds
    // button 0.
    return !s.keysHeld.empty() || s.mouseHeld[0] || s.mouseHeld[1] || s.mouseHeld[2];
}

bool Input::anyKeyDown() {
    const State& s = S();
    return !s.keysDown.empty() || s.mouseDown[0] || s.mouseDown[1] || s.mouseDown[2];
}

float Input::GetAxisRaw(std::string_view name) {
    const float v = GetAxis(name);
    if (IsMouseAxis(name)) return v;
    // Any deflection becomes a full one: 0.2 gives 1 and -0.2 gives -1.
    return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f);
}

float Input::GetAxis(std::string_view name) {
    const State& s = S();
    // A value set through SetAxis or a script wins over the keys and the pointer, even when it is
    // 0. Without one, the axis is worked out from the current state.
    if (auto it = s.axes.find(name); it != s.axes.end()) return it->second;
    // Each direction has two keys that count as one, and opposite directions cancel: Right and D
    // together give 1, Right and A give 0.
    auto held = [&](KeyCode a, KeyCode b) { return KeySet(s.keysHeld, a) || KeySet(s.keysHeld, b); };
    if (name == "Horizontal")
        return (held(KeyCode::RightArrow, KeyCode::D) ? 1.0f : 0.0f) - (held(KeyCode::LeftArrow, KeyCode::A) ? 1.0f : 0.0f);
    if (name == "Vertical")
        return (held(KeyCode::UpArrow, KeyCode::W) ? 1.0f : 0.0f) - (held(KeyCode::DownArrow, KeyCode::S) ? 1.0f : 0.0f);
    if (name == "Mouse X") return s.mouseDelta.x * kMouseAxisSensitivity;
    if (name == "Mouse Y") return s.mouseDelta.y * kMouseAxisSensitivity;
    return 0.0f;
}

// Like the other Inject calls, this only queues the event. Queries show it after the next
// BeginFrame, so injecting during a frame does not change what that frame sees.
void Input::InjectTouch(int fingerId, TouchPhase phase, glm::vec2 position) {
    S().pending.push_back(TouchEvent{fingerId, phase, position});
}
void Input::InjectMouseButton(int button, bool down, glm::vec2 position) {
    S().pending.push_back(MouseEvent{button, down, position});
}
void Input::InjectMousePosition(glm::vec2 position) { S().pending.push_back(MoveEvent{position}); }
void Input::InjectKey(KeyCode key, bool down) { S().pending.push_back(KeyEvent{key, down}); }
bool Input::InjectKey(std::string_view name, bool down) {
    auto key = ParseKeyCode(name);
    // Nothing is queued for an unknown name or "None", and false tells the caller so.
    if (!key || *key == KeyCode::None) return false;
    InjectKey(*key, down);
    return true;
}
void Input::SetAxis(std::string_view name, float value) {
    // A value that is not finite becomes 0, since clamping would let a NaN through.
    S().pending.push_back(AxisEvent{std::string(name), std::isfinite(value) ? value : 0.0f});
}

void Input::BeginFrame(int frameCount) {
    State& s = S();
    s.frame = frameCount;
    // Taken before any event is applied, so that mouseDelta at the end covers mouse events and the
    // simulated mouse alike.
    const glm::vec2 mouseBefore = s.mouse;

    // Age last frame's state.
    s.touches.erase(std::remove_if(s.touches.begin(), s.touches.end(), [](const Touch& t) { return Finished(t.phase); }),
                    s.touches.end());
    for (Touch& t : s.touches) {
        // Began and Moved last one frame. The delta starts again from zero because ApplyTouch adds
        // to it.
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = glm::vec2(0.0f);
    }
    s.mouseDown.fill(false);
    s.mouseUp.fill(false);
    s.keysDown.clear();
    s.keysUp.clear();
    s.scroll = glm::vec2(0.0f);

    // This frame's events: the script's, then the injected ones, each in order.
    std::vector<Event> events;
    // The comparison is <= and not ==, so events of frame numbers that were skipped arrive late
    // instead of blocking the script.
    while (s.scriptNext < s.script.size() && s.script[s.scriptNext].frame <= frameCount) {
        events.push_back(std::move(s.script[s.scriptNext].event));
        ++s.scriptNext;
    }
    if (s.scriptNext == s.script.size() && !s.script.empty()) {
        s.script.clear();
        s.scriptNext = 0;
    }
    for (Event& e : s.pending) events.push_back(std::move(e));
    // The queue has to be empty before the loop below, which puts waiting touch events back into
    // it.
    s.pending.clear();

    // Events of a finger that must wait keep their order: once one waits, the rest of that finger waits.
    std::set<int> waiting;
    for (Event& e : events) {
        if (const auto* t = std::get_if<TouchEvent>(&e)) {
            // Example: Began, Moved and Ended of one finger are injected together. This frame
            // applies Began and queues the other two; the next applies both and shows Ended with
            // the whole movement; the one after removes the touch. Other fingers and other kinds
            // of event are not held up.
            if (waiting.count(t->fingerId) || !ApplyTouch(*t)) {
                waiting.insert(t->fingerId);
                s.pending.push_back(std::move(e));
            }
        } else {
            Apply(e);
        }
    }

    // The first touch also drives mouse button 0 and the mouse position.
    if (s.simulateMouse && !s.touches.empty()) {
        const Touch& first = s.touches.front();
        // Only the front of the list drives the pointer. When that touch is removed, the next
        // finger takes over the position but does not press the button, unless it begins in that
        // same frame.
        s.mouse = first.position;
        // A touch shows Began and its end in different frames, so even a tap injected in one go
        // gives the button's press in one frame and its release in a later one.
        if (first.phase == TouchPhase::Began) ApplyButton(0, true, first.position);
        if (Finished(first.phase)) ApplyButton(0, false, first.position);
    }
    // The net movement between two frames: a path that returns to its start gives 0, and 50 pixels
    // to the right make "Mouse X" 5.
    s.mouseDelta = s.mouse - mouseBefore;
}

// All or nothing: events are gathered in a local list, so a bad line leaves the current script
// untouched. On success the new script replaces the old one, including events not yet played. name
// serves only as the prefix of the error text.
bool Input::LoadScriptText(const std::string& text, const std::string& name, std::string* error) {
    std::vector<ScriptEvent> events;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so the number in an error matches the file.
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        // Splitting at white space also drops the carriage return of files with Windows line ends.
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        ScriptEvent e{0, MoveEvent{}};
        std::string reason;
        if (!ParseLine(w, &e, &reason)) {
            if (error) *error = name + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
        events.push_back(std::move(e));
    }
    // BeginFrame stops at the first event that is not yet due, so the list must be ordered by
    // frame. The stable sort keeps lines of the same frame in file order, which matters for a
    // press and its release.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    S().script = std::move(events);
    S().scriptNext = 0;
    return true;
}

bool Input::LoadScript(const std::string& path, std::string* error) {
    std::string text;
    if (!util::file::ReadWholeFile(path, text, error)) return false;
    return LoadScriptText(text, path, error);
}

// Script events not yet taken by BeginFrame. Touch events that it took but put back to wait are in
// the pending queue and not counted here.
int Input::pendingScriptEvents() { return static_cast<int>(S().script.size() - S().scriptNext); }

// Also drops the queued events, the script and the tap history, and turns multi-touch and mouse
// simulation back on.
void Input::Reset() { S() = State{}; }

}  // namespace engine
