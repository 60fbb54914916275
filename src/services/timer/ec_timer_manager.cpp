#include "services/timer/ec_timer_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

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

void ECTimerManager::ClearAll() {
    m_timers.clear();
    m_heap.clear();
    m_removed.clear();
}

void ECTimerManager::SyncState(lua_State* L) {
    const std::uint64_t token = LuaStateToken(L);
    if (token != m_stateToken) {
        // The references of these timers belong to a state that is gone.
        ClearAll();
        m_stateToken = token;
    }
}

void ECTimerManager::Schedule(Slot& slot) {
    ++slot.seq;
    const float end = std::isnan(slot.timer.end_time) ? std::numeric_limits<float>::infinity() : slot.timer.end_time;
    m_heap.push_back({end, slot.timer.id, slot.seq});
    std::push_heap(m_heap.begin(), m_heap.end(), Later{});
}

bool ECTimerManager::Current(const Due& d) const {
    const auto it = m_timers.find(d.id);
    return it != m_timers.end() && it->second.seq == d.seq;
}

int32_t ECTimerManager::AddTimer(float ttl, bool bOnce, int32_t cb) {
    if (wLua::L && wLua::L->L) SyncState(wLua::L->L);
    Slot slot;
    Timer& t = slot.timer;
    t.id = ++_uniqueid;
    t.ttl = ttl;
    t.callback = cb;
    t.end_time = engine::Time::realtimeSinceStartup() + ttl;
    t.bOnce = bOnce;
    t.bRemove = false;
    Schedule(m_timers.insert_or_assign(t.id, slot).first->second);
    return t.id;
}

void ECTimerManager::RemoveTimer(int32_t id) {
    const auto it = m_timers.find(id);
    if (it == m_timers.end() || it->second.timer.bRemove) return;
    it->second.timer.bRemove = true;
    m_removed.push_back(id);
}

void ECTimerManager::Clear() {
    if (wLua::L && wLua::L->L) {
        for (auto& [id, slot] : m_timers) {
            if (slot.timer.bRemove) continue;
            slot.timer.bRemove = true;
            m_removed.push_back(id);
        }
    } else {
        ClearAll();
    }
}

std::vector<ECTimerManager::Timer> ECTimerManager::timers() const {
    std::vector<Timer> out;
    out.reserve(m_timers.size());
    for (const auto& [id, slot] : m_timers) out.push_back(slot.timer);
    std::sort(out.begin(), out.end(), [](const Timer& a, const Timer& b) { return a.id < b.id; });
    return out;
}

void ECTimerManager::Sweep(lua_State* L) {
    for (int32_t id : m_removed) {
        const auto it = m_timers.find(id);
        if (it == m_timers.end() || !it->second.timer.bRemove) continue;
        if (L) luaL_unref(L, LUA_REGISTRYINDEX, it->second.timer.callback);
        m_timers.erase(it);
    }
    m_removed.clear();
    // Stale heap entries (removed or rescheduled timers) are dropped once they outnumber the timers.
    if (m_heap.size() > 64 && m_heap.size() > 2 * m_timers.size()) {
        std::erase_if(m_heap, [this](const Due& d) { return !Current(d); });
        std::make_heap(m_heap.begin(), m_heap.end(), Later{});
    }
}

void ECTimerManager::Update() {
    if (m_timers.empty()) return;
    lua_State* L = wLua::L ? wLua::L->L : nullptr;
    if (L != nullptr && (SyncState(L), m_timers.empty())) return;

    Sweep(L);
    if (m_timers.empty() || L == nullptr) return;

    const float now = engine::Time::realtimeSinceStartup();
    // The due timers fire in the order they were added. Timers added by callbacks come after every
    // timer of the pass and fire in it when already due; a timer fires at most once per pass, so
    // the repeating ones go back into the heap after the pass.
    std::vector<Due> batch;
    std::vector<int32_t> fired;
    size_t next = 0;
    int32_t lastId = std::numeric_limits<int32_t>::min();
    auto takeDue = [&] {
        batch.clear();
        next = 0;
        while (!m_heap.empty() && m_heap.front().end_time <= now) {
            std::pop_heap(m_heap.begin(), m_heap.end(), Later{});
            const Due d = m_heap.back();
            m_heap.pop_back();
            if (Current(d)) batch.push_back(d);
        }
        std::sort(batch.begin(), batch.end(), [](const Due& a, const Due& b) { return a.id < b.id; });
    };
    std::vector<Due> deferred;
    auto reschedule = [&] {
        for (int32_t id : fired)
            if (auto it = m_timers.find(id); it != m_timers.end()) Schedule(it->second);
        // Not fired: their entries go back unchanged.
        for (size_t i = next; i < batch.size(); ++i) deferred.push_back(batch[i]);
        for (const Due& e : deferred)
            if (Current(e)) {
                m_heap.push_back(e);
                std::push_heap(m_heap.begin(), m_heap.end(), Later{});
            }
    };

    takeDue();
    while (next < batch.size()) {
        const Due d = batch[next++];
        lastId = d.id;
        auto it = m_timers.find(d.id);
        if (it == m_timers.end()) continue;
        const int32_t ref = it->second.timer.callback;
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
        // The callback may have released the game (no state any more).
        if (!wLua::L || wLua::L->L != L) {
            reschedule();
            return;
        }
        if ((it = m_timers.find(d.id)) != m_timers.end()) {
            Timer& t = it->second.timer;
            if (t.bOnce) {
                if (!t.bRemove) m_removed.push_back(t.id);
                t.bRemove = true;
                ++it->second.seq;  // its entry is used up
            } else {
                t.end_time = now + t.ttl;
                fired.push_back(t.id);
            }
        }
        if (next == batch.size()) {
            takeDue();  // timers added during the pass and already due
            // (Timers up to lastId were all taken at the start; none fires twice in a pass.)
            for (const Due& e : batch)
                if (e.id <= lastId) deferred.push_back(e);
            std::erase_if(batch, [&](const Due& e) { return e.id <= lastId; });
        }
    }
    reschedule();
}

void ECTimerManager::OnApplicationQuit() { Clear(); }

void RegisterTimerComponents() { engine::TypeRegistry::Register<ECTimerManager>("ECTimerManager"); }
