// The entries of the markup list (21454), the CSS word list (21462) and the alignment word list
// (21459) that the table cells and tables write, by their role.
#pragma once

#include <cstdint>

enum : int32_t {
    kMarkupTableAlign = 24,
    kMarkupTableBackground = 53,
    kMarkupTableVAlign = 63,
    kMarkupTable = 187,
    kMarkupTableSpacing = 191,
    kMarkupTablePadding = 192,
    kMarkupTableData = 196,
    kMarkupTableColumnSpan = 197,
    kMarkupTableRowSpan = 198,
    kMarkupTableHeader = 201,
    kMarkupTableRow = 204
};

enum : int32_t {
    kCssTableLayout = 106,
    kCssTableLayoutFixed = 108,
    kCssTableEnd = 60,
    kCssTableVerticalAlign = 17,
    kCssTableTop = 98,
    kCssTableCellTop = 44
};

// Alignment codes 1, 2, 3 and the first entry of their words: horizontal 2 to 4, vertical 6 to 8.
constexpr int32_t kAlignWordHorizontal = 1;
constexpr int32_t kAlignWordVertical = 5;
