// Tables of foreign texts made into sheets.
#include "extensions/Spreadsheet/contents/sp_table_import.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/numeric/twips.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "transfer/elements/picture_element.h"

namespace {

// A table without a size of its own is this high or wide.
constexpr int32_t kSmallestTableSide = 20 * kFixedOne;
// Merged cells are an element the sheet makes from a list of ranges, quietly.
constexpr uint32_t kMergedCellsClass = 0x0165A840;
constexpr uint32_t kElemNoWarning = 0x0007D2A7;

void FillShape(TSpImporter& importer, const TSpTableShape& shape) {
    const int16_t columnEnd = int16_t(shape.columnTwips.size() + 1);
    for (int16_t j = 1; j < columnEnd; ++j) {
        // A width belongs to the whole column, so the range runs down to kSpEndLine, past the
        // table's last row.
        T3DRange column = SheetRange(j, 1, int16_t(j + 1), kSpEndLine);
        const int32_t twips = shape.columnTwips[size_t(j - 1)];
        TValue width(kTypeColumnSize, uintptr_t(uint32_t(TwipsToFixedPoints(twips))));
        importer.SetImpProp(&column, kImpPartRange, kPropColumnWidth, &width);
    }
    for (size_t r = 0; r < shape.rowTwips.size(); ++r) {
        const int16_t i = int16_t(r + 1);
        // gapTwips may be shorter than rowTwips; rows past its end get no gap. Zero is a real gap
        // and is written, only negative values are skipped.
        if (r < shape.gapTwips.size() && shape.gapTwips[r] >= 0) {
            // Unlike the height below, the margins stop at columnEnd, so cells right of the table
            // keep theirs.
            T3DRange line = SheetRange(1, i, columnEnd, int16_t(i + 1));
            TValue gap(kTypeColumnSize, uintptr_t(uint32_t(TwipsToFixedPoints(shape.gapTwips[r]))));
            importer.SetImpProp(&line, kImpPartRange, kPropColumnLeadMargin, &gap);
            importer.SetImpProp(&line, kImpPartRange, kPropColumnTrailMargin, &gap);
        }
        // A height of 0 must not be written: the row is left to grow to its texts, and
        // RaiseToLeastHeights looks at it later.
        if (shape.rowTwips[r] > 0) {
            T3DRange line = SheetRange(1, i, kSpEndLine, int16_t(i + 1));
            TValue height(kTypeRowSize, uintptr_t(uint32_t(TwipsToFixedPoints(shape.rowTwips[r]))));
            importer.SetImpProp(&line, kImpPartRange, kPropRowHeight, &height);
        }
    }
}

// Rows that grew to their texts but stay below their least height are given that height.
void RaiseToLeastHeights(CObject* sheet, const TSpTableShape& shape) {
    const int16_t columnEnd = int16_t(shape.columnTwips.size() + 1);
    TToken sheetToken(sheet, nullptr);
    TSpImporter importer(&sheetToken, nullptr, true);
    // Rows past the end of the shorter vector have no least height and are not visited.
    for (size_t r = 0; r < shape.rowTwips.size() && r < shape.leastRowTwips.size(); ++r) {
        if (shape.rowTwips[r] > 0 || shape.leastRowTwips[r] <= 0) continue;
        const int16_t i = int16_t(r + 1);
        const int32_t least = TwipsToFixedPoints(shape.leastRowTwips[r]);
        int32_t width = 0, grown = 0;
        // Only the table's own columns are measured. The width is asked for because the call
        // returns both sizes, but it is not used.
        importer.RangeSize(SheetRange(1, i, columnEnd, int16_t(i + 1)), &width, &grown);
        // With a least height of 300 twips, or 15 points, a row that grew to 12 points is raised
        // to 15, while one of 18 points is left alone.
        if (grown >= least) continue;
        T3DRange line = SheetRange(1, i, kSpEndLine, int16_t(i + 1));
        TValue height(kTypeRowSize, uintptr_t(uint32_t(least)));
        importer.SetImpProp(&line, kImpPartRange, kPropRowHeight, &height);
    }
}

} // namespace

// The three result pointers must not be null. When this returns a failure or throws, *made is null
// and *width and *height are not written.
int32_t MakeImportedTableSheet(CObject* document, const TSpTableShape& shape, ISpTableCells& cells,
                               TValue* out, CObject** made, int32_t* width, int32_t* height) {
    *made = nullptr;
    CObject* component = nullptr;
    const int32_t status =
        MakeComponentElement(document, kCSpContentsClassTag, nullptr, out, &component);
    if (status < 0) return status;
    // From here the reference is given back on every way out, until Forget hands it to the caller
    // at the end.
    TempRef<CObject> held(component);
    if (!component || !component->IsA(kCSpContentsClassTag)) {
        DeleteComponentElement(component);
        return kStatusElementNotMade;
    }
    // The sheet already stands in the document, so an exception from the filler or the layout must
    // take it out before passing on.
    try {
        {
            // The inner block ends this importer's life before Finish runs, which expects a sheet
            // already laid out.
            TToken sheetToken(component, nullptr);
            TSpImporter importer(&sheetToken, nullptr, false);
            FillShape(importer, shape);
            cells.FillCells(importer);
        }
        cells.Finish(component);
        // This comes after Finish because merges and object sizes may change how tall the rows
        // are.
        RaiseToLeastHeights(component, shape);
    } catch (...) {
        DeleteComponentElement(component);
        throw;
    }
    // The size once the sheet has laid out its rows.
    TToken sheetToken(component, nullptr);
    // Measured last, so that the raised rows count. Two columns and three rows give the range from
    // 1, 1 to before 3, 4.
    const TSpImporter measure(&sheetToken, nullptr, true);
    measure.RangeSize(
        SheetRange(1, 1, int16_t(shape.columnTwips.size() + 1), int16_t(shape.rowTwips.size() + 1)),
        width, height);
    if (*width <= 0) *width = kSmallestTableSide;
    // A height under one point counts as none: half a point becomes 20 points, while one point
    // stays.
    if (*height < kFixedOne) *height = kSmallestTableSide;
    *made = held.Forget();
    return 0;
}

bool PlaceImportedComponent(CObject* sheet, const T3DCoords& cell, const TValue* component) {
    if (!CObject::IsA(sheet, kCSpContentsClassTag) || !component) return false;
    try {
        // The flags ask for no replacing in place and skip the protection check. Refusals arrive
        // either as a negative status or as an exception, and both end as false.
        return static_cast<CSpContents*>(sheet)->InstallComponentInCell(cell, component, false,
                                                                        true) >= 0;
    } catch (CException* e) {
        // Cancelling must stop the whole import, so it passes on unreleased; other exceptions end
        // here and are released.
        if (dynamic_cast<CCancelException*>(e)) throw;
        // A cell that cannot take it stays empty.
        e->Release();
        return false;
    }
}

void MergeImportedCells(CObject* sheet, const std::vector<T3DRange>& ranges) {
    if (!sheet || ranges.empty()) return;
    TValue list;
    // The ranges travel in one list and one message, so an exception ends the request for all of
    // them, not for a single range.
    for (const T3DRange& r : ranges)
        list.AddToList(kTypeT3DRange, &r, int16_t(sizeof r), false, true);
    TValue classTag(kTypeTag, uintptr_t{kMergedCellsClass});
    TValue quiet(kTypeBoolean, uintptr_t{1});
    // The 3 must match the number of element groups that follow, each a key, an encoding and a
    // value.
    TMessage create(kMsgSpCreateElement, nullptr, 0, 3, kElemElementClass, kEncodeCopy, &classTag,
                    kElemData, kEncodeCopy, &list, kElemNoWarning, kEncodeCopy, &quiet);
    try {
        sheet->Message(&create);
    } catch (CException* e) {
        // Cells that cannot be merged stay apart.
        e->Release();
    }
}
