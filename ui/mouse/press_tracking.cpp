#include "ui/mouse/press_tracking.h"

#include "ui/mouse/mouse_tracker.h"

uint16_t TTrackerPressInput::NextChange(TPoint* point) {
    const uint16_t change = tracker->WaitForChange();
    *point = tracker->CurrentPoint();
    return change;
}

bool TrackPressInRect(const TRect& hit, const TPoint& start, IPressInput* input,
                      void (*show)(void* context, bool shown), void* context) {
    bool inside = hit.Contains(start);
    if (inside && show) show(context, true);
    TPoint point = start;
    for (;;) {
        const uint16_t change = input->NextChange(&point);
        if (change & kTrackCancelled) {
            if (inside && show) show(context, false);
            return false;
        }
        const bool now = hit.Contains(point);
        if (now != inside) {
            inside = now;
            if (show) show(context, inside);
        }
        if (change & kTrackReleased) break;
    }
    if (inside && show) show(context, false);
    return inside;
}
