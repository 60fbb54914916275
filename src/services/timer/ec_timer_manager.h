#pragma once
// ECTimerManager: the scripts' global timers. A Lua function (held as a registry reference that the
// timer owns) is called once after a delay, or at a fixed interval until removed.
//
// Time source: engine::Time::realtimeSinceStartup() (real time, not scaled, not tied to frames).
// Per frame (Update): removed timers are swept (their references released), then every due timer
// fires once, in the order the timers were added; a repeating timer's next due time counts from
// this frame's time, so missed intervals are not made up. Removal is deferred to the next frame's
// sweep, so callbacks may add and remove timers freely. Errors of a callback are logged and the
// timer stays scheduled.
//
// Timers are kept by identifier with a min-heap of due times: adding, removing and an idle frame
// cost O(log n) or less, however many timers there are. Identifiers grow with every timer, so the
// order of identifiers is the order of addition.
//
// Timers belong to the Lua state their references were made in: when the game is released and a
// new state takes over, the old state's timers are dropped (never called or released in the new one).
//
// Main thread only.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "native/varnel/varnel.h"

class ECTimerManager : public engine::Behaviour {
public:
    class Timer {
    public:
        int32_t id = 0;
        float ttl = 0;       // seconds: the delay and the interval
        float end_time = 0;  // when it next comes due
        int32_t callback = 0;  // Lua registry reference, owned by the timer
        bool bOnce = false;
        bool bRemove = false;
    };

    // The one manager: recorded, else an active one in the loaded scenes, else a new scene object
    // "ECTimerManager"; it survives scene changes.
    static ECTimerManager* Instance();

    // Adds a timer due ttl seconds from now and returns its identifier (100, 101, ...).
    int32_t AddTimer(float ttl, bool bOnce, int32_t cb);
    // Marks the first timer with that identifier for removal; unknown identifiers are ignored.
    void RemoveTimer(int32_t id);
    // With a Lua state: marks every timer; without one: empties the list at once.
    void Clear();

    void Update() override;
    void OnApplicationQuit() override;

    // The timers, in the order they were added (swept ones gone).
    std::vector<Timer> timers() const;
    // The last identifier handed out (starts at 99 in a process).
    static int32_t lastId() { return _uniqueid; }

private:
    // Drops the timers of a previous Lua state (told by LuaStateToken).
    void SyncState(lua_State* L);

    struct Slot {
        Timer timer;
        std::uint32_t seq = 0;  // bumped when end_time changes: older heap entries are stale
    };
    struct Due {
        float end_time;  // +inf for a timer that never comes due (NaN)
        int32_t id;
        std::uint32_t seq;
    };
    struct Later {
        bool operator()(const Due& a, const Due& b) const {
            return a.end_time > b.end_time || (a.end_time == b.end_time && a.id > b.id);
        }
    };
    void Schedule(Slot& slot);
    bool Current(const Due& d) const;
    void Sweep(lua_State* L);
    void ClearAll();

    static inline int32_t _uniqueid = 99;
    std::unordered_map<int32_t, Slot> m_timers;
    std::vector<Due> m_heap;          // min-heap by (end_time, id), with stale entries
    std::vector<int32_t> m_removed;   // marked for removal, swept in the next Update
    std::uint64_t m_stateToken = 0;
};

// Registers ECTimerManager with the component type registry.
void RegisterTimerComponents();
