// TSpExportArea: the cells of one spreadsheet export. Ranges are added one by one (only the
// first plane of each, all in one plane); each is widened to hold the merged cells it reaches
// into and the neighbours that its values overflow into, which become spans. The area keeps
// the covered rectangles, the widths of their columns and the heights of their rows.
#pragma once

#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/ZHQ/regions/rect_region.h"

#include <cstdint>
#include <map>
#include <vector>

class CMivoComponent;
class CSpContents;

namespace ZHQ {

// A range that cannot be exported: empty, of several planes, or in another plane.
constexpr int32_t kStatusZHQBadArea = static_cast<int32_t>(0x82B8F818);
// A first or last argument that stands for the bounds' first or last line.
constexpr int16_t kSpAreaBound = -1;
// Column and row ends that stand for a whole row or column.
constexpr int16_t kSpWholeLine = 32700;

// The record of the cell a walk of the sheet filled last, its payload freed at the end.
struct TSpCellRecord {
    TExtendedDataParams data;
    TSpCellRecord() = default;
    TSpCellRecord(const TSpCellRecord&) = delete;
    TSpCellRecord& operator=(const TSpCellRecord&) = delete;
    ~TSpCellRecord();
};

// The sheet as the component it is: its own class is the spreadsheet module's, so the export
// calls it only through what every component has.
CMivoComponent* SheetComponent(CSpContents* sheet);

class TSpExportArea {
public:
    explicit TSpExportArea(CSpContents* sheet);
    TSpExportArea(const TSpExportArea&) = delete;
    TSpExportArea& operator=(const TSpExportArea&) = delete;
    ~TSpExportArea();

    int32_t AddRef() { return ++refCount; }
    int32_t Release();

    CSpContents* Sheet() const { return sheet; }
    bool Valid() const { return valid; }
    int16_t Plane() const { return plane; }

    void AddRange(const T3DRange& range);
    // The title rows, then the title columns, of a whole sheet.
    void AddTitles(bool wholeComponent);
    // A span of more than one cell, once.
    void AddSpan(const T2DRange& span);
    // The first span that holds the cell; an empty range at the cell when none does.
    T2DRange SpanAt(int16_t column, int16_t row) const;
    const std::vector<T2DRange>& Spans() const { return spans; }

    int32_t BlockCount() const;
    bool BlockRange(int32_t index, T3DRange* out) const;
    // The bounds of the covered rectangles: columns and rows from start to end (exclusive).
    T2DRange Bounds() const;

    // Lines with a width (height) between first and last inclusive; -1 for the bounds' ends.
    int32_t CountColumns(int16_t first, int16_t last) const;
    int32_t CountRows(int16_t first, int16_t last) const;
    // The line's position among the exported ones (from 0), its pixel size into `pixels`; -1
    // when it is not exported.
    int32_t ColumnIndex(int16_t column, int16_t* pixels, int32_t scale) const;
    int32_t RowIndex(int16_t row, int16_t* pixels, int32_t scale) const;
    uint16_t ColumnsWidth(int16_t first, int16_t last, int32_t scale) const;
    uint16_t RowsHeight(int16_t first, int16_t last, int32_t scale) const;
    // The exported columns (rows) in order.
    std::vector<int16_t> Columns() const;
    std::vector<int16_t> Rows() const;

    // A size of 16.16 points scaled (16.16) and rounded up to whole pixels.
    static int16_t PixelsOf(int32_t size, int32_t scale);

private:
    bool Covers(const T2DRange& range) const;
    void Resolve(int16_t* first, int16_t* last, bool rows) const;

    int32_t refCount = 1;
    CSpContents* sheet;
    bool valid = true;
    bool havePlane = false;
    int16_t plane = 0;
    TRectRegion covered;
    std::map<int16_t, int32_t> widths;
    std::map<int16_t, int32_t> heights;
    std::vector<T2DRange> spans;
    int32_t depth = 0;
};

} // namespace ZHQ
