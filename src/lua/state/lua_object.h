#pragma once
// LuaObject: a host object as the object registry holds it. It shares ownership of any C++ object
// (engine objects, shell objects, values such as vectors) and hands it back by type:
//   - the type it was stored under: direct;
//   - engine objects (anything derived from engine::Object): dynamic_cast, so base and derived types
//     both work;
//   - other types: their public base classes.
// Value types are stored as shared values, so a binding can change the value a userdata stands for.
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace engine {
class Object;
}

class LuaObject {
public:
    LuaObject() = default;
    LuaObject(std::nullptr_t) {}
    template <class T>
    LuaObject(std::shared_ptr<T> p) {
        Assign(std::move(p));
    }

    // A new shared value of type T.
    template <class T, class... Args>
    static LuaObject Make(Args&&... args) {
        return LuaObject(std::make_shared<T>(std::forward<Args>(args)...));
    }

    explicit operator bool() const noexcept { return m_ptr != nullptr; }
    // The type the object was stored under (typeid(void) when empty).
    const std::type_info& type() const noexcept { return m_type ? *m_type : typeid(void); }
    const std::shared_ptr<void>& ptr() const noexcept { return m_ptr; }
    engine::Object* engineObject() const noexcept { return m_engine; }

    // The object as T, or null when it is none or not a T.
    template <class T>
    T* Get() const noexcept {
        using U = std::remove_cv_t<T>;
        if (!m_ptr) return nullptr;
        if (*m_type == typeid(U)) return static_cast<T*>(m_ptr.get());
        if constexpr (std::is_same_v<U, engine::Object>) {
            return m_engine;
        } else if constexpr (std::is_base_of_v<engine::Object, U>) {
            return m_engine ? dynamic_cast<T*>(m_engine) : nullptr;
        } else {
            try {
                m_throw(m_ptr.get());
            } catch (T* p) {
                return p;
            } catch (const volatile void*) {
            }
            return nullptr;
        }
    }
    template <class T>
    std::shared_ptr<T> As() const noexcept {
        T* p = Get<T>();
        return p ? std::shared_ptr<T>(m_ptr, p) : nullptr;
    }
    template <class T>
    bool Is() const noexcept {
        return Get<T>() != nullptr;
    }

    // Whether both stand for the same object (none is never the same as anything).
    bool SameObject(const LuaObject& other) const noexcept {
        return m_identity != nullptr && m_identity == other.m_identity;
    }

private:
    template <class T>
    [[noreturn]] static void Throw(void* p) {
        throw static_cast<T*>(p);
    }
    template <class T>
    void Assign(std::shared_ptr<T> p) {
        if (!p) return;
        using U = std::remove_cv_t<T>;
        U* raw = const_cast<U*>(p.get());
        m_type = &typeid(U);
        m_throw = &Throw<U>;
        if constexpr (std::is_polymorphic_v<U>) {
            m_identity = dynamic_cast<const void*>(raw);
        } else {
            m_identity = raw;
        }
        if constexpr (std::is_base_of_v<engine::Object, U>) m_engine = raw;
        m_ptr = std::shared_ptr<void>(p, raw);
    }

    std::shared_ptr<void> m_ptr;
    const std::type_info* m_type = nullptr;
    void (*m_throw)(void*) = nullptr;
    const void* m_identity = nullptr;
    engine::Object* m_engine = nullptr;
};
