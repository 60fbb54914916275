#pragma once
// Messages to scene objects by name, as platform code sends them (the engine's message-to-object
// facility): Post("SystemAndVimbra", "SystemCallVimbra", json) from any thread; the frame loop delivers
// queued messages at the start of its next frame, on the main thread, in the order they were posted.
//
// Delivery finds the active scene object of that name (GameObject::Find) and calls ReceiveMessage on
// each of its enabled behaviours; a message nobody takes is logged as an error.
#include <string>
#include <string_view>

namespace engine {

class GameObject;

class Messages {
public:
    static void Post(std::string objectName, std::string method, std::string argument);
    // Main thread: delivers everything posted so far. Returns the number delivered.
    static int Deliver();
    static int pendingCount();
    static void Clear();

    // Sends to one object at once. False (and an error in the log when requireReceiver) when no
    // behaviour took it.
    static bool Send(GameObject* target, std::string_view method, const std::string& argument,
                     bool requireReceiver = true);
};

}  // namespace engine
