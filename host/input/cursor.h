// The mouse cursor: the standard arrow, the display count that hides it below 0, and where the
// pointer is on the screen. Headless there is no cursor to show; the count is kept so that
// hiding and showing stay balanced, and the position is the last one the event source saw.
#pragma once

#include <cstdint>

void HostSetArrowCursor();
// Adds delta to the display count and answers the new count (shown while it is 0 or more).
int32_t HostChangeCursorDisplayCount(int32_t delta);
// Hides the cursor until the pointer next moves (while typing).
void HostObscureCursor();

// The display that shows the cursor: told when the display count makes it shown or hidden,
// when it is obscured, and when the arrow is asked for.
class IHostCursorDisplay {
public:
    virtual void CursorShown(bool shown) = 0;
    virtual void CursorObscured() = 0;
    virtual void ArrowAsked() = 0;

protected:
    ~IHostCursorDisplay() = default;
};
// Installs the display (null: none); it outlives its installation.
void SetHostCursorDisplay(IHostCursorDisplay* display);

struct THostPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const THostPoint&) const = default;
};
// The pointer's position in screen pixels (any thread).
THostPoint HostCursorPosition();
// Called by the event source as the pointer moves.
void SetHostCursorPosition(THostPoint position);
