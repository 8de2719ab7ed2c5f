// The pages of a version-3 import: the chain of page slots that the header starts, and the
// pages element that the translator makes from it in the new document, one page per page slot,
// of the header's page size, with the file's page setup applied.
#pragma once

#include <cstdint>
#include <vector>

class CSlotArray;

// Record fields of a page slot.
constexpr int kVL3SlotNextOffset = 26;
// The largest page count followed; the header's count is a 16-bit number.
constexpr int32_t kVL3MaxPages = 32767;

// The slot numbers of the file's pages in order: the first from the header, each further one
// the previous page slot's next link. A count below 1, a first slot of 0, a slot outside the
// table or a chain that ends before the count throws the unreadable-file status.
std::vector<int32_t> VL3PageSlots(CSlotArray* slots, int32_t firstSlot, int32_t count);
