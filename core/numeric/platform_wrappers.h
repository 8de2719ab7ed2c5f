// Thin platform-neutral wrappers: beep, block clear and compare, modifier keys, cursor, the
// double-click interval and the user's name. They reach the system through the host layers.
#pragma once

#include <cstdint>
#include <string>

void VHBeep();
// Sets n bytes to zero; nothing for n <= 0.
void VHBlockClear(void* p, int32_t n);
// 1 equal, 2 when the first differing byte of a is smaller (unsigned) or either block cannot be
// read for n bytes, 4 when it is greater. Unreadable memory is answered, never touched.
uint16_t VHBlockCompare(const void* a, const void* b, int32_t n);
uint32_t VHDoubleClickTicks();
// 0x01 Alt, 0x02 Shift, 0x04 Caps Lock, 0x10 Control.
uint8_t VHModifierState();
// Told each state VHModifierState answers, so that the application can keep the last one;
// installed by the application when the program starts.
extern void (*gModifierStateNoted)(uint8_t modifiers);
void VHSetStdCursor();
void VHHideCursor();
void VHShowCursor();
// Notices that code in memory changed; nothing needs doing on this platform.
void CodeModified();
void CodeModifiedInRange(void* start, uint32_t length);
// The name the user logged in with (UTF-8); empty when the system names none.
std::string VHGetSystemUserName();
