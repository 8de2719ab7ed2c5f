#include "ui/views/windows/window_selection.h"

#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "ui/views/windows/window.h"

TClass CWindowSelection::sClass(kCWindowSelectionClassTag, kCSelectionClassTag, 0,
                                &CWindowSelection::RegisterClass);

CWindowSelection::CWindowSelection(const CObject* owner, CWindow* window, CContextTarget* target)
    : CSelection(owner, target, window) {}

void CWindowSelection::GetSelectionToken(TValue* out) {
    out->Dispose();
    CObject* window = OwnerObject();
    if (!window) return;
    TToken token(window, nullptr);
    out->Set(&token, true);
}
