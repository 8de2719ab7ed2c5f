// The mouse cursor: the standard arrow and the display count that hides it below 0. Headless
// there is no cursor to show; the count is kept so that hiding and showing stay balanced.
#pragma once

#include <cstdint>

void HostSetArrowCursor();
// Adds delta to the display count and answers the new count (shown while it is 0 or more).
int32_t HostChangeCursorDisplayCount(int32_t delta);
