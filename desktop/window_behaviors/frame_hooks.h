// What the program's frame lends the controls: the controls sit in a folder beneath the frame's,
// so the frame installs these when its code is loaded, and each stays null (nothing to do)
// while no frame code is there.
#pragma once

#include "host/window/window_types.h"

#include <cstdint>

class IVLUnknown;

namespace Sorvex::Win {

// Codes of gFrameAdjustNestingCounts: the first counter up and down, the second up and down.
constexpr int32_t kFrameNestingFirstUp = 0;
constexpr int32_t kFrameNestingFirstDown = 1;

// Moves one of the frame's two focus-change nesting counters (while the first is raised the
// frame keeps its caption drawn active when a pop-up takes the focus).
extern void (*gFrameAdjustNestingCounts)(int32_t code);
// A nested hold on the running mouse-reference mode's focus hand-back, so that the field does
// not get the focus back while a drop-down list is open; one reference, null when no mode runs
// or no field waits for the focus.
extern IVLUnknown* (*gFrameHoldMouseReference)();
// Gives a hold back (and its reference): the field gets the focus once no hold is left.
extern void (*gFrameReleaseMouseReference)(IVLUnknown* hold);
// A formula field lost the focus while a mouse-reference mode runs: the mode gives it back once
// the click is over. False when no mode runs.
extern bool (*gFrameRememberFocusWindow)(HWND field);

// Raises the frame's first nesting counter for its lifetime.
class TFrameNestingHold {
public:
    TFrameNestingHold() {
        if (gFrameAdjustNestingCounts) gFrameAdjustNestingCounts(kFrameNestingFirstUp);
    }
    ~TFrameNestingHold() {
        if (gFrameAdjustNestingCounts) gFrameAdjustNestingCounts(kFrameNestingFirstDown);
    }
    TFrameNestingHold(const TFrameNestingHold&) = delete;
    TFrameNestingHold& operator=(const TFrameNestingHold&) = delete;
};

} // namespace Sorvex::Win
