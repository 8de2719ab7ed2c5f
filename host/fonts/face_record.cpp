#include "host/fonts/face_record.h"

#include <algorithm>

#include "host/fonts/face_metrics.h"
#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"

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

// PANOSE family kinds and serif styles.
constexpr uint8_t kPanoseText = 2;
constexpr uint8_t kPanoseScript = 3;
constexpr uint8_t kPanoseDecorative = 4;
constexpr uint8_t kPanosePictorial = 5;
constexpr uint8_t kPanoseMonospaced = 9;
constexpr uint8_t kPanoseSansFirst = 11; // normal, obtuse and perpendicular sans, flared, rounded
constexpr uint8_t kPanoseSansLast = 15;
constexpr uint8_t kPanoseSerifFirst = 2;

uint8_t FamilyOfPanose(const uint8_t* panose) {
    switch (panose[0]) {
    case kPanoseText:
        if (panose[3] == kPanoseMonospaced) return kFamilyModern;
        if (panose[1] >= kPanoseSansFirst && panose[1] <= kPanoseSansLast) return kFamilySwiss;
        if (panose[1] >= kPanoseSerifFirst) return kFamilyRoman;
        return kFamilyDontCare;
    case kPanoseScript:
        return kFamilyScript;
    case kPanoseDecorative:
    case kPanosePictorial:
        return kFamilyDecorative;
    default:
        return kFamilyDontCare;
    }
}

bool Fixed(int32_t spacing) {
    return spacing == kSpacingMono || spacing == kSpacingCharCell;
}

} // namespace

TFontStatus DescribeFace(TFaceRecord* record, TCoverageTest covers, const void* context) {
    TEnumerationFields& fields = record->enumeration;
    fields = {};
    fields.faceName = record->family;
    fields.fullName = record->fullName;
    fields.styleName = record->style;
    TFontStatus status = TFontStatus::kOk;
    const auto file = TFontFile::Open(record->file, record->index, &status);
    if (!file) return status;
    TFaceMetrics metrics;
    if (file->Kind() == TFontFileKind::kSfnt) status = ReadSfntMetrics(*file, &metrics);
    if (status != TFontStatus::kOk || !metrics.hasOs2) {
        // Type 1 faces, and sfnt faces without an OS/2 table: FreeType measures them.
        const auto face = TFontFace::Open(file, &status);
        if (!face) return status;
        metrics = face->Metrics();
    }
    const TScript* script = &kSymbolScript;
    for (const TScript& candidate : kScripts) {
        if (metrics.symbolEncoding) break;
        if (covers(context, candidate.characters[0]) && covers(context, candidate.characters[1])) {
            script = &candidate;
            break;
        }
    }
    fields.scriptName = script->name;
    fields.charSet = script->charSet;
    fields.sizeEm = metrics.unitsPerEm;
    fields.cellHeight = static_cast<uint32_t>(std::max(0, metrics.ascent + metrics.descent));
    fields.averageWidth = static_cast<uint32_t>(std::max(0, metrics.averageWidth));

    bool bold = record->weight >= kWeightBold;
    bool italic = record->slant != kSlantRoman;
    fields.weight = record->weight;
    uint8_t family = Fixed(record->spacing) ? kFamilyModern : kFamilyDontCare;
    if (metrics.hasOs2) {
        fields.weight = metrics.weightClass;
        bold = (metrics.selection & kSelectionBold) != 0;
        italic = (metrics.selection & kSelectionItalic) != 0;
        family = FamilyOfPanose(metrics.panose);
    }
    fields.italic = italic;
    fields.pitchAndFamily =
        static_cast<uint8_t>(family | (Fixed(record->spacing) ? kPitchFixed : kPitchVariable));
    fields.faceFlags =
        (bold ? kFaceBold : 0) | (italic ? kFaceItalic : 0) | (bold || italic ? 0 : kFaceRegular);
    switch (record->format) {
    case TFontFormat::kTrueType: {
        fields.fontType = kFontTypeTrueType;
        TFontBytes signature; // a signed TrueType font counts as OpenType
        if (file->Table(FontTag('D', 'S', 'I', 'G'), &signature))
            fields.faceFlags |= kFaceTrueTypeOpenType;
        break;
    }
    case TFontFormat::kCff:
        fields.fontType = kFontTypeTrueType;
        fields.faceFlags |= kFacePostScriptOpenType;
        break;
    case TFontFormat::kType1:
        fields.fontType = kFontTypeDevice;
        fields.faceFlags |= kFaceType1;
        break;
    }
    return TFontStatus::kOk;
}

} // namespace HostFonts
