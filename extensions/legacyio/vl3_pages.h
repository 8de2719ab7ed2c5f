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

// The state a document window is made with: its size in pixels and its placement on the screen
// that holds it (the centre as fractions of that screen, the part of the window on it as
// fractions shifted right by 2, the screen's index), in the window record's own layouts.
struct TVL3WindowState {
    int16_t size[2] = {0, 0}; // width, height
    uint8_t placement[14] = {};
};

// The window state of a window rectangle (top, left, bottom, right, pixels in screen
// coordinates) on a screen whose work area is `screen` (pixels) and whose index is `index`.
// A screen of no width or height gives the centre 0 and no visible part.
TVL3WindowState VL3WindowState(int16_t top, int16_t left, int16_t bottom, int16_t right,
                               const int32_t (&screen)[4], int16_t index);

// The window flags of the header's document flags.
uint16_t VL3WindowFlags(int32_t headerFlags);
