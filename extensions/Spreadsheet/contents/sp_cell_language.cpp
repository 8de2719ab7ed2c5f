/*
 * Follows a cell to its language through the document, its text styles and the character style,
 * and answers null or 0 at the first missing link.
 */
#include "extensions/Spreadsheet/contents/sp_cell_language.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"

CTextStyles* SpTextStyles(CSpContents* sheet) {
    CMivoDocument* document = sheet ? sheet->MivoDocument() : nullptr;
    return document ? document->TextStyles() : nullptr;
}

uint16_t SpCellLanguage(CSpContents* sheet, const T3DCoords& cell) {
    CTextStyles* styles = SpTextStyles(sheet);
    if (!styles) return 0;
    // Styles were found, so sheet cannot be null here.
    const int16_t index = sheet->CellStyleOf(cell).charStyle;
    if (index <= 0) return 0;
    CStyle* style = styles->TextStyleAt(index, kCCharStyleClassTag);
    // The class is tested before the static_cast below, which checks nothing itself.
    if (!style || !style->IsA(kCCharStyleClassTag)) return 0;
    const TRCharProp* info = static_cast<CCharStyle*>(style)->GetStyleInfo(0);
    return info ? info->language : 0;
}
