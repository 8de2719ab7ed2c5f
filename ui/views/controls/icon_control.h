// CIconControl: a button that shows only an icon. It shows the icon in one of its visual
// states (normal, lit under the mouse, pressed, on, unavailable), follows the mouse through its
// platform implementation (IIconControlImpl), flashes when it is pressed by a message, and
// performs its command when it is clicked. It may stand for one value of its command (its
// on-value): it is on while the command's value equals it.
#pragma once

#include "core/kernel/resource_spec.h"
#include "ui/views/controls/controls.h"

#include <cstdint>

class IIconControlImpl;

constexpr uint32_t kCIconControlClassTag = 0x199042;
// Constructor tags: the plain one (a command's standard element) and from a template.
constexpr uint32_t kIconControlPlainConstructor = 0x199026;
constexpr uint32_t kIconControlTemplateConstructor = 0x199016;
// The template format: tag, frame, the command tag, the icon (a 'PNGi' or 'Ico#' number of the
// template's module), then optionally the on-value (an int16) and the control flags.
constexpr uint32_t kFmtIconControl = 0x199040;
// Elements of the construction messages.
constexpr uint32_t kElemIconControlOnValue = 0x6A01A;
constexpr uint32_t kElemIconControlIndex = 0x6A0EA;
constexpr uint32_t kElemIconControlIcon = 0x19681A;
constexpr uint32_t kElemIconControlKept = 0x19901A;

// Visual state bits.
constexpr int16_t kIconStateOn = 0x0001;
constexpr int16_t kIconStateLit = 0x0004;
constexpr int16_t kIconStatePressed = 0x0008;
constexpr int16_t kIconStateUnavailable = 0x0010;
// Tracking bits: the value is the on-value, the mouse is over the control, the button is down.
constexpr uint16_t kIconTrackOn = 0x0001;
constexpr uint16_t kIconTrackInside = 0x0010;
constexpr uint16_t kIconTrackDown = 0x0020;

// The platform's notices of the mouse (WatchMouseInRegion).
constexpr int32_t kIconMouseEntered = 1;
constexpr int32_t kIconMouseLeft = 2;
constexpr int32_t kIconMousePressed = 3;
constexpr int32_t kIconMouseBackInside = 4;
constexpr int32_t kIconMouseWentOutside = 5;
constexpr int32_t kIconMouseReleasedInside = 6;
constexpr int32_t kIconMouseReleasedOutside = 7;
constexpr int32_t kIconMouseCancelled = 8;

// Control flags of icon controls: click at once on the button-down; the feature 0x71057.
constexpr uint16_t kIconControlClickOnDown = 0x2000;
constexpr uint16_t kIconControlFeatureFlag = 0x4000;
constexpr uint32_t kFeatureIconControl = 0x71057;
// Properties: the on-value and the off-value; the control's menu (read by the platform side of
// an icon control with a menu).
constexpr uint32_t kPropIconOnValue = 0x710EA;
constexpr uint32_t kPropIconOffValue = 0x710FA;
constexpr uint32_t kPropIconControlMenu = 0x19904A;
// The script event of an icon control's value; the script event of a click.
constexpr uint32_t kScriptEventIconValue = 0x4000;
constexpr uint32_t kScriptEventClick = 0x0001;
// How long a press by message shows the pressed look, in milliseconds.
constexpr uint32_t kIconFlashMs = 166;
// The value type of a click's modifiers, count and kind.
constexpr uint32_t kTypeIconClick = 0xB4800;
// The perform flags of a click.
constexpr uint16_t kIconClickPerformFlags = 8;

class CIconControl : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The plain form: the command's standard element, or a button of a grid (command null).
    CIconControl(const CObject* owner, CView* superView, CCommand* command, const TValue* onValue,
                 int16_t index, const TResSpec* icon, uint16_t controlFlags, uint16_t viewFlags);
    // From a template: the command made from the source, tag and target (and the message).
    CIconControl(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
                 CObject* commandSource, uint32_t commandTag, CObject* target,
                 const TValue* onValue, const TResSpec* icon, CScript* script, const uint32_t* kept,
                 uint16_t controlFlags, uint16_t viewFlags, TMessage* message);
    ~CIconControl() override;

    int16_t State() const { return state; }
    uint16_t Tracking() const { return tracking; }
    int16_t Index() const { return index; }
    const TValue* OnValue() const { return onValue; }
    const TValue* OffValue() const { return offValue; }
    // The value the control stands for while it is off (a copy is kept; null: none).
    void SetOffValue(const TValue* value);
    uint32_t KeptValue() const { return keptValue; }
    const TResSpec& Icon() const { return icon; }
    IIconControlImpl* Impl() const { return impl; }

    // Makes the implementation for the command when there is none yet: the icon comes from the
    // control, else from the command, else the template's module names its resources.
    void EnsureImpl(CCommand* command, TMessage* templateMessage);
    IIconControlImpl* MakeImpl(const TResSpec* icon, bool withMenu);
    // The state from the command (availability, marks) or, without one, from the tracking.
    void UpdateState(bool full, uint16_t flags);
    void SetState(int16_t state, uint16_t flags);
    // The icon shown (null: none); the implementation is made when needed.
    void SetIcon(const TResSpec* icon);
    // Performs the command (unless the script takes the click), and brings the state up to date
    // also when the command fails (the failure then goes on).
    void Click(uint8_t kind, int16_t count, uint8_t modifiers);
    // Shows the pressed look for a moment, then the look it had.
    void Flash();
    // A press by message: 0x8003B038 while unavailable; a query answers 0.
    int32_t Press(TMessage* message);
    // The platform's notices of the mouse (kIconMouseEntered ...).
    void WatchMouseInRegion(int32_t code, int16_t count);

    // How Flash waits until a tick count; tests put their own and restore the one they replace.
    using TWaitTill = void (*)(uint32_t tick);
    static TWaitTill ExchangeFlashWait(TWaitTill wait);

    void Setup(uint16_t flags) override;
    int32_t SetValue(const TValue* value, CObject* sender) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    bool HasFeature(uint32_t feature) override;

private:
    void InitFields(const TResSpec* icon);
    // The state shown: stored and handed to the implementation when it changed.
    void ShowState(int16_t next);
    // Whether the value matches the model value (after a conversion to its type, when asked).
    static bool Matches(const TValue& value, const TValue& model, bool converted, CObject* context);

    int16_t state = 0;
    uint16_t tracking = 0;
    int16_t index = 0;
    TValue* onValue = nullptr;  // owned
    TValue* offValue = nullptr; // owned
    uint32_t keptValue = 0;
    IIconControlImpl* impl = nullptr;
    TResSpec icon;
};
