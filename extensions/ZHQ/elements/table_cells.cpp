/*
 * Models the cells of an HTML table, writes their tags, and saves and reloads them through a
 * stream. For a sheet cell, line and fill styles are first reduced to plain values, SetBorders
 * turns the lines into pixel widths on both sides of each edge, and MergeEdges then hands the part
 * lying beyond an edge to the neighbour. Only the inner widths reach the markup, so merging has to
 * come before WriteOpenTag. Open tags are left without their end so that further attributes can
 * follow. Each Flatten has an Unflatten that must read the same fields in the same order.
 */
#include "extensions/ZHQ/elements/table_cells.h"

#include "components/styles/draw_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/numeric/fixed_point.h"
#include "extensions/ZHQ/elements/markup_entries.h"
#include "extensions/ZHQ/elements/table_markup.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "graphics/values/ink.h"

#include <algorithm>
#include <string>

namespace {

constexpr int32_t kNoteTranslucentLine = 3;
constexpr int32_t kCellFixedHalf = 0x8000;

// Alpha 0 counts as no colour and 0xFF as opaque; only the values between, such as 0x80, are
// translucent.
bool CellColorTranslucent(uint32_t color) {
    const uint32_t alpha = color >> 24;
    return alpha != 0 && alpha != 0xFF;
}

void WriteCellFlag(TStream* stream, bool flag) {
    stream->WriteByte(flag ? 1 : 0);
}

// A flag is stored as exactly 0 or 1, so another byte shows that the data is damaged or read from
// the wrong place, and is refused.
bool ReadCellFlag(TStream* stream) {
    const uint8_t b = stream->ReadByte();
    if (b > 1) ThrowError(kStatusBadParameter);
    return b != 0;
}

void WriteCellBorder(TStream* stream, const TCellBorder& border) {
    *stream << border.innerWidth << border.outerWidth << border.color << border.neighbourColor
            << border.lineKind;
}

// The fields must be read in the order in which WriteCellBorder stores them, as nothing in the
// stream marks where one ends.
void ReadCellBorder(TStream* stream, TCellBorder* border) {
    *stream >> border->innerWidth >> border->outerWidth >> border->color >>
        border->neighbourColor >> border->lineKind;
}

// The stored kind has to be that of the object being filled; otherwise the bytes that follow would
// be read as the wrong fields.
void ReadCellKind(TStream* stream, uint32_t expected) {
    uint32_t kind = 0;
    *stream >> kind;
    if (kind != expected) ThrowError(kStatusBadParameter);
}

void WriteCellText(TStream* stream, const std::string& text, bool lineEnd = false) {
    CHTMLTranslator::WriteText(stream, text, lineEnd);
}

const std::string& CellMarkup(int32_t entry) {
    return CHTMLTranslator::Markup(entry);
}

TCellBorder CellGridLine() {
    TCellBorder line;
    line.innerWidth = 1;
    line.color = kWebColorOpaque;
    line.lineKind = kCellLineGrid;
    return line;
}

// Limits the width instead of letting the cast wrap: 40000 becomes 32767, not a negative number.
int16_t ClampCellWidth(int32_t pixels) {
    return static_cast<int16_t>(std::clamp<int32_t>(pixels, INT16_MIN, INT16_MAX));
}

} // namespace

// ---- The plain cell ----

int32_t TTableCell::Release() {
    // The last reference deletes the cell without lowering the count, and the 0 is returned
    // without reading the member again.
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

void TTableCell::Flatten(TStream* stream) const {
    *stream << kind;
}

// The kind is fixed by the constructor, so it is compared here and not loaded.
void TTableCell::Unflatten(TStream* stream) {
    ReadCellKind(stream, kind);
}

// Leaves the tag without its end, so that TSpCell or a caller can append attributes; the caller
// has to write the tag end before any content.
void TTableCell::WriteOpenTag(TStream* stream) {
    WriteCellText(stream, CellMarkup(kMarkupTagOpen) + CellMarkup(kMarkupTableData));
}

void TTableCell::WriteCloseTag(TStream* stream) {
    WriteCellText(stream,
                  CellMarkup(kMarkupEndTagOpen) + CellMarkup(kMarkupTableData) +
                      CellMarkup(kMarkupTagClose),
                  true);
}

void TTableCell::WriteEmpty(TStream* stream) {
    WriteOpenTag(stream);
    // Supplies the tag end that WriteOpenTag leaves out.
    WriteCellText(stream, CellMarkup(kMarkupTagClose));
    WriteCloseTag(stream);
}

// ---- Header and row-start cells ----

TTableHeaderCell::TTableHeaderCell(int16_t width, bool headerRow)
    : TTableCell(kTableCellHeader), headerRow(headerRow), width(width) {}

TTableHeaderCell::TTableHeaderCell(TStream* stream) : TTableCell(kTableCellHeader) {
    Unflatten(stream);
}

void TTableHeaderCell::Flatten(TStream* stream) const {
    TTableCell::Flatten(stream);
    WriteCellFlag(stream, headerRow);
    *stream << width;
}

void TTableHeaderCell::Unflatten(TStream* stream) {
    TTableCell::Unflatten(stream);
    headerRow = ReadCellFlag(stream);
    *stream >> width;
}

void TTableHeaderCell::WriteOpenTag(TStream* stream) {
    WriteCellText(stream, CellMarkup(kMarkupTagOpen) + CellMarkup(kMarkupTableHeader) +
                              CellMarkup(kMarkupWidth) + std::to_string(width) + "\"");
}

// Has its own closing tag because the header cell opens with another element than the plain cell,
// and the two must match.
void TTableHeaderCell::WriteCloseTag(TStream* stream) {
    WriteCellText(stream,
                  CellMarkup(kMarkupEndTagOpen) + CellMarkup(kMarkupTableHeader) +
                      CellMarkup(kMarkupTagClose),
                  true);
}

TRowStartCell::TRowStartCell(int16_t height) : TTableCell(kTableCellRowStart), height(height) {}

TRowStartCell::TRowStartCell(TStream* stream) : TTableCell(kTableCellRowStart) {
    Unflatten(stream);
}

void TRowStartCell::Flatten(TStream* stream) const {
    TTableCell::Flatten(stream);
    *stream << height;
}

void TRowStartCell::Unflatten(TStream* stream) {
    TTableCell::Unflatten(stream);
    *stream >> height;
}

// Opens the same element as the plain cell, so the inherited closing tag fits it.
void TRowStartCell::WriteOpenTag(TStream* stream) {
    WriteCellText(stream, CellMarkup(kMarkupTagOpen) + CellMarkup(kMarkupTableData) +
                              CellMarkup(kMarkupHeight) + std::to_string(height) + "\"");
}

// ---- Sheet cells ----

TCellLine TCellLine::FromStyle(CLineStyle* style) {
    TCellLine line;
    // An absent, transparent or non-printing style gives a line that is not marked present, and
    // SetBorders then leaves that side as it is.
    if (!style || style->IsTransparent() || style->NonPrinting()) return line;
    line.present = true;
    RInk ink;
    if (style->GetInk(&ink)) line.color = WebColorFromInk(ink);
    const Fixed width = style->Width();
    // The one-pixel width is a special value and not a measure. It is replaced by 1 and flagged,
    // so that SetFromLineStyle does not scale it.
    line.pixelWidth = width == kLineWidthPixel;
    line.width = line.pixelWidth ? kFixedOne : width;
    line.framePosition = style->FramePos();
    line.firstDashCount = static_cast<int32_t>(style->Dash().size());
    return line;
}

TSpCell::TSpCell(uint32_t kind, int16_t column, int16_t row)
    : TTableCell(kind), column(column), row(row) {}

TCellFill TCellFill::FromStyle(CFillStyle* style) {
    TCellFill fill;
    if (!style || style->IsTransparent() || style->NonPrinting()) return fill;
    // Patterns and gradients cannot be given as one colour; they are only flagged as complex, and
    // the cell's background then stays 0.
    if (style->IsA(kCPatternFillClassTag) || style->IsA(kCGradientFillClassTag)) {
        fill.complex = true;
        return fill;
    }
    RInk ink;
    if (style->GetInk(&ink)) fill.color = WebColorFromInk(ink);
    return fill;
}

TSpCell::TSpCell(int16_t column, int16_t row, CFillStyle* fill)
    : TSpCell(column, row, TCellFill::FromStyle(fill)) {}

TSpCell::TSpCell(int16_t column, int16_t row, const TCellFill& fill)
    : TTableCell(kTableCellSheet), column(column), row(row), complexBackground(fill.complex),
      background(fill.complex ? 0 : fill.color) {}

TSpCell::TSpCell(TStream* stream) : TTableCell(kTableCellSheet) {
    // Called from a constructor, this runs TSpCell's own Unflatten, even when the object is the
    // base of a derived cell.
    Unflatten(stream);
}

// Kept apart from Flatten so that the union cell can store the same fields first and append its
// own.
void TSpCell::FlattenSheetFields(TStream* stream) const {
    TTableCell::Flatten(stream);
    *stream << column << row;
    WriteCellFlag(stream, complexBackground);
    *stream << background;
    for (const TCellBorder& border : borders)
        WriteCellBorder(stream, border);
}

void TSpCell::UnflattenSheetFields(TStream* stream) {
    TTableCell::Unflatten(stream);
    *stream >> column >> row;
    complexBackground = ReadCellFlag(stream);
    *stream >> background;
    for (TCellBorder& border : borders)
        ReadCellBorder(stream, &border);
}

void TSpCell::Flatten(TStream* stream) const {
    FlattenSheetFields(stream);
}

void TSpCell::Unflatten(TStream* stream) {
    UnflattenSheetFields(stream);
}

void TSpCell::WriteOpenTag(TStream* stream) {
    TTableCell::WriteOpenTag(stream);
    THTMLBoxFormat box;
    box.background = background;
    // Only the inner part of each border is passed on; what lies beyond the edge is for the
    // neighbour to draw, which gets it through MergeEdges.
    for (int side = 0; side < 4; ++side)
        box.borders[side] = {borders[side].color, borders[side].innerWidth, borders[side].lineKind};
    std::string className, colourClass;
    THTMLClassRegistries::CellClassName(box, &className, &colourClass);
    std::string text;
    // Either name can come back empty, and its attribute is then left out.
    if (!className.empty())
        text += CellMarkup(kMarkupClass) + CHTMLTranslator::EscapeAttribute(className) + "\"";
    if (!colourClass.empty())
        text += CellMarkup(kMarkupId) + CHTMLTranslator::EscapeAttribute(colourClass) + "\"";
    WriteCellText(stream, text);
}

// Splits a line into the part inside this cell and the part beyond its edge. The first side of a
// centred line takes the larger half when the width is odd. All fields of the border are replaced,
// so nothing of an earlier grid line remains.
void TSpCell::SetFromLineStyle(TCellBorder* border, const TCellLine& line, int32_t scale,
                               bool firstSide) {
    if (!line.present) {
        border->Clear();
        return;
    }
    border->color = line.color;
    border->neighbourColor = line.color;
    if (CellColorTranslucent(line.color)) CHTMLTranslator::AddNote(kNoteTranslucentLine);
    int32_t width = kFixedOne;
    if (!line.pixelWidth) {
        // The product of two 16.16 numbers needs 64 bits: 2.0 times 1.5 is 0x300000000, and the
        // shift brings it back to 0x30000, which is 3.0. The lower bound keeps a thin line at one
        // pixel or more, and the upper one leaves room for adding the half below.
        const int64_t product = (static_cast<int64_t>(line.width) * scale + kCellFixedHalf) >> 16;
        width = static_cast<int32_t>(std::clamp<int64_t>(product, kFixedOne, INT32_MAX / 2));
    }
    const int32_t pixels = (width + kCellFixedHalf) >> 16;
    if (line.framePosition == kCodeFrameInside) {
        border->innerWidth = ClampCellWidth(pixels);
        border->outerWidth = 0;
    } else if (line.framePosition == kCodeFrameOutside) {
        border->innerWidth = 0;
        border->outerWidth = ClampCellWidth(pixels);
    } else {
        // For a width of 3 the half is 1.5, rounded to 2: the first side gets 2 inside and 1
        // outside, the other side 1 inside and 2 outside. Seen from both cells of an edge, these
        // shares agree. A one-pixel line goes wholly to the first side.
        const int32_t half = (width / 2 + kCellFixedHalf) >> 16;
        border->innerWidth = ClampCellWidth(firstSide ? half : pixels - half);
        border->outerWidth = ClampCellWidth(firstSide ? pixels - half : half);
    }
    border->lineKind = line.firstDashCount > 1 ? kCellLineDashed : kCellLinePlain;
}

void TSpCell::SetFromLineStyle(TCellBorder* border, CLineStyle* style, int32_t scale,
                               bool firstSide) {
    SetFromLineStyle(border, TCellLine::FromStyle(style), scale, firstSide);
}

// With equal colours the wider width wins. With different colours the neighbour must be strictly
// wider to take over: against an own width of 1, a neighbour's 1 changes nothing, while its 2
// replaces both colour and width.
void TSpCell::TakeNeighbour(TCellBorder* border, uint32_t color, int32_t width) {
    if (color == 0 || width <= 0) return;
    if (color == border->color) {
        border->innerWidth = ClampCellWidth(std::max<int32_t>(border->innerWidth, width));
    } else if (width > border->innerWidth) {
        border->color = color;
        border->innerWidth = ClampCellWidth(width);
    }
}

// Each border is offered what the other one laid beyond the shared edge. A one-pixel line on the
// right of the left cell has 0 inside and 1 outside, so it is the right cell that receives the
// pixel.
void TSpCell::MergeWithNeighbour(TCellBorder* a, TCellBorder* b) {
    const uint32_t aColor = a->neighbourColor;
    const int32_t aOuter = a->outerWidth;
    TakeNeighbour(a, b->neighbourColor, b->outerWidth);
    TakeNeighbour(b, aColor, aOuter);
}

void TSpCell::SetBorders(const TCellLine lines[4], bool lastColumn, bool lastRow,
                         int32_t horizontalScale, int32_t verticalScale, bool horizontalGrid,
                         bool verticalGrid) {
    // Each cell draws its top and left grid line only, and the last row and column add the bottom
    // and right ones, so that a shared grid line is not drawn twice.
    if (horizontalGrid) {
        borders[kBoxTop] = CellGridLine();
        if (lastRow) borders[kBoxBottom] = CellGridLine();
    }
    if (verticalGrid) {
        borders[kBoxLeft] = CellGridLine();
        if (lastColumn) borders[kBoxRight] = CellGridLine();
    }
    // Lines replace grid lines, so they come second. Absent ones are skipped here because
    // SetFromLineStyle would clear the grid line already set.
    if (lines[kBoxLeft].present)
        SetFromLineStyle(&borders[kBoxLeft], lines[kBoxLeft], horizontalScale, true);
    if (lines[kBoxTop].present)
        SetFromLineStyle(&borders[kBoxTop], lines[kBoxTop], verticalScale, true);
    // An inner right or bottom edge is the second side, leaving the larger half to the next cell.
    // In the last column or row no next cell exists, so the edge counts as a first side and a
    // one-pixel line stays visible.
    if (lines[kBoxRight].present)
        SetFromLineStyle(&borders[kBoxRight], lines[kBoxRight], horizontalScale, lastColumn);
    if (lines[kBoxBottom].present)
        SetFromLineStyle(&borders[kBoxBottom], lines[kBoxBottom], verticalScale, lastRow);
}

void TSpCell::SetBorders(CLineStyle* left, CLineStyle* top, CLineStyle* right, CLineStyle* bottom,
                         bool lastColumn, bool lastRow, int32_t horizontalScale,
                         int32_t verticalScale, bool horizontalGrid, bool verticalGrid) {
    // The order must be that of the box side indexes, by which the other overload reads the array.
    const TCellLine lines[4] = {TCellLine::FromStyle(left), TCellLine::FromStyle(top),
                                TCellLine::FromStyle(right), TCellLine::FromStyle(bottom)};
    SetBorders(lines, lastColumn, lastRow, horizontalScale, verticalScale, horizontalGrid,
               verticalGrid);
}

// Call it on the cell to the right or below, once both cells have their borders; null stands for
// no neighbour on that side. Both cells are changed.
void TSpCell::MergeEdges(TSpCell* left, TSpCell* above) {
    if (left) MergeWithNeighbour(&borders[kBoxLeft], &left->borders[kBoxRight]);
    if (above) MergeWithNeighbour(&borders[kBoxTop], &above->borders[kBoxBottom]);
}

// ---- Union cells ----

TSpUnionCell::TSpUnionCell(int16_t endColumn, int16_t endRow, int16_t column, int16_t row,
                           int16_t columnSpan, int16_t rowSpan, uint32_t background)
    : TSpCell(kTableCellUnion, column, row), endColumn(endColumn), endRow(endRow),
      columnSpan(columnSpan), rowSpan(rowSpan) {
    // The sheet constructor used here takes no fill, so the background is set separately.
    SetBackground(background);
}

void TSpUnionCell::Flatten(TStream* stream) const {
    FlattenSheetFields(stream);
    *stream << endColumn << endRow << columnSpan << rowSpan;
}

void TSpUnionCell::Unflatten(TStream* stream) {
    UnflattenSheetFields(stream);
    *stream >> endColumn >> endRow >> columnSpan >> rowSpan;
}

void TSpUnionCell::WriteOpenTag(TStream* stream) {
    // The base leaves the tag open, so the spans can still be added as attributes.
    TSpCell::WriteOpenTag(stream);
    WriteCellText(stream, CellMarkup(kMarkupTableColumnSpan) + std::to_string(columnSpan) + "\"" +
                              CellMarkup(kMarkupTableRowSpan) + std::to_string(rowSpan) + "\"");
}

// Offered the cells along one side in turn, the union ends up with the widest of their borders:
// widths 1, 3 and 2 give 3. On a tie the colour taken first stays.
void TSpUnionCell::TakeOuterBorder(const TSpCell& cell, int side) {
    TakeNeighbour(&Border(side), cell.Border(side).color, cell.Border(side).innerWidth);
}

// ---- Reading ----

TTableCell* ReadTableCell(TStream* stream) {
    // Looks at the kind and goes back, because the constructor chosen below reads and checks the
    // kind itself.
    const int32_t start = stream->GetPos();
    uint32_t kind = 0;
    *stream >> kind;
    stream->SetPos(start);
    switch (kind) {
    case kTableCellHeader:
        return new TTableHeaderCell(stream);
    case kTableCellRowStart:
        return new TRowStartCell(stream);
    case kTableCellSheet:
        return new TSpCell(stream);
    default:
        return nullptr;
    }
}
