// CWindowSelection: the selection that stands for a window itself in the window's context
// target, made current when nothing inside the window is selected.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/application/selections/selection.h"

class CWindow;

constexpr uint32_t kCWindowSelectionClassTag = 0x247042;

class CWindowSelection : public CSelection {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A selection of `window` (its owning object, not counted) in `target`.
    CWindowSelection(const CObject* owner, CWindow* window, CContextTarget* target);

    // A token of the window; empty once the selection has no object.
    void GetSelectionToken(TValue* out) override;
};
