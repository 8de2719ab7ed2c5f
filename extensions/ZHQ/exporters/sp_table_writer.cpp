/*
 * Writes an area as an HTML table in three passes over one temporary stream. The first pass
 * flattens the cells in row order, with their borders settled against their neighbours; the second
 * reads them back and builds a union cell for the spans; the third reads them again and writes the
 * markup, putting the union in place of its first cell. What the stream does not carry is shared
 * through two members: the values found by cell key and the unions, which the writer owns. Cell
 * text is delegated to the text exporter by message, and a cell that gets no text is filled with a
 * spacer.
 */
#include "extensions/ZHQ/exporters/sp_table_writer.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/streams/temp_stream.h"
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_export_source.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/ZHQ/elements/markup_entries.h"
#include "extensions/ZHQ/elements/table_cells.h"
#include "extensions/ZHQ/elements/table_markup.h"
#include "extensions/ZHQ/elements/translate_elements.h"
#include "extensions/ZHQ/elements/translator_element.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "graphics/values/matrix.h"
#include "storage/documents/mivo_document.h"
#include "transfer/translator_registry/translator_registry.h"

#include <algorithm>
#include <memory>
#include <string>

namespace ZHQ {

namespace {

// The part code kind of one cell of the sheet.
constexpr uint32_t kSpCellPart = 0x01653840;
// Style bits: the alignments, the visibility on screen and in print, the rotation.
constexpr uint32_t kStyleHorizontalMask = 0x7;
constexpr uint32_t kStyleHiddenBits = 0x3u << 10;
constexpr uint32_t kStyleRotationBits = 0x3u << 16;
// The vertical alignment sits in three bits from bit 18: flags of 0x80000 shifted down by 18 give
// 2, which is kVCentre.
constexpr int kStyleVerticalShift = 18;
constexpr uint32_t kStyleVerticalMask = 0x7;
enum : uint32_t { kHLeft = 1, kHCentre = 2, kHRight = 3 };
enum : uint32_t { kVTop = 1, kVCentre = 2, kVBottom = 3, kVBaseline = 4 };
// The writer's own alignment codes, used for both directions. WriteAlignment adds them to a list
// index, so they must stay 1 to 3.
enum : int32_t { kAlignFirst = 1, kAlignMiddle = 2, kAlignLast = 3 };
// Index of a cell's border side.
enum : int { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

// Column in the high half, row in the low half: column 3, row 5 gives 0x00030005. The casts
// through uint16_t keep a negative row from spreading its sign into the column half.
uint32_t CellKey(int16_t column, int16_t row) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(column)) << 16) |
           static_cast<uint16_t>(row);
}

const std::string& M(int32_t entry) {
    return CHTMLTranslator::Markup(entry);
}
const std::string& C(int32_t entry) {
    return CHTMLTranslator::CSSWord(entry);
}

// One rectangle of the covered region with its walk and the run it is in.
struct TBlock {
    T3DRange range;
    std::unique_ptr<TSpAllIterator> walk;
    // The walk fills these fields in one step, and they stay in force for the columns of the run.
    TCellStyle style;
    TBackgroundData background;
    TSpAllBorders borders;
    TSpCellRecord cell;
    int32_t valueIndex = 0;
    // Columns that the last step of the walk still covers; 0 means that the walk must move on
    // before the next cell.
    int32_t run = 0;

    bool Contains(int16_t column, int16_t row) const {
        return column >= range.colStart && column < range.colEnd && row >= range.rowStart &&
               row < range.rowEnd;
    }
};

// Cells held while the grid pass runs.
struct THeldCells {
    std::vector<TSpCell*> cells;
    ~THeldCells() {
        for (TSpCell* cell : cells)
            if (cell) cell->Release();
    }
};

// Flushes and rewinds, as a pass starts reading at the position where the stream stands and would
// otherwise find itself at the end.
TStream* ReadBack(TStream* stream) {
    stream->Flush();
    stream->SetPos(0);
    return stream;
}

// A property that fails, throws or is empty reads as false, so a sheet without the setting is
// exported without grid lines. The caught exception is owned here and has to be released.
bool SheetFlag(CSpContents* sheet, uint32_t tag) {
    TValue value;
    try {
        if (SheetComponent(sheet)->GetProperty(tag, &value, nullptr, false) < 0 || value.IsEmpty())
            return false;
    } catch (CException* e) {
        e->Release();
        return false;
    }
    return value.GetBoolean();
}

void AddMatrix(TMessage* message, int32_t horizontal, int32_t vertical) {
    TSMatrix scale;
    scale.a = horizontal;
    scale.d = vertical;
    // The complexity is stored in the matrix and does not follow from setting a and d, so it must
    // be brought up to date before a receiver judges the matrix by it.
    scale.UpdateComplexity();
    TMatrix stored(scale);
    TValue value;
    value.Set(kTMatrixClassTag, &stored, kMatrixStoredBytes, false);
    message->AddElement(kElemZHQTransformation, &value, true);
}

} // namespace

// Both references are held until the destructor, so the writer may outlive the caller's own.
TSpTableWriter::TSpTableWriter(CSpContents* sheet, TSpExportArea* area, int32_t horizontalScale,
                               int32_t verticalScale, bool styled)
    : sheet(sheet), area(area), horizontalScale(horizontalScale), verticalScale(verticalScale),
      styled(styled) {
    SheetComponent(sheet)->AddRef();
    area->AddRef();
    horizontalGrid = SheetFlag(sheet, kPropSpHorizontalGrid);
    verticalGrid = SheetFlag(sheet, kPropSpVerticalGrid);
}

TSpTableWriter::~TSpTableWriter() {
    // The unions made by BuildSpans live until here; WriteTable merely borrows them.
    for (TSpUnionCell* cell : unions)
        cell->Release();
    area->Release();
    SheetComponent(sheet)->Release();
}

int32_t TSpTableWriter::HorizontalAlignment(uint32_t styleFlags, uint16_t kind) {
    switch (styleFlags & kStyleHorizontalMask) {
    case kHLeft:
        return kAlignFirst;
    case kHCentre:
        return kAlignMiddle;
    case kHRight:
        return kAlignLast;
    default:
        // Without an explicit alignment the kind decides: those from kCellKindFixed to
        // kCellKindTime go to the last edge, the others to the first. This relies on the order of
        // the kinds' numbers.
        return kind >= kCellKindFixed && kind <= kCellKindTime ? kAlignLast : kAlignFirst;
    }
}

int32_t TSpTableWriter::VerticalAlignment(uint32_t styleFlags, uint16_t kind, bool spansRows) {
    switch ((styleFlags >> kStyleVerticalShift) & kStyleVerticalMask) {
    case kVTop:
        return kAlignFirst;
    case kVCentre:
        return kAlignMiddle;
    case kVBottom:
    // The baseline has no code of its own here and is written as bottom.
    case kVBaseline:
        return kAlignLast;
    default:
        // Without an explicit alignment the small text kind goes to the top, a cell that spans
        // several rows to the middle, and the rest to the bottom.
        if (kind == kCellKindSmallText2) return kAlignFirst;
        return spansRows ? kAlignMiddle : kAlignLast;
    }
}

// Finishes the cell's opening tag, which WriteOpenTag leaves unclosed, so it may run once per cell
// and not together with the spacer branch of WriteCell. The list holds the default word at index
// none and the three alignments after it: code 3 picks none + 3, and a code outside 1 to 3 picks
// none itself.
void TSpTableWriter::WriteAlignment(TStream* stream, int32_t horizontal, int32_t vertical) {
    auto word = [](int32_t code, int32_t none) {
        return CHTMLTranslator::ListText(
            kZHQAlignmentList, code >= kAlignFirst && code <= kAlignLast ? none + code : none);
    };
    CHTMLTranslator::WriteText(stream,
                               M(kMarkupTableAlign) + word(horizontal, kAlignWordHorizontal) +
                                   M(kMarkupTableVAlign) + word(vertical, kAlignWordVertical) +
                                   M(kMarkupTagClose),
                               true);
}

void TSpTableWriter::Write(TStream* stream) {
    // An area without columns or rows writes nothing at all, not even an empty table.
    if (area->CountColumns(kSpAreaBound, kSpAreaBound) == 0 ||
        area->CountRows(kSpAreaBound, kSpAreaBound) == 0)
        return;
    TempRef<TTempStream> grid(new TTempStream());
    try {
        WriteGrid(grid.Get());
        // The spans must be built before the table is written, because WriteTable looks the unions
        // up. Both passes read the same cells from the start.
        BuildSpans(ReadBack(grid.Get()));
        WriteTable(ReadBack(grid.Get()), stream);
    } catch (...) {
        // An error while closing is swallowed so that the one which ended the export is passed on.
        try {
            grid->Close();
        } catch (CException* e) {
            e->Release();
        }
        throw;
    }
    grid->Close();
}

// Cells reach the stream one row late. A new cell settles its shared edges with the cell to its
// left and the one above, so a row can be flattened only when the row below it has been made. With
// rows 3 and 4, row 3 is written while row 4 is built, and row 4 after the loop.
void TSpTableWriter::WriteGrid(TStream* into) {
    const std::vector<int16_t> columns = area->Columns();
    const std::vector<int16_t> rows = area->Rows();
    // The first row holds the column widths: a corner of width 0, then a header cell for each
    // exported column.
    TTableHeaderCell(0, true).Flatten(into);
    for (int16_t column : columns) {
        int16_t pixels = 0;
        area->ColumnIndex(column, &pixels, horizontalScale);
        TTableHeaderCell(pixels, false).Flatten(into);
    }
    std::vector<std::unique_ptr<TBlock>> blocks;
    for (int32_t i = 0; i < area->BlockCount(); ++i) {
        auto block = std::make_unique<TBlock>();
        if (!area->BlockRange(i, &block->range)) continue;
        block->walk = std::make_unique<TSpAllIterator>(sheet, block->range);
        blocks.push_back(std::move(block));
    }
    // Without a document there are no styles, and index 0 or below means that none is set; both
    // give null.
    CMivoDocument* document = SheetComponent(sheet)->MivoDocument();
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    auto fillAt = [&](int16_t index) -> CFillStyle* {
        return styles && index > 0 ? styles->FillStyleAt(index) : nullptr;
    };
    auto lineAt = [&](int16_t index) -> CLineStyle* {
        return styles && index > 0 ? styles->LineStyleAt(index) : nullptr;
    };
    const T2DRange bounds = area->Bounds();
    THeldCells above;
    above.cells.assign(columns.size(), nullptr);
    int16_t previousHeight = 0;
    for (int16_t row : rows) {
        TSpCell* before = nullptr;
        for (size_t w = 0; w < columns.size(); ++w) {
            const int16_t column = columns[w];
            // Rows and columns form a full grid, but the covered rectangles need not fill it, so a
            // cell may belong to no block.
            TBlock* block = nullptr;
            for (const auto& b : blocks)
                if (b->Contains(column, row)) {
                    block = b.get();
                    break;
                }
            TSpCell* cell = nullptr;
            if (block) {
                // The walk moves in step with this loop: a block's columns are all exported, so
                // none is passed over. A step at column 2 that ends at 5 sets the run to 3 and
                // serves columns 2, 3 and 4. The minimum of 1 keeps the count from dropping below
                // 0.
                if (block->run == 0) {
                    int walkRow = 0, first = 0, end = 0;
                    if (block->walk->PlusPlus(&block->style, &block->background, &block->borders,
                                              &block->cell.data, &block->valueIndex, &walkRow,
                                              &first, &end))
                        block->run = std::max(end - column, 1);
                    else
                        block->run = 1, block->valueIndex = 0;
                }
                --block->run;
                cell = new TSpCell(column, row, fillAt(block->background.fill));
                // The two comparisons tell a cell in the last column or row of the bounds, which
                // has no neighbour beyond it.
                cell->SetBorders(
                    lineAt(block->borders.left.style), lineAt(block->borders.top.style),
                    lineAt(block->borders.right.style), lineAt(block->borders.bottom.style),
                    column == bounds.colEnd - 1, row == bounds.rowEnd - 1, horizontalScale,
                    verticalScale, horizontalGrid, verticalGrid);
                // The flattened cell does not carry its value, so style flags and kind are kept
                // aside under the cell's key for WriteCell.
                if (block->valueIndex != 0)
                    values[CellKey(column, row)] = {block->valueIndex, block->style.flags,
                                                    block->cell.data.Kind()};
            } else {
                // A cell in a gap between the rectangles keeps the row complete, without fill or
                // value.
                cell = new TSpCell(column, row, static_cast<CFillStyle*>(nullptr));
            }
            TSpCell* up = above.cells[w];
            cell->MergeEdges(before, up);
            if (up) {
                // The row's start goes in front of its first cell and carries that row's height,
                // which was stored when the row was finished.
                if (w == 0) TRowStartCell(previousHeight).Flatten(into);
                up->Flatten(into);
                up->Release();
            }
            above.cells[w] = cell;
            before = cell;
        }
        // Read after the row is made, so that it is the height of the row above during the next
        // turn.
        area->RowIndex(row, &previousHeight, verticalScale);
    }
    // The last row has no row below to push it out.
    TRowStartCell(previousHeight).Flatten(into);
    for (TSpCell*& cell : above.cells) {
        cell->Flatten(into);
        cell->Release();
        // Cleared so that the holder's destructor does not release the cell a second time.
        cell = nullptr;
    }
}

// The pointer returned is borrowed; the writer keeps the reference.
TSpUnionCell* TSpTableWriter::UnionAt(int16_t column, int16_t row) const {
    for (TSpUnionCell* cell : unions)
        if (column >= cell->Column() && column < cell->EndColumn() && row >= cell->Row() &&
            row < cell->EndRow())
            return cell;
    return nullptr;
}

void TSpTableWriter::BuildSpans(TStream* from) {
    if (area->Spans().empty()) return;
    const int32_t end = from->BSEoF();
    while (from->GetPos() < end) {
        TempRef<TTableCell> read(ReadTableCell(from));
        if (!read) break;
        // Header and row start cells have no place in the sheet.
        if (read->Kind() != kTableCellSheet) continue;
        auto* cell = static_cast<TSpCell*>(read.Get());
        const T2DRange span = area->SpanAt(cell->Column(), cell->Row());
        if (span.colStart == span.colEnd) continue;
        // Cells come in row order, so the first cell of a span is read before the others, which
        // then find the union already there.
        if (cell->Column() == span.colStart && cell->Row() == span.rowStart) {
            // Counts the exported lines and not the span's length, so the markup matches the
            // columns and rows that the table really has.
            const auto columns = static_cast<int16_t>(
                area->CountColumns(span.colStart, static_cast<int16_t>(span.colEnd - 1)));
            const auto rows = static_cast<int16_t>(
                area->CountRows(span.rowStart, static_cast<int16_t>(span.rowEnd - 1)));
            auto* merged = new TSpUnionCell(span.colEnd, span.rowEnd, cell->Column(), cell->Row(),
                                            columns, rows, cell->Background());
            unions.push_back(merged);
            // A union takes its outer edges from the cells that lie along them. The first cell
            // gives the left and top edge, and also the right or bottom one where the span is a
            // single column or row wide.
            merged->TakeOuterBorder(*cell, kLeft);
            merged->TakeOuterBorder(*cell, kTop);
            if (columns == 1) merged->TakeOuterBorder(*cell, kRight);
            if (rows == 1) merged->TakeOuterBorder(*cell, kBottom);
            continue;
        }
        TSpUnionCell* merged = UnionAt(cell->Column(), cell->Row());
        if (!merged) continue;
        // Cells inside the span touch no outer edge, so their borders are dropped.
        if (cell->Column() == span.colStart) merged->TakeOuterBorder(*cell, kLeft);
        if (cell->Column() == span.colEnd - 1) merged->TakeOuterBorder(*cell, kRight);
        if (cell->Row() == span.rowStart) merged->TakeOuterBorder(*cell, kTop);
        if (cell->Row() == span.rowEnd - 1) merged->TakeOuterBorder(*cell, kBottom);
    }
}

// The room left between the borders. For a span the sizes of its exported lines are added up
// first: columns of 40 and 40 pixels with borders of 1 on either side leave 78. Borders wider than
// the cell give 0.
void TSpTableWriter::InnerSize(const TSpCell& cell, int16_t* width, int16_t* height) const {
    const T2DRange span = area->SpanAt(cell.Column(), cell.Row());
    int32_t w = 0;
    int32_t h = 0;
    if (span.colStart == span.colEnd) {
        int16_t pixels = 0;
        area->ColumnIndex(cell.Column(), &pixels, horizontalScale);
        w = pixels;
        area->RowIndex(cell.Row(), &pixels, verticalScale);
        h = pixels;
    } else {
        w = area->ColumnsWidth(span.colStart, static_cast<int16_t>(span.colEnd - 1),
                               horizontalScale);
        h = area->RowsHeight(span.rowStart, static_cast<int16_t>(span.rowEnd - 1), verticalScale);
    }
    w -= cell.Border(kLeft).innerWidth + cell.Border(kRight).innerWidth;
    h -= cell.Border(kTop).innerWidth + cell.Border(kBottom).innerWidth;
    *width = static_cast<int16_t>(std::max(w, 0));
    *height = static_cast<int16_t>(std::max(h, 0));
}

void TSpTableWriter::WriteTable(TStream* from, TStream* stream) {
    // The markup words for these attributes end with the opening quote, so the value here brings
    // the closing one.
    std::string head =
        M(kMarkupTagOpen) + M(kMarkupTable) + M(kMarkupTablePadding) + "0\"" +
        M(kMarkupTableSpacing) + "0\"" + M(kMarkupWidth) +
        std::to_string(area->ColumnsWidth(kSpAreaBound, kSpAreaBound, horizontalScale)) + "\"";
    if (styled)
        head += M(kMarkupStyle) + C(kCssTableLayout) + C(kCssTableLayoutFixed) + C(kCssTableEnd) +
                C(kCssTableVerticalAlign) + C(kCssTableTop) + C(kCssTableEnd) + "\"";
    CHTMLTranslator::WriteText(stream, head + M(kMarkupTagClose), true);
    const std::string rowStart = M(kMarkupTagOpen) + M(kMarkupTableRow) + M(kMarkupTagClose);
    const std::string rowEnd = M(kMarkupEndTagOpen) + M(kMarkupTableRow) + M(kMarkupTagClose);
    bool rowOpen = false;
    const int32_t end = from->BSEoF();
    while (from->GetPos() < end) {
        TempRef<TTableCell> read(ReadTableCell(from));
        if (!read) break;
        TTableCell* cell = read.Get();
        if (cell->Kind() == kTableCellSheet) {
            auto* sheetCell = static_cast<TSpCell*>(cell);
            const T2DRange span = area->SpanAt(sheetCell->Column(), sheetCell->Row());
            if (span.colStart != span.colEnd) {
                // The union written at the span's first cell stands for the rest, which would
                // otherwise push the row's later cells to the right.
                if (sheetCell->Column() != span.colStart || sheetCell->Row() != span.rowStart)
                    continue;
                // The union replaces the cell that was read but stays owned by the writer. Without
                // a union the cell is written as it is.
                if (TSpUnionCell* merged = UnionAt(sheetCell->Column(), sheetCell->Row()))
                    cell = merged;
            }
        }
        if (cell->StartsRow()) {
            // Nothing in the stream marks the end of a row, so the next row's start closes the one
            // before, and the last is closed after the loop.
            if (rowOpen) CHTMLTranslator::WriteText(stream, rowEnd, true);
            CHTMLTranslator::WriteText(stream, rowStart, true);
            rowOpen = true;
        }
        WriteCell(cell, stream);
    }
    if (rowOpen) CHTMLTranslator::WriteText(stream, rowEnd, true);
    CHTMLTranslator::WriteText(stream, M(kMarkupEndTagOpen) + M(kMarkupTable) + M(kMarkupTagClose),
                               true);
}

void TSpTableWriter::WriteCell(TTableCell* cell, TStream* stream) {
    if (cell->Kind() != kTableCellSheet && cell->Kind() != kTableCellUnion) {
        cell->WriteEmpty(stream);
        return;
    }
    // Holds for both kinds that get here, as a union is a sheet cell too; from here on its borders
    // and position are those of the merged cell.
    auto* sheetCell = static_cast<TSpCell*>(cell);
    sheetCell->WriteOpenTag(stream);
    const auto found = values.find(CellKey(sheetCell->Column(), sheetCell->Row()));
    // Hidden cells, and those with no value or covered by another, keep their place but show
    // nothing.
    const bool content = found != values.end() && !(found->second.styleFlags & kStyleHiddenBits) &&
                         found->second.kind != kCellKindNone &&
                         found->second.kind != kCellKindCovered;
    bool written = false;
    // A value is written by the text exporter, where the text is not turned; a component
    // placed in a cell, and turned text, would be pictures of the cell and are left empty.
    if (content && found->second.kind != kCellKindTenant &&
        !(found->second.styleFlags & kStyleRotationBits)) {
        const int32_t exporter = FindTextWebTranslator();
        // Without a text exporter the cell falls through to the spacer.
        if (exporter > 0) {
            // The text exporter is addressed by a token for the sheet with a part of exactly one
            // cell, even where the cell starts a span.
            T3DRange one = T3DRange::Of(sheetCell->Column(), sheetCell->Row(), area->Plane(),
                                        static_cast<int16_t>(sheetCell->Column() + 1),
                                        static_cast<int16_t>(sheetCell->Row() + 1),
                                        static_cast<int16_t>(area->Plane() + 1));
            auto* part = new TValue(kSpCellPart, &one, sizeof one, false);
            TToken token;
            try {
                token.SetToken(SheetComponent(sheet), part);
            } catch (...) {
                // The reference from new is dropped on both paths, after the token has been set or
                // when setting it throws.
                part->Release();
                throw;
            }
            part->Release();
            // The exporter is asked first because the alignment closes the opening tag: after
            // that, the spacer branch would close it a second time.
            TMessage query(kMsgZHQCanWriteHTML, nullptr);
            query.AddElement(kElemTranslateSourceToken, &token, true);
            AddMatrix(&query, horizontalScale, verticalScale);
            SendToWebExporter(exporter, &query);
            TempRef<TValue> answer(query.LookupElement(kElemZHQCanWriteHTML));
            if (answer && answer->GetBoolean()) {
                const bool spansRows = cell->Kind() == kTableCellUnion &&
                                       static_cast<TSpUnionCell*>(cell)->RowSpan() > 1;
                WriteAlignment(
                    stream, HorizontalAlignment(found->second.styleFlags, found->second.kind),
                    VerticalAlignment(found->second.styleFlags, found->second.kind, spansRows));
                TMessage translate(kMsgTranslate, nullptr);
                TValue mode(kTypeUInt16, kZHQTranslateInline);
                translate.AddElement(kElemTranslateFlags, &mode, true);
                // A message built with the stream as a parameter turns it into a value; that value
                // is then put into the message that is really sent.
                TMessage withStream(kMsgTranslate, nullptr, 0, 1, kElemTranslateTargetObject,
                                    kEncodeObject, stream, 0u);
                TempRef<TValue> streamValue(withStream.LookupElement(kElemTranslateTargetObject));
                if (streamValue)
                    translate.AddElement(kElemTranslateTargetObject, streamValue.Get(), true);
                translate.AddElement(kElemTranslateSourceToken, &token, true);
                AddMatrix(&translate, horizontalScale, verticalScale);
                SendToWebExporter(exporter, &translate);
                written = true;
            }
        }
    }
    // A spacer of the inner size keeps the empty cell from collapsing and the columns and rows at
    // their measure.
    if (!written) {
        int16_t width = 0;
        int16_t height = 0;
        InnerSize(*sheetCell, &width, &height);
        CHTMLTranslator::WriteText(stream, M(kMarkupTagClose), false);
        CHTMLTranslator::WriteSpacerImage(stream, width, height);
    }
    sheetCell->WriteCloseTag(stream);
}

} // namespace ZHQ
