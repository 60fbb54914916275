/*
 * Refreshes labels from component fields and global state: the font factor in ECGlobal and the Lua
 * state reached through wLua::L. OnLocalization finds its targets, sizes them, then translates and
 * writes the text, so a label can be resized even when its text stays as it is. Both Lua paths
 * note the stack height first and restore it on normal return and on exceptions.
 */
#include "localization/ui/qz_ui_language.h"

#include <cmath>
#include <limits>

#include "boot/config/ec_global.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/ui/graphic.h"
#include "localization/ec_localization.h"
#include "lua/bind/bind.h"
#include "lua/state/lua_state.h"
#include "util/text/number.h"

namespace {

lua_State* CurrentState() { return wLua::L ? wLua::L->L : nullptr; }

std::string ObjectName(const engine::Component* c) {
    return c->gameObject() ? "'" + c->gameObject()->name() + "'" : "?";
}

// A null className selects the object's run-time type name, kept in a local string so that c_str()
// stays valid during the call.
void PushComponent(lua_State* L, engine::Component* c, const char* className) {
    if (className != nullptr) {
        LuaStatic::addObject2Lua(L, lua::bind::EngineObject(c), className);
        return;
    }
    const std::string name(c->TypeName());
    LuaStatic::addObject2Lua(L, lua::bind::EngineObject(c), name.c_str());
}

}  // namespace

std::optional<int> LocalizedFontSize(float factor, int base) {
    const float product = factor * static_cast<float>(base);
    // NaN must be caught before the clamps: it fails both comparisons and would reach the integer
    // cast, which is undefined for it. Infinities are clamped; a factor of 1e9 with base 20 gives
    // 2e10 and so returns 2147483647.
    if (std::isnan(product)) return std::nullopt;
    const double rounded = util::text::RoundHalfEven(static_cast<double>(product));
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(rounded);
}

void QZUILanguage::ApplyFontSize() {
    if (!isAdjust || (!engine::IsAlive(lbl) && !engine::IsAlive(mesh))) return;
    const std::optional<int> size = LocalizedFontSize(ECGlobal::SetFontSizePercent, zh_cnFontSize);
    if (!size) {
        engine::Log::Warning("QZUILanguage " + ObjectName(this) +
                             ": the font size factor is not a number; the font size is left as it is");
        return;
    }
    if (engine::IsAlive(lbl)) lbl->SetFontSize(*size);
    if (engine::IsAlive(mesh)) mesh->fontSize = *size;
}

std::string QZUILanguage::Translate() const {
    lua_State* L = CurrentState();
    if (L == nullptr) return ECLocalization::GetInstance()->Format(zh_cnKey, {});
    // The entry point keeps values on the stack across frames: leave it at the height it had.
    const int top = lua_gettop(L);
    std::string text;
    try {
        lua_getglobal(L, "OnLocalization");
        lua_pushlstring(L, zh_cnKey.data(), zh_cnKey.size());
        if (wLua::L->PCall(1, 1)) {
            size_t len = 0;
            // The text is copied while the result is still on the stack, since Lua owns the
            // pointer. A failed call or a result that is neither string nor number leaves text
            // empty.
            if (const char* s = lua_tolstring(L, -1, &len)) text.assign(s, len);
        }
    } catch (...) {
        lua_settop(L, top);
        throw;
    }
    lua_settop(L, top);
    return text;
}

void QZUILanguage::OnLocalization() {
    // Live references are kept; the lookup runs only for null or destroyed ones.
    if (!engine::IsAlive(lbl)) lbl = GetComponent<engine::Text>();
    if (!engine::IsAlive(mesh)) mesh = GetComponent<engine::TextMesh>();
    // Runs before the isNeed and key checks, so those do not hold back the font size; isAdjust
    // alone switches it off.
    ApplyFontSize();
    if (!isNeed || zh_cnKey.empty()) return;
    if (!engine::IsAlive(lbl) && !engine::IsAlive(mesh)) return;
    std::string text = Translate();
    if (text.empty()) return;
    if (engine::IsAlive(lbl)) lbl->SetText(text);
    // The mesh comes last because it takes the string by move.
    if (engine::IsAlive(mesh)) mesh->text = std::move(text);
}

bool QZUILanguage::ReceiveMessage(std::string_view method, const std::string&) {
    if (method != "OnLocalization") return false;
    OnLocalization();
    return true;
}

void QZUISetFont::OnSetFont() {
    if (!isNeed) return;
    lua_State* L = CurrentState();
    if (L == nullptr) return;
    const int top = lua_gettop(L);
    try {
        if (engine::IsAlive(lbl)) {
            lua_getglobal(L, "OnSetFont");
            PushComponent(L, lbl, "Text");
            wLua::L->Call(1);
            // Drops whatever the first call left, so the mesh call starts from the original
            // height.
            lua_settop(L, top);
        }
        if (engine::IsAlive(mesh)) {
            lua_getglobal(L, "OnSetFont");
            PushComponent(L, mesh, "TextMesh");
            // Argument count for the call: 1 for the mesh alone, 2 when a live renderer follows
            // it.
            int n = 1;
            if (engine::IsAlive(renderer)) {
                PushComponent(L, renderer, nullptr);
                n = 2;
            }
            wLua::L->Call(n);
        }
    } catch (...) {
        lua_settop(L, top);
        throw;
    }
    lua_settop(L, top);
}

bool QZUISetFont::ReceiveMessage(std::string_view method, const std::string&) {
    if (method != "OnSetFont") return false;
    OnSetFont();
    return true;
}
