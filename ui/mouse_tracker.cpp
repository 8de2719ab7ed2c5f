/*
 * Sets up the tracker's class record and a default that declines mouse messages.
 */
#include "ui/mouse_tracker.h"

TClass CMouseTracker::sClass(kCMouseTrackerClassTag, kCObjectClassTag, 0,
                             &CMouseTracker::RegisterClass);

bool CMouseTracker::MouseEvent(TEventData*) {
    return false;
}
