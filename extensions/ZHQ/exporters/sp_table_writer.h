// TSpTableWriter: the HTML table of a spreadsheet export. A grid pass resolves every exported
// cell's background and borders, merging borders with the neighbours to the left and above,
// and flattens the cells one row late into a temporary stream; a span pass makes one spanning
// cell per span; the output pass writes the table: a header row of column widths, a first cell
// per row with its height, and each cell's value written by the text exporter, or a spacer of
// the cell's inner size.
#pragma once

#include "extensions/ZHQ/exporters/sp_export_area.h"

#include <cstdint>
#include <map>
#include <vector>

class CSpContents;
class TStream;
class TSpCell;
class TSpUnionCell;
class TTableCell;

namespace ZHQ {

// The sheet's grid-line flags.
constexpr uint32_t kPropSpHorizontalGrid = 0x16451DA;
constexpr uint32_t kPropSpVerticalGrid = 0x164510A;

class TSpTableWriter {
public:
    TSpTableWriter(CSpContents* sheet, TSpExportArea* area, int32_t horizontalScale,
                   int32_t verticalScale, bool styled);
    ~TSpTableWriter();
    TSpTableWriter(const TSpTableWriter&) = delete;
    TSpTableWriter& operator=(const TSpTableWriter&) = delete;

    // The table into the stream; nothing for an area without columns or rows.
    void Write(TStream* stream);

    // The alignment codes of a cell style for a value of the kind: 1 left, 2 centre, 3 right;
    // 1 top, 2 middle, 3 bottom.
    static int32_t HorizontalAlignment(uint32_t styleFlags, uint16_t kind);
    static int32_t VerticalAlignment(uint32_t styleFlags, uint16_t kind, bool spansRows);
    // Ends the cell's start tag with its align and valign attributes, and the line.
    static void WriteAlignment(TStream* stream, int32_t horizontal, int32_t vertical);

private:
    // What the grid pass keeps of a cell with a value, for the output pass.
    struct TValueCell {
        int32_t valueIndex = 0;
        uint32_t styleFlags = 0;
        uint16_t kind = 0;
    };

    void WriteGrid(TStream* into);
    void BuildSpans(TStream* from);
    void WriteTable(TStream* from, TStream* stream);
    void WriteCell(TTableCell* cell, TStream* stream);
    // The cell's inner size: its columns' (rows') pixels less its inner border widths.
    void InnerSize(const TSpCell& cell, int16_t* width, int16_t* height) const;
    TSpUnionCell* UnionAt(int16_t column, int16_t row) const;

    CSpContents* sheet;
    TSpExportArea* area;
    int32_t horizontalScale;
    int32_t verticalScale;
    bool styled;
    bool horizontalGrid = false;
    bool verticalGrid = false;
    std::vector<TSpUnionCell*> unions;
    std::map<uint32_t, TValueCell> values; // column << 16 | row
};

} // namespace ZHQ
