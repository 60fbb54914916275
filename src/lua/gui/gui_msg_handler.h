#pragma once
// GUIMsgHandler: the root of a panel, connected to a Lua message table. Its controls report through
// it (GUIEventListener, input fields, toggles, UIPlayEvent) and it calls the table's function of the
// message's name with (instance, sender, extras...):
//
//   key "<name>Obj" present: the sender is pushed as a GameObject; else key "<name>": the sender's
//   name as text. Neither: nothing is called. Errors in the function are logged and dispatch goes on.
//
//   onClick, onTouchDown, onTouchUp                      no extras
//   onLongPress                                          true when it starts, false when it ends
//   onDragStart                                          position, delta (Vector2, screen pixels)
//   onDrag                                               position, delta, object under the pointer
//   onDragEnd                                            object under the pointer
//   onTriggerEnter, onTriggerExit                        none (the sender is the other object)
//   onSubmit                                             the InputField
//   onTextChange                                         the field's text
//   onToggle                                             the toggle's state
//   onAnimationFinish                                    the clip name
//   onUpdate                                             the frame time (only when the table had a
//                                                        function "onUpdate" when it was set)
//   onDoubleClick, onDragThrough (position), onKey (key code)
//
// The references belong to the Lua state they were taken in: they are released (once, also when
// the message table is the instance) only while that state is the current one; calls into another
// state never happen. A copy (Instantiate) starts without a table. Touch() runs at Awake.
// Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

#include "engine/core/component.h"
#include "native/varnel/varnel.h"

namespace engine {
class GameObject;
class InputField;
class Toggle;
}  // namespace engine

class GUIMsgHandler : public engine::Behaviour {
public:
    int32_t m_luaTableRef = LUA_NOREF;
    int32_t m_luaInstanceRef = LUA_NOREF;
    bool m_luaOnTick = false;

    GUIMsgHandler() = default;
    GUIMsgHandler(const GUIMsgHandler& other) : engine::Behaviour(other) {}
    ~GUIMsgHandler() override;

    // Takes over two registry references of the current Lua state (the previous ones are released).
    void SetMsgTable(int32_t msgTableRef, int32_t instanceRef);
    // Connects every control below (inactive ones included) to this handler.
    void Touch();
    // QZUILanguage.OnLocalization on every localized label below, inactive ones included.
    void OnLocalization();

    void OnGUIClick(engine::GameObject* sender);
    void OnGUITouchDown(engine::GameObject* sender);
    void OnGUITouchUp(engine::GameObject* sender);
    void OnGUIDragStart(engine::GameObject* dragged, glm::vec2 position, glm::vec2 delta);
    void OnGUIDrag(engine::GameObject* dragged, glm::vec2 position, glm::vec2 delta, engine::GameObject* target);
    void OnGUIDragEnd(engine::GameObject* dragged, engine::GameObject* target);
    void OnGUILongPress(engine::GameObject* sender, bool state);
    void OnGUITriggerEnter(engine::GameObject* sender);
    void OnGUITriggerExit(engine::GameObject* sender);
    void OnGUIDoubleClick(engine::GameObject* sender);
    void OnDragThrough(engine::GameObject* sender, glm::vec2 screenPosition);
    void OnKeyHandle(engine::GameObject* sender, int key);
    void OnSubmitHandle(engine::InputField* inputField);
    void OnTextChangeHandle(engine::InputField* inputField);
    void OnToggleHandle(engine::Toggle* toggle);
    void OnAnimationFinishHandle(engine::GameObject* sender, const std::string& clipName);

    std::string_view TypeName() const override { return "GUIMsgHandler"; }
    void Awake() override { Touch(); }
    void Update() override;
    void OnDestroy() override { ReleaseRefs(); }

private:
    void ReleaseRefs();
    // Calls the table's function for `key` (Algorithms above); push adds the extras and returns
    // how many it pushed.
    template <class PushExtras>
    void Send(std::string_view key, engine::GameObject* sender, PushExtras push);

    std::uint64_t stateToken_ = 0;  // the Lua state the references belong to
};
