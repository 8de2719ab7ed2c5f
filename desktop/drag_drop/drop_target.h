// TSorvexDropTarget: the drop target of a framework view's native window. Drops reach the
// framework's drag-and-drop handling; until that exists, a view accepts no drop.
#pragma once

#include "host/window/clipboard/drag_drop.h"

class CView;

class TSorvexDropTarget final : public IHostDropTarget {
public:
    // The view is not held: the window behaviour that registers the target outlives it.
    explicit TSorvexDropTarget(CView* v) : view(v) {}

    uint32_t DragEnter(IHostClipboardSource& data, uint32_t keys, POINT point,
                       uint32_t allowed) override;
    uint32_t DragOver(uint32_t keys, POINT point, uint32_t allowed) override;
    void DragLeave() override;
    uint32_t Drop(IHostClipboardSource& data, uint32_t keys, POINT point,
                  uint32_t allowed) override;

    CView* View() const { return view; }

private:
    CView* view;
};
