#pragma once
// Controls: Selectable and its transitions, Button, Toggle, ToggleGroup, Slider, Scrollbar,
// ScrollRect and InputField.
//
// ScrollRect follows the engine's behaviour: dragging moves the content by the pointer's movement in
// the viewport's space (with rubber-banding past the edges when Elastic); after the drag, Elastic
// content springs back (a critically damped spring of `elasticity` seconds), inertia carries the
// velocity on, multiplied by decelerationRate each second; Clamped content never leaves the bounds.
// It runs in LateUpdate on the unscaled frame time, so a manual clock drives it exactly.
// Scroll views and scrollbars accept begin-drag/drag/end-drag forwarded by other handlers.
//
// InputField: a press (or selection) starts editing; keys of the input module edit the text
// (letters, digits and space from key presses, Shift for capitals, Backspace, Delete, arrows, Home,
// End; ProcessText for text typed through an input method); Return ends a single-line edit
// (onEndEdit, then onSubmit), Escape ends it restoring the text from before the edit; losing the
// selection ends it too. characterLimit 0 is no limit; contentType filters characters.
// Selection: positions count characters (code points). The caret is the selection's focus, the
// anchor its other end; they are equal when nothing is selected. Focusing selects the whole text
// (onFocusSelectAll); a press in a focused field puts the caret under the pointer (Shift extends)
// and dragging extends the selection; Shift with the arrows, Home and End extends, Ctrl+A selects
// all; typing, Backspace and Delete replace or remove the selection. Caret and selection geometry
// come from the label's layout, in the label's local space (the renderer draws them).
#include <memory>
#include <string>
#include <vector>

#include "engine/events/event_system.h"
#include "engine/ui/graphic.h"

namespace engine {

struct ColorBlock {
    glm::vec4 normalColor{1, 1, 1, 1};
    glm::vec4 highlightedColor{0.96f, 0.96f, 0.96f, 1};
    glm::vec4 pressedColor{0.784f, 0.784f, 0.784f, 1};
    glm::vec4 selectedColor{0.96f, 0.96f, 0.96f, 1};
    glm::vec4 disabledColor{0.784f, 0.784f, 0.784f, 0.5f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;
};

// Selectable transitions: ColorTint cross-fades the target graphic's tint over colors.fadeDuration
// (unscaled time; at once when the control is enabled), SpriteSwap shows the state's sprite,
// Animation sets the state's trigger (normalTrigger, ...) on the object's Animator after resetting
// the other four.
//
// Navigation (arrow keys, through the event system's move events): Explicit goes to selectOnUp/
// Down/Left/Right; Automatic, Horizontal and Vertical (the last two only along their axis) pick,
// among the active interactable selectables with a navigation mode, the one in the direction whose
// centre scores best by dot(direction, offset) / |offset|^2 from the edge of this one's rect.
class Selectable : public UIBehaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public IMoveHandler {
public:
    enum Transition { None = 0, ColorTint = 1, SpriteSwap = 2, Animation = 3 };
    enum class State { Normal, Highlighted, Pressed, Selected, Disabled };
    enum NavigationMode { NavNone = 0, NavHorizontal = 1, NavVertical = 2, NavAutomatic = 3, NavExplicit = 4 };
    int transition = ColorTint;
    Graphic* targetGraphic = nullptr;
    ColorBlock colors;
    std::string highlightedSprite, pressedSprite, selectedSprite, disabledSprite;
    std::string normalTrigger = "Normal", highlightedTrigger = "Highlighted", pressedTrigger = "Pressed",
                selectedTrigger = "Selected", disabledTrigger = "Disabled";
    int navigation = NavAutomatic;  // scene field "navigation"
    Selectable *selectOnUp = nullptr, *selectOnDown = nullptr, *selectOnLeft = nullptr, *selectOnRight = nullptr;

    bool interactable() const { return interactable_; }
    void SetInteractable(bool v);
    // Its own flag and the canvas groups above it.
    bool IsInteractable() const;
    State currentSelectionState() const;
    Image* image() const { return dynamic_cast<Image*>(targetGraphic); }
    void Select();

    // The selectable a move in a direction (world space) goes to; null when none.
    Selectable* FindSelectable(glm::vec3 direction) const;
    Selectable* FindSelectableOnLeft() const;
    Selectable* FindSelectableOnRight() const;
    Selectable* FindSelectableOnUp() const;
    Selectable* FindSelectableOnDown() const;
    // Active and enabled selectables, in the order they were enabled.
    static const std::vector<Selectable*>& allSelectables();

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override { SetFlag(hovered_, true); }
    void OnPointerExit(PointerEventData& e) override { SetFlag(hovered_, false); }
    void OnSelect(BaseEventData& e) override { SetFlag(selected_, true); }
    void OnDeselect(BaseEventData& e) override { SetFlag(selected_, false); }
    void OnMove(AxisEventData& e) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    ~Selectable() override;

    bool interactable_ = true;  // scene field "interactable"

protected:
    void UpdateState(bool instant = false);
    void SetFlag(bool& flag, bool v) {
        flag = v;
        UpdateState();
    }
    bool pressed_ = false, hovered_ = false, selected_ = false;
};

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    UIEventVoid onClick;
    void OnPointerClick(PointerEventData& e) override;
    void OnSubmit(BaseEventData& e) override;
    // What a click does (scripts and tests).
    void Press();
};

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    Graphic* graphic = nullptr;  // the check mark
    ToggleGroup* group = nullptr;
    UIEventBool onValueChanged;
    bool isOnField = false;  // scene field "isOn"

    bool isOn() const { return isOn_; }
    void SetIsOn(bool v) { Set(v, true); }
    void SetIsOnWithoutNotify(bool v) { Set(v, false); }
    void SetGroup(ToggleGroup* g);
    void OnPointerClick(PointerEventData& e) override;
    void OnSubmit(BaseEventData& e) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class ToggleGroup;
    void Set(bool v, bool notify);
    void PlayEffect();
    bool isOn_ = false;
    ToggleGroup* registeredIn_ = nullptr;
};

class ToggleGroup : public UIBehaviour {
public:
    bool allowSwitchOff = false;
    void RegisterToggle(Toggle* t);
    void UnregisterToggle(Toggle* t);
    void NotifyToggleOn(Toggle* t, bool sendCallback = true);
    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    Toggle* GetFirstActiveToggle() const;
    void SetAllTogglesOff(bool sendCallback = true);
    void EnsureValidState();
    void Start() override { EnsureValidState(); }
    void OnDestroy() override;
    const std::vector<Toggle*>& toggles() const { return toggles_; }

private:
    std::vector<Toggle*> toggles_;
};

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    enum Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
    RectTransform* fillRect = nullptr;
    RectTransform* handleRect = nullptr;
    int direction = LeftToRight;
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    float valueField = 0;  // scene field "value"
    UIEventFloat onValueChanged;

    float value() const { return value_; }
    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float normalizedValue() const;
    void SetNormalizedValue(float v);
    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }
    void Awake() override;

private:
    void Set(float v, bool notify);
    void UpdateVisuals();
    void FromPointer(const PointerEventData& e);
    float value_ = 0;
};

class Scrollbar : public Selectable, public IBeginDragHandler, public IDragHandler, public IEndDragHandler,
                  public IInitializePotentialDragHandler {
public:
    enum Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
    RectTransform* handleRect = nullptr;
    int direction = LeftToRight;
    float valueField = 0;  // scene field "value"
    float size = 0.2f;
    int numberOfSteps = 0;
    UIEventFloat onValueChanged;

    float value() const;
    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    void SetSize(float s);
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }
    void OnPointerDown(PointerEventData& e) override;
    void Awake() override;
    void UpdateVisuals();

private:
    void Set(float v, bool notify);
    int axis() const { return direction >= BottomToTop ? 1 : 0; }
    bool reverse() const { return direction == RightToLeft || direction == TopToBottom; }
    float value_ = 0;
    glm::vec2 offset_{0.0f};
    bool dragging_ = false;
};

class ScrollRect : public UIBehaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    enum MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };
    RectTransform* content = nullptr;
    RectTransform* viewport = nullptr;
    bool horizontal = true;
    bool vertical = true;
    int movementType = Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 1;
    Scrollbar* horizontalScrollbar = nullptr;
    Scrollbar* verticalScrollbar = nullptr;
    UIEventVector2 onValueChanged;

    glm::vec2 velocity{0.0f};
    glm::vec2 normalizedPosition();
    void SetNormalizedPosition(glm::vec2 v);
    float horizontalNormalizedPosition();
    float verticalNormalizedPosition();
    void SetHorizontalNormalizedPosition(float v) { SetNormalizedAxis(v, 0); }
    void SetVerticalNormalizedPosition(float v) { SetNormalizedAxis(v, 1); }
    void StopMovement() { velocity = {0, 0}; }
    bool dragging() const { return dragging_; }

    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;
    void LateUpdate() override;
    void OnEnable() override;
    void OnDisable() override;
    ScrollRect() = default;
    ScrollRect(const ScrollRect& o);

private:
    RectTransform* viewRect() const;
    void UpdateBounds();
    glm::vec2 CalculateOffset(glm::vec2 delta) const;
    void SetContentAnchoredPosition(glm::vec2 p);
    void SetNormalizedAxis(float v, int axis);
    void UpdateScrollbars();
    RectF viewBounds_, contentBounds_, prevViewBounds_, prevContentBounds_;
    glm::vec2 pointerStart_{0.0f}, contentStart_{0.0f}, prevPosition_{0.0f};
    bool dragging_ = false, scrolling_ = false, hasPrev_ = false;
    std::pair<Scrollbar*, int> barListeners_[2] = {{nullptr, 0}, {nullptr, 0}};
};

class InputField : public Selectable,
                   public IUpdateSelectedHandler,
                   public IPointerClickHandler,
                   public ISubmitHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
public:
    enum ContentType {
        Standard = 0, Autocorrected, IntegerNumber, DecimalNumber, Alphanumeric, Name, EmailAddress, Password, Pin, Custom
    };
    enum LineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };
    Text* textComponent = nullptr;
    Graphic* placeholder = nullptr;
    std::string textField;  // scene field "text"
    int characterLimit = 0;
    int contentType = Standard;
    int lineType = SingleLine;
    bool readOnly = false;
    char asteriskChar = '*';
    UIEventString onValueChanged;
    UIEventString onEndEdit;
    UIEventString onSubmit;

    const std::string& text() const { return text_; }
    void SetText(std::string t) { Set(std::move(t), true); }
    void SetTextWithoutNotify(std::string t) { Set(std::move(t), false); }
    bool isFocused() const { return focused_; }
    bool onFocusSelectAll = true;
    float caretWidth = 1;

    int caretPosition() const { return caret_; }  // in characters
    void SetCaretPosition(int p);  // also collapses the selection
    int selectionAnchorPosition() const { return anchor_; }
    int selectionFocusPosition() const { return caret_; }
    void SetSelection(int anchor, int focus);  // clamped to the text
    bool hasSelection() const { return anchor_ != caret_; }
    std::string selectedText() const;
    // The caret's rectangle (caretWidth wide, one line high) and the selection's rectangles (one a
    // line), in the label's local space; empty without a label.
    RectF CaretRect();
    std::vector<RectF> SelectionRects();
    // The caret position nearest to a point in the label's local space.
    int PositionAt(glm::vec2 local);
    void ActivateInputField();
    void DeactivateInputField();
    // Typed text (an input method or the window's text events): inserted at the caret.
    void ProcessText(std::string_view utf8);

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerClick(PointerEventData& e) override;
    void OnUpdateSelected(BaseEventData& e) override;
    void OnSubmit(BaseEventData& e) override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override {}
    void Awake() override;

private:
    struct Stop {
        float x;
        int line;
    };
    // Pen position and line of every caret position 0..length.
    std::vector<Stop> Stops();
    bool PointerPosition(const PointerEventData& e, int* pos);
    bool DeleteSelection(std::u32string& chars);
    void Set(std::string t, bool notify);
    bool Accept(char32_t c, const std::u32string& current, int pos) const;
    void Insert(char32_t c);
    void UpdateLabel();
    void EndEdit(bool restore);
    std::string text_;
    std::string original_;
    int caret_ = 0, anchor_ = 0;
    bool focused_ = false;
};

}  // namespace engine
