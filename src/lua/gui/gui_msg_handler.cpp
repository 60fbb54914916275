/*
 * Turns events on a panel's controls into calls of functions in a Lua message table. Touch
 * connects the controls below the panel to the handler, SetMsgTable stores the registry references
 * of the table and its instance with the token of their Lua state, and the On... methods give Send
 * a key, a sender and a pusher for the extra arguments. Send finds the function, lays out the
 * arguments and runs it through LuaState::Call. Send and ReleaseRefs compare the token before they
 * use a reference, because the same number can name something else in another state.
 */
#include "lua/gui/gui_msg_handler.h"

#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics2d.h"
#include "engine/ui/controls.h"
#include "localization/ui/qz_ui_language.h"
#include "lua/bind/bind.h"
#include "lua/gui/gui_event_listener.h"
#include "lua/state/lua_state.h"

using engine::GameObject;

namespace {

lua_State* CurrentState() { return wLua::L ? wLua::L->L : nullptr; }

void PushGameObject(lua_State* L, GameObject* go) {
    if (go == nullptr) {
        lua_pushnil(L);
        return;
    }
    LuaStatic::addObject2Lua(L, lua::bind::EngineObject(go), "GameObject");
}

}  // namespace

GUIMsgHandler::~GUIMsgHandler() { ReleaseRefs(); }

// Called by SetMsgTable, OnDestroy and the destructor, so it may run several times; the reset to
// LUA_NOREF makes the later runs release nothing.
void GUIMsgHandler::ReleaseRefs() {
    lua_State* L = CurrentState();
    // References of a state that is gone (or another one) are not ours to release any more.
    if (L != nullptr && stateToken_ != 0 && LuaStateIsCurrent(stateToken_)) {
        if (m_luaTableRef != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, m_luaTableRef);
        // luaL_unref puts a slot on a free list, and freeing one number twice could later hand the
        // same slot to two owners. Hence the comparison of the two references.
        if (m_luaInstanceRef != LUA_NOREF && m_luaInstanceRef != m_luaTableRef)
            luaL_unref(L, LUA_REGISTRYINDEX, m_luaInstanceRef);
    }
    m_luaTableRef = LUA_NOREF;
    m_luaInstanceRef = LUA_NOREF;
    m_luaOnTick = false;
}

// Without a Lua state nothing changes, the old references included. The numbers passed in must be
// new ones: those held so far are released before these are stored.
void GUIMsgHandler::SetMsgTable(int32_t msgTableRef, int32_t instanceRef) {
    lua_State* L = CurrentState();
    if (L == nullptr) return;
    // Has to run before stateToken_ changes, because the old references are checked against the
    // old token.
    ReleaseRefs();
    m_luaTableRef = msgTableRef;
    m_luaInstanceRef = instanceRef;
    stateToken_ = LuaStateToken(L);
    m_luaOnTick = false;
    if (m_luaTableRef == LUA_NOREF) return;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_luaTableRef);
    if (lua_istable(L, -1)) {
        // Looked up once here, so Update costs a flag test for tables without the function. An
        // onUpdate added later goes unnoticed until the next SetMsgTable, and a table with only
        // onUpdateObj is not ticked.
        lua_getfield(L, -1, "onUpdate");
        m_luaOnTick = lua_isfunction(L, -1);
    }
    lua_settop(L, top);
}

// For OnGUIDrag the stack grows to table, function, instance, sender, position, delta, target, and
// Call gets 2 + 3 = 5 arguments. The saved height is restored on each way out, so callers see no
// change of the Lua stack.
template <class PushExtras>
void GUIMsgHandler::Send(std::string_view key, GameObject* sender, PushExtras push) {
    lua_State* L = CurrentState();
    if (L == nullptr || m_luaTableRef == LUA_NOREF || m_luaInstanceRef == LUA_NOREF) return;
    if (!LuaStateIsCurrent(stateToken_)) return;
    const int top = lua_gettop(L);
    try {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_luaTableRef);
        if (!lua_istable(L, -1)) {
            lua_settop(L, top);
            return;
        }
        const std::string objKey = std::string(key) + "Obj";
        lua_getfield(L, -1, objKey.c_str());
        // Only nil counts as absent. Any other value is taken for the function, and if it cannot
        // be called, Call logs the error.
        const bool withObject = !lua_isnil(L, -1);
        if (!withObject) {
            lua_pop(L, 1);
            const std::string plain(key);
            lua_getfield(L, -1, plain.c_str());
            if (lua_isnil(L, -1)) {
                lua_settop(L, top);
                return;
            }
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_luaInstanceRef);
        if (withObject) {
            PushGameObject(L, sender);
        } else if (engine::IsAlive(sender)) {
            lua_pushlstring(L, sender->name().data(), sender->name().size());
        } else {
            lua_pushnil(L);
        }
        const int extras = push(L);
        wLua::L->Call(2 + extras);
    } catch (...) {
        // An error in a lookup with no protected call around it reaches PanicHandler, which
        // throws; the stack height is put back before the exception goes on.
        lua_settop(L, top);
        throw;
    }
    lua_settop(L, top);
}

namespace {
constexpr auto kNoExtras = [](lua_State*) { return 0; };
}

void GUIMsgHandler::Touch() {
    GameObject* root = gameObject();
    if (!engine::IsAlive(root)) return;
    for (engine::Collider* c : root->GetComponentsInChildren<engine::Collider>(true))
        GUIEventListener::Get(c->gameObject(), this);
    for (engine::Collider2D* c : root->GetComponentsInChildren<engine::Collider2D>(true))
        GUIEventListener::Get(c->gameObject(), this);
    for (GUIEventListener* l : root->GetComponentsInChildren<GUIEventListener>(true)) l->SetHandler(this);

    // The listeners are stored in the controls, so they hold weak pointers: a strong one to the
    // field would sit in the field's own event and keep it alive.
    const std::weak_ptr<GUIMsgHandler> self = engine::Share(this);
    for (engine::InputField* f : root->GetComponentsInChildren<engine::InputField>(true)) {
        const std::weak_ptr<engine::InputField> field = engine::Share(f);
        // Clearing first keeps a second Touch from reporting each event twice. Listeners that
        // other code added to these two events go as well.
        f->onEndEdit.RemoveAllListeners();
        f->onValueChanged.RemoveAllListeners();
        f->onEndEdit.AddListener([self, field](std::string) {
            auto h = self.lock();
            auto fl = field.lock();
            if (engine::IsAlive(h) && engine::IsAlive(fl)) h->OnSubmitHandle(fl.get());
        });
        f->onValueChanged.AddListener([self, field](std::string) {
            auto h = self.lock();
            auto fl = field.lock();
            if (engine::IsAlive(h) && engine::IsAlive(fl)) h->OnTextChangeHandle(fl.get());
        });
    }
    for (engine::Toggle* t : root->GetComponentsInChildren<engine::Toggle>(true)) {
        const std::weak_ptr<engine::Toggle> toggle = engine::Share(t);
        t->onValueChanged.RemoveAllListeners();
        t->onValueChanged.AddListener([self, toggle](bool) {
            auto h = self.lock();
            auto tg = toggle.lock();
            if (engine::IsAlive(h) && engine::IsAlive(tg)) h->OnToggleHandle(tg.get());
        });
    }
}

void GUIMsgHandler::OnLocalization() {
    GameObject* root = gameObject();
    if (!engine::IsAlive(root)) return;
    for (QZUILanguage* q : root->GetComponentsInChildren<QZUILanguage>(true)) q->OnLocalization();
}

void GUIMsgHandler::Update() {
    if (!m_luaOnTick) return;
    const float dt = engine::Time::deltaTime();
    Send("onUpdate", gameObject(), [dt](lua_State* L) {
        lua_pushnumber(L, dt);
        return 1;
    });
}

void GUIMsgHandler::OnGUIClick(GameObject* sender) { Send("onClick", sender, kNoExtras); }
void GUIMsgHandler::OnGUITouchDown(GameObject* sender) { Send("onTouchDown", sender, kNoExtras); }
void GUIMsgHandler::OnGUITouchUp(GameObject* sender) { Send("onTouchUp", sender, kNoExtras); }

void GUIMsgHandler::OnGUIDragStart(GameObject* dragged, glm::vec2 position, glm::vec2 delta) {
    Send("onDragStart", dragged, [&](lua_State* L) {
        LuaStatic::WriteVector2ToLua(L, position);
        LuaStatic::WriteVector2ToLua(L, delta);
        return 2;
    });
}

void GUIMsgHandler::OnGUIDrag(GameObject* dragged, glm::vec2 position, glm::vec2 delta, GameObject* target) {
    Send("onDrag", dragged, [&](lua_State* L) {
        LuaStatic::WriteVector2ToLua(L, position);
        LuaStatic::WriteVector2ToLua(L, delta);
        // With no live object under the pointer, Lua gets the panel's own object here, not nil;
        // OnGUIDragEnd falls back to the dragged object instead.
        PushGameObject(L, engine::IsAlive(target) ? target : gameObject());
        return 3;
    });
}

void GUIMsgHandler::OnGUIDragEnd(GameObject* dragged, GameObject* target) {
    Send("onDragEnd", dragged, [&](lua_State* L) {
        PushGameObject(L, engine::IsAlive(target) ? target : dragged);
        return 1;
    });
}

void GUIMsgHandler::OnGUILongPress(GameObject* sender, bool state) {
    Send("onLongPress", sender, [state](lua_State* L) {
        lua_pushboolean(L, state ? 1 : 0);
        return 1;
    });
}

void GUIMsgHandler::OnGUITriggerEnter(GameObject* sender) { Send("onTriggerEnter", sender, kNoExtras); }
void GUIMsgHandler::OnGUITriggerExit(GameObject* sender) { Send("onTriggerExit", sender, kNoExtras); }
void GUIMsgHandler::OnGUIDoubleClick(GameObject* sender) { Send("onDoubleClick", sender, kNoExtras); }

void GUIMsgHandler::OnDragThrough(GameObject* sender, glm::vec2 screenPosition) {
    Send("onDragThrough", sender, [&](lua_State* L) {
        LuaStatic::WriteVector2ToLua(L, screenPosition);
        return 1;
    });
}

void GUIMsgHandler::OnKeyHandle(GameObject* sender, int key) {
    Send("onKey", sender, [key](lua_State* L) {
        lua_pushnumber(L, key);
        return 1;
    });
}

void GUIMsgHandler::OnSubmitHandle(engine::InputField* inputField) {
    if (!engine::IsAlive(inputField)) return;
    Send("onSubmit", inputField->gameObject(), [&](lua_State* L) {
        LuaStatic::addObject2Lua(L, lua::bind::EngineObject(inputField), "InputField");
        return 1;
    });
}

void GUIMsgHandler::OnTextChangeHandle(engine::InputField* inputField) {
    if (!engine::IsAlive(inputField)) return;
    Send("onTextChange", inputField->gameObject(), [&](lua_State* L) {
        // Reads the field at the time of the call; the length is passed on, so zero bytes inside
        // the text survive.
        const std::string& text = inputField->text();
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    });
}

void GUIMsgHandler::OnToggleHandle(engine::Toggle* toggle) {
    if (!engine::IsAlive(toggle)) return;
    Send("onToggle", toggle->gameObject(), [&](lua_State* L) {
        lua_pushboolean(L, toggle->isOn() ? 1 : 0);
        return 1;
    });
}

void GUIMsgHandler::OnAnimationFinishHandle(GameObject* sender, const std::string& clipName) {
    Send("onAnimationFinish", sender, [&](lua_State* L) {
        lua_pushlstring(L, clipName.data(), clipName.size());
        return 1;
    });
}
