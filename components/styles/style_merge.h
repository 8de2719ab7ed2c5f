// Reusing an equal style: importers make a style, then ask its list (through the list's merge
// message) whether an equal one exists already; the new style then goes and the other serves.
#pragma once

#include <cstdint>

class CStyleList;

// Sends the merge message for the new style at `index`, with the merge flags when given;
// answers the index of the equal style that stays instead (the new one is then gone), or 0
// when there is none or the message fails.
int16_t MergeWithEqualStyle(CStyleList* list, int16_t index, const uint16_t* flags = nullptr);
