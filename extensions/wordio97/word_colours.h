// Word's sixteen colours: their values, the nearest of them to a 24-bit colour, and the names
// the import gives the inks it makes for them.
#pragma once

#include "graphics/values/colour.h"

#include <cstdint>
#include <string>

namespace Word97 {

constexpr int16_t kInkNameList = 21027;
constexpr int kIcoCount = 17; // 0 automatic, 1 to 16 the colours
constexpr int kDottedDefaultInkName = 2;

// The colour of an index as Word stores it, 0x00BBGGRR; black for 0, 1 and above 16.
uint32_t IcoRgb(int ico);
// The colour of an index with 16-bit components.
TDirectColor IcoColour(int ico);
// The index (1 to 16) nearest to a colour of 16-bit components.
int NearestIco(uint16_t red, uint16_t green, uint16_t blue);
// The entry of the ink-name list that names the solid or dotted ink of an index; 0 for none.
int ColourNameEntry(int ico, bool dotted);
// An ink's name: `listName` (the entry above, empty for none) and, with `withRgb`, "-" and the
// colour as six upper-case hexadecimal digits, red first; "RGB" stands for a missing name.
std::u16string ColourName(const std::u16string& listName, uint32_t rgb, bool withRgb);

} // namespace Word97
