// CWinDragger: the dragger that the mouse tracker makes on the desktop. It runs the drag in the
// platform's drag loop over our windows; the drop targets of our windows meet it as the current
// dragger, hit-test their views with it and let it perform a drop inside the program.
#pragma once

#include "desktop/drag_drop/dragger.h"
#include "host/window/window_types.h"

#include <cstdint>

constexpr uint32_t kCWinDraggerClassTag = 0x32B042;

class CWinDragger : public CDragger {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Becomes the current dragger until it goes. Without a tracker it stands for a drag that
    // came from outside the program.
    explicit CWinDragger(CMouseTracker* tracker);
    ~CWinDragger() override;

    // The dragger of the drag that runs now (not counted), or null.
    static CWinDragger* Current();

    // Runs the platform's drag loop, allowing a move and a copy; returns when the drag dropped
    // or was cancelled.
    void RunDrag(CMouseTracker* tracker) override;
    // The platform draws no hilite of its own.
    void DoDragHilite(int) override {}

    // The framework's modifier bits of a key state: Control, Shift and Alt.
    static uint8_t ModifiersOfKeys(uint32_t keys);
    // Hit-tests the views of `view` at the screen point; answers whether a view scrolls.
    uint16_t TrackDropPosition(CView* view, POINT screen, uint32_t keys);
    // Performs the drop (a copy with `copy`); false when nothing took it.
    bool DropForeignData(bool copy);
};
