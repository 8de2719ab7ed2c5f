// Reference descriptors of spreadsheet cells, ranges and names: the records by which formulas
// and other components refer into a sheet. Their component kind is the class tag of the sheet
// contents; the data are a cell (column, row, plane), a range (column end, row end, column
// start, row start, plane start, plane end; ends exclusive) or a name in UTF-16, each as 16-bit
// units.
#pragma once

#include <cstdint>

struct TReferenceDesc;

constexpr uint32_t kSpReferenceComponent = 0x1645042; // the class tag of CSpContents
constexpr uint32_t kSpRefKindCell = 0x1653840;
constexpr uint32_t kSpRefKindRange = 0x1659840;
constexpr uint32_t kSpRefKindName = 0xC8042;

constexpr int kSpCellWords = 3;
constexpr int kSpRangeWords = 6;

// Absolute marks of a reference: 0x1, 0x2, 0x4 for the first corner's column, row and plane,
// 0x8, 0x10, 0x20 for the second corner's.
constexpr uint16_t kSpRefAbsoluteFirst = 0x07;
constexpr uint16_t kSpRefSecondCornerMarks = 0x18; // a cell has no column or row end
constexpr uint16_t kSpRefNameFlags = 0x3F;
// The whole-row or whole-column mark of a coordinate.
constexpr int16_t kSpWholeLineMark = 32700;

// A new descriptor (freed with TReferenceDesc::Free) of the cell when one is given (its flags
// without 0x8 and 0x10), else of the range; null when neither is given.
TReferenceDesc* MakeSpReferenceDesc(const int16_t* cell, const int16_t* range, uint16_t flags);
// A descriptor written in the other byte order: swaps its 16-bit units (3 for a cell, 6 for a
// range, every character of a name, never past its data) and clears the mark.
void SpSwapRefDesc(TReferenceDesc* desc);
// Converts a reference of the old descriptor format (kind 1 a name, 2 a cell, 3 a range) into a
// new descriptor; null for another kind or for short or malformed data.
TReferenceDesc* ConvertOldSpReference(uint8_t kind, const void* data, int32_t length);
