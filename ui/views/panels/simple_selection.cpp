/*
 * Ties a selection to one control, kept as the selection's owning object and looked up through
 * Control when needed. The constructor starts observing that control, so its notices arrive at
 * ChangedNotification. The deletion notice clears the owning object; from then on Control gives
 * null, no token is made and keys go to CSelection.
 */
#include "ui/views/panels/simple_selection.h"

#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "ui/views/controls/controls.h"

TClass CSimpleSelection::sClass(kCSimpleSelectionClassTag, kCSelectionClassTag, 0,
                                &CSimpleSelection::RegisterClass);

namespace {

uintptr_t SimpleSelectionChangedHandler(CObject* self, TMessage* message, CObject* sender,
                                        uintptr_t notice) {
    return static_cast<uintptr_t>(static_cast<CSimpleSelection*>(self)->ChangedNotification(
        message, sender, static_cast<uint32_t>(notice)));
}

CObject* MakeReadSimpleSelection(const RItem& item, TClassInstanceSize size) {
    return new CSimpleSelection(item, size);
}

} // namespace

void CSimpleSelection::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSimpleSelection), &MakeReadSimpleSelection);
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &SimpleSelectionChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

CSimpleSelection::CSimpleSelection(const CObject* owner, CControl* control,
                                   CContextTarget* target)
    : CSelection(owner, target, control) {
    if (control) control->AddObserver(this);
}

CSimpleSelection::~CSimpleSelection() {
    // Once the control was deleted Control gives null, so no call is made on an object that is
    // gone.
    if (CControl* control = Control()) control->RemoveObserver(this);
}

CControl* CSimpleSelection::Control() const {
    CObject* owner = OwnerObject();
    return CObject::IsA(owner, kCControlClassTag) ? static_cast<CControl*>(owner) : nullptr;
}

void CSimpleSelection::GetSelectionToken(TValue* out) {
    out->Dispose();
    CControl* control = Control();
    if (!control) return;
    if (control->HandleGetProp(kPropSelectionToken, out, nullptr, false) >= 0 && !out->IsEmpty())
        return;
    // The property call may have left something in `out` even though it failed, so it is emptied
    // again before the control's own token is stored.
    out->Dispose();
    TToken token(control, nullptr);
    out->Set(&token, true);
}

int32_t CSimpleSelection::HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers,
                                         TEventData* event, TShortcutDesc* shortcut) {
    if (CControl* control = Control(); control && event) {
        const uint16_t answer =
            control->HandleKeyEvent(this, repeat, key, modifiers, *event, shortcut);
        // An answer of 0 means the control left the key unused, and CSelection gets it next.
        if (answer != 0) return answer;
    }
    return CSelection::HandleKeyEvent(repeat, key, modifiers, event, shortcut);
}

int32_t CSimpleSelection::ChangedNotification(TMessage*, CObject* sender, uint32_t tag) {
    CControl* control = Control();
    // The null test matters once the control is gone: a null sender would otherwise equal the null
    // control and count as its notice.
    if (!sender || sender != control) return kStatusPassToBase;
    if (tag == kNoticeDeleted)
        SetOwnerObject(nullptr);
    else
        SelectionChanged();
    return 0;
}
