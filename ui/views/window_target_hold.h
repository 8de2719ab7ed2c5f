// The context target of a view's window, held while the view finds or makes its selection
// there. Asking the target may wait, and while it waits another program thread may close the
// window: a closed window's target keeps nothing, so a view hands out no selection from it.
#pragma once

#include <cstdint>

class CContextTarget;
class CObject;
class CSelection;
class CView;

class TWindowTargetHold {
public:
    // The target the view dispatches to (null: the view has none), held until the end.
    explicit TWindowTargetHold(CView* view);
    ~TWindowTargetHold();
    TWindowTargetHold(const TWindowTargetHold&) = delete;
    TWindowTargetHold& operator=(const TWindowTargetHold&) = delete;

    CContextTarget* Get() const { return target; }
    CContextTarget* operator->() const { return target; }
    // Whether there is a target and its window still holds it.
    bool Open() const;
    // The first selection of `owner` from the top; null when there is none or when the window
    // closed while it was asked.
    CSelection* Find(CObject* owner) const;
    // Puts `selection` on top (SetSelection); answers whether the window still holds the target
    // afterwards, and with it the selection. Nothing is set in a closed window.
    bool Set(CSelection* selection, uint16_t flags);

private:
    CContextTarget* target; // counted
};
