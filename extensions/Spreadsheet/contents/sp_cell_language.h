// The language and character style of a cell's text, as the text services read them: from the
// character style of the cell's cell style in the document's text styles.
#pragma once

#include <cstdint>

class CSpContents;
class CTextStyles;
struct T3DCoords;

// The text styles the sheet's cells name their character styles in (the document's), or null.
CTextStyles* SpTextStyles(CSpContents* sheet);
// The language of the cell's character style; 0 without styles or without a style.
uint16_t SpCellLanguage(CSpContents* sheet, const T3DCoords& cell);
