#pragma once
// The event system: pointer events from the input module routed to scene objects.
//
// One EventSystem (a behaviour; EventSystem::current() is the last enabled one) reads the input each
// frame in its Update: touches (pointer id = finger id) when there are any, else the mouse as
// pointers -1 (left), -2 (right) and -3 (middle), the mouse only while it moves or a button is held.
// Positions outside the screen are clamped to it. Every enabled raycaster (BaseRaycaster: the
// GraphicRaycaster of each canvas, physics raycasters on cameras) adds what lies under the pointer;
// results are sorted (RaycastComparer below) and the first is the object the pointer is over.
//
// Routing (ExecuteEvents): an event kind goes to the nearest object on the path from the hit object
// up to the root that has a handler of that kind; every enabled handler component on that object gets
// it, in component order. A press: pointer down (or, with no down handler, the click handler takes
// the press), initialize-potential-drag to the drag handler. Moving more than pixelDragThreshold
// from the press position begins a drag: the pressed object gets pointer up and loses the click, the
// drag handler gets begin drag, then drag every frame it moves. A release: pointer up, then click
// (same object under the pointer, eligible), or drop on the object under the pointer after a drag,
// then end drag. The press and the drag stay with the object that took them. A click within 0.3 s of
// the last one on the same object counts up clickCount (double clicks). Objects destroyed while their
// event runs are skipped afterwards; a handler disabled mid-dispatch gets nothing more.
//
// Selection: SetSelectedGameObject sends deselect/select; a press elsewhere deselects; the selected
// object gets update-selected each frame, submit on Return and cancel on Escape.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/game_object.h"

namespace engine {

class BaseRaycaster;
class EventSystem;

struct RaycastResult {
    GameObject* gameObject = nullptr;
    BaseRaycaster* module = nullptr;
    float distance = 0;
    int index = 0;          // order of the result within its raycaster
    int depth = 0;          // hierarchy (draw) order inside the canvas: higher is in front
    int sortingLayer = 0;
    int sortingOrder = 0;   // canvas sorting order: higher is in front
    glm::vec3 worldPosition{0.0f};
    glm::vec3 worldNormal{0.0f};
    glm::vec2 screenPosition{0.0f};
    bool isValid() const { return gameObject != nullptr && module != nullptr; }
};

class BaseEventData {
public:
    explicit BaseEventData(EventSystem* system = nullptr) : eventSystem(system) {}
    virtual ~BaseEventData() = default;
    EventSystem* eventSystem;
    bool used = false;
    void Use() { used = true; }
    void Reset() { used = false; }
    GameObject* selectedObject() const;
    virtual class PointerEventData* asPointer() { return nullptr; }
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

class PointerEventData : public BaseEventData {
public:
    using BaseEventData::BaseEventData;
    PointerEventData* asPointer() override { return this; }
    int pointerId = 0;
    glm::vec2 position{0.0f};
    glm::vec2 delta{0.0f};
    glm::vec2 pressPosition{0.0f};
    glm::vec2 scrollDelta{0.0f};
    InputButton button = InputButton::Left;
    int clickCount = 0;
    float clickTime = 0;  // unscaled time of the last click
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    std::vector<GameObject*> hovered;  // objects the pointer is over (entered), nearest last

    GameObject* pointerEnter() const { return Live(pointerEnter_); }
    GameObject* pointerPress() const { return Live(pointerPress_); }
    GameObject* lastPress() const { return Live(lastPress_); }
    GameObject* rawPointerPress() const { return Live(rawPointerPress_); }
    GameObject* pointerDrag() const { return Live(pointerDrag_); }
    void SetPointerEnter(GameObject* g) { pointerEnter_ = Share(g); }
    void SetPointerPress(GameObject* g);  // remembers the previous press as lastPress
    void SetRawPointerPress(GameObject* g) { rawPointerPress_ = Share(g); }
    void SetPointerDrag(GameObject* g) { pointerDrag_ = Share(g); }
    bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }

private:
    static GameObject* Live(const std::shared_ptr<GameObject>& g) { return IsAlive(g) ? g.get() : nullptr; }
    // Held strongly so that an object destroyed during its event stays valid memory.
    std::shared_ptr<GameObject> pointerEnter_, pointerPress_, lastPress_, rawPointerPress_, pointerDrag_;
};

enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

class AxisEventData : public BaseEventData {
public:
    using BaseEventData::BaseEventData;
    glm::vec2 moveVector{0.0f};
    MoveDirection moveDir = MoveDirection::None;
};

// ---- handler interfaces (mix them into components)
struct IEventSystemHandler {
    virtual ~IEventSystemHandler() = default;
};
struct IPointerEnterHandler : virtual IEventSystemHandler { virtual void OnPointerEnter(PointerEventData&) = 0; };
struct IPointerExitHandler : virtual IEventSystemHandler { virtual void OnPointerExit(PointerEventData&) = 0; };
struct IPointerDownHandler : virtual IEventSystemHandler { virtual void OnPointerDown(PointerEventData&) = 0; };
struct IPointerUpHandler : virtual IEventSystemHandler { virtual void OnPointerUp(PointerEventData&) = 0; };
struct IPointerClickHandler : virtual IEventSystemHandler { virtual void OnPointerClick(PointerEventData&) = 0; };
struct IInitializePotentialDragHandler : virtual IEventSystemHandler {
    virtual void OnInitializePotentialDrag(PointerEventData&) = 0;
};
struct IBeginDragHandler : virtual IEventSystemHandler { virtual void OnBeginDrag(PointerEventData&) = 0; };
struct IDragHandler : virtual IEventSystemHandler { virtual void OnDrag(PointerEventData&) = 0; };
struct IEndDragHandler : virtual IEventSystemHandler { virtual void OnEndDrag(PointerEventData&) = 0; };
struct IDropHandler : virtual IEventSystemHandler { virtual void OnDrop(PointerEventData&) = 0; };
struct IScrollHandler : virtual IEventSystemHandler { virtual void OnScroll(PointerEventData&) = 0; };
struct IUpdateSelectedHandler : virtual IEventSystemHandler { virtual void OnUpdateSelected(BaseEventData&) = 0; };
struct ISelectHandler : virtual IEventSystemHandler { virtual void OnSelect(BaseEventData&) = 0; };
struct IDeselectHandler : virtual IEventSystemHandler { virtual void OnDeselect(BaseEventData&) = 0; };
struct IMoveHandler : virtual IEventSystemHandler { virtual void OnMove(AxisEventData&) = 0; };
struct ISubmitHandler : virtual IEventSystemHandler { virtual void OnSubmit(BaseEventData&) = 0; };
struct ICancelHandler : virtual IEventSystemHandler { virtual void OnCancel(BaseEventData&) = 0; };

enum class EventKind {
    PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick, InitializePotentialDrag, BeginDrag, Drag,
    EndDrag, Drop, Scroll, UpdateSelected, Select, Deselect, Move, Submit, Cancel,
};
const char* EventKindName(EventKind kind);  // "pointerClick", ...

// The engine's execute-event calls.
class ExecuteEvents {
public:
    // Sends the event to every enabled handler of that kind on go. True when one handled it.
    static bool Execute(GameObject* go, BaseEventData& data, EventKind kind);
    // Execute on the nearest object from root upwards that handles the kind; that object, or null.
    static GameObject* ExecuteHierarchy(GameObject* root, BaseEventData& data, EventKind kind);
    static GameObject* GetEventHandler(GameObject* root, EventKind kind);
    static bool CanHandle(GameObject* go, EventKind kind);
    // Handlers of kind on go, strongly held (in component order).
    static std::vector<std::shared_ptr<Component>> Handlers(GameObject* go, EventKind kind);
};

// Finds what lies under a pointer. Enabled raycasters are listed in RaycastAll.
class BaseRaycaster : public Behaviour {
public:
    BaseRaycaster() = default;
    BaseRaycaster(const BaseRaycaster& other) : Behaviour(other) {}
    virtual void Raycast(const PointerEventData& data, std::vector<RaycastResult>& out) = 0;
    // Raycasters of higher priority come first (overlay canvases by sorting order).
    virtual int sortOrderPriority() const { return 0; }
    virtual int renderOrderPriority() const { return 0; }
    // Cameras first by depth (higher in front); 0 for overlay canvases.
    virtual float eventCameraDepth() const { return 0; }
    virtual bool overlay() const { return false; }  // screen-space overlay results beat camera results
    void OnEnable() override;
    void OnDisable() override;
    static const std::vector<BaseRaycaster*>& All();
};

class EventSystem : public Behaviour {
public:
    static EventSystem* current();
    EventSystem() = default;
    // A copy (Instantiate) takes the settings, not the pointers or the selection.
    EventSystem(const EventSystem& o)
        : Behaviour(o), pixelDragThreshold(o.pixelDragThreshold), sendNavigationEvents(o.sendNavigationEvents),
          firstSelectedGameObject(o.firstSelectedGameObject) {}

    int pixelDragThreshold = 10;
    bool sendNavigationEvents = true;
    GameObject* firstSelectedGameObject = nullptr;

    GameObject* currentSelectedGameObject() const { return IsAlive(selected_) ? selected_.get() : nullptr; }
    bool alreadySelecting() const { return selecting_; }
    void SetSelectedGameObject(GameObject* go);
    void SetSelectedGameObject(GameObject* go, BaseEventData& data);

    // Every raycaster's results under the pointer, sorted front first.
    void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& out);
    static bool RaycastComparer(const RaycastResult& a, const RaycastResult& b);
    // Whether the pointer (a finger id or -1) is over an object a raycaster found.
    bool IsPointerOverGameObject(int pointerId = -1) const;
    // The pointer's data (null when it is not tracked).
    PointerEventData* GetPointerData(int pointerId);

    // Runs once per frame in Update; tests may call it directly after Input::BeginFrame.
    void Process();
    // Applied before each frame's raycasts (canvas layout, scalers): set by the UI module.
    static void SetBeforeRaycast(std::function<void()> fn);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    PointerEventData& Pointer(int id, bool* created);
    void ProcessPointer(PointerEventData& data, bool pressed, bool released);
    void ProcessPress(PointerEventData& data, GameObject* over);
    void ProcessRelease(PointerEventData& data, GameObject* over, int hover);  // 0 none, 1 exit, 2 follow
    void ProcessMove(PointerEventData& data, GameObject* over);
    void ProcessDrag(PointerEventData& data);
    void HandleEnterExit(PointerEventData& data, GameObject* newEnter);
    void ProcessSelected();
    void Raycast(PointerEventData& data);

    std::shared_ptr<GameObject> selected_;
    bool selecting_ = false;
    std::vector<std::unique_ptr<PointerEventData>> pointers_;
    // Click memory of fingers that lifted, so a second tap counts as a double click.
    struct ClickMemory {
        int pointerId;
        std::shared_ptr<GameObject> lastPress;
        float clickTime;
        int clickCount;
    };
    std::vector<ClickMemory> clicks_;
    glm::vec2 lastMouse_{-1e9f};
    std::vector<RaycastResult> scratch_;
    std::vector<BaseRaycaster*> raycasterScratch_;
};

}  // namespace engine

namespace engine {
// Registers EventSystem and BaseRaycaster (called from RegisterEngineTypes).
void RegisterEventComponents();
}  // namespace engine
