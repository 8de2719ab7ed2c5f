// Reference descriptors of spreadsheet cells, ranges and names: the records by which formulas
// and other components refer into a sheet. Their component kind is the class tag of the sheet
// contents; the data are a cell (column, row, plane), a range (column end, row end, column
// start, row start, plane start, plane end; ends exclusive) or a name in UTF-16, each as 16-bit
// units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CObject;
class CSpNameDict;
struct T3DCoords;
struct TReferenceDesc;
struct TRefRange;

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
// The reference kind bits of the flags, which equal descriptors may differ in.
constexpr uint16_t kSpRefKindBits = 0x01C0;
// The entry number in a name's reference word.
constexpr uint32_t kSpEntryNumberMask = 0x00FFFFFF;
// The longest name a name descriptor carries (its data size is 16-bit).
constexpr size_t kSpLongestNameChars = 0x7FFF;
// The whole-row or whole-column mark of a coordinate.
constexpr int16_t kSpWholeLineMark = 32700;

// A new descriptor (freed with TReferenceDesc::Free) of the cell when one is given (its flags
// without 0x8 and 0x10), else of the range; null when neither is given.
TReferenceDesc* MakeSpReferenceDesc(const int16_t* cell, const int16_t* range, uint16_t flags);
// A descriptor written in the other byte order: swaps its 16-bit units (3 for a cell, 6 for a
// range, every character of a name, never past its data) and clears the mark.
void SpSwapRefDesc(TReferenceDesc* desc);
// A name descriptor of the dictionary's name at the number (the name in UTF-16 as the data);
// null when there is no such name or it is empty or blank.
TReferenceDesc* SpMakeNameDesc(CSpNameDict* names, int32_t number, uint16_t flags);
// Equal when kinds, data sizes, flags (without the reference kind 0x01C0) and data match; a
// descriptor in the other byte order is made native first.
bool SpEqualRefDescs(TReferenceDesc* a, TReferenceDesc* b);
// The reference of a descriptor of the sheet contents `component`: its kind (0 when it reads as
// nothing: another component kind, too little data, an odd or empty name, a name the sheet does
// not know), its range (a cell as its one-cell range; a name as its reference entry's range,
// the name's number in the tag) and its flags. A descriptor in the other byte order is made
// native first.
uint32_t SpReadRefDesc(TReferenceDesc* desc, CObject* component, TRefRange* out, uint16_t* flags);
// The text of a cell or range reference as read by SpReadRefDesc (`kind`, `ref`, `flags`),
// written relative to the receiver cell (null: none), in R1C1 notation with `rc`; false (nothing
// written) for a name, nothing, or a cell or range outside the sheet.
bool SpAppendRefText(uint32_t kind, const TRefRange& ref, uint16_t flags, const T3DCoords* receiver,
                     bool rc, std::u16string* out);
// Moves the relative parts of a cell or range descriptor by the offset (column, row, plane);
// absolute parts and whole-line marks stay, a cell moves its one corner, and with the second
// plane's mark 0x20 the second plane stays. False when nothing was written.
bool SpRelocateRefDesc(TReferenceDesc* desc, const int16_t offset[3]);
// Converts a reference of the old descriptor format (kind 1 a name, 2 a cell, 3 a range) into a
// new descriptor; null for another kind or for short or malformed data.
TReferenceDesc* ConvertOldSpReference(uint8_t kind, const void* data, int32_t length);
