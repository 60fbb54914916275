#pragma once
// UI events (onClick, onValueChanged, ...): persistent listeners from scene data plus listeners added
// at run time.
//
// A persistent listener names a behaviour's method on a referenced object and an argument; invoking
// it sends ReceiveMessage(method, argument) to the behaviours of that object (the first that handles
// it). With "dynamic": true the argument is the event's own value as text ("True"/"False", numbers in
// the general format, texts as they are). In templates:
//   "onClick": [{"target": {"$ref": "Panel"}, "method": "Close", "argument": "1"}]
// Persistent listeners run before run-time listeners, each in the order added. RemoveAllListeners
// drops only run-time listeners. A copy (Instantiate) keeps the persistent listeners only.
// A listener may add or remove listeners or destroy the control while the event runs: the call list
// is taken when Invoke starts, and removed listeners that have not run yet are skipped.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"

namespace engine {

struct PersistentCall {
    GameObject* target = nullptr;
    std::string method;
    std::string argument;
    bool dynamic = false;
};

namespace detail {
void InvokePersistent(const std::vector<PersistentCall>& calls, const std::string* dynamicValue);
std::string EventArgText(bool v);
std::string EventArgText(float v);
std::string EventArgText(int v);
std::string EventArgText(const glm::vec2& v);
inline std::string EventArgText(const std::string& v) { return v; }
}  // namespace detail

class UIEventBase {
public:
    std::vector<PersistentCall> persistent;
    int GetPersistentEventCount() const { return int(persistent.size()); }
    int listenerCount() const;
    virtual ~UIEventBase() = default;

protected:
    struct Slot {
        int id;
        bool live = true;
    };
    std::vector<std::shared_ptr<Slot>> slots_;
    int nextId_ = 1;
};

template <class... Args>
class UIEvent : public UIEventBase {
public:
    using Fn = std::function<void(Args...)>;
    UIEvent() = default;
    UIEvent(const UIEvent& o) { persistent = o.persistent; }
    UIEvent& operator=(const UIEvent& o) {
        persistent = o.persistent;
        return *this;
    }

    // Returns an id for RemoveListener.
    int AddListener(Fn fn) {
        auto slot = std::make_shared<Slot>(Slot{nextId_++});
        slots_.push_back(slot);
        fns_.push_back(std::move(fn));
        return slot->id;
    }
    void RemoveListener(int id) {
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i]->id == id) {
                slots_[i]->live = false;
                slots_.erase(slots_.begin() + long(i));
                fns_.erase(fns_.begin() + long(i));
                return;
            }
    }
    void RemoveAllListeners() {
        for (auto& s : slots_) s->live = false;
        slots_.clear();
        fns_.clear();
    }
    void Invoke(Args... args) {
        if (!persistent.empty()) {
            if constexpr (sizeof...(Args) == 1) {
                std::string v = detail::EventArgText(args...);
                detail::InvokePersistent(std::vector<PersistentCall>(persistent), &v);
            } else {
                detail::InvokePersistent(std::vector<PersistentCall>(persistent), nullptr);
            }
        }
        if (slots_.empty()) return;
        auto slots = slots_;
        auto fns = fns_;
        for (size_t i = 0; i < fns.size(); ++i) {
            if (!slots[i]->live) continue;
            fns[i](args...);
        }
    }

private:
    std::vector<Fn> fns_;
};

inline int UIEventBase::listenerCount() const { return int(slots_.size()); }

// Scene data of the persistent listeners (loaded with the references, after every object exists).
template <class... Args>
struct FieldCodec<UIEvent<Args...>> {
    static constexpr bool isReference = true;
    static bool Load(const Json& j, UIEvent<Args...>& out, LoadContext& ctx) {
        if (!j.is_array()) {
            ctx.Warn("expected an array of listeners");
            return false;
        }
        bool ok = true;
        out.persistent.clear();
        for (const auto& e : j) {
            if (!e.is_object()) {
                ctx.Warn("a listener must be an object {\"target\", \"method\", \"argument\"}");
                ok = false;
                continue;
            }
            PersistentCall c;
            if (auto it = e.find("target"); it != e.end()) {
                bool refOk = FieldCodec<GameObject*>::Load(*it, c.target, ctx);
                ok = ok && refOk;
            }
            if (auto it = e.find("method"); it != e.end() && it->is_string()) c.method = it->get<std::string>();
            if (auto it = e.find("argument"); it != e.end()) {
                if (it->is_string()) c.argument = it->get<std::string>();
                else if (!it->is_null()) c.argument = it->dump();
            }
            if (auto it = e.find("dynamic"); it != e.end() && it->is_boolean()) c.dynamic = it->get<bool>();
            if (c.method.empty()) {
                ctx.Warn("a listener without a method is skipped");
                ok = false;
                continue;
            }
            out.persistent.push_back(std::move(c));
        }
        return ok;
    }
    static void Write(const UIEvent<Args...>& v, Json& j, WriteContext& ctx) {
        j = Json::array();
        for (const auto& c : v.persistent) {
            Json e = Json::object();
            FieldCodec<GameObject*>::Write(c.target, e["target"], ctx);
            e["method"] = c.method;
            e["argument"] = c.argument;
            if (c.dynamic) e["dynamic"] = true;
            j.push_back(std::move(e));
        }
    }
    static void Remap(UIEvent<Args...>& v, const CloneMap& map) {
        for (auto& c : v.persistent) c.target = map.Map(c.target);
    }
};

using UIEventVoid = UIEvent<>;
using UIEventBool = UIEvent<bool>;
using UIEventFloat = UIEvent<float>;
using UIEventString = UIEvent<std::string>;
using UIEventVector2 = UIEvent<glm::vec2>;

}  // namespace engine
