// The style of a cell: its character style, its number format and a word of flags. The
// cell-style matrix gives one to every cell of a sheet.
#pragma once

#include <cstdint>

constexpr uint32_t kTCellStyleRecordType = 0x01655840;

// Flags of a cell style.
constexpr uint32_t kStyleValueTypeMask = 0x00000030; // 'Auto' 0x00/0x10, 'Text' 0x20, 'WTxt' 0x30
constexpr uint32_t kStyleValueTypeText = 0x00000020;
constexpr uint32_t kStyleValueTypeWrapped = 0x00000030;
constexpr uint32_t kStyleFixedFormat = 0x00000080; // the number format is not matched
constexpr uint32_t kStyleFormulaProtected = 0x00000100;
constexpr uint32_t kStyleContentsProtected = 0x00000200;
constexpr uint32_t kStyleZeroAsEmpty = 0x00001000;   // a text cell leaves a zero empty
constexpr uint32_t kStyleFormulaFormat = 0x00002000; // formulas take the cell's format
constexpr uint32_t kStyleKeepFormula = 0x00004000;   // a value keeps the cell's formula
constexpr uint32_t kStyleVerticalText = 0x00200000;
constexpr uint32_t kStyleWrap = 0x00400000;

#pragma pack(push, 2)
struct TCellStyle {
    int16_t charStyle = 0;
    int16_t numberFormat = 0;
    uint32_t flags = 0;

    uint32_t ValueTypeBits() const { return flags & kStyleValueTypeMask; }
    bool operator==(const TCellStyle&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TCellStyle) == 8, "a cell style is stored in 8 bytes");
