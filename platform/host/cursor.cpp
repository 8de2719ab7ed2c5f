#include "platform/host/cursor.h"

namespace {
int32_t sDisplayCount = 0;
}

void HostSetArrowCursor() {}

int32_t HostChangeCursorDisplayCount(int32_t delta) {
    return sDisplayCount += delta;
}
