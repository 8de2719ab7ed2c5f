// The style of a cell: its character style, its number format and a word of flags. The
// cell-style matrix gives one to every cell of a sheet.
#pragma once

#include <cstdint>

class TValue;

constexpr uint32_t kTCellStyleRecordType = 0x01655840;

// Flags of a cell style.
constexpr uint32_t kStyleValueTypeMask = 0x00000030; // 'Auto' 0x00/0x10, 'Text' 0x20, 'WTxt' 0x30
constexpr uint32_t kStyleValueTypeText = 0x00000020;
constexpr uint32_t kStyleValueTypeWrapped = 0x00000030;
constexpr uint32_t kStyleFormatProtected = 0x00000080; // the cell's formatting stays as it is
constexpr uint32_t kStyleFormulaProtected = 0x00000100;
constexpr uint32_t kStyleContentsProtected = 0x00000200;
// The four protection bits, taken as a whole.
constexpr uint32_t kStyleProtectionMask = 0x000003C0;
constexpr uint32_t kStyleZeroAsEmpty = 0x00001000;   // a text cell leaves a zero empty
constexpr uint32_t kStyleFormulaFormat = 0x00002000; // formulas take the cell's format
constexpr uint32_t kStyleKeepFormula = 0x00004000;   // a value keeps the cell's formula
constexpr uint32_t kStyleVerticalText = 0x00200000;
constexpr uint32_t kStyleWrap = 0x00400000;
// The properties a cell style keeps itself besides its visibility and zero suppression: the
// alignments, the entry kind, protection, rotation, the formula-format and protection-relief
// switches, vertical text and the wrap flag.
constexpr uint32_t kPropCellHorizontalAlign = 0x0147501A;
constexpr uint32_t kPropCellEntryKind = 0x016451CA;
constexpr uint32_t kPropCellProtection = 0x016450DA;
constexpr uint32_t kPropCellRotation = 0x016450CA;
constexpr uint32_t kPropCellVerticalAlign = 0x0164522A;
constexpr uint32_t kPropCellFormulaFormat = 0x016450AA;
constexpr uint32_t kPropCellProtectionRelief = 0x0164524A;
constexpr uint32_t kPropCellVerticalText = 0x014608BA;
constexpr uint32_t kPropCellWrapFlag = 0x0147552A;
// The visibility field (two bits from bit 10) and its codes for a cell not printed (drawn on
// screen only) and for a cell never drawn.
constexpr uint32_t kStyleVisibilityShift = 10;
constexpr uint32_t kStyleVisibilityMask = 0x3;
constexpr uint32_t kStyleNotPrinted = 1;
constexpr uint32_t kStyleNeverDrawn = 3;
// The properties of whether a cell's value is shown.
constexpr uint32_t kPropCellVisibility = 0x016450EA;
constexpr uint32_t kPropZeroAsEmpty = 0x016450FA;
// The horizontal alignment in the low three bits.
constexpr uint32_t kStyleAlignMask = 0x00000007;
constexpr uint32_t kStyleAlignGeneral = 0; // 'gnrl'
constexpr uint32_t kStyleAlignLeft = 1;    // 'left'
constexpr uint32_t kStyleAlignCentre = 2;  // 'cent'
constexpr uint32_t kStyleAlignRight = 3;   // 'rght'
constexpr uint32_t kStyleAlignDecimal = 4; // 'dcAl'
constexpr uint32_t kStyleAlignFull = 5;    // 'full'
constexpr uint32_t kStyleAlignFilled = 6;  // 'fful'
// The rotation quadrant (0, 90, 180, 270 degrees) in two bits from bit 16.
constexpr int kStyleRotationShift = 16;
// The vertical alignment in three bits from bit 18.
constexpr int kStyleVerticalAlignShift = 18;
constexpr uint32_t kStyleVAlignStandard = 0; // 'VStd'
constexpr uint32_t kStyleVAlignTop = 1;      // 'VTop'
constexpr uint32_t kStyleVAlignCentre = 2;   // 'VCet'
constexpr uint32_t kStyleVAlignBottom = 3;   // 'VBot'
constexpr uint32_t kStyleVAlignBaseline = 4; // 'VBas'

// A baseline vertical alignment for a cell whose text runs vertically.
constexpr int32_t kStatusCellStyleVerticalBaseline = static_cast<int32_t>(0x81475028);
constexpr int32_t kStatusCellStyleChanged = 0x0003C028;
// Refusals of CheckProtection: formatting, formula, both, anything else protected.
constexpr int32_t kStatusCellFormatProtected = static_cast<int32_t>(0x816450E8);
constexpr int32_t kStatusCellFormulaProtected = static_cast<int32_t>(0x816450F8);
constexpr int32_t kStatusCellFormatFormulaProtected = static_cast<int32_t>(0x81645108);
constexpr int32_t kStatusCellProtected = static_cast<int32_t>(0x81645068);

#pragma pack(push, 2)
struct TCellStyle {
    int16_t charStyle = 0;
    int16_t numberFormat = 0;
    uint32_t flags = 0;

    uint32_t ValueTypeBits() const { return flags & kStyleValueTypeMask; }
    uint32_t HorizontalAlign() const { return flags & kStyleAlignMask; }
    uint32_t VerticalAlign() const { return (flags >> kStyleVerticalAlignShift) & 7; }
    bool VerticalOrientation() const { return (flags & kStyleVerticalText) != 0; }
    // The rotation quadrant as stored (keep), or as the text shows it: vertical orientation
    // already stands the characters on end, so the shown rotation is one quadrant less.
    int DisplayRotation(bool keep) const {
        const int q = static_cast<int>((flags >> kStyleRotationShift) & 3);
        return keep || !VerticalOrientation() ? q : (q + 3) & 3;
    }
    // An odd rotation without vertical orientation, or an even one with it.
    bool GrowsVertically() const { return ((flags >> 21) & 1) != ((flags >> 16) & 1); }
    // Whether the tag is one of the eleven properties a cell style keeps itself.
    static bool IsCellStyleProp(uint32_t tag);
    // Writes the field that the four-character code belongs to; any other code changes nothing.
    void SetCellStyleAsEnum(uint32_t code);
    // Sets a cell-style property from the value (a boolean or an enumeration): 0 unchanged,
    // kStatusCellStyleChanged, kStatusCellStyleVerticalBaseline refused; kStatusPropertyRefused
    // for a tag that is no cell-style property (formats and text styles are not kept here).
    int32_t SetProperty(uint32_t tag, const TValue* value);
    // Whether the style lets the changes `what` (protection bits) be made: 0, or the refusal
    // for the protection bits it holds of them, written to `found` when given.
    int32_t CheckProtection(uint32_t what, uint32_t* found) const;
    bool operator==(const TCellStyle&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TCellStyle) == 8, "a cell style is stored in 8 bytes");
