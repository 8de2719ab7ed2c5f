#include "core/platform_wrappers.h"

#include <cstring>

#include "core/float_helpers.h"
#include "platform/host/beep.h"
#include "platform/host/cursor.h"
#include "platform/host/double_click_time.h"
#include "platform/host/keyboard_state.h"
#include "platform/host/readable_memory.h"
#include "runtime/application.h"

void VHBeep() {
    HostBeep();
}

void VHBlockClear(void* p, int32_t n) {
    if (n > 0) std::memset(p, 0, static_cast<size_t>(n));
}

uint16_t VHBlockCompare(const void* a, const void* b, int32_t n) {
    if (n <= 0) return kCompareEqual;
    const auto size = static_cast<size_t>(n);
    const TMemoryRange ranges[2] = {{a, size}, {b, size}};
    if (!HostRangesReadable(ranges, 2)) return kCompareLess;
    const int c = std::memcmp(a, b, size);
    return c == 0 ? kCompareEqual : c < 0 ? kCompareLess : kCompareGreater;
}

uint32_t VHDoubleClickTicks() {
    return HostDoubleClickMilliseconds();
}
uint8_t VHModifierState() {
    CApplication::sModifiers = HostModifierKeys();
    return CApplication::sModifiers;
}
void VHSetStdCursor() {
    HostSetArrowCursor();
}
void VHHideCursor() {
    HostChangeCursorDisplayCount(-1);
}
void VHShowCursor() {
    HostChangeCursorDisplayCount(+1);
}
void CodeModified() {}
void CodeModifiedInRange(void*, uint32_t) {}
