// Keys of the display named by the program's virtual keys: a table from GDK key values, with
// letters and digits named by the key's unshifted value, so that Shift+A is the key 'A' and
// Shift+1 the key '1'.
#pragma once

#include <cstdint>

// The virtual key of an unshifted key value; kVKPacket for a key that gives only a character
// (one the layout table does not know); 0 for a value that is no key of ours.
uint8_t HostVirtualKeyOfKeyValue(uint32_t unshiftedKeyValue, uint32_t keyValue);
