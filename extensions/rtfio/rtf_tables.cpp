// RTF tables read into spreadsheets.
#include "extensions/rtfio/rtf_tables.h"

#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/twips.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "transfer/elements/picture_element.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int16_t kIdBorderBottom = 432;
constexpr int16_t kIdBorderLeft = 433;
constexpr int16_t kIdBorderRight = 434;
constexpr int16_t kIdBorderTop = 435;
constexpr int16_t kIdLineDash = 436;
constexpr int16_t kIdLineDouble = 437;
constexpr int16_t kIdLineDot = 438;
constexpr int16_t kIdLineHair = 439;
constexpr int16_t kIdLineNone = 440;
constexpr int16_t kIdLineSingle = 441;
constexpr int16_t kIdLineThick = 442;
constexpr int16_t kIdLineWidth = 443;
constexpr int16_t kIdCellShading = 444;
constexpr int16_t kIdRowHeight = 445;

constexpr uint32_t kCSpContentsClass = 0x01645042;
// A table without a size of its own is this high or wide.
constexpr int32_t kSmallestTableSide = 20 * kFixedOne;
// Cells whose row names no edges of its own are this wide.
constexpr int32_t kDefaultCellTwips = 1440;
// Edges beyond this many twips from the text's edge are held there.
constexpr int32_t kFarthestEdge = 31680;

T3DRange SheetRange(int16_t colStart, int16_t rowStart, int16_t colEnd, int16_t rowEnd) {
    return T3DRange::Of(colStart, rowStart, 1, colEnd, rowEnd, 2);
}

int32_t Edge(int32_t twips) {
    return std::clamp(twips, -kFarthestEdge, kFarthestEdge);
}

} // namespace

bool TRTFTableReader::Word(int16_t id, int32_t p) {
    switch (id) {
    case kRtfIdRowDefaults:
        definition = TRTFTableRow();
        pendingCell = TRTFTableCell();
        side = 0;
        return true;
    case kRtfIdInTable:
        return true;
    case kRtfIdRowGap:
        definition.gap = std::clamp(p, 0, kFarthestEdge);
        return true;
    case kRtfIdRowLeft:
        definition.left = Edge(p);
        return true;
    case kIdRowHeight:
        // A negative height is exact; a positive one is a least height, which the row reaches
        // by growing to its texts.
        definition.height = p < 0 ? std::min(-int64_t(p), int64_t(kFarthestEdge)) : 0;
        return true;
    case kRtfIdCellRight:
        if (int32_t(definition.cells.size()) < kRtfMostTableCells) {
            pendingCell.right = Edge(p);
            definition.cells.push_back(pendingCell);
        }
        pendingCell = TRTFTableCell();
        side = 0;
        return true;
    case kIdBorderBottom:
        side = kImpSideBottom;
        return true;
    case kIdBorderLeft:
        side = kImpSideLeft;
        return true;
    case kIdBorderRight:
        side = kImpSideRight;
        return true;
    case kIdBorderTop:
        side = kImpSideTop;
        return true;
    case kIdLineNone:
        pendingCell.borders &= uint8_t(~side);
        return true;
    case kIdLineDash:
    case kIdLineDouble:
    case kIdLineDot:
    case kIdLineHair:
    case kIdLineSingle:
    case kIdLineThick:
        pendingCell.borders |= side;
        return true;
    case kIdLineWidth:
        return true;
    case kIdCellShading:
        // The first colour of the table is the automatic one, which shades nothing.
        if (colours && p > 0 && size_t(p) < colours->size())
            pendingCell.shading = int32_t((*colours)[size_t(p)] & 0xFFFFFF);
        return true;
    default:
        return false;
    }
}

void TRTFTableReader::EndCell(std::u16string text) {
    if (text.size() > kRtfMostCellUnits) text.resize(kRtfMostCellUnits);
    // A cell holds one line of text: breaks and other control characters become spaces.
    for (char16_t& c : text)
        if (c < u' ') c = u' ';
    if (int32_t(texts.size()) < kRtfMostTableCells) texts.push_back(std::move(text));
}

void TRTFTableReader::EndRow() {
    std::vector<std::u16string> cellTexts;
    cellTexts.swap(texts);
    if (int32_t(table.rows.size()) >= kRtfMostTableRows) return;
    TRTFTableRow row = definition;
    // A row that defines no cells of its own has cells of the standard width.
    if (row.cells.empty())
        for (size_t i = 0; i < cellTexts.size(); ++i) {
            TRTFTableCell cell;
            cell.right = Edge(row.left + int32_t(i + 1) * kDefaultCellTwips);
            row.cells.push_back(cell);
        }
    // Texts beyond the defined cells have no place in the row.
    for (size_t i = 0; i < row.cells.size() && i < cellTexts.size(); ++i)
        row.cells[i].text = std::move(cellTexts[i]);
    if (!row.cells.empty()) table.rows.push_back(std::move(row));
}

TRTFTable TRTFTableReader::Take() {
    TRTFTable out;
    std::swap(out, table);
    texts.clear();
    return out;
}

namespace {

// Where a table's cells go in the sheet: the columns' edges over all rows, sorted, and each
// column's width.
struct TTableColumns {
    std::vector<int32_t> edges;

    explicit TTableColumns(const TRTFTable& table) {
        for (const TRTFTableRow& row : table.rows) {
            Add(row.left);
            for (const TRTFTableCell& cell : row.cells)
                Add(cell.right);
        }
    }
    void Add(int32_t edge) {
        const auto at = std::lower_bound(edges.begin(), edges.end(), edge);
        if (at != edges.end() && *at == edge) return;
        if (int32_t(edges.size()) >= kRtfMostTableEdges) return;
        edges.insert(at, edge);
    }
    // The 1-based column whose left edge is at or next after `edge`.
    int16_t ColumnAt(int32_t edge) const {
        return int16_t(std::lower_bound(edges.begin(), edges.end(), edge) - edges.begin() + 1);
    }
    int16_t Count() const { return int16_t(edges.size() > 1 ? edges.size() - 1 : 0); }
};

void FillTable(CObject* sheet, const TRTFTable& table, const TTableColumns& columns) {
    TToken sheetToken(sheet, nullptr);
    TSpImporter importer(&sheetToken, nullptr, false);
    const int16_t columnEnd = int16_t(columns.Count() + 1);
    for (int16_t j = 1; j < columnEnd; ++j) {
        T3DRange column = SheetRange(j, 1, int16_t(j + 1), kSpEndLine);
        const int32_t twips = columns.edges[size_t(j)] - columns.edges[size_t(j - 1)];
        TValue width(kTypeColumnSize, uintptr_t(uint32_t(TwipsToFixedPoints(twips))));
        importer.SetImpProp(&column, kImpPartRange, kPropColumnWidth, &width);
    }
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const TRTFTableRow& row = table.rows[r];
        const int16_t i = int16_t(r + 1);
        if (row.gap >= 0) {
            T3DRange line = SheetRange(1, i, columnEnd, int16_t(i + 1));
            TValue gap(kTypeColumnSize, uintptr_t(uint32_t(TwipsToFixedPoints(row.gap))));
            importer.SetImpProp(&line, kImpPartRange, kPropColumnLeadMargin, &gap);
            importer.SetImpProp(&line, kImpPartRange, kPropColumnTrailMargin, &gap);
        }
        if (row.height > 0) {
            T3DRange line = SheetRange(1, i, kSpEndLine, int16_t(i + 1));
            TValue height(kTypeRowSize, uintptr_t(uint32_t(TwipsToFixedPoints(row.height))));
            importer.SetImpProp(&line, kImpPartRange, kPropRowHeight, &height);
        }
        int32_t left = row.left;
        for (const TRTFTableCell& cell : row.cells) {
            const int16_t first = columns.ColumnAt(left);
            const int16_t end = std::min<int16_t>(columns.ColumnAt(cell.right), columnEnd);
            left = std::max(left, cell.right);
            // A cell whose right edge does not lie past its left one has no column.
            if (first >= end) continue;
            const T3DRange range = SheetRange(first, i, end, int16_t(i + 1));
            if (!cell.text.empty()) {
                std::u16string text = cell.text;
                // A zero character would end the stored text early.
                std::erase(text, u'\0');
                TempRef<CStr> s(new CStr(text.c_str()));
                TValue value;
                value.Set(s.Get(), kTypeCStr);
                const T3DCoords at(first, i, 1);
                importer.SetImpVal(&at, kImpPartCell, &value, kImpValuesTexts, 0);
            }
            if (cell.borders) importer.SetImpBorders(&range, kImpPartRange, cell.borders);
            if (cell.shading != kRtfNoShading)
                importer.SetImpFill(&range, kImpPartRange, uint32_t(cell.shading));
        }
    }
}

} // namespace

int32_t MakeRtfTableElement(CObject* document, const TRTFTable& table, TValue* out, CObject** made,
                            int32_t* width, int32_t* height) {
    *made = nullptr;
    const TTableColumns columns(table);
    if (table.rows.empty() || columns.Count() < 1) return kStatusElementNotMade;
    CObject* component = nullptr;
    const int32_t status =
        MakeComponentElement(document, kCSpContentsClass, nullptr, out, &component);
    if (status < 0) return status;
    TempRef<CObject> held(component);
    // The sheet is known by its class and spoken to as an object: its type is the spreadsheet
    // module's own.
    if (!component || !component->IsA(kCSpContentsClass)) {
        DeleteComponentElement(component);
        return kStatusElementNotMade;
    }
    try {
        FillTable(component, table, columns);
    } catch (...) {
        DeleteComponentElement(component);
        throw;
    }
    // The size once the sheet has laid out its rows.
    TToken sheetToken(component, nullptr);
    const TSpImporter measure(&sheetToken, nullptr, true);
    measure.RangeSize(
        SheetRange(1, 1, int16_t(columns.Count() + 1), int16_t(table.rows.size() + 1)), width,
        height);
    if (*width <= 0) *width = kSmallestTableSide;
    if (*height < kFixedOne) *height = kSmallestTableSide;
    *made = held.Forget();
    return 0;
}
