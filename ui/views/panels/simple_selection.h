// CSimpleSelection: the selection a control makes current when it takes the keyboard. It names
// the control as what is selected and hands key events to it first. The control may go away
// before the selection: the selection then goes on as a plain selection.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/application/selections/selection.h"

#include <cstdint>

class CControl;

constexpr uint32_t kCSimpleSelectionClassTag = ClassId(272); // 0x88042

class CSimpleSelection : public CSelection {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Observes the control, which becomes the selection's owning object.
    CSimpleSelection(const CObject* owner, CControl* control, CContextTarget* target);
    CSimpleSelection(const RItem& item, TClassInstanceSize size) : CSelection(item, size) {}
    ~CSimpleSelection() override;

    // The control's selection token (property 0x8801A), else a token of the control itself.
    void GetSelectionToken(TValue* out) override;
    // The control first; what it leaves goes to the plain selection.
    int32_t HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                           TShortcutDesc* shortcut) override;
    int32_t ChangedNotification(TMessage* message, CObject* sender, uint32_t tag);

    // The control, or null once it went away.
    CControl* Control() const;
};
