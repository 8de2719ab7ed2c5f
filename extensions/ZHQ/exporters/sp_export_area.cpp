/*
 * Gathers the cells of an export as covered rectangles, merged or overflowing spans, and two
 * ordered maps from column and row numbers to their sizes. AddRange is the one way in: it checks a
 * range, calls itself for whatever reaches beyond it, and records the range last. A bad range
 * clears the valid mark for good, and later additions then do nothing. The lookups, counts and
 * pixel sums all read the maps, so a line that no range touched does not exist for them.
 */
#include "extensions/ZHQ/exporters/sp_export_area.h"

#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_export_source.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"

#include <algorithm>

namespace ZHQ {

namespace {

// Merged cells that reach beyond a range widen it, which may reach further merged cells: the
// widening stops this deep.
constexpr int32_t kMostWidening = 64;
// The last line number a range may hold. Ends are exclusive, so an end of 16001 is still accepted.
constexpr int16_t kSheetLastLine = 16000;

TPixelRect RectOf(const T2DRange& range) {
    return TPixelRect(range.colStart, range.rowStart, range.colEnd, range.rowEnd);
}

// Rounds line by line before adding, so that the total matches the widths written for the single
// columns: three columns of 10.5 at scale 1 give 11 + 11 + 11 = 33, not 32.
uint16_t SumPixels(const std::map<int16_t, int32_t>& sizes, int16_t first, int16_t last,
                   int32_t scale) {
    uint16_t sum = 0;
    for (auto it = sizes.lower_bound(first); it != sizes.end() && it->first <= last; ++it)
        sum = static_cast<uint16_t>(sum + TSpExportArea::PixelsOf(it->second, scale));
    return sum;
}

int32_t IndexOf(const std::map<int16_t, int32_t>& sizes, int16_t line, int16_t* pixels,
                int32_t scale) {
    auto it = sizes.find(line);
    if (it == sizes.end()) return -1;
    if (pixels) *pixels = TSpExportArea::PixelsOf(it->second, scale);
    return static_cast<int32_t>(std::distance(sizes.begin(), it));
}

} // namespace

TSpCellRecord::~TSpCellRecord() {
    SpExportFreeData(&data);
}

CMivoComponent* SheetComponent(CSpContents* sheet) {
    return sheet;
}

// The area holds a reference to the sheet for its whole life, and the destructor gives it back.
TSpExportArea::TSpExportArea(CSpContents* sheet) : sheet(sheet) {
    SheetComponent(sheet)->AddRef();
}

TSpExportArea::~TSpExportArea() {
    SheetComponent(sheet)->Release();
}

// The last reference deletes the object, so the caller must not touch it after a 0. The counter is
// a plain integer and belongs to one thread.
int32_t TSpExportArea::Release() {
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

int16_t TSpExportArea::PixelsOf(int32_t size, int32_t scale) {
    // The product is formed in 64 bits, as two 16.16 numbers overflow 32. Size 0x108000 (16.5) at
    // scale 0x10000 stays 0x108000, and adding 0xFFFF before the shift gives 17 pixels. Negative
    // sizes end as 0.
    const int64_t scaled = (int64_t{size} * scale + 0x8000) >> 16;
    return static_cast<int16_t>(std::clamp<int64_t>((scaled + 0xFFFF) >> 16, 0, INT16_MAX));
}

bool TSpExportArea::Covers(const T2DRange& range) const {
    return covered.Count() > 0 && covered.IsCovered(RectOf(range));
}

void TSpExportArea::AddRange(const T3DRange& range) {
    if (!valid) return;
    // Lines count from 1, ends are exclusive, and the range must be exactly one plane deep.
    if (range.colStart < 1 || range.rowStart < 1 || range.colStart >= range.colEnd ||
        range.rowStart >= range.rowEnd || range.colEnd > kSheetLastLine + 1 ||
        range.rowEnd > kSheetLastLine + 1 || range.planeEnd != range.planeStart + 1) {
        valid = false;
        return;
    }
    // The first range picks the plane, and a range from another plane makes the whole area
    // invalid.
    if (!havePlane) {
        plane = range.planeStart;
        havePlane = true;
    } else if (range.planeStart != plane) {
        valid = false;
        return;
    }
    // A range that is already covered needs no second walk. Its span is still recorded, because
    // the callers below add that themselves after this returns.
    if (Covers(range)) return;
    // A range is not marked as covered until its widening is done, so ranges that reach into one
    // another would recurse without this limit. A range past the limit is left out and the area
    // stays valid.
    if (depth >= kMostWidening) return;
    ++depth;
    // Merged cells that the range reaches into come whole and span their cells.
    for (const T3DRange& merged : SpExportMergedAreasTouching(sheet, range)) {
        if (!merged.Intersects(range)) continue;
        // For columns 2 to 3 and a merged cell over columns 3 to 5, the merged range is added as a
        // range of its own, so columns 2 to 5 are exported. One that lies inside the range needs
        // just its span.
        if (!range.EqualContains(merged)) AddRange(merged);
        AddSpan(merged);
    }
    // Values shown over empty neighbours span them.
    {
        TSpAllIterator walk(sheet, range);
        TSpCellRecord cell;
        int32_t valueIndex = 0;
        int row = 0, first = 0, end = 0;
        T3DRange shown;
        while (walk.ExtendedPlusPlus(nullptr, nullptr, nullptr, &cell.data, &valueIndex, &row,
                                     &first, &end, &shown)) {
            // Cells without a value, covered cells and tenants do not overflow into their
            // neighbours.
            if (valueIndex == 0) continue;
            const uint16_t kind = cell.data.Kind();
            if (kind == kCellKindNone || kind == kCellKindCovered || kind == kCellKindTenant)
                continue;
            if (shown.colStart >= shown.colEnd || shown.rowStart >= shown.rowEnd) continue;
            // The range takes the area's plane, as AddRange would refuse any other.
            T3DRange display = shown;
            display.planeStart = plane;
            display.planeEnd = static_cast<int16_t>(plane + 1);
            if (!range.EqualContains(display)) AddRange(display);
            AddSpan(display);
        }
    }
    --depth;
    // A nested call may have found a bad range; nothing more is recorded then.
    if (!valid) return;
    covered.Add(RectOf(range));
    for (int16_t c = range.colStart; c < range.colEnd; ++c)
        if (!widths.count(c)) widths[c] = SpExportLineSize(sheet, c, false);
    for (int16_t r = range.rowStart; r < range.rowEnd; ++r)
        if (!heights.count(r)) heights[r] = SpExportLineSize(sheet, r, true);
}

void TSpExportArea::AddTitles(bool wholeComponent) {
    if (!wholeComponent || !valid || covered.Count() == 0) return;
    int16_t titleRows = 0;
    int16_t titleColumns = 0;
    SpExportTitleLines(sheet, &titleRows, &titleColumns);
    // Rows go first so that the second Bounds call includes them and the corner is covered. With
    // cells in columns 2 to 4 and rows 3 to 9, one title row adds row 1 over columns 2 to 4, and
    // one title column then adds column 1 over rows 1 to 9.
    if (titleRows > 0) {
        const T2DRange b = Bounds();
        AddRange(T3DRange::Of(b.colStart, 1, plane, b.colEnd,
                              static_cast<int16_t>(std::min<int>(titleRows, kSheetLastLine) + 1),
                              static_cast<int16_t>(plane + 1)));
    }
    if (titleColumns > 0) {
        const T2DRange b = Bounds();
        AddRange(T3DRange::Of(1, b.rowStart, plane,
                              static_cast<int16_t>(std::min<int>(titleColumns, kSheetLastLine) + 1),
                              b.rowEnd, static_cast<int16_t>(plane + 1)));
    }
}

void TSpExportArea::AddSpan(const T2DRange& span) {
    // An end that stands for a whole line counts as 2, which is enough to make it a span; the
    // exact length does not matter here.
    const auto columns = span.colEnd >= kSpWholeLine ? 2 : span.colEnd - span.colStart;
    const auto rows = span.rowEnd >= kSpWholeLine ? 2 : span.rowEnd - span.rowStart;
    if (columns <= 1 && rows < 2) return;
    T2DRange plain;
    plain.colStart = span.colStart;
    plain.rowStart = span.rowStart;
    plain.colEnd = span.colEnd;
    plain.rowEnd = span.rowEnd;
    // Neighbouring ranges report the same merged cells, so equal spans are dropped.
    if (std::find(spans.begin(), spans.end(), plain) != spans.end()) return;
    spans.push_back(plain);
}

// Callers recognise a cell without a span by equal column start and end. Where spans overlap, the
// one added first wins.
T2DRange TSpExportArea::SpanAt(int16_t column, int16_t row) const {
    for (const T2DRange& span : spans)
        if (column >= span.colStart && column < span.colEnd && row >= span.rowStart &&
            row < span.rowEnd)
            return span;
    T2DRange empty;
    empty.colStart = empty.colEnd = column;
    empty.rowStart = empty.rowEnd = row;
    return empty;
}

int32_t TSpExportArea::BlockCount() const {
    return covered.Count();
}

bool TSpExportArea::BlockRange(int32_t index, T3DRange* out) const {
    if (!valid || index < 0 || index >= covered.Count()) return false;
    const TPixelRect r = covered.Rects()[static_cast<size_t>(index)];
    *out = T3DRange::Of(r.left, r.top, plane, r.right, r.bottom, static_cast<int16_t>(plane + 1));
    return true;
}

T2DRange TSpExportArea::Bounds() const {
    const TPixelRect b = covered.Bounds();
    T2DRange out;
    out.colStart = b.left;
    out.rowStart = b.top;
    out.colEnd = b.right;
    out.rowEnd = b.bottom;
    return out;
}

// Bounds end exclusively but the last line is inclusive, hence the minus one: for columns 2 to 5
// exclusive, -1 and -1 become 2 and 4.
void TSpExportArea::Resolve(int16_t* first, int16_t* last, bool rows) const {
    const T2DRange b = Bounds();
    if (*first == kSpAreaBound) *first = rows ? b.rowStart : b.colStart;
    if (*last == kSpAreaBound) *last = static_cast<int16_t>((rows ? b.rowEnd : b.colEnd) - 1);
}

int32_t TSpExportArea::CountColumns(int16_t first, int16_t last) const {
    Resolve(&first, &last, false);
    int32_t n = 0;
    // Counts map entries, not the distance: with columns 2, 3 and 7 exported, 2 to 7 gives 3.
    for (auto it = widths.lower_bound(first); it != widths.end() && it->first <= last; ++it)
        ++n;
    return n;
}

int32_t TSpExportArea::CountRows(int16_t first, int16_t last) const {
    Resolve(&first, &last, true);
    int32_t n = 0;
    for (auto it = heights.lower_bound(first); it != heights.end() && it->first <= last; ++it)
        ++n;
    return n;
}

int32_t TSpExportArea::ColumnIndex(int16_t column, int16_t* pixels, int32_t scale) const {
    return IndexOf(widths, column, pixels, scale);
}

int32_t TSpExportArea::RowIndex(int16_t row, int16_t* pixels, int32_t scale) const {
    return IndexOf(heights, row, pixels, scale);
}

uint16_t TSpExportArea::ColumnsWidth(int16_t first, int16_t last, int32_t scale) const {
    Resolve(&first, &last, false);
    return SumPixels(widths, first, last, scale);
}

uint16_t TSpExportArea::RowsHeight(int16_t first, int16_t last, int32_t scale) const {
    Resolve(&first, &last, true);
    return SumPixels(heights, first, last, scale);
}

// The map yields the columns in ascending order, which the table writer needs to visit cells from
// left to right.
std::vector<int16_t> TSpExportArea::Columns() const {
    std::vector<int16_t> out;
    for (const auto& [column, width] : widths)
        out.push_back(column);
    return out;
}

std::vector<int16_t> TSpExportArea::Rows() const {
    std::vector<int16_t> out;
    for (const auto& [row, height] : heights)
        out.push_back(row);
    return out;
}

} // namespace ZHQ
