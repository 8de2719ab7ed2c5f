#include "host/fonts/face_record.h"

namespace HostFonts {
namespace {

// The first script whose characters a face maps names its character set, as Windows reports a
// face first under the first character set it supports; a face in a symbol encoding is a symbol
// font whatever it maps.
struct TScript {
    const char* name;
    uint8_t charSet;
    char32_t characters[2];
};
constexpr TScript kScripts[] = {{"Western", 0, {U'A', U'z'}},
                                {"Cyrillic", 204, {0x0416, 0x044F}},
                                {"Greek", 161, {0x03A9, 0x03C9}},
                                {"Hebrew", 177, {0x05D0, 0x05EA}},
                                {"Arabic", 178, {0x0627, 0x0644}},
                                {"Thai", 222, {0x0E01, 0x0E2E}},
                                {"Japanese", 128, {0x3042, 0x30A2}},
                                {"Hangul", 129, {0xAC00, 0xD55C}},
                                {"CHINESE_GB2312", 134, {0x4E2D, 0x6587}}};
constexpr TScript kSymbolScript = {"Symbol", 2, {0, 0}};

bool Fixed(int32_t spacing) {
    return spacing == kSpacingMono || spacing == kSpacingCharCell;
}

} // namespace

void DescribeFace(TFaceRecord* record, TCoverageTest covers, const void* context) {
    TEnumerationFields& fields = record->enumeration;
    fields = {};
    fields.faceName = record->family;
    fields.fullName = record->fullName;
    fields.styleName = record->style;

    // A Type 1 text font is in the standard encoding, which holds the Latin letters; one
    // without them has its own encoding: a symbol font, whatever else it maps.
    const TScript& western = kScripts[0];
    const bool ownEncoding =
        record->format == TFontFormat::kType1 &&
        !(covers(context, western.characters[0]) && covers(context, western.characters[1]));
    const TScript* script = &kSymbolScript;
    for (const TScript& candidate : kScripts) {
        if (record->symbol || ownEncoding) break;
        if (covers(context, candidate.characters[0]) && covers(context, candidate.characters[1])) {
            script = &candidate;
            break;
        }
    }
    fields.scriptName = script->name;
    fields.charSet = script->charSet;

    // fontconfig keeps no PANOSE classification: only a fixed pitch or a decorative style tells
    // the family kind.
    const bool fixed = Fixed(record->spacing);
    const uint8_t family = fixed                ? kFamilyModern
                           : record->decorative ? kFamilyDecorative
                                                : kFamilyDontCare;
    fields.pitchAndFamily = static_cast<uint8_t>(family | (fixed ? kPitchFixed : kPitchVariable));

    const bool bold = record->weight >= kWeightBold;
    const bool italic = record->slant != kSlantRoman;
    fields.weight = record->weight;
    fields.italic = italic;
    fields.faceFlags =
        (bold ? kFaceBold : 0) | (italic ? kFaceItalic : 0) | (bold || italic ? 0 : kFaceRegular);
    switch (record->format) {
    case TFontFormat::kTrueType:
        fields.fontType = kFontTypeTrueType;
        break;
    case TFontFormat::kCff:
        fields.fontType = kFontTypeTrueType;
        fields.faceFlags |= kFacePostScriptOpenType;
        break;
    case TFontFormat::kType1:
        fields.fontType = kFontTypeDevice;
        fields.faceFlags |= kFaceType1;
        break;
    }
}

} // namespace HostFonts
