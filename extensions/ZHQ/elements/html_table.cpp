/*
 * Lays content elements out in an HTML table of given column widths and row heights, and gives a
 * cell a border around wrapped content. The sizes must be set first, as they define the grid the
 * per-cell setters check against; every cell then has one number, which is the key in the maps of
 * contents, colours and alignments. Write walks the grid, takes each cell's own value or the
 * table's default, and lets the content add to the cell's start tag before that tag is ended.
 */
#include "extensions/ZHQ/elements/html_table.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "extensions/ZHQ/elements/markup_entries.h"
#include "extensions/ZHQ/elements/table_markup.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/ZHQ/writer/html_translator.h"

#include <string>

namespace {

const std::string& TableMarkup(int32_t entry) {
    return CHTMLTranslator::Markup(entry);
}
const std::string& TableCSS(int32_t entry) {
    return CHTMLTranslator::CSSWord(entry);
}
const std::string& TableAlignWord(int32_t entry) {
    return CHTMLTranslator::ListText(kZHQAlignmentList, entry);
}

// Adds the quote that ends the attribute; the markup entry before it has to open it.
std::string TableNumber(int32_t value) {
    return std::to_string(value) + "\"";
}

// A stored value wins even when it is 0, so a cell whose colour was set to 0 stays without colour
// in a table that has a background.
template <typename T>
T TableLookup(const std::map<int32_t, T>& map, int32_t index, T fallback) {
    const auto found = map.find(index);
    return found == map.end() ? fallback : found->second;
}

// At most this many cells: a table of a floating object or a picture is small.
constexpr int64_t kMaxTableCells = 1 << 20;

} // namespace

XHTMLTable::XHTMLTable(bool styled, uint32_t background, int32_t horizontalAlignment,
                       int32_t verticalAlignment)
    : styled(styled), background(background), horizontalAlignment(horizontalAlignment),
      verticalAlignment(verticalAlignment) {}

// Slots can hold null, since SetCell accepts a null element to empty a cell.
XHTMLTable::~XHTMLTable() {
    for (auto& [index, element] : contents)
        if (element) element->Release();
}

// The cell limit is tested against the row heights known so far. While there are none the product
// is 0, and the test takes effect when SetRowHeights is called. A null pointer is accepted only
// with a count of 0, which empties the list.
void XHTMLTable::SetColumnWidths(int32_t count, const int16_t* widths) {
    if (count < 0 || (count > 0 && !widths) ||
        int64_t{count} * static_cast<int64_t>(rowHeights.size()) > kMaxTableCells)
        ThrowError(kStatusBadParameter);
    columnWidths.assign(widths, widths + count);
}

void XHTMLTable::SetRowHeights(int32_t count, const int16_t* heights) {
    if (count < 0 || (count > 0 && !heights) ||
        int64_t{count} * static_cast<int64_t>(columnWidths.size()) > kMaxTableCells)
        ThrowError(kStatusBadParameter);
    rowHeights.assign(heights, heights + count);
}

// Numbers the cells row by row: with 3 columns, column 2 of row 1 is 1 * 3 + 2 = 5. The number
// depends on the column count, so changing that count after cells were set would move their
// entries to other places. The limit on the cell count keeps the product within 32 bits.
int32_t XHTMLTable::CellIndex(int32_t column, int32_t row) const {
    if (column < 0 || row < 0 || column >= static_cast<int32_t>(columnWidths.size()) ||
        row >= static_cast<int32_t>(rowHeights.size()))
        ThrowError(kStatusBadParameter);
    return row * static_cast<int32_t>(columnWidths.size()) + column;
}

void XHTMLTable::SetCell(int32_t column, int32_t row, IHTMLContents* element) {
    // CellIndex throws before the map is touched, so a refused cell leaves no entry behind. For a
    // new cell the map creates a null slot, which is why the old element is tested before its
    // release.
    IHTMLContents*& slot = contents[CellIndex(column, row)];
    if (element) element->AddRef();
    if (slot) slot->Release();
    slot = element;
}

void XHTMLTable::SetCellColor(int32_t column, int32_t row, uint32_t color) {
    colors[CellIndex(column, row)] = color;
}

void XHTMLTable::SetCellHAlign(int32_t column, int32_t row, int32_t alignment) {
    horizontalAlignments[CellIndex(column, row)] = alignment;
}

void XHTMLTable::SetCellVAlign(int32_t column, int32_t row, int32_t alignment) {
    verticalAlignments[CellIndex(column, row)] = alignment;
}

void XHTMLTable::Write(TStream* stream) {
    std::string start = TableMarkup(kMarkupTagOpen) + TableMarkup(kMarkupTable) +
                        TableMarkup(kMarkupTablePadding) + TableNumber(0) +
                        TableMarkup(kMarkupTableSpacing) + TableNumber(0);
    // The style attribute is put together from list words, and the quote that ends it is added by
    // hand at the end.
    if (styled)
        start += TableMarkup(kMarkupStyle) + TableCSS(kCssTableLayout) +
                 TableCSS(kCssTableLayoutFixed) + TableCSS(kCssTableEnd) +
                 TableCSS(kCssTableVerticalAlign) + TableCSS(kCssTableTop) +
                 TableCSS(kCssTableEnd) + "\"";
    start += TableMarkup(kMarkupTagClose);
    CHTMLTranslator::WriteText(stream, start, true);

    const int32_t columns = static_cast<int32_t>(columnWidths.size());
    const int32_t rows = static_cast<int32_t>(rowHeights.size());
    for (int32_t i = 0; i < rows; ++i) {
        CHTMLTranslator::WriteMarkup(stream, {kMarkupTagOpen, kMarkupTableRow, kMarkupTagClose},
                                     true);
        for (int32_t j = 0; j < columns; ++j) {
            const int32_t index = i * columns + j;
            std::string tag = TableMarkup(kMarkupTagOpen) + TableMarkup(kMarkupTableData);
            // Heights go on the first cell of each row and widths on the cells of the first row,
            // which is enough to size the grid. In a table of 2 by 2, the first cell gets both,
            // its right neighbour a width, the one below a height, and the last neither.
            if (j == 0) tag += TableMarkup(kMarkupHeight) + TableNumber(rowHeights[i]);
            if (i == 0) tag += TableMarkup(kMarkupWidth) + TableNumber(columnWidths[j]);
            const uint32_t color = TableLookup(colors, index, background);
            // A colour without alpha writes nothing. A partly transparent one is registered as a
            // colour image and reached through the cell's id, while an opaque one goes straight
            // into the background attribute.
            if ((color & kWebColorAlphaMask) != 0) {
                if (color < kWebColorOpaque) {
                    std::string colourClass;
                    THTMLClassRegistries::RegisterColorImage(color, nullptr, &colourClass);
                    tag += TableMarkup(kMarkupId) + CHTMLTranslator::EscapeAttribute(colourClass) +
                           "\"";
                } else {
                    tag += TableMarkup(kMarkupTableBackground) + HTMLColor(color) + "\"";
                }
            }
            const int32_t h = TableLookup(horizontalAlignments, index, horizontalAlignment);
            // The code is added to the base of the word list, so the range test also keeps a code
            // such as 0 or 4 from picking a word that belongs to something else.
            if (h >= 1 && h <= 3)
                tag += TableMarkup(kMarkupTableAlign) + TableAlignWord(kAlignWordHorizontal + h);
            const int32_t v = TableLookup(verticalAlignments, index, verticalAlignment);
            if (v >= 1 && v <= 3)
                tag += TableMarkup(kMarkupTableVAlign) + TableAlignWord(kAlignWordVertical + v);
            // The start tag goes out still open, so that the content can add its own style and
            // attributes to it.
            CHTMLTranslator::WriteText(stream, tag, false);

            IHTMLContents* element = TableLookup<IHTMLContents*>(contents, index, nullptr);
            // The cast crosses from one base class to the other and gives null for an empty cell
            // as well as for an element that has nothing to add to the tag.
            if (auto* cell = dynamic_cast<IHTMLTableCellContents*>(element)) {
                cell->WriteCellStyle(stream);
                cell->WriteCellAttributes(stream);
            }
            CHTMLTranslator::WriteMarkup(stream, {kMarkupTagClose}, false);
            if (element)
                element->Write(stream);
            else
                CHTMLTranslator::WriteSpacerImage(stream, columnWidths[j], rowHeights[i]);
            CHTMLTranslator::WriteMarkup(
                stream, {kMarkupEndTagOpen, kMarkupTableData, kMarkupTagClose}, true);
        }
        CHTMLTranslator::WriteMarkup(stream, {kMarkupEndTagOpen, kMarkupTableRow, kMarkupTagClose},
                                     true);
    }
    CHTMLTranslator::WriteMarkup(stream, {kMarkupEndTagOpen, kMarkupTable, kMarkupTagClose}, true);
}

XHTMLBorderedTableCell::XHTMLBorderedTableCell(uint32_t color, int16_t width, int32_t lineKind)
    : color(color), width(width), lineKind(lineKind) {}

XHTMLBorderedTableCell::~XHTMLBorderedTableCell() {
    if (contents) contents->Release();
}

void XHTMLBorderedTableCell::SetContents(IHTMLContents* element) {
    // Taking the new reference before releasing the old one keeps the element alive when the same
    // one is set again.
    if (element) element->AddRef();
    if (contents) contents->Release();
    contents = element;
}

void XHTMLBorderedTableCell::Write(TStream* stream) {
    if (contents) contents->Write(stream);
}

// Passes the request on, so a background image keeps its id attribute when it is wrapped in a
// border. Empty contents give false, as the cast of null is null.
bool XHTMLBorderedTableCell::WriteCellAttributes(TStream* stream) {
    auto* cell = dynamic_cast<IHTMLTableCellContents*>(contents);
    return cell && cell->WriteCellAttributes(stream);
}

// Writes this cell's own border and does not ask the wrapped element for a style, so the tag gets
// one style attribute; with one bordered cell inside another, the outer border is the one written.
bool XHTMLBorderedTableCell::WriteCellStyle(TStream* stream) {
    const std::string border = BorderDeclaration(THTMLBorder{color, width, lineKind});
    if (border.empty()) return false;
    CHTMLTranslator::WriteText(
        stream, CHTMLTranslator::Markup(kMarkupStyle) + TableCSS(kCssTableCellTop) + border + "\"",
        false);
    return true;
}
