// What the drawing views' mouse tests share: a views service of the focus that computes
// nothing (each view keeps its own seed), and a window message's point parameter.
#pragma once

#include "graphics/focus/focus_views.h"
#include "host/window/window_types.h"
#include "ui/views/view.h"

#include <cstdint>

struct TPlainViews : IFocusViews {
    CObject* ViewObject(CView*) override { return nullptr; }
    int16_t FocusSeed(CView* view) override { return view ? view->FocusSeed() : 0; }
    IFocus* CalcFocus(CView*, IFocus*, uint16_t) override { return nullptr; }
    IFocus* Focus(CView*, uint16_t) override { return nullptr; }
};

inline LPARAM At(int32_t x, int32_t y) {
    return static_cast<LPARAM>((static_cast<uint32_t>(y) << 16) |
                               (static_cast<uint32_t>(x) & 0xFFFF));
}
