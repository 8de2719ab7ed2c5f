// TSorvexDropTarget: the drop target of a framework view's native window. A drag that started in
// the program meets its current dragger here: the target hit-tests its view with it while the
// pointer moves, works out the effect from the keys and what the view accepted, and lets the
// dragger perform the drop. Another program's drag of files gets a dragger of its own that
// offers them as files and as documents.
#pragma once

#include "host/window/clipboard/drag_drop.h"

class CView;
class CWinDragger;

class TSorvexDropTarget final : public IHostDropTarget {
public:
    // The view is not held: the window behaviour that registers the target outlives it.
    explicit TSorvexDropTarget(CView* v) : view(v) {}
    TSorvexDropTarget(const TSorvexDropTarget&) = delete;
    TSorvexDropTarget& operator=(const TSorvexDropTarget&) = delete;
    ~TSorvexDropTarget();

    uint32_t DragEnter(IHostClipboardSource& data, uint32_t keys, POINT point,
                       uint32_t allowed) override;
    uint32_t DragOver(uint32_t keys, POINT point, uint32_t allowed) override;
    void DragLeave() override;
    uint32_t Drop(IHostClipboardSource& data, uint32_t keys, POINT point,
                  uint32_t allowed) override;

    CView* View() const { return view; }
    // The dragger of the drag over the view (not counted), or null.
    CWinDragger* Dragger() const { return dragger; }

    // The effect a drop would have, from what the dragger decided and the keys held: with copy
    // as the default Shift moves (unless the dragger cannot move), with move as the default
    // Control copies; an effect that is not allowed is none.
    static uint32_t EffectFor(bool canDrop, bool defaultCopy, bool cantMove, uint32_t keys,
                              uint32_t allowed);

private:
    uint32_t ComputeEffect(uint32_t keys, POINT point, uint32_t allowed);
    void RemoveFeedback();
    void SetDragger(CWinDragger* made);

    CView* view;
    CWinDragger* dragger = nullptr; // counted
};
