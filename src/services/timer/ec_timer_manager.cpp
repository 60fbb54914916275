#include "services/timer/ec_timer_manager.h"

#include "engine/core/singleton.h"
#include "engine/core/time.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "lua/state/lua_state.h"

ECTimerManager* ECTimerManager::Instance() {
    // The recorded manager as it is; the search (and marking) only when there is none.
    if (ECTimerManager* m = engine::RecordedSingleton<ECTimerManager>()) return m;
    return engine::FindOrCreateSingleton<ECTimerManager>("ECTimerManager");
}

void ECTimerManager::SyncState(lua_State* L) {
    const std::uint64_t token = LuaStateToken(L);
    if (token != m_stateToken) {
        // The references of these timers belong to a state that is gone.
        m_List.clear();
        m_stateToken = token;
    }
}

int32_t ECTimerManager::AddTimer(float ttl, bool bOnce, int32_t cb) {
    if (wLua::L && wLua::L->L) SyncState(wLua::L->L);
    Timer t;
    t.id = ++_uniqueid;
    t.ttl = ttl;
    t.callback = cb;
    t.end_time = engine::Time::realtimeSinceStartup() + ttl;
    t.bOnce = bOnce;
    t.bRemove = false;
    m_List.push_back(t);
    return t.id;
}

void ECTimerManager::RemoveTimer(int32_t id) {
    for (auto& t : m_List) {
        if (t.id == id) {
            t.bRemove = true;
            return;
        }
    }
}

void ECTimerManager::Clear() {
    if (wLua::L && wLua::L->L) {
        for (auto& t : m_List) t.bRemove = true;
    } else {
        m_List.clear();
    }
}

void ECTimerManager::Update() {
    if (m_List.empty()) return;
    lua_State* L = wLua::L ? wLua::L->L : nullptr;
    if (L != nullptr && (SyncState(L), m_List.empty())) return;

    // Sweep: drop the marked timers, releasing their references.
    size_t keep = 0;
    for (size_t i = 0; i < m_List.size(); ++i) {
        if (m_List[i].bRemove) {
            if (L) luaL_unref(L, LUA_REGISTRYINDEX, m_List[i].callback);
        } else {
            if (keep != i) m_List[keep] = m_List[i];
            ++keep;
        }
    }
    m_List.resize(keep);
    if (m_List.empty() || L == nullptr) return;

    const float now = engine::Time::realtimeSinceStartup();
    // The length is read anew each step: timers added by callbacks are visited in this pass.
    for (size_t i = 0; i < m_List.size(); ++i) {
        if (!(m_List[i].end_time <= now)) continue;  // due when end_time <= now (never for NaN)
        const int32_t ref = m_List[i].callback;
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushvalue(L, -1);
        if (wLua::L->PCallWithFunctionInfo(0, 0)) {
            lua_pop(L, 1);
        } else {
            size_t len = 0;
            const char* s = lua_tolstring(L, -1, &len);
            std::string error = s ? std::string(s, len) : std::string("(error object is not a string)");
            lua_pop(L, 2);
            engine::Log::Error(error);
        }
        // The callback may have released the game (no state any more) or cleared the list.
        if (!wLua::L || wLua::L->L != L) return;
        if (i >= m_List.size()) break;
        Timer& t = m_List[i];
        if (t.bOnce) t.bRemove = true;
        else t.end_time = now + t.ttl;
    }
}

void ECTimerManager::OnApplicationQuit() { Clear(); }

void RegisterTimerComponents() { engine::TypeRegistry::Register<ECTimerManager>("ECTimerManager"); }
