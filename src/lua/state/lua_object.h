#pragma once
// LuaObject: a host object as the object registry holds it. It shares ownership of any C++ object
// (engine objects, shell objects, values such as vectors) and hands it back by type:
//   - the type it was stored under: direct;
//   - engine objects (anything derived from engine::Object): dynamic_cast, so base and derived types
//     both work;
//   - other types: the base classes declared with LuaObject::RegisterBase<Derived, Base>() (the
//     binding builder declares the base of each bound type), followed transitively.
// Value types are stored as shared values, so a binding can change the value a userdata stands for.
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace engine {
class Object;
}

// What LuaObject needs to know of the stored type, one constant table per type.
struct LuaObjectOps {
    const std::type_info* type;
    const void* (*identity)(void*);         // the address of the complete object
    engine::Object* (*engineObject)(void*);  // null function for non-engine types
};

namespace lua_object_detail {
// The declared bases of non-engine types: derived type -> (base type, pointer conversion).
struct BaseLink {
    const std::type_info* derived;
    const std::type_info* base;
    void* (*cast)(void*);
};
struct BaseLinks {
    std::mutex mutex;
    std::vector<BaseLink> links;
};
inline BaseLinks& Bases() {
    static BaseLinks bases;
    return bases;
}
// p (a `from`) as a `to`, through the declared bases; null when `to` is not among them.
inline void* FindBase(const std::type_info& from, void* p, const std::type_info& to) {
    BaseLinks& bases = Bases();
    std::lock_guard<std::mutex> lock(bases.mutex);
    struct Step {
        const std::type_info* type;
        void* ptr;
    };
    std::vector<Step> pending{{&from, p}};
    for (size_t i = 0; i < pending.size() && i < 64; ++i) {
        const Step step = pending[i];
        for (const BaseLink& link : bases.links) {
            if (*link.derived != *step.type) continue;
            void* up = link.cast(step.ptr);
            if (*link.base == to) return up;
            pending.push_back({link.base, up});
        }
    }
    return nullptr;
}
template <class U>
const void* Identity(void* p) {
    if constexpr (std::is_polymorphic_v<U>) {
        return dynamic_cast<const void*>(static_cast<U*>(p));
    } else {
        return p;
    }
}
template <class U>
engine::Object* AsEngine(void* p) {
    return static_cast<U*>(p);
}
template <class U>
inline constexpr LuaObjectOps kOps = {
    &typeid(U), &Identity<U>,
    [] {
        if constexpr (std::is_base_of_v<engine::Object, U>) return &AsEngine<U>;
        else return static_cast<engine::Object* (*)(void*)>(nullptr);
    }()};
}  // namespace lua_object_detail

class LuaObject {
public:
    LuaObject() = default;
    LuaObject(std::nullptr_t) {}
    template <class T>
    LuaObject(std::shared_ptr<T> p) {
        if (!p) return;
        using U = std::remove_cv_t<T>;
        U* raw = const_cast<U*>(p.get());
        m_ops = &lua_object_detail::kOps<U>;
        m_ptr = std::shared_ptr<void>(std::move(p), raw);
    }

    // Declares Base a base of Derived, so that an object stored as a Derived is found as a Base.
    template <class Derived, class Base>
    static void RegisterBase() {
        static_assert(std::is_base_of_v<Base, Derived>, "not a base");
        using namespace lua_object_detail;
        BaseLinks& bases = Bases();
        std::lock_guard<std::mutex> lock(bases.mutex);
        for (const BaseLink& link : bases.links)
            if (*link.derived == typeid(Derived) && *link.base == typeid(Base)) return;
        bases.links.push_back({&typeid(Derived), &typeid(Base),
                               [](void* p) -> void* { return static_cast<Base*>(static_cast<Derived*>(p)); }});
    }

    // A new shared value of type T.
    template <class T, class... Args>
    static LuaObject Make(Args&&... args) {
        return LuaObject(std::make_shared<T>(std::forward<Args>(args)...));
    }

    explicit operator bool() const noexcept { return m_ptr != nullptr; }
    // The type the object was stored under (typeid(void) when empty).
    const std::type_info& type() const noexcept { return m_ops ? *m_ops->type : typeid(void); }
    const std::shared_ptr<void>& ptr() const noexcept { return m_ptr; }
    engine::Object* engineObject() const noexcept {
        return m_ops && m_ops->engineObject ? m_ops->engineObject(m_ptr.get()) : nullptr;
    }

    // The object as T, or null when it is none or not a T.
    template <class T>
    T* Get() const noexcept {
        using U = std::remove_cv_t<T>;
        if (!m_ptr) return nullptr;
        if (m_ops == &lua_object_detail::kOps<U> || *m_ops->type == typeid(U)) return static_cast<T*>(m_ptr.get());
        if constexpr (std::is_same_v<U, engine::Object>) {
            return engineObject();
        } else if constexpr (std::is_base_of_v<engine::Object, U>) {
            engine::Object* e = engineObject();
            return e ? dynamic_cast<T*>(e) : nullptr;
        } else {
            return static_cast<T*>(lua_object_detail::FindBase(*m_ops->type, m_ptr.get(), typeid(U)));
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
        if (!m_ptr || !other.m_ptr) return false;
        return m_ops->identity(m_ptr.get()) == other.m_ops->identity(other.m_ptr.get());
    }

private:
    std::shared_ptr<void> m_ptr;
    const LuaObjectOps* m_ops = nullptr;
};
