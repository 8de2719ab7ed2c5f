// TColRowFormState: the forms of all lines of a range of columns or rows gathered into one, so
// that a property of the lines (their size, margins, size modes, page-break and hidden flags)
// can be answered for the whole range at once.
#pragma once

#include "extensions/Spreadsheet/contents/sp_contents.h"

class TValueList;

// Properties of lines: sizes, margins and alignment positions of columns and of rows, size
// modes, page-break marks and hidden lines.
constexpr uint32_t kPropColumnWidth = 0x0146089A;
constexpr uint32_t kPropRowHeight = 0x014608AA;
constexpr uint32_t kPropColumnLeadMargin = 0x0164513A;
constexpr uint32_t kPropColumnAlignPos = 0x0164514A;
constexpr uint32_t kPropColumnTrailMargin = 0x0164515A;
constexpr uint32_t kPropRowLeadMargin = 0x0164516A;
constexpr uint32_t kPropRowAlignPos = 0x0164517A;
constexpr uint32_t kPropRowTrailMargin = 0x0164518A;
constexpr uint32_t kPropColumnSizeMode = 0x0164512A;
constexpr uint32_t kPropRowSizeMode = 0x0164511A;
constexpr uint32_t kPropPageBreak = 0x016452AA;
constexpr uint32_t kPropColumnHidden = 0x0164535A;
constexpr uint32_t kPropRowHidden = 0x0164534A;
// Value types of the sizes of columns and of rows.
constexpr uint32_t kTypeColumnSize = 0x01493800;
constexpr uint32_t kTypeRowSize = 0x01494000;
// Size modes.
constexpr uint32_t kSizeModeFixed = 0x66697864;    // 'fixd'
constexpr uint32_t kSizeModeAuto = 0x4175746F;     // 'Auto'
constexpr uint32_t kSizeModeAutoIgnore = 0x41754967; // 'AuIg'
// Flags of a line's form beyond automatic and hidden.
constexpr uint16_t kColRowAutoIgnore = 0x02;
constexpr uint16_t kColRowPageBreak = 0x08;
constexpr uint16_t kColRowFixedAuto = 0x10;

struct TColRowFormState {
    TColRowForm form; // the first line's; an int32 that differs between lines is INT32_MAX
    bool fixedSize = false;
    bool automatic = false;
    bool automaticIgnore = false;
    bool breakClear = false;
    bool breakSet = false;
    bool hiddenSet = false;
    bool hiddenClear = false;
    bool rows = false;

    // Appends the answer to the list and answers 0, or kStatusPropertyRefused (refused).
    int32_t GetProperty(uint32_t tag, TValueList* out) const;
    // Joins one line's form in.
    void Add(const TColRowForm& line, bool first);
};

// The state of the lines of the range's columns (rows: its rows).
TColRowFormState GetCRProperties(CSpContents* sheet, const T3DRange& range, bool rows);
