/*
 * Keeps one reference on a view's context target from construction to destruction and tests
 * whether it is open both before and after each request, since the answer is worthless once the
 * target has closed.
 */
#include "ui/views/window_target_hold.h"

#include "runtime/application/actors/context_target.h"
#include "ui/views/view.h"

TWindowTargetHold::TWindowTargetHold(CView* view)
    : target([view] {
          // Receives the flags that AcquireTargetObject writes; nothing here reads them.
          uint16_t flags = 0;
          return view ? view->AcquireTargetObject(&flags) : nullptr;
      }()) {}

TWindowTargetHold::~TWindowTargetHold() {
    if (target) target->Release();
}

bool TWindowTargetHold::Open() const {
    return target && !target->Closed();
}

CSelection* TWindowTargetHold::Find(CObject* owner) const {
    if (!Open()) return nullptr;
    CSelection* found = target->GetSelection(owner);
    return Open() ? found : nullptr;
}

bool TWindowTargetHold::Set(CSelection* selection, uint16_t flags) {
    if (!Open()) return false;
    target->SetSelection(selection, flags);
    return Open();
}
