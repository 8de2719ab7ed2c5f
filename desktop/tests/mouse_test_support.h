// A tool for the tests of mouse-downs: it finds the view each mouse-down hits, as the program's
// tools do, and keeps what it found.
#pragma once

#include <vector>

#include "components/commands/mouse_command.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"

class CHitFindingTool : public CMouseCommand {
public:
    int32_t HandleMouseDown(CView* view, uint8_t buttons, TPoint* point, uint32_t, uint8_t, int32_t,
                            TEventData*) override {
        TViewHitTest test;
        test.point = *point;
        test.message = kHitTestMouseDown;
        test.buttons = buttons;
        hits.push_back(view ? view->FindViewAt(&test, 0x7FFF, 0) : nullptr);
        points.push_back(test.point);
        return 1;
    }
    std::vector<CView*> hits;
    std::vector<TPoint> points; // in the hit view's coordinates
};
