// CPaneSeperator: the split box beside a pane's scroll bar. Pressed, it hands the press to the
// split panes around it, which split its pane by a drag or a double click. Its look and input
// come from a native implementation when the platform makes one (CWinPaneSeparator on the
// desktop); without one the box draws itself as a small raised square and takes its presses
// itself.
#pragma once

#include "ui/panes/split_pane_interfaces.h"
#include "ui/views/view.h"

#include <cstdint>

constexpr uint32_t kCPaneSeperatorClassTag = 0x11F842;
// The native implementation's constructor.
constexpr uint32_t kPaneSeparatorImplTag = 0x11F816;
// The box's view flags: it takes mouse hits and follows the layout on both axes.
constexpr uint16_t kPaneSeparatorViewFlags = 0x4018;

class CPaneSeperator : public CView {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The box of `axis` (0 splits into columns, 1 into rows), entered into `superView`.
    CPaneSeperator(const CObject* owner, CView* superView, int32_t axis);
    ~CPaneSeperator() override;

    int32_t Axis() const { return axis; }
    bool Connected() const { return connected; }
    ISorvexPaneSeparatorImpl* Implementation() const { return impl; }

    // Entering a window the box connects to the first view above it that takes split-box
    // presses; leaving it, it disconnects.
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    // Without a native implementation: the press goes to the split panes above.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;

private:
    // The first view from `from` up that takes split-box presses (one reference), or null.
    static ISorvexPaneSeparatorEvents* AcquireEventsAbove(CView* from);

    ISorvexPaneSeparatorImpl* impl = nullptr; // kept by the aggregate
    int32_t axis;
    bool connected = false;
};
