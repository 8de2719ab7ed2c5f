/*
 * Checks the memory helpers at their size limits and that the keyboard, beep and cursor wrappers
 * reach the host layer.
 */
#include "core/numeric/platform_wrappers.h"

#include <gtest/gtest.h>

#include "host/alerts/beep.h"
#include "host/input/keyboard_state.h"

namespace {

// The hook is a plain function pointer and carries no data, so the noted state lives at file
// scope.
uint8_t sNotedModifiers = 0;
void NoteModifiers(uint8_t modifiers) {
    sNotedModifiers = modifiers;
}

TEST(PlatformWrappers, BlockClear) {
    char text[] = "abcdefghij";
    VHBlockClear(text + 1, 7);
    EXPECT_EQ(text[0], 'a');
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(text[i], 0);
    EXPECT_EQ(text[8], 'i');
    // Zero and negative counts must write nothing.
    VHBlockClear(text, 0);
    VHBlockClear(text, -5);
    EXPECT_EQ(text[0], 'a');
}

TEST(PlatformWrappers, BlockCompare) {
    const unsigned char a[] = {1, 2, 3, 0x80}, b[] = {1, 2, 3, 0x7F};
    EXPECT_EQ(VHBlockCompare(a, b, 3), 1);
    // Signed bytes would make 0x80 the smaller one and swap results 4 and 2.
    EXPECT_EQ(VHBlockCompare(a, b, 4), 4); // bytes compare unsigned
    EXPECT_EQ(VHBlockCompare(b, a, 4), 2);
    EXPECT_EQ(VHBlockCompare(a, b, 0), 1);
    EXPECT_EQ(VHBlockCompare(a, nullptr, 4), 2);
}

TEST(PlatformWrappers, ReachTheHostLayers) {
    // The hook is global, so it is saved here and put back below for other tests.
    void (*const installed)(uint8_t) = gModifierStateNoted;
    gModifierStateNoted = &NoteModifiers;
    SetHostModifierKeys(kModifierAlt | kModifierCapsLock);
    EXPECT_EQ(VHModifierState(), 0x05);
    EXPECT_EQ(sNotedModifiers, 0x05); // the application is told the state
    gModifierStateNoted = nullptr;
    SetHostModifierKeys(kModifierShift);
    EXPECT_EQ(VHModifierState(), 0x02); // answered without anyone to tell
    gModifierStateNoted = installed;
    SetHostModifierKeys(0);
    // The counter is shared, so only its increase is checked.
    const uint32_t beeps = HostBeepCount();
    VHBeep();
    EXPECT_EQ(HostBeepCount(), beeps + 1);
    EXPECT_EQ(VHDoubleClickTicks(), 500u);
    VHHideCursor();
    VHShowCursor();
    VHSetStdCursor();
    CodeModified();
    CodeModifiedInRange(nullptr, 0);
}

} // namespace
