// What the host tells of one installed face: its names, style and file from fontconfig, and the
// fields that a Windows font enumeration reported of it (logical-font and text-metric fields),
// made up from what fontconfig keeps of the face in its own cache, so that listing the installed
// fonts opens no font file and gives the same fields on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace HostFonts {

enum class TFontFormat : uint8_t { kTrueType, kCff, kType1 };

// Slant and spacing as fontconfig gives them.
constexpr int32_t kSlantRoman = 0;
constexpr int32_t kSlantItalic = 100;
constexpr int32_t kSlantOblique = 110;
constexpr int32_t kSpacingProportional = 0;
constexpr int32_t kSpacingDual = 90;
constexpr int32_t kSpacingMono = 100;
constexpr int32_t kSpacingCharCell = 110;
// Width (stretch) as fontconfig gives it: 100 is a family's normal width, 87 condensed.
constexpr int32_t kWidthNormal = 100;

// Font types, face flags, pitch and family bits, and character sets of the enumeration fields.
constexpr uint32_t kFontTypeDevice = 2;
constexpr uint32_t kFontTypeTrueType = 4;
constexpr uint32_t kFaceItalic = 0x1;
constexpr uint32_t kFaceBold = 0x20;
constexpr uint32_t kFaceRegular = 0x40;
constexpr uint32_t kFacePostScriptOpenType = 0x20000;
constexpr uint32_t kFaceTrueTypeOpenType = 0x40000;
constexpr uint32_t kFaceType1 = 0x100000;
constexpr uint8_t kPitchFixed = 1;
constexpr uint8_t kPitchVariable = 2;
constexpr uint8_t kFamilyDontCare = 0x00;
constexpr uint8_t kFamilyRoman = 0x10;
constexpr uint8_t kFamilySwiss = 0x20;
constexpr uint8_t kFamilyModern = 0x30;
constexpr uint8_t kFamilyScript = 0x40;
constexpr uint8_t kFamilyDecorative = 0x50;
constexpr int32_t kWeightRegular = 400;
constexpr int32_t kWeightBold = 700;

struct TEnumerationFields {
    std::string faceName; // the family
    std::string fullName;
    std::string styleName;
    std::string scriptName; // "Western", "Cyrillic", ..., "Symbol"
    int32_t weight = kWeightRegular;
    bool italic = false;
    uint8_t pitchAndFamily = 0;
    uint8_t charSet = 0;
    uint32_t fontType = 0;
    uint32_t faceFlags = 0;
    // Measures in font units: units per em, ascent + descent, average width. fontconfig keeps
    // none of them, so the catalog leaves them 0 (unknown) rather than open the face's file.
    uint32_t sizeEm = 0;
    uint32_t cellHeight = 0;
    uint32_t averageWidth = 0;
};

struct TFaceRecord {
    std::string family;
    std::string style;
    std::string fullName;
    std::string postScriptName;
    std::string file;
    uint32_t index = 0; // as fontconfig numbers faces: collection face, named instance above
    int32_t weight = kWeightRegular; // OpenType weight
    int32_t slant = kSlantRoman;
    int32_t spacing = kSpacingProportional;
    int32_t width = kWidthNormal;
    TFontFormat format = TFontFormat::kTrueType;
    bool symbol = false;            // the face has a symbol character map
    bool decorative = false;        // a decorative variant of its family
    std::vector<std::string> names; // every family and full name fontconfig knows, for lookups
    TEnumerationFields enumeration;
};

// Tells whether the face maps a character; the caller's context comes along.
using TCoverageTest = bool (*)(const void* context, char32_t character);

// Fills record->enumeration from the record's own fields and its coverage; reads no file.
void DescribeFace(TFaceRecord* record, TCoverageTest covers, const void* context);

} // namespace HostFonts
