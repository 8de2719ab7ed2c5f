/*
 * Merges up to four walks along one row, three over the formatting matrices and one over the value
 * cells, into a single sequence of column spans. ExtendedPlusPlus starts a matrix walk when its
 * data is first asked for, fetches the next run once the column has passed the last, and ends the
 * span at the nearest run end or value cell. A value cell found ahead waits in the pending fields
 * until the column reaches it. At the end of a row NextRow shifts the one-row range down, drops
 * the matrix walks and resets the value walk.
 */
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include <algorithm>

TSPVRIterator* SpRangeIteratorForValues(CSpContents* sheet, const T3DRange& range) {
    if (!sheet) return nullptr;
    CSpValueTree* tree = sheet->ValueTree();
    return tree ? new TSPVRIterator(tree, &range) : nullptr;
}

TSpAllIterator::TSpAllIterator(CSpContents* contents_, const T3DRange& range)
    : contents(contents_), whole(range) {
    // Only the first plane of the range is walked.
    whole.planeEnd = static_cast<int16_t>(whole.planeStart + 1);
    rowRange = T3DRange::Of(whole.colStart, whole.rowStart, whole.planeStart, whole.colEnd,
                            static_cast<int16_t>(whole.rowStart + 1), whole.planeEnd);
    column = whole.colStart;
    values = SpRangeIteratorForValues(contents, rowRange);
}

TSpAllIterator::~TSpAllIterator() {
    ReleaseMatrixWalks();
    delete values;
}

void TSpAllIterator::ReleaseMatrixWalks() {
    delete styles.walk;
    delete backgrounds.walk;
    delete borderRuns.walk;
    styles = {};
    backgrounds = {};
    borderRuns = {};
}

void TSpAllIterator::NextRow() {
    column = whole.colStart;
    ++rowRange.rowStart;
    ++rowRange.rowEnd;
    // The matrix walks were made for the old row, so they are deleted and made again on demand;
    // the value walk can be reset to the new row instead.
    ReleaseMatrixWalks();
    if (values) values->MyReset(&rowRange);
    askValues = true;
    pendingIndex = 0;
}

bool TSpAllIterator::ExtendedPlusPlus(TCellStyle* style, TBackgroundData* background,
                                      TSpAllBorders* borders, TExtendedDataParams* data,
                                      int32_t* valueIndex, int* row, int* firstColumn,
                                      int* endColumn, T3DRange* textRange) {
    if (!contents || rowRange.rowStart >= whole.rowEnd || whole.colStart >= whole.colEnd)
        return false;

    // The runs of the matrices asked for, fetched when the walk has reached the end of the last.
    auto step = [&](auto& m, auto* list, auto make) {
        if (!m.walk && list) {
            m.walk = make(list);
            m.valid = false;
            // Columns start above 0, so an end of 0 makes a new walk fetch its first run in the
            // test below.
            m.run.colEnd = 0;
        }
        if (m.walk && column >= m.run.colEnd) m.valid = m.walk->PlusPlus(&m.record, &m.run);
    };
    if (style)
        step(styles, contents->CellStyleMatrixList(),
             [&](auto* l) { return new TSpNewMatrixIterator(l, rowRange); });
    if (background)
        step(backgrounds, contents->BackgroundMatrixList(),
             [&](auto* l) { return new TSpNewMatrixIterator(l, rowRange); });
    if (borders)
        step(borderRuns, contents->BorderMatrixMgr(),
             [&](auto* l) { return new TSpNewMatrixBorderIterator(l, rowRange); });

    bool asked = false;
    if (askValues) {
        asked = true;
        askValues = false;
        pendingIndex = 0;
        int32_t index = 0;
        if (values && values->PlusPlus(index, &pendingData, &pendingCoords)) pendingIndex = index;
    }
    const bool anyRun = styles.valid || backgrounds.valid || borderRuns.valid;
    if (!anyRun && !asked && !pendingIndex) return false;

    const T3DCoords here(column, rowRange.rowStart, rowRange.planeStart);
    if (valueIndex) *valueIndex = 0;
    // Outside a run the style is looked up for the position, while background and borders fall
    // back to empty records.
    if (style) *style = styles.valid ? styles.record : contents->CellStyleOf(here);
    if (background) *background = backgrounds.valid ? backgrounds.record : TBackgroundData{};
    if (borders) *borders = borderRuns.valid ? borderRuns.record : TSpAllBorders{};
    if (row) *row = rowRange.rowStart;
    if (firstColumn) *firstColumn = column;
    int16_t end = whole.colEnd;
    for (const T3DRange* r :
         {styles.valid ? &styles.run : nullptr, backgrounds.valid ? &backgrounds.run : nullptr,
          borderRuns.valid ? &borderRuns.run : nullptr})
        if (r && r->colEnd > column) end = std::min(end, r->colEnd);

    // A waiting value cuts the span. With columns 1 to 11, a style run ending at 6 and a value in
    // column 4, the first span is 1 to 4, cut by the value, the second is 4 to 5, the value cell
    // alone, and the third starts at 5.
    if (pendingIndex) {
        if (pendingCoords.col <= column) {
            if (valueIndex) *valueIndex = pendingIndex;
            if (data) {
                FreeExtendedData(data);
                *data = TExtendedDataParams();
                contents->GetCellViaIndex(pendingIndex, data);
            }
            end = static_cast<int16_t>(column + 1);
            // The value is used up, so the next call fetches the one after it.
            askValues = true;
            if (textRange)
                contents->CalcTextDisplayRange(pendingIndex, &pendingCoords, &pendingData,
                                               textRange);
            pendingIndex = 0;
        } else {
            end = std::min(end, pendingCoords.col);
        }
    }
    if (endColumn) *endColumn = end;

    column = end;
    if (column < whole.colEnd) return true;
    NextRow();
    return true;
}
