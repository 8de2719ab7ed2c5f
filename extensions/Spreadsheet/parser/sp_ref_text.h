// Reference texts of a sheet: cells and ranges written in A1 or R1C1 notation with their
// absolute marks (character set 6 of the reference characters), and the cycling of the marks
// of the references in a stretch of formula text while the user edits it.
#pragma once

#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>
#include <string>

struct TSpRefCharacters;

// The flag of a reference text request for R1C1 notation.
constexpr uint16_t kTextRC = 0x0001;

// The characters the texts are written with: those of the shared A1 parser, else the built-in.
const TSpRefCharacters& SpRefCharacters();

// The cell's text relative to the receiver cell (null: none); flags are reference flags (the
// absolute marks 0x07). A plane prefix is written when the plane differs from the receiver's.
void SpAppendCellText(const T3DCoords& cell, uint16_t flags, const T3DCoords* receiver, bool rc,
                      std::u16string* out);
// The range's text (ends exclusive; whole dimensions start at 32700); marks 0x3F.
void SpAppendRangeText(const T3DRange& range, uint16_t flags, const T3DCoords* receiver, bool rc,
                       std::u16string* out);
// Column letters of a column number (1-based).
std::u16string SpColumnLetters(int32_t column);
// The column number (1-based) that letters of the column alphabet name, small letters read as
// capitals; 0 for any other text or a column past the sheet's last.
int32_t SpColumnNumber(const std::u16string& letters);

// Rewrites the references between start and end of the text with the next form of their marks:
// A1 none, both, row, column, none again; R1C1 relative parts absolute and absolute ones
// relative to the formula cell (without it R1C1 texts stay). The rewritten stretch runs from the
// start of the first reference to the end (or the end of the last reference behind it); its
// bounds (0-based, end exclusive) into *outStart and *outEnd, both 0 when there is none.
void SpTransformReferences(const std::u16string& text, int32_t start, int32_t end, bool rc,
                           const T3DCoords* cell, std::u16string* out, int32_t* outStart,
                           int32_t* outEnd);
