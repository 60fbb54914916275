/*
 * Reveals label text over time and reports the end to Lua through registry references held in
 * ScriptRef. TextTypewriter works in Update alone, giving the label a longer prefix at each step.
 * CommonStoryText splits the work: playAni sets the text and asks for a mesh rebuild, Update
 * raises the opacities, and ModifyMesh writes them to the vertices and detects the end, so neither
 * half finishes without the other. Both classes end in Fire, which empties the callback member
 * before it calls.
 */
#include "components/story/story_components.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/log/log.h"
#include "lua/state/lua_state.h"
#include "util/text/number.h"
#include "util/text/strings.h"
#include "util/text/utf.h"

namespace components {

// ---- ScriptRef

void ScriptRef::Set(std::uint64_t stateToken, int ref, bool owned) {
    // The old reference goes first, since overwriting the fields would lose it. With ref <= 0 the
    // holder then simply stays empty.
    Reset();
    if (ref <= 0) return;
    token_ = stateToken;
    ref_ = ref;
    owned_ = owned;
}

void ScriptRef::Reset() {
    // A reference number has meaning only in the Lua state that made it. Once that state is gone,
    // the same number could name an unrelated slot, so it is forgotten without luaL_unref.
    if (ref_ > 0 && owned_ && LuaStateIsCurrent(token_)) luaL_unref(wLua::L->L, LUA_REGISTRYINDEX, ref_);
    ref_ = 0;
    owned_ = false;
    token_ = 0;
}

void ScriptRef::Swap(ScriptRef& other) noexcept {
    std::swap(token_, other.token_);
    std::swap(ref_, other.ref_);
    std::swap(owned_, other.owned_);
}

void ScriptRef::Call(const char* what) const {
    if (ref_ <= 0 || !LuaStateIsCurrent(token_)) return;
    LuaState* state = wLua::L.get();
    lua_State* L = state->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    if (!lua_isfunction(L, -1)) {
        // The value pushed by lua_rawgeti is removed so that the Lua stack stays balanced.
        lua_pop(L, 1);
        engine::Log::Warning(std::string(what) + ": the callback reference " + std::to_string(ref_) +
                             " holds no function; not called");
        return;
    }
    state->Call(0);
}

namespace {
// Fires and releases the callback; one set meanwhile (a Play from the callback) is kept.
void Fire(ScriptRef& callback, const char* what) {
    // The old reference moves into a local whose destructor releases it, if owned, when the call
    // is over. A Set made during the call finds the member empty and so cannot release the
    // function that is running.
    ScriptRef fired;
    fired.Swap(callback);
    fired.Call(what);
}

template <class T>
T* Live(const std::weak_ptr<T>& w) {
    T* p = w.lock().get();
    return engine::IsAlive(p) ? p : nullptr;
}
}  // namespace

// ---- TextTypewriter

engine::Text* TextTypewriter::Label() {
    // Looks the label up again when the cached one is gone. The result may still be null, so
    // callers test it.
    if (!Live(myText)) myText = engine::Share(gameObject()->GetComponent<engine::Text>());
    return Live(myText);
}

void TextTypewriter::Awake() {
    if (engine::Text* t = Label()) t->SetText("");
}

void TextTypewriter::Play(const std::string& text, std::uint64_t stateToken, int callbackRef,
                          const std::string& wordstime, bool ownsRef) {
    // Parsing comes before any change to the members, so that a refused text leaves the current
    // run alone. " 1.5 " passes after trimming; an infinite value is refused like a word.
    std::optional<double> wait = util::text::ParseDouble(util::text::Trim(wordstime));
    if (!wait || !std::isfinite(*wait)) {
        if (ownsRef) {
            // The caller has given up its reference even though the call fails, so this local
            // releases it before the throw.
            ScriptRef drop;
            drop.Set(stateToken, callbackRef, true);
        }
        throw std::invalid_argument("TextTypewriter.Play: wordstime \"" + wordstime + "\" is not a number");
    }
    if (engine::Text* t = Label()) t->SetText("");
    words = text;
    units_ = util::text::Utf8ToUtf16(words);
    index = 0;
    time = 0;
    callback.Set(stateToken, callbackRef, ownsRef);
    wordsEndTime = float(*wait);
    running = true;
    pending_ = false;  // the previous text's callback is cancelled
    waited_ = 0;
}

void TextTypewriter::Update() {
    const float dt = engine::Time::deltaTime();
    // The wait is handled before the typing, so it starts counting in the update after the last
    // character; a wait of 0 fires there. If the callback calls Play, the code below goes on with
    // the new text in the same update.
    if (pending_) {
        waited_ += dt;
        if (waited_ >= wordsEndTime) {
            pending_ = false;
            Fire(callback, "TextTypewriter");
        }
    }
    if (!running) return;
    time += dt;
    if (time < charPerSecond) return;
    const int len = int(units_.size());
    // An empty text stays at index 0 and ends at its first step. For one letter followed by a
    // surrogate pair, the index goes from 1 to 2, then at once to 3.
    index = std::min(index + 1, len);
    // Never show half of a surrogate pair.
    if (index < len && index > 0 && units_[size_t(index - 1)] >= 0xD800 && units_[size_t(index - 1)] <= 0xDBFF) ++index;
    time = 0;
    if (engine::Text* t = Label()) t->SetText(util::text::Utf16ToUtf8(std::u16string_view(units_).substr(0, size_t(index))));
    if (index >= len) {
        running = false;
        pending_ = true;
        waited_ = 0;
    }
}

// ---- CommonStoryText

engine::Text* CommonStoryText::Label() {
    if (!Live(m_Text)) m_Text = engine::Share(gameObject()->GetComponent<engine::Text>());
    return Live(m_Text);
}

void CommonStoryText::playAni(const std::string& words, std::uint64_t stateToken, int callbackRef, bool ownsRef) {
    if (state > 0) {
        if (ownsRef) {  // ignored: the reference made for this call is released
            ScriptRef drop;
            drop.Set(stateToken, callbackRef, true);
        }
        return;
    }
    engine::Text* t = Label();
    if (t) t->SetText(words);
    hasInit = false;
    arrayMade_ = false;
    arrVertex.clear();
    alphaIndex = textIndex = 0;
    aniComplete = false;
    state = 1;
    m_charTime = m_TimeCount = engine::Time::time();
    callback.Set(stateToken, callbackRef, ownsRef);
    if (t) t->SetVerticesDirty();
}

// Does not fire the callback. In state 0 ModifyMesh leaves the vertices alone, so the next rebuild
// shows the whole text in its own colours.
void CommonStoryText::stopAni() { state = 0; }

void CommonStoryText::showText() {
    // Has an effect only once Update has made the opacity array; an earlier call is ignored.
    if (!hasInit || state != 2) return;
    if (int(arrVertex.size()) < m_charLen) arrVertex.resize(size_t(m_charLen), 0.0f);
    std::fill(arrVertex.begin(), arrVertex.end(), 1.0f);
    // Moving alphaIndex to the end lets the next rebuild finish the run, so the callback takes the
    // usual path through Update.
    textIndex = alphaIndex = m_charLen;
    if (engine::Text* t = Label()) t->SetVerticesDirty();
}

void CommonStoryText::ModifyMesh(engine::VertexHelper& vh) {
    if (!isActiveAndEnabled() || state == 0) return;
    // Each character takes four vertices: 12 vertices are 3 characters.
    m_charLen = vh.currentVertCount() / 4;
    // The first rebuild hides everything and supplies the character count from which Update sizes
    // the array.
    if (state == 1) {
        for (int i = 0; i < vh.currentVertCount(); ++i) {
            engine::UIVertex v = vh.PopulateUIVertex(i);
            v.color.a = 0;
            vh.SetUIVertex(v, i);
        }
        state = 2;
        return;
    }
    // The character count may have grown since the array was made: new characters start hidden.
    if (arrayMade_ && int(arrVertex.size()) < m_charLen) arrVertex.resize(size_t(m_charLen), 0.0f);
    for (int c = 0; c < m_charLen; ++c) {
        const float a = arrayMade_ ? arrVertex[size_t(c)] : 0.0f;
        for (int k = 0; k < 4; ++k) {
            engine::UIVertex v = vh.PopulateUIVertex(c * 4 + k);
            v.color.a = a;
            vh.SetUIVertex(v, c * 4 + k);
        }
    }
    // The end is judged after the opacities are written, so the mesh is opaque before the
    // callback. The arrayMade_ test keeps an empty text, where 0 >= 0 holds, from finishing before
    // Update has run.
    if (arrayMade_ && alphaIndex >= m_charLen) {
        state = 0;
        aniComplete = true;
    }
}

void CommonStoryText::Update() {
    if (state == 2) {
        if (!arrayMade_) {
            arrVertex.assign(size_t(std::max(0, m_charLen)), 0.0f);
            arrayMade_ = hasInit = true;
        }
        const float now = engine::Time::time();
        if (textIndex < m_charLen && now - m_charTime > m_timeover) {
            ++textIndex;
            m_charTime = now;
        }
        if (now - m_TimeCount > 0.01f) {
            m_TimeCount = now;
            if (int(arrVertex.size()) < m_charLen) arrVertex.resize(size_t(m_charLen), 0.0f);
            // Characters before alphaIndex are opaque and those from textIndex on have not
            // started. Earlier ones are never behind later ones, so alphaIndex can simply count
            // up. For 0.9, 0.5 and 0.1 at indices 2 to 4, one step gives 1.0, 0.6 and 0.2, and
            // alphaIndex becomes 3.
            const int from = alphaIndex, to = std::min(m_charLen, textIndex);
            for (int i = from; i < to; ++i) {
                float& a = arrVertex[size_t(i)];
                a += 0.1f;
                if (a >= 0.999f) {  // ten steps of 0.1 (float sums fall just short of 1)
                    a = 1.0f;
                    ++alphaIndex;
                }
            }
            if (engine::Text* t = Label()) t->SetVerticesDirty();
        }
    }
    // This stands outside the state 2 branch because ModifyMesh has already set state to 0. For
    // the same reason a playAni made from the callback is accepted.
    if (aniComplete) {
        aniComplete = false;
        Fire(callback, "CommonStoryText");
    }
}

}  // namespace components
