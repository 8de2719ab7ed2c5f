/*
 * Flattens the overlapping patches of a formatting matrix into runs along one row. The
 * constructors cut the row at the patch edges, look up the record that holds in each piece and
 * join neighbours with equal records; PlusPlus then hands the finished runs out from left to
 * right. The runs are copies, so a walk does not follow later changes of the matrix.
 */
#include "extensions/Spreadsheet/model/matrix_iterators.h"

#include "extensions/Spreadsheet/model/border_matrix.h"

#include <algorithm>

namespace {

// The one row of the range, with its columns, in the range's first plane.
T3DRange MatrixRowOf(const T3DRange& range) {
    // Ends are exclusive, so start + 1 makes a range one row high and one plane deep, however
    // large the given range is.
    return T3DRange::Of(range.colStart, range.rowStart, range.planeStart, range.colEnd,
                        static_cast<int16_t>(range.rowStart + 1),
                        static_cast<int16_t>(range.planeStart + 1));
}

// The columns where a patch of the row begins or ends, with the row's own ends, in order.
template <class Patches>
std::vector<int16_t> MatrixRunBreaks(const Patches& patches, const T3DRange& row) {
    // For a row over columns 1 to 10 (10 exclusive) and a patch over 3 to 6 the breaks are 1, 3, 6
    // and 10. No patch begins or ends between two breaks, so the first cell of a piece stands for
    // all of it.
    std::vector<int16_t> breaks{row.colStart, row.colEnd};
    const T3DCoords probe(row.colStart, row.rowStart, row.planeStart);
    for (const auto& p : patches) {
        const T3DRange& r = p.first;
        if (r.rowStart > probe.row || r.rowEnd <= probe.row || r.planeStart > probe.plane ||
            r.planeEnd <= probe.plane)
            continue;
        // Edges on or outside the row's ends are left out: the ends are in the list already, and a
        // break beyond them would make a run that leaves the row.
        for (const int16_t c : {r.colStart, r.colEnd})
            if (c > row.colStart && c < row.colEnd) breaks.push_back(c);
    }
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    return breaks;
}

// The record of the last patch holding the cell, else the default.
template <class Patches, class Record>
Record MatrixRecordAt(const Patches& patches, const T3DCoords& cell, const Record& fallback) {
    // Searching from the back lets a later patch win over an earlier one where they overlap.
    for (auto p = patches.rbegin(); p != patches.rend(); ++p)
        if (p->first.Contains(cell)) return p->second;
    return fallback;
}

} // namespace

TSpNewMatrixIterator::TSpNewMatrixIterator(const CSpMatrixCellStyleList* styles,
                                           const T3DRange& rowRange)
    : cellStyles(true), row(MatrixRowOf(rowRange)) {
    // With no matrix or an empty row there are no runs, and the first PlusPlus answers false.
    if (!styles || row.colStart >= row.colEnd) return;
    const std::vector<int16_t> breaks = MatrixRunBreaks(styles->Patches(), row);
    for (size_t i = 0; i + 1 < breaks.size(); ++i) {
        const T3DCoords cell(breaks[i], row.rowStart, row.planeStart);
        const TCellStyle style = MatrixRecordAt(styles->Patches(), cell, styles->Default());
        // A patch edge need not change the style: when the piece has the same style as the run
        // before it, that run is only made longer, so neighbouring runs always differ.
        if (!runs.empty() && runs.back().style == style)
            runs.back().end = breaks[i + 1];
        else
            runs.push_back({breaks[i + 1], style, {}});
    }
}

TSpNewMatrixIterator::TSpNewMatrixIterator(const CSpMatrixBgStyleList* backgrounds,
                                           const T3DRange& rowRange)
    : cellStyles(false), row(MatrixRowOf(rowRange)) {
    if (!backgrounds || row.colStart >= row.colEnd) return;
    const std::vector<int16_t> breaks = MatrixRunBreaks(backgrounds->Patches(), row);
    // Cells outside all patches get the default fill with a zero in the record's first field, so
    // that they compare as whole records with the patched ones.
    const TBackgroundData fallback{0, backgrounds->Default()};
    for (size_t i = 0; i + 1 < breaks.size(); ++i) {
        const T3DCoords cell(breaks[i], row.rowStart, row.planeStart);
        const TBackgroundData record = MatrixRecordAt(backgrounds->Patches(), cell, fallback);
        if (!runs.empty() && runs.back().background == record)
            runs.back().end = breaks[i + 1];
        else
            runs.push_back({breaks[i + 1], {}, record});
    }
}

bool TSpNewMatrixIterator::PlusPlus(void* record, T3DRange* run) {
    if (next >= runs.size()) return false;
    // A run stores just its end, so its start is the end of the run before it, or the row's start
    // for the first. This must be read before `next` moves on.
    const int16_t start = next == 0 ? row.colStart : runs[next - 1].end;
    const TRun& r = runs[next++];
    if (record) {
        // The caller's record must be of the type that belongs to the constructor used, since the
        // untyped pointer is cast without a check.
        if (cellStyles)
            *static_cast<TCellStyle*>(record) = r.style;
        else
            *static_cast<TBackgroundData*>(record) = r.background;
    }
    if (run) {
        *run = row;
        run->colStart = start;
        run->colEnd = r.end;
    }
    return true;
}

TSpNewMatrixBorderIterator::TSpNewMatrixBorderIterator(const CSpMatrixBorderMgr* borders,
                                                       const T3DRange& rowRange)
    : row(MatrixRowOf(rowRange)), done(!borders || row.colStart >= row.colEnd) {}

bool TSpNewMatrixBorderIterator::PlusPlus(TSpAllBorders* borders, T3DRange* run) {
    if (done) return false;
    done = true;
    if (borders) *borders = TSpAllBorders{};
    if (run) *run = row;
    return true;
}
