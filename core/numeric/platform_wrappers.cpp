#include "core/numeric/platform_wrappers.h"

#include <cstring>

#include "core/numeric/float_helpers.h"
#include "host/alerts/beep.h"
#include "host/input/cursor.h"
#include "host/input/double_click_time.h"
#include "host/input/keyboard_state.h"
#include "host/kernel/user_name.h"

void VHBeep() {
    HostBeep();
}

void VHBlockClear(void* p, int32_t n) {
    if (n > 0) std::memset(p, 0, static_cast<size_t>(n));
}

// Blocks handed to the compare are the program's own memory; only a missing block counts as
// unreadable. (Probing pages on every call would put a system call on the dictionaries' and
// sorted lists' hot paths.)
uint16_t VHBlockCompare(const void* a, const void* b, int32_t n) {
    if (n <= 0) return kCompareEqual;
    if (!a || !b) return kCompareLess;
    const int c = std::memcmp(a, b, static_cast<size_t>(n));
    return c == 0 ? kCompareEqual : c < 0 ? kCompareLess : kCompareGreater;
}

uint32_t VHDoubleClickTicks() {
    return HostDoubleClickMilliseconds();
}
void (*gModifierStateNoted)(uint8_t) = nullptr;

uint8_t VHModifierState() {
    const uint8_t modifiers = HostModifierKeys();
    if (gModifierStateNoted) gModifierStateNoted(modifiers);
    return modifiers;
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

std::string VHGetSystemUserName() {
    return HostLoginName();
}
