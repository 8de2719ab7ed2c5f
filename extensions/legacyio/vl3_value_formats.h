// The number and date formats of a version-3 document as format pictures of this program: a
// format record is a name and a small program of format codes, which turn into the pieces of a
// picture one by one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Directory key of the format lists: sub 0 the number formats, sub 1 the date formats.
constexpr uint32_t kVL3FormatKey = 0x466F5461; // 'FoTa'
constexpr int16_t kVL3NumberFormatSub = 0;
constexpr int16_t kVL3DateFormatSub = 1;
// The bytes of a format record read at most.
constexpr int32_t kVL3MostFormatBytes = 552;
// The module's pieces of pictures: entry 1 the single characters, the rest longer pieces.
constexpr int16_t kVL3FormatCodeList = 20557;
constexpr int32_t kVL3FormatCodePieces = 16;

// The pieces that format codes become: `characters` (character k, 1-based, stands for piece k)
// and the longer pieces by code, entry 1 being the characters themselves.
struct TVL3FormatCodes {
    std::u16string characters;
    std::vector<std::u16string> entries; // entry n at n - 1; 22 entries

    // From the module's strings 1 ... 16 (entry 1 the characters): which string serves which
    // code is fixed here; missing strings are empty.
    static TVL3FormatCodes FromStrings(const std::vector<std::u16string>& strings);
    // Character k, or nothing when the string is shorter.
    void AppendCharacter(int k, std::u16string* out) const;
    void AppendEntry(int n, std::u16string* out) const;
};

// A format record (at most kVL3MostFormatBytes of it) as a picture and its name (Mac Roman).
// Codes the tables do not name, and offsets that lie outside the record, add nothing.
// The colour a number section names, from the tint number of its descriptor: false for none,
// else the colour's name.
using TVL3SectionColour = std::function<bool(int16_t tint, std::u16string* name)>;
// Each section's colour becomes a bracket behind its codes ("[Red]"; a tint its full colour)
// when `colour` is given; a name that would not read back as a name is left out.
std::u16string TranslateVL3NumberFormat(const uint8_t* record, int32_t length,
                                        const TVL3FormatCodes& codes,
                                        const TVL3SectionColour& colour = nullptr);
std::u16string TranslateVL3DateFormat(const uint8_t* record, int32_t length,
                                      const TVL3FormatCodes& codes);
std::u16string VL3FormatName(const uint8_t* record, int32_t length);
