// TSpSelPropCache: what the cells of a selection show, gathered once so that a property panel
// asking for a property gets every value met: each field of the cell styles as flags of the
// codes seen, the text styles and formats in use, the kinds of cell contents and the values of
// the components in cells. The selection keeps beside it which parts are gathered and still
// hold, and the styles of the cells' backgrounds.
#pragma once

#include "components/styles/style_index_list.h"
#include "core/kernel/value.h"

#include <cstdint>

class CSpContents;
struct TCellStyle;

// The kinds of cell contents met, as fill and panel codes.
constexpr uint32_t kPropSpCellContentKinds = 0x016451BA;
// The format values of components in cells, and the value every non-component cell adds.
constexpr uint32_t kPropSpFormatValue = 0x0145181A;
constexpr uint32_t kSpPlainCellValue = 0x014A8840;
// Summary flags: a date, time, text or styled text met; a style that grows vertically met; one
// that does not.
constexpr uint8_t kSpSummaryTexts = 0x10;
constexpr uint8_t kSpSummaryGrows = 0x20;
constexpr uint8_t kSpSummaryFlat = 0x40;

struct TSpSelPropCache {
    // Which parts are gathered and still hold.
    bool backgroundStyles = false;
    bool cellProperties = false;
    bool columnForms = false;
    bool rowForms = false;
    // The background (fill) styles of the cells.
    TStyleIndexList backgrounds;

    // The gathered cell properties: the text styles of the cells' own texts, of the cell
    // styles, of the paragraphs of styled texts; the formats of the cell styles; the values of
    // components in cells.
    TStyleIndexList textStyles;
    TStyleIndexList styleTexts;
    TStyleIndexList paragraphStyles;
    TStyleIndexList formats;
    TValue values;
    // One flag per code of each cell-style field (see the .cpp for their order).
    static constexpr int kSeenCount = 37;
    bool seen[kSeenCount] = {};
    // Bit k for a cell of kind k; bit 0 for a part of the selection without a cell.
    uint16_t kinds = 0;
    uint8_t summary = 0;
    // A cell style without a text style of its own met: its cells show the document's default
    // character style.
    bool defaultText = false;

    // The cell-property half starts again empty.
    void ClearCellProperties();
    // One cell style met: its text style and format join the lists, each field's code is seen.
    void AddCellStyle(const TCellStyle& style);
    // Every value of the property met, added to `answer`: 0, or kStatusPropertyRefused for a
    // property that the cells do not answer.
    int32_t GetStyleProperty(uint32_t tag, TValue* answer, CSpContents* contents) const;
};
