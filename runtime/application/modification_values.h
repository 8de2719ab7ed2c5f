// What the program's modification tables make of a mouse action, for the views and tools that
// ask them.
#pragma once

#include <cstdint>
#include <vector>

// The values that the program's table gives the key for the modifiers and the click count (or
// level): one for each record that matches, in the table's order; none without a program or a
// table.
std::vector<uint32_t> ModificationValues(uint32_t key, uint8_t modifiers, int16_t count);
