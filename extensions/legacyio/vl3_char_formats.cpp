/*
 * Turns the character formats of text runs into character styles of the new document. CharStyleFor
 * builds a format with FormatFor, looks its key up among the styles already made and, on a miss,
 * either adds a named style, whose name StyleName composes, or starts from the default character
 * style. Both ways then go through CVL3Managers::ApplyCharFormat, which sets the properties one by
 * one on a token or a style slot. A format holds only numbers into the managers' font, source
 * style and tint tables, so those must be read first.
 */
#include "extensions/legacyio/vl3_char_formats.h"

#include "components/styles/draw_styles.h"
#include "components/values/scaled_value.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/legacyio/vl3_managers.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "text/styles/font_descriptor.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/legacyio/module_entry.h"

#include <string>

#include <iterator>

TClass CTransFntStylList::sClass(kCTransFntStylListClassTag, kCFixedListClassTag, 0,
                                 &CTransFntStylList::RegisterClass);

namespace {

// The style bits a format sets and clears, and the bits that the clearing mask may name.
constexpr uint32_t kVL3SetStyleBits = 0x1B;
// The underline bit 0x04 is in neither mask, because ApplyCharFormat sets underline as a property
// of its own.
constexpr uint32_t kVL3ClearableStyleBits = 0xA0E1B;
constexpr uint32_t kVL3UnderlineOn = 0x756E646C;  // 'undl'
constexpr uint32_t kVL3UnderlineOff = 0x2D2D2D2D; // '----'
constexpr uint32_t kTypeVL3Language = 0x34080;
constexpr int32_t kOnePoint = 0x10000;
// 0.5 in 16.16: the share of the text size by which a raised or lowered run moves.
constexpr int32_t kHalf = 0x8000;

// Region 0 has no row in this table, because VL3LanguageValue answers it before searching.
struct TRegionLanguage {
    int8_t region;
    uint16_t value;
};
constexpr TRegionLanguage kRegionLanguages[] = {
    {1, 0x4005}, {2, 0x4007}, {3, 0x8006},  {4, 12},      {5, 10},       {7, 9},
    {8, 13},     {9, 8},      {10, 0x800E}, {12, 0x8012}, {17, 11},      {19, 0x4006},
    {20, 15},    {24, 22},    {25, 1},      {49, 4},      {-12, 0x4012},
};

// Gives the entry of the language names list for a region. Unlike the language values, region 0
// has a row here; a region without one is named by kVL3OtherLanguageName.
struct TRegionName {
    int8_t region;
    int32_t entry;
};
constexpr TRegionName kRegionNames[] = {
    {0, 3},   {1, 4},   {2, 5},   {3, 6},   {4, 7},   {5, 8},   {7, 9},   {8, 10},  {9, 11},
    {10, 12}, {12, 13}, {17, 14}, {19, 15}, {20, 16}, {24, 17}, {25, 18}, {49, 19}, {-12, 1},
};
constexpr int32_t kVL3OtherLanguageName = 2;
constexpr int32_t kVL3TintWord = 6;
constexpr int32_t kVL3VariantWord = 7;
constexpr uint16_t kVL3NamedStyleBits = 0x1F;
constexpr uint16_t kVL3VariantStyleBits = 0x1E0;

// A string that the module's resources lack adds nothing, so a name may lack a word but is still
// built.
void ConcatModuleString(CStr* out, int16_t list, int32_t n) {
    TempRef<CStr> word(ResGetString(list, n, nullptr, LegacyModuleDomain()));
    if (word.Get()) out->Concat(*word.Get());
}

} // namespace

// Not a pure function: for a format with variant traits it advances a counter, so a second call
// for the same format gives another name. Call it once per style made.
void CTransFntStylList::StyleName(const TVL3CharFormat& format, CStr* out) {
    *out = CStr();
    const int32_t font = format.font == 0 ? managers->DefaultFont() : managers->FontAt(format.font);
    if (CFontDescriptor* descriptor = styles && font > 0 ? styles->FontAt(font) : nullptr) {
        TempRef<CStr> name(descriptor->DisplayName(nullptr));
        if (name.Get()) out->Concat(*name.Get());
    }
    // Rounds 16.16 to the nearest whole point: 12.5 points is 0xC8000, plus 0x8000 is 0xD0000,
    // which gives 13.
    const int32_t points = (format.size + 0x8000) >> 16;
    out->Concat(std::to_string(points).c_str());
    if (format.style & kVL3NamedStyleBits) {
        out->Concat(" ");
        // Bit n of the style word takes entry n + 1 of the word list, so 0x03 adds entries 1 and
        // 2.
        for (int bit = 0; bit < 5; ++bit)
            if (format.style & (1 << bit)) ConcatModuleString(out, kVL3StyleWordsList, bit + 1);
    }
    TVL3Tint tint;
    if (managers->ReadTint(format.color, &tint)) {
        TempRef<CStr> color(managers->ColorName(format.color));
        // Tints count in tenths of a percent here: 1000 is the full colour and needs no share,
        // while 455 puts "45" into the share text, as the division drops the rest.
        if (tint.tint != 1000) {
            TempRef<CStr> share(
                ResGetString(kVL3StyleWordsList, kVL3TintWord, nullptr, LegacyModuleDomain()));
            if (share.Get()) {
                const CStr percent(std::to_string(tint.tint / 10).c_str());
                share->ReplaceParam(&percent, 0);
                out->Concat(" ");
                out->Concat(*share.Get());
            }
            out->Concat(" ");
            if (color.Get()) out->Concat(*color.Get());
        } else if (tint.color != -1 && color.Get()) {
            out->Concat(" ");
            out->Concat(*color.Get());
        }
    }
    // The region code is narrowed to the signed byte the format stores, so that codes such as -12
    // compare equal.
    if (format.language != static_cast<int8_t>(managers->RegionCode())) {
        int32_t entry = kVL3OtherLanguageName;
        for (const TRegionName& r : kRegionNames)
            if (r.region == format.language) entry = r.entry;
        out->Concat(" ");
        ConcatModuleString(out, kVL3LanguageNamesList, entry);
    }
    if ((format.style & kVL3VariantStyleBits) || format.spacing != 0 || format.baseline != 0) {
        ConcatModuleString(out, kVL3StyleWordsList, kVL3VariantWord);
        const std::array<int32_t, 5> key = {format.font, points, format.color,
                                            format.style & kVL3NamedStyleBits, format.language};
        // The first format of a key gets the bare variant word, the next ones the word with 1, 2
        // and so on. Sizes that round to the same whole point share a counter.
        auto [at, first] = nameCounters.try_emplace(key, 0);
        if (!first) out->Concat(std::to_string(++at->second).c_str());
    }
}

// Region 0 combines the default variant with 7, so a variant of 0x4000 gives 0x4007. A region
// without a row gives 0.
uint16_t VL3LanguageValue(int8_t region, uint16_t defaultVariant) {
    if (region == 0) return static_cast<uint16_t>(defaultVariant | 7);
    for (const TRegionLanguage& entry : kRegionLanguages)
        if (entry.region == region) return entry.value;
    return 0;
}

// Lays the fields out high byte first without the padding the struct may have, so that equal
// formats have equal keys. A size of 12 points, 0xC0000, becomes the bytes 00 0C 00 00.
std::array<uint8_t, 14> TVL3CharFormat::Key() const {
    std::array<uint8_t, 14> key{};
    const uint32_t s = static_cast<uint32_t>(size);
    const uint8_t bytes[14] = {uint8_t(uint16_t(font) >> 8),
                               uint8_t(font),
                               uint8_t(s >> 24),
                               uint8_t(s >> 16),
                               uint8_t(s >> 8),
                               uint8_t(s),
                               uint8_t(style >> 8),
                               uint8_t(style),
                               uint8_t(uint16_t(spacing) >> 8),
                               uint8_t(spacing),
                               uint8_t(baseline),
                               uint8_t(language),
                               uint8_t(uint16_t(color) >> 8),
                               uint8_t(color)};
    std::copy(std::begin(bytes), std::end(bytes), key.begin());
    return key;
}

CTransFntStylList::CTransFntStylList(CVL3Managers* owner, CTextStyles* textStyles,
                                     bool createNamedStyles)
    : CFixedList(nullptr, 16, 0, 0, kFixedNoContainer, 0), managers(owner), styles(textStyles),
      named(createNamedStyles) {
    if (styles) styles->AddRef();
}

CTransFntStylList::~CTransFntStylList() {
    if (styles) {
        // The uses go back before the reference is released, since that reference may be the last
        // one keeping the styles alive. An index of 0 stands for a style that was not made and is
        // skipped.
        for (const auto& [key, index] : made)
            if (index > 0) styles->DeleteAt(index);
        styles->Release();
    }
}

// Only font, size and style word come from the source list; the other fields belong to the run's
// own reference.
TVL3CharFormat CTransFntStylList::FormatFor(const TVL3StyleRef& reference) const {
    TVL3CharFormat format;
    const TVL3SourceStyle source = managers->SourceStyle(reference.source);
    format.font = source.font;
    format.size = source.size;
    format.style = source.style;
    format.spacing = reference.spacing;
    format.baseline = reference.baseline;
    format.language = reference.language;
    format.color = reference.color;
    return format;
}

int32_t CTransFntStylList::CharStyleFor(const TVL3StyleRef& reference) {
    TVL3CharFormat format = FormatFor(reference);
    const auto found = made.find(format.Key());
    if (found != made.end()) return lastStyle = found->second;
    int32_t index = 0;
    if (named && styles) {
        // A named style of its own, which holds one use for the list.
        TempRef<CStr> name(new CStr);
        StyleName(format, name.Get());
        // The name has to be complete here, before ApplyCharFormat, which may change the format's
        // font and language.
        index = styles->AddStyleElement(kCCharStyleClassTag, 0, name.Get(), nullptr, 0);
        if (index > 0) {
            styles->UseFreeAt(index, true);
            TToken token;
            styles->MakeStyleToken(index, &token);
            managers->ApplyCharFormat(&format, &token, nullptr);
        }
    } else {
        // A variant of the default character style.
        index = styles ? styles->DefaultCharStyle() : 0;
        // ApplyCharFormat works on the slot and may leave another index in it, so the result is
        // read back from there.
        auto slot = static_cast<int16_t>(index);
        managers->ApplyCharFormat(&format, nullptr, &slot);
        index = slot;
    }
    made.emplace(format.Key(), index);
    return lastStyle = index;
}

// Sets the properties on the token or the slot, whichever the caller passes, and may correct the
// format itself. A failed property does not stop the later ones: each call stands before "&& ok",
// so it runs whatever ok holds, and the result is true only if all succeeded.
bool CVL3Managers::ApplyCharFormat(TVL3CharFormat* format, const TToken* token, int16_t* slot) {
    bool ok = true;
    // Font: a number outside the font map counts as 1, and the format keeps that.
    if (format->font < 0 || format->font > FontCount()) format->font = 1;
    const int32_t font = format->font == 0 ? defaultFont : FontAt(format->font);
    if (font != 0) {
        TValue value(kTypeTextStyleRef, uintptr_t(uint32_t(font)));
        ok = SetStyleProperty(kCharPropFont, &value, token, slot) && ok;
    }
    TValue size(kTypePoints, uintptr_t(uint32_t(format->size)));
    ok = SetStyleProperty(kCharPropSize, &size, token, slot) && ok;
    const uint32_t on = format->style & kVL3SetStyleBits;
    // With bold and underline (0x05) the first mask is 0x01 and the second 0xA0E1A: what is not
    // set is cleared explicitly, so nothing of those bits is inherited from the style below.
    const uint32_t masks[2] = {on, ~on & kVL3ClearableStyleBits};
    TValue bits(kTypeOnOffStyleBits, masks, static_cast<int16_t>(sizeof masks), false);
    ok = SetStyleProperty(kCharPropStyleBits, &bits, token, slot) && ok;
    TValue underline(kTypeEnumeration,
                     (format->style & kVL3StyleUnderline) ? kVL3UnderlineOn : kVL3UnderlineOff);
    ok = SetStyleProperty(kCharPropUnderline, &underline, token, slot) && ok;
    TMeasureValue spacing;
    // 1/256 point times 256 is 16.16. A spacing of 128, half a point, on condensed text gives
    // 0x8000 - 0x10000, or minus half a point.
    spacing.absolute = int32_t(format->spacing) * 256;
    if (format->style & kVL3StyleExtended) spacing.absolute += kOnePoint;
    if (format->style & kVL3StyleCondensed) spacing.absolute -= kOnePoint;
    spacing.absoluteType = kTypePoints;
    spacing.choice = kMeasureAbsolute;
    TValue spacingValue(kTypeMeasureValue, &spacing, static_cast<int16_t>(sizeof spacing), false);
    ok = SetStyleProperty(kCharPropTracking, &spacingValue, token, slot) && ok;
    const bool raised = (format->style & kVL3StyleRaised) != 0;
    const bool lowered = (format->style & kVL3StyleLowered) != 0;
    // The baseline offset as the styles keep it: an absolute amount, or half the size up or
    // down as a relative one.
    const int32_t offset = int32_t(format->baseline) * kOnePoint;
    TMeasureValue baseline;
    baseline.absoluteType = kTypePoints;
    baseline.choice = kMeasureAbsolute;
    if (!raised && !lowered) {
        // The file counts the offset in the opposite direction to the styles, hence the minus.
        baseline.absolute = -offset;
    } else if (offset != 0) {
        const int32_t half = format->size / 2;
        // Raised 12-point text with a baseline of 2 gets 6 - 2 = 4 points. Raised wins if both
        // bits are set.
        baseline.absolute = (raised ? half : -half) - offset;
    } else {
        // Without an offset of its own the shift stays relative, as a share of the size and not as
        // fixed points.
        baseline.choice = kMeasureRelative;
        baseline.relative = raised ? kHalf : -kHalf;
    }
    TValue baselineValue(kTypeMeasureValue, &baseline, static_cast<int16_t>(sizeof baseline),
                         false);
    ok = SetStyleProperty(kCharPropBaselineOffset, &baselineValue, token, slot) && ok;
    uint16_t language = VL3LanguageValue(format->language, defaultLanguageVariant);
    // Under the older variant region 0 is treated as region 2, whose value is 0x4007, and the
    // format is changed to match.
    if (format->language == 0 && defaultLanguageVariant == kVL3OlderLanguageVariant) {
        language = VL3LanguageValue(2, 0);
        format->language = 2;
    }
    TValue languageValue(kTypeVL3Language, uintptr_t(language));
    ok = SetStyleProperty(kCharPropLanguage, &languageValue, token, slot) && ok;
    // The colour: the draw style of the format's tint entry, which a character style takes as
    // the fill it chooses. Without colours in the file (or for an empty entry) the text keeps
    // the style's own colour.
    if (TintCount() > 0) {
        // The TintCount test around this matters: with no tints TintStyle answers 1, which would
        // colour the text with style 1.
        if (const int32_t fill = TintStyle(format->color); fill > 0) {
            TValue color(kTypeDrawStyleIndex, uintptr_t(uint32_t(fill)));
            ok = SetStyleProperty(kFillPropNamed, &color, token, slot) && ok;
        }
    }
    return ok;
}
