// The Lua classes of the analytics, store and SMS bridges. Lists from the scripts arrive as Lua
// arrays (keys 1 to n); each element becomes a text (an integral number its plain digits, another
// number its shortest text, a boolean "True"/"False"); anything but a table is an empty list.
#include <cmath>
#include <string>
#include <vector>

#include "lua/bind/bind.h"
#include "lua/state/lua_state.h"
#include "platform/analytics/talking_data_interface.h"
#include "platform/crash/bugly_interface.h"
#include "lua/state/lua_callback.h"
#include "platform/lua/platform_module.h"
#include "platform/store/tap_tap_interface.h"
#include "util/text/number.h"
#include "util/text/strings.h"

namespace platform_bindings {

// A type of its own, so that the Arg specialisation below is chosen for it without changing how
// plain vectors are bound.
struct TextArray {
    std::vector<std::string> items;
};
struct TextArrays {
    std::vector<std::vector<std::string>> items;
};

std::string ElementText(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TSTRING: {
            size_t n = 0;
            // The length is taken along so that text with zero bytes inside is copied whole.
            const char* s = lua_tolstring(L, index, &n);
            return std::string(s, n);
        }
        case LUA_TNUMBER: {
            const double v = lua_tonumber(L, index);
            // The bound lies just under 2^63 (about 9.223e18), since casting a double outside the
            // range of long long is undefined. The finite test keeps infinity, which equals its
            // own trunc, out of the cast as well.
            if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.2e18)
                return std::to_string(static_cast<long long>(v));
            return util::text::FormatDouble(v);
        }
        case LUA_TBOOLEAN:
            return std::string(util::text::BoolText(lua_toboolean(L, index) != 0));
        // Nil, tables and other types become "" instead of being left out, so that later names and
        // values in a flat list keep their positions.
        default:
            return {};
    }
}

std::vector<std::string> ReadTexts(lua_State* L, int index) {
    std::vector<std::string> out;
    if (!lua_istable(L, index)) return out;
    const int n = static_cast<int>(lua_objlen(L, index));
    out.reserve(n);
    for (int i = 1; i <= n; ++i) {
        // Reads without metamethods and pushes one value, which the pop below removes; without it
        // the stack would grow with the list and a negative index would point at the wrong slot.
        lua_rawgeti(L, index, i);
        out.push_back(ElementText(L, -1));
        lua_pop(L, 1);
    }
    return out;
}

}  // namespace platform_bindings

namespace lua::bind::detail {

// Lets a bound function take a TextArray parameter from one Lua argument. The texts are copied
// into Storage, so they don't depend on the Lua strings staying alive during the call.
template <>
struct Arg<platform_bindings::TextArray> {
    static constexpr int kSlots = 1;
    using Storage = platform_bindings::TextArray;
    static Storage Read(lua_State* L, int i) { return {platform_bindings::ReadTexts(L, i)}; }
    static const Storage& Get(Storage& s) { return s; }
};

// The nested form, a Lua array of arrays. An element that is not a table becomes an empty list and
// keeps its place: {{"a","1"}, 5} gives two lists, which PushObjectList turns into [{"a":"1"},{}].
template <>
struct Arg<platform_bindings::TextArrays> {
    static constexpr int kSlots = 1;
    using Storage = platform_bindings::TextArrays;
    static Storage Read(lua_State* L, int i) {
        Storage s;
        if (!lua_istable(L, i)) return s;
        // Turns a negative index into an absolute one, as the pushes in the loop move the top:
        // with four values on the stack, -1 becomes 4 - 1 + 1 = 4.
        const int abs = i > 0 ? i : lua_gettop(L) + i + 1;
        const int n = static_cast<int>(lua_objlen(L, abs));
        for (int k = 1; k <= n; ++k) {
            lua_rawgeti(L, abs, k);
            // The inner table was just pushed, so the top is its absolute index.
            s.items.push_back(platform_bindings::ReadTexts(L, lua_gettop(L)));
            lua_pop(L, 1);
        }
        return s;
    }
    static const Storage& Get(Storage& s) { return s; }
};

}  // namespace lua::bind::detail

namespace platform_bindings {

namespace {

// What onComplete / onError show of the response: its text, "" for none.
std::string ResponseText(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNONE:
        case LUA_TNIL:
            return {};
        case LUA_TSTRING:
        case LUA_TNUMBER:
        case LUA_TBOOLEAN:
            return ElementText(L, index);
        // Other types show only their type name, so a table response gives "table" and its content
        // is not read.
        default:
            return lua_typename(L, lua_type(L, index));
    }
}

// Pushes exactly two values, in the order the script's error callback receives them. The count
// must match the callback's two argument types, or the call would take the wrong stack slots.
void PushActionAndText(lua_State* L, int action, const std::string& s) {
    lua_pushinteger(L, action);
    lua_pushlstring(L, s.data(), s.size());
}

using T = TalkingDataInterface;

}  // namespace

// Bound with no base class, as TalkingDataInterface is a static facade and not a Behaviour. The
// lambdas unwrap the TextArray parameters into the plain vectors that the facade takes. Startup
// and Reset are not offered to scripts here.
lua::bind::BindingClass BindTalkingDataInterface() {
    return lua::bind::ClassBuilder<TalkingDataInterface>("TalkingDataInterface", nullptr)
        .Static<&T::OnStart>("OnStart")
        .Static<&T::OnEnd>("OnEnd")
        .Static<[](std::string type, int64_t ts) { T::OnRegister(type, ts); }>("OnRegister")
        .Static<[](std::string id, int64_t ts) { T::OnLogin(id, ts); }>("OnLogin")
        .Static<&T::OnLogout>("OnLogout")
        .Static<&T::SetLevel>("SetLevel")
        .Static<[](std::string order, std::string currency, int32_t amount, int32_t item, int32_t count) {
            T::OnRecharge(order, currency, amount, item, count);
        }>("OnRecharge")
        .Static<[](std::string event, int32_t item, int32_t count, int32_t after) {
            T::OnPurchase(event, item, count, after);
        }>("OnPurchase")
        .Static<[](std::string id, bool start) { T::OnTaskTrack(id, start); }>("OnTaskTrack")
        .Static<[](std::string id, bool start) { T::OnStageTrack(id, start); }>("OnStageTrack")
        .Static<[](std::string id, bool start) { T::OnGuideTrack(id, start); }>("OnGuideTrack")
        .Static<[](std::string key, TextArray v) { T::PushList(key, v.items); }>("PushList")
        .Static<[](std::string key, TextArray v) { T::PushObject(key, v.items); }>("PushObject")
        .Static<[](std::string key, TextArrays v) { T::PushObjectList(key, v.items); }>("PushObjectList")
        .Static<[](std::string event, TextArray v) { T::OnEvent(event, v.items); }>("OnEvent")
        .Static<[](TextArray v) { T::SetProperties(v.items); }>("SetProperties")
        .Static<[](std::string name, TextArray v) { T::SetPropertiesList(name, v.items); }>("SetPropertiesList")
        .Static<[](std::string name, TextArray v) { T::SetPropertiesDic(name, v.items); }>("SetPropertiesDic")
        .Static<[](std::string name, TextArrays v) { T::SetPropertiesDics(name, v.items); }>("SetPropertiesDics")
        .Static<[](TextArray v) { T::SetPropertiesOnce(v.items); }>("SetPropertiesOnce")
        .Build();
}

lua::bind::BindingClass BindAppsFlyerInterface() {
    return lua::bind::ClassBuilder<AppsFlyerInterface>("AppsFlyerInterface", "Behaviour")
        .Static<[](std::string event, TextArray v) { AppsFlyerInterface::SendEvent(event, v.items); }>("SendEvent")
        .Build();
}

lua::bind::BindingClass BindTapTapInterface() {
    using S = TapTapInterface;
    return lua::bind::ClassBuilder<S>("TapTapInterface", "Behaviour")
        .Static<[] { return S::GetInstance(); }>("GetInstance")
        .Method<&S::Init>("Init")
        .Method<[](S& s, lua_State* L, LUACALLBACKFUNC func) {
            // Without a function an empty Callback is passed, so Login itself has to cope with
            // having nobody to tell.
            s.Login(func ? lua::LuaCallback<const std::string&>(L, std::move(func), &lua::PushText) : S::Callback());
        }>("Login")
        .Method<&S::Logout>("Logout")
        .Method<&S::UpdateGame>("UpdateGame")
        .Method<&S::OpenReviewInTapTap>("OpenReviewInTapTap")
        .Build();
}

// The response of onComplete and onError is read by hand from stack slot 3, because it may have
// any type: slot 1 is the object and slot 2 the action. Adding a parameter before it would mean
// changing that number.
lua::bind::BindingClass BindSMSInterface() {
    using S = SMSInterface;
    return lua::bind::ClassBuilder<S>("SMSInterface", "Behaviour")
        .Method<&S::Init>("Init")
        .Method<&S::SubmitPolicyGrantResult>("SubmitPolicyGrantResult")
        .Method<[](S& s, std::string phone, std::string zone, std::string code, LUACALLBACKFUNC) {
            s.CommitSMSCode(phone, zone, code);  // the callback is never called
        }>("CommitSMSCode")
        .Method<[](S& s, lua_State* L, LUACALLBACKFUNC func) {
            // Passing no function replaces an earlier callback with an empty one, which onError
            // tests for, so this is also how a script unsubscribes.
            s.SetErrorCallback(func ? lua::LuaCallback<int, const std::string&>(L, std::move(func), &PushActionAndText)
                                    : S::ErrorCallback());
        }>("SetErrorCallback")
        .Method<[](S& s, lua_State* L, int action) { s.onComplete(action, ResponseText(L, 3)); }>("onComplete")
        .Method<[](S& s, lua_State* L, int action) { s.onError(action, ResponseText(L, 3)); }>("onError")
        .Static<[] { return S::GetInstance(); }>("GetInstance")
        .Build();
}

}  // namespace platform_bindings
