#pragma once
// The registry's map from object id (a userdata address, never 0) to LuaObject: open addressing with
// linear probing and backward-shift deletion, so a push or a collection costs no allocation of its
// own and touches one cache line in the common case. Grows, never shrinks.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "lua/state/lua_object.h"

class LuaObjectMap {
public:
    LuaObjectMap() { Rehash(16); }

    size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    bool contains(int64_t key) const noexcept { return find(key) != nullptr; }

    LuaObject* find(int64_t key) noexcept {
        return const_cast<LuaObject*>(static_cast<const LuaObjectMap*>(this)->find(key));
    }
    const LuaObject* find(int64_t key) const noexcept {
        if (key == 0) return nullptr;
        for (size_t i = Ideal(key);; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (s.key == key) return &s.value;
            if (s.key == 0) return nullptr;
        }
    }

    // Key 0 is ignored.
    void insert_or_assign(int64_t key, LuaObject value) {
        if (key == 0) return;
        if ((m_size + 1) * 10 > m_slots.size() * 7) Rehash(m_slots.size() * 2);
        for (size_t i = Ideal(key);; i = (i + 1) & m_mask) {
            Slot& s = m_slots[i];
            if (s.key == key) {
                s.value = std::move(value);
                return;
            }
            if (s.key == 0) {
                s.key = key;
                s.value = std::move(value);
                ++m_size;
                return;
            }
        }
    }

    // Returns the number of entries removed (0 or 1).
    size_t erase(int64_t key) {
        if (key == 0) return 0;
        size_t i = Ideal(key);
        for (;; i = (i + 1) & m_mask) {
            if (m_slots[i].key == key) break;
            if (m_slots[i].key == 0) return 0;
        }
        LuaObject removed = std::move(m_slots[i].value);  // released after the table is consistent
        for (size_t j = i;;) {
            j = (j + 1) & m_mask;
            if (m_slots[j].key == 0) break;
            size_t k = Ideal(m_slots[j].key);
            bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (stays) continue;
            m_slots[i].key = m_slots[j].key;
            m_slots[i].value = std::move(m_slots[j].value);
            i = j;
        }
        m_slots[i].key = 0;
        m_slots[i].value = LuaObject();
        --m_size;
        return 1;
    }

    void reserve(size_t n) {
        size_t want = 16;
        while (want * 7 < n * 10) want *= 2;
        if (want > m_slots.size()) Rehash(want);
    }

    // f(id, object) for every entry, in no particular order. f must not change the map.
    template <class F>
    void for_each(F&& f) const {
        for (const Slot& s : m_slots)
            if (s.key != 0) f(s.key, s.value);
    }

private:
    struct Slot {
        int64_t key = 0;
        LuaObject value;
    };

    // Userdata addresses: 16-byte aligned, and objects pushed together lie close together. Their
    // address order is kept, so a burst of pushes or collections walks the table sequentially.
    size_t Ideal(int64_t key) const noexcept {
        uint64_t k = static_cast<uint64_t>(key);
        return static_cast<size_t>((k >> 4) ^ (k >> m_shift)) & m_mask;
    }

    void Rehash(size_t capacity) {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
        m_shift = 4;
        for (size_t c = capacity; c > 1; c >>= 1) ++m_shift;
        m_size = 0;
        for (Slot& s : old)
            if (s.key != 0) insert_or_assign(s.key, std::move(s.value));
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    unsigned m_shift = 64;
    size_t m_size = 0;
};
