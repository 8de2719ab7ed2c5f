// TReflowLines: the line table of one reflow. The reflow's area is divided into up to nine
// columns (boxes) of equal width with a gutter between them; the table keeps each box's
// composed lines in order, the columns' rectangles and a cached extent of the laid-out text,
// and answers which column lies under a point, which holds a text position, where a column's
// text ends and where the rules between columns run.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class CTextBlockList;
class CTextReflow;
struct TComposedLine;

constexpr int32_t kMaxReflowBoxes = 9;
// Line positions: the box in the high 16 bits, the line from 1 in the low.
constexpr int32_t kFirstLinePosition = 0x10001;
constexpr int32_t LinePosition(int32_t box, int32_t line) {
    return (box << 16) | (line & 0xFFFF);
}
constexpr int32_t BoxOf(int32_t position) {
    return position >> 16;
}
constexpr int32_t LineOf(int32_t position) {
    return position & 0xFFFF;
}
// CompareLines' answer when either line is missing.
constexpr int32_t kLinesMissingChange = 12;
// Bytes counted for each line list a clear gives back.
constexpr int32_t kLineListBytes = 88;

// The rectangle of column `column` of `count` over the area with the gutter.
void ColumnRect(const TRect& area, int32_t column, Fixed gutter, int32_t count, TRect* out);

class TReflowLines {
public:
    TReflowLines() = default;
    ~TReflowLines();
    TReflowLines(const TReflowLines&) = delete;
    TReflowLines& operator=(const TReflowLines&) = delete;

    // Clears every field, one column, and prepares box 1.
    void Init(CTextReflow* reflow);
    // The reflow goes first: the table stops telling it of stores.
    void ForgetOwner() { reflow = nullptr; }

    void SetColumns(int32_t box, int32_t columnCount);
    void SetBoxCount(int32_t count);
    // Deletes every line and list; answers the bytes given back.
    int32_t Clear();

    bool HasBox(int32_t box) const;
    int32_t LineCount(int32_t box) const;
    bool IsEmpty() const;
    TComposedLine* LineAt(int32_t position) const;
    // Stores a line (null deletes the slot unless keepOld) and answers the change flags.
    int32_t StoreLine(int32_t position, TComposedLine* line, bool keepOld);
    // Deletes the lines behind `line` of the box; adds the bytes to `freed`.
    bool DeleteLinesAfter(int32_t box, int32_t line, bool updateBottom, int32_t* freed);
    int32_t CompareLines(const TComposedLine* line, const TComposedLine* other) const;

    const TRect* ColumnRectAt(int32_t column) const;
    void SetColumnRect(const TRect& rect, int32_t column);
    int32_t ColumnAt(TPoint point) const;
    int32_t BoxOfPosition(int32_t pointer) const;
    Fixed BoxBottom(int32_t box) const;
    TRect LastLineRect(int32_t box) const;
    TRect Extent();
    void InvalidateExtent() { extentValid = false; }

    // The rule between column k and k + 1 (from the area's top to its bottom); the number of
    // rules drawn for the text's column-rule style (0: none).
    void ColumnRuleLine(int32_t k, TPoint* from, TPoint* to) const;
    int32_t ColumnRuleCount(int16_t ruleStyle) const;

    int32_t BoxCount() const { return boxCount; }
    int32_t ColumnCount() const { return columnCount; }
    Fixed Gutter() const { return gutter; }
    void SetGutter(Fixed g) { gutter = g; }
    void SetHold(bool on) { hold = on; }
    bool OnHold() const { return hold; }
    // The characters of the owner's text (null without owner or text).
    CTextBlockList* Blocks() const;

private:
    using TLineList = std::vector<TComposedLine*>;
    TRect Area() const;
    void FreeList(int32_t box, int32_t* freed);

    CTextReflow* reflow = nullptr; // the owner, not counted
    Fixed gutter = 0;
    int32_t boxCount = 0;
    int32_t columnCount = 1;
    TRect columns[kMaxReflowBoxes];
    std::unique_ptr<TLineList> lists[kMaxReflowBoxes];
    TRect extent;
    bool extentValid = false;
    bool hold = false;
};
