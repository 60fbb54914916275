#pragma once
// Two ways of revealing text on a UI label, each ending with a Lua callback.
//
// TextTypewriter types `words` one character every charPerSecond seconds of game time (UTF-16
// units, markup typed like any other text; a surrogate pair is never cut), then calls back
// wordsEndTime seconds later. A new Play cancels the callback still pending from the previous one.
//
// CommonStoryText is a mesh effect on the label: the whole text is laid out at once, every
// character quad starts transparent, characters are revealed one every m_timeover seconds of game
// time and each fades in by 0.1 every 0.01 s; the callback comes in the frame after the mesh
// rebuild that finds every character opaque. The opacity array follows the character count of each
// rebuild (a language or best-fit change may change it).
//
// Callbacks are Lua registry references (ScriptRef): called with no arguments only while the state
// they belong to is open and the slot holds a function; never after the component is destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/ui/graphic.h"

namespace components {

// A Lua registry reference to a callback, optionally owned (released when replaced or destroyed).
class ScriptRef {
public:
    ScriptRef() = default;
    ~ScriptRef() { Reset(); }
    ScriptRef(const ScriptRef&) {}  // a copy holds none
    ScriptRef& operator=(const ScriptRef&) = delete;

    // ref <= 0 is none. `owned`: this holder took the reference and releases it.
    void Set(std::uint64_t stateToken, int ref, bool owned);
    void Reset();
    int ref() const { return ref_; }
    explicit operator bool() const { return ref_ > 0; }
    // Calls the function with no arguments; what names the caller in the warning for a slot that
    // holds no function.
    void Call(const char* what) const;
    void Swap(ScriptRef& other) noexcept;

private:
    std::uint64_t token_ = 0;
    int ref_ = 0;
    bool owned_ = false;
};

class TextTypewriter : public engine::Behaviour {
public:
    float charPerSecond = 0.1f;  // seconds between two characters
    std::weak_ptr<engine::Text> myText;
    std::string words;
    int index = 0;  // UTF-16 units shown
    float time = 0;
    bool running = false;
    float wordsEndTime = 0;
    ScriptRef callback;

    // wordstime: the wait after the last character, as a decimal number in text; anything else is
    // refused (std::invalid_argument) and nothing changes.
    void Play(const std::string& words, std::uint64_t stateToken, int callbackRef, const std::string& wordstime,
              bool ownsRef = false);
    bool callbackPending() const { return pending_; }

    void Awake() override;
    void Update() override;

private:
    engine::Text* Label();
    std::u16string units_;
    bool pending_ = false;
    float waited_ = 0;
};

class CommonStoryText : public engine::BaseMeshEffect {
public:
    float m_timeover = 0.02f;
    std::weak_ptr<engine::Text> m_Text;
    int state = 0;  // 0 idle, 1 starting, 2 animating
    int m_charLen = 0;
    int textIndex = 0;
    int alphaIndex = 0;
    std::vector<float> arrVertex;
    float m_charTime = 0;
    float m_TimeCount = 0;
    bool hasInit = false;
    bool aniComplete = false;
    ScriptRef callback;

    void playAni(const std::string& words, std::uint64_t stateToken, int callbackRef, bool ownsRef = false);
    void stopAni();
    void showText();

    void ModifyMesh(engine::VertexHelper& vh) override;
    void Update() override;

private:
    engine::Text* Label();
    bool arrayMade_ = false;
};

}  // namespace components
