/*
 * Queues messages under a mutex and hands them to the behaviours of scene objects. Deliver takes
 * the whole queue, finds each target by name and passes it to Send, which can also be called
 * directly. Only the queue is locked; lookup and ReceiveMessage run outside the lock.
 */
#include "engine/core/messages.h"

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/log/log.h"

namespace engine {

namespace {
struct Message {
    std::string object;
    std::string method;
    std::string argument;
};

struct Queue {
    std::mutex mutex;
    std::deque<Message> items;
};

Queue& Q() {
    static Queue q;
    return q;
}
}  // namespace

void Messages::Post(std::string objectName, std::string method, std::string argument) {
    auto& q = Q();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.items.push_back({std::move(objectName), std::move(method), std::move(argument)});
}

int Messages::Deliver() {
    // Swapping the batch out lets a receiver call Post without deadlocking on the mutex. What it
    // posts waits for the next Deliver.
    std::deque<Message> items;
    {
        auto& q = Q();
        std::lock_guard<std::mutex> lock(q.mutex);
        items.swap(q.items);
    }
    for (auto& m : items) {
        // Looked up message by message, so an earlier message in the batch can still create or
        // deactivate the target of a later one.
        GameObject* go = GameObject::Find(m.object);
        if (!go) {
            Log::Error("SendMessage: no active object named '" + m.object + "' for " + m.method);
            continue;
        }
        Send(go, m.method, m.argument);
    }
    // Messages that found no object or no receiver are counted too.
    return static_cast<int>(items.size());
}

int Messages::pendingCount() {
    auto& q = Q();
    std::lock_guard<std::mutex> lock(q.mutex);
    return static_cast<int>(q.items.size());
}

void Messages::Clear() {
    auto& q = Q();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.items.clear();
}

bool Messages::Send(GameObject* target, std::string_view method, const std::string& argument, bool requireReceiver) {
    if (!IsAlive(target)) return false;
    // Owning copies are taken before the first call, because a receiver may add or remove
    // components while this loop runs.
    std::vector<std::shared_ptr<Behaviour>> receivers;
    for (const auto& c : target->components())
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->isActiveAndEnabled())
            receivers.push_back(std::static_pointer_cast<Behaviour>(c));
    bool taken = false;
    for (auto& b : receivers) {
        // An earlier receiver may have destroyed this one. One that was merely disabled meanwhile
        // still gets the message.
        if (b->IsDestroyed()) continue;
        try {
            // The call stands left of || so that later receivers are still called once one has
            // taken the message.
            taken = b->ReceiveMessage(method, argument) || taken;
        } catch (const std::exception& e) {
            Log::Exception(std::string("SendMessage ") + std::string(method) + " to '" + target->name() +
                           "' failed: " + e.what());
            // A throwing receiver counts as having taken the message, which avoids a second "no
            // receiver" error.
            taken = true;
        } catch (...) {
            Log::Exception("SendMessage " + std::string(method) + " to '" + target->name() +
                           "' failed with an unknown exception");
            taken = true;
        }
    }
    if (!taken && requireReceiver)
        Log::Error("SendMessage " + std::string(method) + " has no receiver on '" + target->name() + "'");
    return taken;
}

}  // namespace engine
