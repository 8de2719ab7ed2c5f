/*
 * Converts Word's colour indices to RGB and back, and builds the names of inks. An index is looked
 * up in a table and its bytes widened to 16 bits; a colour is sorted into four bands per
 * component, which select its index from a second table without computing distances. No state is
 * kept, and an index out of range gives black or entry 0 instead of an error.
 */
#include "extensions/wordio97/word_colours.h"

namespace Word97 {

namespace {

constexpr uint32_t kIcoTable[kIcoCount] = {
    0x000000, 0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFFFFFF,
    0x800000, 0x808000, 0x008000, 0x800080, 0x000080, 0x008080, 0x808080, 0xC0C0C0};

// Rows: red band × 4 + green band; columns: blue band.
constexpr uint8_t kNearest[16][4] = {
    {1, 9, 2, 2},   {11, 10, 15, 2}, {4, 15, 3, 3}, {4, 4, 3, 3},   {13, 12, 15, 2}, {14, 15, 2, 2},
    {15, 4, 16, 3}, {4, 4, 3, 3},    {6, 15, 5, 5}, {15, 6, 16, 5}, {6, 16, 16, 16}, {6, 6, 16, 8},
    {6, 6, 5, 5},   {6, 6, 5, 5},    {7, 7, 16, 8}, {7, 7, 8, 8}};

// The limits lie between the values Widen gives 0x00, 0x80, 0xC0 and 0xFF, so these land in bands
// 0, 1, 2 and 3.
int Band(uint16_t v) {
    if (v < 0x6000) return 0;
    if (v < 0xA000) return 1;
    if (v < 0xE000) return 2;
    return 3;
}

// A byte as a 16-bit component: 0xFF full, 0x80 half, 0xC0 light grey's value.
uint16_t Widen(uint8_t v) {
    if (v == 0xFF) return 0xFFFF;
    if (v == 0x80) return 0x7FFF;
    if (v == 0xC0) return 0xBFFF;
    return uint16_t(v * 0x101);
}

} // namespace

uint32_t IcoRgb(int ico) {
    return ico >= 0 && ico < kIcoCount ? kIcoTable[ico] : 0;
}

TDirectColor IcoColour(int ico) {
    const uint32_t c = IcoRgb(ico);
    return TDirectColor(kColorRGB, Widen(uint8_t(c)), Widen(uint8_t(c >> 8)),
                        Widen(uint8_t(c >> 16)));
}

// Orange (0xFFFF, 0x7FFF, 0) has bands 3, 1 and 0, so row 13, column 0 gives 6, red. Black gives
// 1, never 0.
int NearestIco(uint16_t red, uint16_t green, uint16_t blue) {
    return kNearest[Band(red) * 4 + Band(green)][Band(blue)];
}

// Solid inks use entries 18 to 32 and dotted ones 3 to 17: index 6 is entry 22 solid, 7 dotted.
int ColourNameEntry(int ico, bool dotted) {
    if (ico >= 2 && ico <= 16) return dotted ? ico + 1 : ico + 16;
    if ((ico == 0 || ico == 1) && dotted) return kDottedDefaultInkName;
    return 0;
}

std::u16string ColourName(const std::u16string& listName, uint32_t rgb, bool withRgb) {
    std::u16string name = listName;
    if (!withRgb) return name;
    if (name.empty()) name = u"RGB";
    static const char16_t kHex[] = u"0123456789ABCDEF";
    // The low byte is red, so 0x0000FF with an empty list name becomes "RGB-FF0000".
    const uint8_t parts[3] = {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)};
    name += u'-';
    for (uint8_t part : parts) {
        name += kHex[part >> 4];
        name += kHex[part & 0xF];
    }
    return name;
}

} // namespace Word97
