// A grid of content elements with fixed column widths and row heights, for a floating object
// of a text and for pictures; and the element that gives the cell holding it a border.
#pragma once

#include "extensions/ZHQ/elements/html_contents.h"

#include <cstdint>
#include <map>
#include <vector>

class XHTMLTable final : public XHTMLContents {
public:
    // Alignment codes 1, 2, 3 select a word (left, centre, right; top, middle, bottom); any
    // other writes no attribute. A background colour 0 is none.
    XHTMLTable(bool styled, uint32_t background, int32_t horizontalAlignment,
               int32_t verticalAlignment);

    void SetColumnWidths(int32_t count, const int16_t* widths);
    void SetRowHeights(int32_t count, const int16_t* heights);
    // Stores the element with a reference of the table's own and lets go of the one before;
    // a cell outside the grid is refused.
    void SetCell(int32_t column, int32_t row, IHTMLContents* element);
    void SetCellColor(int32_t column, int32_t row, uint32_t color);
    void SetCellHAlign(int32_t column, int32_t row, int32_t alignment);
    void SetCellVAlign(int32_t column, int32_t row, int32_t alignment);

    // The table, row by row; a cell without element holds the spacer image of its size.
    void Write(TStream* stream) override;

private:
    ~XHTMLTable() override;
    int32_t CellIndex(int32_t column, int32_t row) const;

    bool styled;
    uint32_t background;
    int32_t horizontalAlignment;
    int32_t verticalAlignment;
    std::vector<int16_t> columnWidths;
    std::vector<int16_t> rowHeights;
    std::map<int32_t, IHTMLContents*> contents;
    std::map<int32_t, uint32_t> colors;
    std::map<int32_t, int32_t> horizontalAlignments;
    std::map<int32_t, int32_t> verticalAlignments;
};

// Wraps an element and gives the table cell that holds it a border (colour 0xAARRGGBB, width
// in pixels, line kind as a cell border's).
class XHTMLBorderedTableCell final : public XHTMLContents, public IHTMLTableCellContents {
public:
    XHTMLBorderedTableCell(uint32_t color, int16_t width, int32_t lineKind);
    // Takes a reference to the element and lets go of the one before; null for none.
    void SetContents(IHTMLContents* element);

    void Write(TStream* stream) override;
    // The wrapped element's cell attributes, when it has any.
    bool WriteCellAttributes(TStream* stream) override;
    // The border as a style attribute; nothing for colour 0 or width 0.
    bool WriteCellStyle(TStream* stream) override;

private:
    ~XHTMLBorderedTableCell() override;

    IHTMLContents* contents = nullptr;
    uint32_t color;
    int16_t width;
    int32_t lineKind;
};
