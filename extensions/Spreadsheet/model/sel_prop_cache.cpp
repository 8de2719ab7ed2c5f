// The gathered properties of a selection's cells: cell styles folded into flags of the codes
// seen, and the answers given from them.
#include "extensions/Spreadsheet/model/sel_prop_cache.h"

#include "calc/format/format_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"

namespace {

// What the text styles say of a property: a character property, a paragraph property.
constexpr uint16_t kTextInfoCharacter = 0x1;
constexpr uint16_t kTextInfoParagraph = 0x2;

// The seen-flags, in their order: the horizontal alignments, the vertical ones, the entry
// kinds, the protections (the first 'nmod' is never set), the visibilities, the three switches
// true and false, the rotations and the vertical orientation true and false.
enum : int {
    kSeenAlign = 0,      // 7: 'gnrl' 'left' 'cent' 'rght' 'dcAl' 'full' 'fful'
    kSeenVertical = 7,   // 5: 'VStd' 'VTop' 'VCet' 'VBot' 'VBas'
    kSeenEntry = 12,     // 4: 'Auto' 'Cont' 'Text' 'WTxt'
    kSeenProtect = 16,   // 6: 'modf' 'FoPr' 'fpro' 'FFPr' 'nmod' 'nmod'
    kSeenVisible = 22,   // 3: 'onSc' 'oSiP' 'noWh'
    kSeenZeroEmpty = 25, // true, false
    kSeenFormulaFormat = 27,
    kSeenRelief = 29,
    kSeenRotation = 31, // 4: '0000' '0090' '0180' '0270'
    kSeenUpright = 35,  // true, false
};
static_assert(kSeenUpright + 2 == TSpSelPropCache::kSeenCount);

constexpr uint32_t kAlignCodes[] = {0x676E726C, 0x6C656674, 0x63656E74, 0x72676874,
                                    0x6463416C, 0x66756C6C, 0x6666756C};
constexpr uint32_t kVerticalCodes[] = {0x56537464, 0x56546F70, 0x56436574, 0x56426F74, 0x56426173};
constexpr uint32_t kEntryAuto = 0x4175746F, kEntryCont = 0x436F6E74, kEntryText = 0x54657874,
                   kEntryWText = 0x57547874;
constexpr uint32_t kProtectCodes[] = {0x6D6F6466, 0x466F5072, 0x6670726F,
                                      0x46465072, 0x6E6D6F64, 0x6E6D6F64};
constexpr uint32_t kVisibleCodes[] = {0x6F6E5363, 0x6F536950, 0x6E6F5768};
constexpr uint32_t kRotationCodes[] = {0x30303030, 0x30303930, 0x30313830, 0x30323730};

// The kinds of cell contents in the order they are answered, each with the cell kinds behind it.
struct TKindCode {
    uint32_t code;
    uint16_t kinds;
};
constexpr TKindCode kKindCodes[] = {
    {0x4E756D62, (1u << kCellKindFixed) | (1u << kCellKindDouble)}, // 'Numb'
    {0x44617465, 1u << kCellKindDate},                              // 'Date'
    {0x54696D65, 1u << kCellKindTime},                              // 'Time'
    {0x53747267, 1u << kCellKindText},                              // 'Strg'
    {0x52547874, 1u << kCellKindSmallText},                         // 'RTxt'
    {0x57547874, 1u << kCellKindSmallText2},                        // 'WTxt'
    {0x436F6E74, 1u << kCellKindTenant},                            // 'Cont'
    {0x6572726F, 1u << kCellKindError},                             // 'erro'
};

void AddCode(TValue* answer, uint32_t code) {
    answer->AddToList(kTypeEnumeration, static_cast<uintptr_t>(code), false);
}

void AddCodes(TValue* answer, const bool* seen, const uint32_t* codes, int count) {
    for (int i = 0; i < count; ++i)
        if (seen[i]) AddCode(answer, codes[i]);
}

void AddBoolean(TValue* answer, const bool* seen) {
    if (seen[0]) answer->AddToList(kTypeBoolean, static_cast<uintptr_t>(1), false);
    if (seen[1]) answer->AddToList(kTypeBoolean, static_cast<uintptr_t>(0), false);
}

} // namespace

void TSpSelPropCache::ClearCellProperties() {
    textStyles.FlushList();
    styleTexts.FlushList();
    paragraphStyles.FlushList();
    formats.FlushList();
    values = TValue();
    for (bool& s : seen)
        s = false;
    kinds = 0;
    summary = 0;
    defaultText = false;
}

void TSpSelPropCache::AddCellStyle(const TCellStyle& style) {
    styleTexts.InsertStyleIndex(style.charStyle);
    if (style.charStyle <= 0) defaultText = true;
    formats.InsertStyleIndex(style.numberFormat);
    const uint32_t f = style.flags;
    const uint32_t align = f & 0x7;
    if (align < 7) seen[kSeenAlign + align] = true;
    const uint32_t vertical = (f >> 18) & 0x7;
    if (vertical < 5) seen[kSeenVertical + vertical] = true;
    // A rotation reads as a code only while the bit inside its mask is clear.
    if (!(f & 0x8000)) seen[kSeenRotation + ((f >> 16) & 0x3)] = true;
    const uint32_t entry = (f >> 4) & 0x3;
    seen[kSeenEntry + (entry == 2 ? 2 : entry == 3 ? 3 : 0)] = true;
    const uint32_t protect = f & kStyleProtectionMask;
    if (protect == 0)
        seen[kSeenProtect] = true;
    else if (protect == 0x380)
        seen[kSeenProtect + 5] = true;
    else if (protect == 0x180)
        seen[kSeenProtect + 3] = true;
    else {
        if (protect & 0x080) seen[kSeenProtect + 1] = true;
        if (protect & 0x100) seen[kSeenProtect + 2] = true;
    }
    const uint32_t visible = (f >> 10) & 0x3;
    seen[kSeenVisible + (visible == 1 ? 0 : visible == 3 ? 2 : 1)] = true;
    seen[kSeenZeroEmpty + ((f & kStyleZeroAsEmpty) ? 0 : 1)] = true;
    seen[kSeenFormulaFormat + ((f & kStyleFormulaFormat) ? 0 : 1)] = true;
    seen[kSeenRelief + ((f & kStyleKeepFormula) ? 0 : 1)] = true;
    seen[kSeenUpright + ((f & kStyleVerticalText) ? 0 : 1)] = true;
    if ((summary & (kSpSummaryGrows | kSpSummaryFlat)) != (kSpSummaryGrows | kSpSummaryFlat))
        summary |= style.GrowsVertically() ? kSpSummaryGrows : kSpSummaryFlat;
}

int32_t TSpSelPropCache::GetStyleProperty(uint32_t tag, TValue* answer,
                                          CSpContents* contents) const {
    CMivoDocument* document = contents ? contents->MivoDocument() : nullptr;
    CTextStyles* texts = document ? document->TextStyles() : nullptr;
    switch (tag) {
    case kPropCellHorizontalAlign:
        AddCodes(answer, seen + kSeenAlign, kAlignCodes, 7);
        if (texts && paragraphStyles.Count() > 0)
            texts->GetStylePropertyForList(&paragraphStyles, tag, answer);
        return 0;
    case kPropCellVerticalAlign:
        AddCodes(answer, seen + kSeenVertical, kVerticalCodes, 5);
        return 0;
    case kPropCellEntryKind:
        if (seen[kSeenEntry]) AddCode(answer, kEntryAuto);
        if (seen[kSeenEntry + 2]) AddCode(answer, kEntryText);
        if (seen[kSeenEntry + 3]) AddCode(answer, kEntryWText);
        if (seen[kSeenEntry + 1]) AddCode(answer, kEntryCont);
        return 0;
    case kPropCellProtection:
        AddCodes(answer, seen + kSeenProtect, kProtectCodes, 6);
        return 0;
    case kPropCellVisibility:
        AddCodes(answer, seen + kSeenVisible, kVisibleCodes, 3);
        return 0;
    case kPropCellRotation:
        AddCodes(answer, seen + kSeenRotation, kRotationCodes, 4);
        return 0;
    case kPropZeroAsEmpty:
        AddBoolean(answer, seen + kSeenZeroEmpty);
        return 0;
    case kPropCellFormulaFormat:
        AddBoolean(answer, seen + kSeenFormulaFormat);
        return 0;
    case kPropCellProtectionRelief:
        AddBoolean(answer, seen + kSeenRelief);
        return 0;
    case kPropCellVerticalText:
        AddBoolean(answer, seen + kSeenUpright);
        return 0;
    case kPropSpCellContentKinds:
        for (const TKindCode& k : kKindCodes)
            if (kinds & k.kinds) AddCode(answer, k.code);
        // Empty cells, and parts without cells, have no kind.
        if (kinds & ((1u << kCellKindNone) | (1u << kCellKindCovered)))
            answer->AddToList(kTypeInt32, static_cast<uintptr_t>(0), false);
        return 0;
    case kPropSpFormatValue:
        *answer = values;
        return 0;
    case kPropValueFormat: {
        CFormatList* list = contents ? contents->NumberFormats() : nullptr;
        return list ? list->GetStylePropertyForList(&formats, tag, answer) : kStatusPropertyRefused;
    }
    default:
        break;
    }
    const uint16_t info = CTextStyles::TextStylesInfo(tag);
    if (!texts) return kStatusPropertyRefused;
    if (info & kTextInfoCharacter) {
        TStyleIndexList shown;
        shown.InsertStyles(&styleTexts);
        if (defaultText)
            if (CStyle* standard = texts->DefaultSheet(kCCharStyleClassTag))
                shown.InsertStyleIndex(static_cast<int16_t>(standard->Index()));
        const int32_t status = texts->GetStylePropertyForList(&shown, tag, answer);
        if (status != kStatusPropertyRefused) return status;
    }
    if ((info & kTextInfoParagraph) && paragraphStyles.Count() > 0)
        return texts->GetStylePropertyForList(&paragraphStyles, tag, answer);
    return kStatusPropertyRefused;
}
