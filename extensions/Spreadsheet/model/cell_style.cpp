#include "extensions/Spreadsheet/model/cell_style.h"

#include "core/kernel/value.h"
#include "core/kernel/object.h"

namespace {

struct TStyleBool {
    uint32_t tag;
    uint32_t bit;
};
constexpr TStyleBool kStyleBools[] = {
    {kPropCellFormulaFormat, kStyleFormulaFormat},
    {kPropZeroAsEmpty, kStyleZeroAsEmpty},
    {kPropCellProtectionRelief, kStyleKeepFormula},
    {kPropCellVerticalText, kStyleVerticalText},
    {kPropCellWrapFlag, kStyleWrap},
};

// A four-character code and what it writes over which bits.
struct TStyleCode {
    uint32_t code;
    uint32_t mask;
    uint32_t bits;
};
constexpr uint32_t kAlignMask = 0x00000007;
constexpr uint32_t kProtectMask = 0x000003C0;
constexpr uint32_t kVisibleMask = 0x00000C00;
constexpr uint32_t kRotateMask = 0x00038000;
constexpr uint32_t kVerticalMask = 0x001C0000;
constexpr uint32_t kVerticalBaseline = 4u << 18;
constexpr TStyleCode kStyleCodes[] = {
    {0x676E726C, kAlignMask, 0},                               // 'gnrl'
    {0x6C656674, kAlignMask, 1},                               // 'left'
    {0x63656E74, kAlignMask, 2},                               // 'cent'
    {0x72676874, kAlignMask, 3},                               // 'rght'
    {0x6463416C, kAlignMask, 4},                               // 'dcAl'
    {0x66756C6C, kAlignMask, 5},                               // 'full'
    {0x6666756C, kAlignMask, 6},                               // 'fful'
    {0x4175746F, kStyleValueTypeMask, 0},                      // 'Auto'
    {0x436F6E74, kStyleValueTypeMask, 0},                      // 'Cont'
    {0x54657874, kStyleValueTypeMask, kStyleValueTypeText},    // 'Text'
    {0x57547874, kStyleValueTypeMask, kStyleValueTypeWrapped}, // 'WTxt'
    {0x6D6F6466, kProtectMask, 0},                             // 'modf'
    {0x466F5072, kProtectMask, 0x080},                         // 'FoPr'
    {0x6670726F, kProtectMask, 0x100},                         // 'fpro'
    {0x46465072, kProtectMask, 0x180},                         // 'FFPr'
    {0x6E6D6F64, kProtectMask, 0x380},                         // 'nmod'
    {0x6F536950, kVisibleMask, 0},                             // 'oSiP'
    {0x6F6E5363, kVisibleMask, 1u << 10},                      // 'onSc'
    {0x6E6F5768, kVisibleMask, 3u << 10},                      // 'noWh'
    {0x30303030, kRotateMask, 0},                              // '0000'
    {0x30303930, kRotateMask, 1u << 16},                       // '0090'
    {0x30313830, kRotateMask, 2u << 16},                       // '0180'
    {0x30323730, kRotateMask, 3u << 16},                       // '0270'
    {0x56537464, kVerticalMask, 0},                            // 'VStd'
    {0x56546F70, kVerticalMask, 1u << 18},                     // 'VTop'
    {0x56436574, kVerticalMask, 2u << 18},                     // 'VCet'
    {0x56426F74, kVerticalMask, 3u << 18},                     // 'VBot'
    {0x56426173, kVerticalMask, kVerticalBaseline},            // 'VBas'
};

} // namespace

bool TCellStyle::IsCellStyleProp(uint32_t tag) {
    switch (tag) {
    case kPropCellHorizontalAlign:
    case kPropCellEntryKind:
    case kPropCellProtection:
    case kPropCellVisibility:
    case kPropCellRotation:
    case kPropCellVerticalAlign:
    case kPropZeroAsEmpty:
    case kPropCellFormulaFormat:
    case kPropCellProtectionRelief:
    case kPropCellVerticalText:
    case kPropCellWrapFlag:
        return true;
    default:
        return false;
    }
}

void TCellStyle::SetCellStyleAsEnum(uint32_t code) {
    for (const TStyleCode& c : kStyleCodes)
        if (c.code == code) {
            flags = (flags & ~c.mask) | c.bits;
            return;
        }
}

int32_t TCellStyle::CheckProtection(uint32_t what, uint32_t* found) const {
    if (found) *found = 0;
    const uint32_t held = flags & kStyleProtectionMask & what;
    if (!held) return 0;
    if (found) *found = held;
    if (held == kStyleFormatProtected) return kStatusCellFormatProtected;
    if (held == kStyleFormulaProtected) return kStatusCellFormulaProtected;
    if (held == (kStyleFormatProtected | kStyleFormulaProtected))
        return kStatusCellFormatFormulaProtected;
    return kStatusCellProtected;
}

int32_t TCellStyle::SetProperty(uint32_t tag, const TValue* value) {
    if (!IsCellStyleProp(tag)) return kStatusPropertyRefused;
    const uint32_t before = flags;
    const TStyleBool* boolean = nullptr;
    for (const TStyleBool& b : kStyleBools)
        if (b.tag == tag) boolean = &b;
    const uint32_t payload = value ? static_cast<uint32_t>(value->payload) : 0;
    if (boolean)
        flags = payload ? flags | boolean->bit : flags & ~boolean->bit;
    else
        SetCellStyleAsEnum(payload);
    if (flags == before) return 0;
    if (GrowsVertically() && (flags & kVerticalMask) == kVerticalBaseline) {
        if (tag == kPropCellVerticalAlign) {
            flags = before;
            return kStatusCellStyleVerticalBaseline;
        }
        if (tag == kPropCellVerticalText || tag == kPropCellRotation) flags &= ~kVerticalMask;
    }
    return kStatusCellStyleChanged;
}
