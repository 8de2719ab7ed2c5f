// The check box and the radio button: controls with a state (off, on, mixed) that their
// platform implementation shows; a click runs the script or performs the command and reads the
// new state back. The push button lives with the base controls in controls.h.
#pragma once

#include "core/kernel/value.h"
#include "ui/views/controls/controls.h"

#include <cstdint>

class ICheckBoxImpl;
class IRadioButtonImpl;

constexpr uint32_t kCCheckBoxClassTag = 0x192842;
constexpr uint32_t kCheckBoxNoTitleConstructor = 0x192826;
// The template format of a check box of a window template (tag, frame, state, title), and the
// element of its state: 0 off, 1 on. Such a box has no command: its value is a boolean, true
// while it is on.
constexpr uint32_t kFmtCheckBox = 0x192840;
constexpr uint32_t kElemCheckBoxState = 0x192817;
constexpr uint32_t kCRadioButtonClassTag = 0x192042;
constexpr uint32_t kRadioButtonOwnValueConstructor = 0x192016;
// Elements of the radio button's constructors: its own value (two forms), an actor and a tag
// that are accepted and not used.
constexpr uint32_t kElemRadioOwnValue = 0x710EA;
constexpr uint32_t kElemRadioCommandValue = 0x6A01A;
constexpr uint32_t kElemRadioActor = 0x7102A;
constexpr uint32_t kElemRadioTag = 0x7101A;
// Properties of the radio button: its mixed mode, its own value.
constexpr uint32_t kPropMixedMode = 0x710DA;
constexpr uint32_t kPropOwnValue = 0x710EA;
// Button states.
constexpr int8_t kButtonNoState = -1;
constexpr int8_t kButtonOff = 0;
constexpr int8_t kButtonOn = 1;
constexpr int8_t kButtonMixed = 2;
// Script events of the buttons: a click, a value set.
constexpr uint32_t kScriptEventButtonClick = 0x1;
constexpr uint32_t kScriptEventValueSet = 0x8;
// Request kinds of the buttons' GetInfo: the state after a click, the radio button's state
// for its value, the radio button's state after a click.
constexpr uint16_t kInfoStateRequest = 2;
constexpr uint16_t kInfoRadioState = 8;
constexpr uint16_t kInfoRadioClicked = 10;
// The radio button's perform flag and the result bit that makes it unavailable.
constexpr uint16_t kPerformRadio = 8;
constexpr uint16_t kRadioResultUnavailable = 0x4000;

class CCheckBox : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A check box of a window template, without an implementation until it takes its record:
    // its values are the booleans true (on) and false (off), its state off.
    explicit CCheckBox(const CObject* owner);
    // Constructor A (with a title; implementation tag 0x192816) or B (none; 0x192836).
    CCheckBox(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
              CObject* command, uint32_t commandTag, CObject* commandTarget, CScript* script,
              const CStr* title, int16_t textStyle, uint16_t controlFlags, uint16_t viewFlags,
              TMessage* message, bool withTitle = true);
    ~CCheckBox() override;

    void SetState(int8_t state);
    int8_t State() const { return state; }
    bool CyclesThroughMixed() const { return cyclesThroughMixed != 0; }
    void SetCyclesThroughMixed(bool on) { cyclesThroughMixed = on ? 1 : 0; }
    // The implementation's click.
    void Click();
    void Setup(uint16_t flags) override;
    int32_t SetValue(const TValue* value, CObject* sender) override;
    // The value: on or off as the box's values give them (a box without values answers as the
    // control does).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    ICheckBoxImpl* Impl() const { return impl; }
    // A window template's box: state, tag, frame, title and script from the record, and the
    // platform's check box where the window layer makes one (a posed window makes its own).
    void TakeTemplateRecord(TMessage* record);

private:
    ICheckBoxImpl* impl = nullptr; // counted
    TValue onValue;
    TValue offValue;
    int8_t state = kButtonNoState;
    uint8_t cyclesThroughMixed = 0;
};

class CRadioButton : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // With its own value and no command.
    CRadioButton(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                 CScript* script, const TValue* ownValue, const CStr* title, int16_t textStyle,
                 uint16_t controlFlags, uint16_t viewFlags);
    // With a command made from the object, tag, target and message.
    CRadioButton(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                 CObject* command, uint32_t commandTag, CObject* commandTarget,
                 const TValue* ownValue, CScript* script, const CStr* title, int16_t textStyle,
                 uint16_t controlFlags, uint16_t viewFlags, TMessage* message);
    // One choice of a command.
    CRadioButton(const CObject* owner, CView* parent, CCommand* command, const TValue* value,
                 int16_t choiceIndex, int16_t textStyle, uint16_t controlFlags, uint16_t viewFlags);
    ~CRadioButton() override;

    void SetState(int8_t state);
    int8_t State() const { return state; }
    int8_t MixedMode() const { return mixedMode; }
    const TValue* OwnValue() const { return ownValue; }
    int16_t ChoiceIndex() const { return choiceIndex; }
    // The implementation's click; an exception restores the state and goes on.
    void Click();
    void Setup(uint16_t flags) override;
    int32_t SetValue(const TValue* value, CObject* sender) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    IRadioButtonImpl* Impl() const { return impl; }

private:
    void Init(const TValue* value, const CStr* title);

    IRadioButtonImpl* impl = nullptr; // counted
    TValue* ownValue = nullptr;       // owned copy
    int16_t choiceIndex = 0;
    int8_t state = kButtonNoState;
    int8_t mixedMode = 0;
};
