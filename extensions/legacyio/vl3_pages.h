// The pages of a version-3 import: the chain of page slots that the header starts, and the
// pages element that the translator makes from it in the new document, one page per page slot,
// of the header's page size, with the file's page setup applied.
#pragma once

#include <cstdint>
#include <vector>

class CSlotArray;
class CVL3Managers;
struct TVL3SlotRecord;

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

// The rulers of the document window: the module's table of ruler steps by the header's ruler
// row, and the ruler names.
constexpr uint32_t kResTypeRulerSteps = 0x526C5374; // 'RlSt'
constexpr int16_t kVL3RulerStepsResource = 20550;
constexpr int16_t kVL3RulerNamesList = 20563;
constexpr int16_t kVL3DefaultRulerStep = 10;

// A row of the ruler steps table: the ruler's step (units per labelled interval) and its number
// of minor ticks.
struct TVL3RulerSteps {
    int16_t step = kVL3DefaultRulerStep;
    int16_t ticks = kVL3DefaultRulerStep;
};

// Row `row` of an 'RlSt' resource (an int16 row count, then per row the step and the minor-tick
// count, host order). The defaults when there is no resource, when it has fewer rows, or when
// it is shorter than its rows.
TVL3RulerSteps VL3RulerSteps(const uint8_t* data, int32_t size, uint8_t row);

// What the rulers take of the first page's slot data: the grid lines, the zero point (x, y),
// the grid size across and down (16.16 points) and two values not used.
struct TVL3PageRulerData {
    int16_t gridLines = 0;
    int32_t zero[2] = {0, 0};
    int32_t grid[2] = {0, 0};
    int16_t unused[2] = {0, 0};
};
constexpr int32_t kVL3PageRulerDataSize = 22;

// Reads the ruler fields from the slot's data block: false when the slot has none; a block
// shorter than the fields, or one outside the file, throws the unreadable-file status.
bool ReadVL3PageRulerData(CVL3Managers* managers, const TVL3SlotRecord& slot,
                          TVL3PageRulerData* out);

// The grid spacing of a ruler (grid steps per labelled interval, 16.16): the step in points
// divided by the grid size, as the nearest fraction of terms up to 10. A grid size of 0 gives
// the ratio of -1/65536.
int32_t VL3RulerRatio(int32_t stepPoints, int32_t grid);
