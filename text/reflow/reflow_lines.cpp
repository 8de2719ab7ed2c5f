/*
 * Keeps the composed lines of one reflow in a list per box and works out the column geometry from
 * the owner's area, the gutter and the column count. StoreLine, DeleteLinesAfter and SetBoxCount
 * change the lists and clear extentValid, and Extent then rebuilds its rectangle from BoxBottom
 * when next asked. The same changes make the owner drop its first or last TP, which may have
 * belonged to a line that is gone. Lines are freed through TComposedLine::Dispose with the owner's
 * blocks and reflow, so the owner pointer decides what a deletion can reach. Boxes and lines count
 * from 1, the arrays behind them from 0.
 */
#include "text/reflow/reflow_lines.h"

#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/text_reflow.h"

#include <algorithm>

// Columns count from 1. With an area 0 to 100, a gutter of 10 and three columns, the width is (100
// - 20) / 3 = 26, so column 2 runs from 36 to 62 and column 3 from 72 to 98. The division's
// remainder stays unused at the right edge.
void ColumnRect(const TRect& area, int32_t column, Fixed gutter, int32_t count, TRect* out) {
    if (count <= 1) {
        *out = area;
        return;
    }
    const int64_t width = (static_cast<int64_t>(area.right - area.left) -
                           static_cast<int64_t>(gutter) * (count - 1)) /
                          count;
    const int64_t left = area.left + static_cast<int64_t>(column - 1) * (gutter + width);
    *out = TRect(static_cast<Fixed>(left), area.top, static_cast<Fixed>(left + width), area.bottom);
}

// The owner is dropped before the lines go, so Clear hands Dispose a null reflow and null blocks
// and does not reach into an owner that may itself be going away.
TReflowLines::~TReflowLines() {
    reflow = nullptr;
    Clear();
}

TRect TReflowLines::Area() const {
    return reflow ? reflow->Area() : TRect();
}

CTextBlockList* TReflowLines::Blocks() const {
    return reflow ? reflow->Blocks() : nullptr;
}

// Clear runs while the old owner is still set, so lines left over are disposed against the text
// they came from. SetColumns comes last because it reads the new owner's area for the rectangle of
// box 1.
void TReflowLines::Init(CTextReflow* owner) {
    Clear();
    reflow = owner;
    gutter = 0;
    boxCount = 0;
    columnCount = 1;
    for (TRect& r : columns)
        r = TRect();
    extent = TRect();
    extentValid = false;
    hold = false;
    SetColumns(1, 1);
}

// columnCount is the layout's number of columns, while boxCount is the highest box that has been
// given a list, so it can lag behind. Both arguments are held to 1 to 9.
void TReflowLines::SetColumns(int32_t box, int32_t count) {
    box = std::clamp(box, 1, kMaxReflowBoxes);
    count = std::clamp(count, 1, kMaxReflowBoxes);
    const TRect area = Area();
    if (count > columnCount) {
        for (int32_t k = columnCount + 1; k <= count; ++k) {
            ColumnRect(area, k, gutter, count, &columns[k - 1]);
            FreeList(k, nullptr);
        }
        columnCount = count;
        if (reflow && reflow->InBackgroundReflow()) reflow->InvalidateViews(nullptr);
    } else if (count < columnCount) {
        // The surplus lists go before columnCount drops, since IsEmpty and Extent look no further
        // than columnCount and would miss their lines.
        SetBoxCount(count);
        columnCount = count;
        if (reflow && reflow->InBackgroundReflow()) reflow->InvalidateViews(nullptr);
    }
    // Also reached with an unchanged count: StoreLine calls in this way just to get a list for a
    // box that has none.
    if (!lists[box - 1]) {
        lists[box - 1] = std::make_unique<TLineList>();
        boxCount = std::max(boxCount, box);
        ColumnRect(area, box, gutter, columnCount, &columns[box - 1]);
    }
}

// Takes a null freed when the caller has no use for the byte count. The list pointer is null
// afterwards, so a second call for the same box does nothing.
void TReflowLines::FreeList(int32_t box, int32_t* freed) {
    std::unique_ptr<TLineList>& list = lists[box - 1];
    if (!list) return;
    for (TComposedLine* line : *list) {
        const int32_t n = TComposedLine::Dispose(line, Blocks(), reflow);
        if (freed) *freed += n;
    }
    list.reset();
    if (freed) *freed += kLineListBytes;
}

void TReflowLines::SetBoxCount(int32_t count) {
    count = std::clamp(count, 1, kMaxReflowBoxes);
    while (boxCount > count) {
        FreeList(boxCount, nullptr);
        --boxCount;
    }
    extentValid = false;
    // The last line may have gone with a dropped box, so the owner's last TP can no longer be
    // kept.
    if (reflow) reflow->DisposeLastTP();
}

int32_t TReflowLines::Clear() {
    int32_t freed = 0;
    // Walks all nine slots rather than boxCount. The hold flag and the column rectangles keep
    // their values; Init resets those.
    for (int32_t box = 1; box <= kMaxReflowBoxes; ++box)
        FreeList(box, &freed);
    gutter = 0;
    boxCount = 0;
    columnCount = 1;
    extentValid = false;
    return freed;
}

bool TReflowLines::HasBox(int32_t box) const {
    return box >= 1 && box <= boxCount && box <= kMaxReflowBoxes && lists[box - 1];
}

int32_t TReflowLines::LineCount(int32_t box) const {
    if (box < 1 || box > kMaxReflowBoxes || !lists[box - 1]) return 0;
    return static_cast<int32_t>(lists[box - 1]->size());
}

bool TReflowLines::IsEmpty() const {
    for (int32_t k = columnCount; k >= 1; --k)
        if (LineCount(k) > 0) return false;
    return true;
}

TComposedLine* TReflowLines::LineAt(int32_t position) const {
    const int32_t box = BoxOf(position);
    const int32_t line = LineOf(position);
    if (line == 0 || !HasBox(box) || line > LineCount(box)) return nullptr;
    return (*lists[box - 1])[line - 1];
}

int32_t TReflowLines::CompareLines(const TComposedLine* line, const TComposedLine* other) const {
    if (!line || !other) return kLinesMissingChange;
    return line->Compare(other, Blocks());
}

int32_t TReflowLines::StoreLine(int32_t position, TComposedLine* line, bool keepOld) {
    const int32_t box = std::clamp(BoxOf(position), 1, kMaxReflowBoxes);
    const int32_t index = std::max(LineOf(position), 1);
    if (!lists[box - 1]) SetColumns(box, columnCount);
    TLineList& list = *lists[box - 1];
    const int32_t count = static_cast<int32_t>(list.size());
    TComposedLine* old = index <= count ? list[index - 1] : nullptr;
    if (index <= count) {
        if (line || keepOld)
            list[index - 1] = line;
        else
            list.erase(list.begin() + (index - 1));
    } else if (line) {
        list.push_back(line);
    }
    // The comparison reads the old line, so it has to come before the disposal. With keepOld the
    // old line is not freed here and stays the caller's to deal with.
    const int32_t changes = CompareLines(line, old);
    if (!keepOld && old) TComposedLine::Dispose(old, Blocks(), reflow);
    extentValid = false;
    if (!hold && reflow) {
        const int32_t remaining = static_cast<int32_t>(list.size());
        if (index >= count) {
            reflow->DisposeLastTP();
            if (line || remaining > 1) reflow->LastTP();
        }
        if (index == 1) {
            reflow->DisposeFirstTP();
            if (line) reflow->FirstTP(true);
        }
    }
    if (reflow) reflow->ForgetLineCount();
    return changes;
}

bool TReflowLines::DeleteLinesAfter(int32_t box, int32_t line, bool updateBottom, int32_t* freed) {
    if (!HasBox(box)) return false;
    TLineList& list = *lists[box - 1];
    const int32_t count = static_cast<int32_t>(list.size());
    const int32_t first = std::clamp(line + 1, 1, count + 1);
    if (updateBottom) {
        // The extent is taken before the lines go, so the column's rectangle still covers the area
        // they filled.
        const TRect now = Extent();
        columns[box - 1].bottom = std::max(columns[box - 1].bottom, now.bottom);
    }
    bool deleted = false;
    for (int32_t i = first; i <= count; ++i) {
        const int32_t n = TComposedLine::Dispose(list[i - 1], Blocks(), reflow);
        if (freed) *freed += n;
        deleted = true;
    }
    list.resize(first - 1);
    extentValid = false;
    if (reflow) reflow->DisposeLastTP();
    return deleted;
}

const TRect* TReflowLines::ColumnRectAt(int32_t column) const {
    if (column < 1 || column > columnCount) return nullptr;
    return &columns[column - 1];
}

void TReflowLines::SetColumnRect(const TRect& rect, int32_t column) {
    if (column < 1 || column > kMaxReflowBoxes) return;
    columns[column - 1] = rect;
    extentValid = false;
}

// Tries the columns from the right, and each one begins at the middle of the gutter before it.
// With an area 0 to 100, a gutter of 10 and two columns, column 2 starts at 55 and takes points
// from x = 50 on. The point's y plays no part.
int32_t TReflowLines::ColumnAt(TPoint point) const {
    if (boxCount < 2) return 1;
    const TRect area = Area();
    for (int32_t box = boxCount; box >= 1; --box) {
        TRect r;
        ColumnRect(area, box, gutter, columnCount, &r);
        if (r.left - gutter / 2 <= point.x) return box;
    }
    return 1;
}

// Looks for the last box whose first line starts at or before the pointer by CompareTPs' answer.
// Boxes without a usable first line are passed over, and box 1 is the answer when no later box
// fits.
int32_t TReflowLines::BoxOfPosition(int32_t pointer) const {
    CTextBlockList* blocks = Blocks();
    if (boxCount < 2 || !pointer || !blocks) return 1;
    CTPList* tps = blocks->TPList();
    for (int32_t box = boxCount; box >= 2; --box) {
        const TComposedLine* first = LineAt(LinePosition(box, 1));
        if (!first || first->runCount < 1 || !first->Run(0).start) continue;
        const int32_t order = tps->CompareTPs(first->Run(0).start, pointer);
        if (order == 1 || order == 2) return box;
    }
    return 1;
}

Fixed TReflowLines::BoxBottom(int32_t box) const {
    const int32_t n = LineCount(box);
    if (n == 0) return Area().bottom;
    int32_t at = n;
    const TComposedLine* line = LineAt(LinePosition(box, at));
    // A line beside a drop cap ends where the drop cap's line ends.
    while (line && (line->flags & kLineBesideDropCap) && !(line->flags & kLineDropCap) && at > 1)
        line = LineAt(LinePosition(box, --at));
    if (!line) return Area().bottom;
    // A drop cap reaches down its own height.
    Fixed height = 0;
    if (line->DropCapInfo(reflow, nullptr, &height, nullptr))
        return std::max(line->bounds.bottom, line->bounds.top + height);
    return line->bounds.bottom;
}

TRect TReflowLines::LastLineRect(int32_t box) const {
    const int32_t n = LineCount(box);
    const TComposedLine* line = n ? LineAt(LinePosition(box, n)) : nullptr;
    return line ? line->bounds : Area();
}

TRect TReflowLines::Extent() {
    if (!extentValid) {
        extent = Area();
        Fixed bottom = INT32_MIN;
        // Only the bottom comes from the lines; the other sides are the area's. BoxBottom answers
        // the area's bottom for an empty column, so one such column is enough to stretch the
        // extent that far.
        for (int32_t k = columnCount; k >= 1; --k)
            bottom = std::max(bottom, BoxBottom(k));
        extent.bottom = bottom;
        extentValid = true;
    }
    return extent;
}

// The rule runs down the middle of the gutter: columns ending at 45 and starting at 55 put it at x
// = 50. k + 1 must still be a column, which holds for k from 1 to ColumnRuleCount.
void TReflowLines::ColumnRuleLine(int32_t k, TPoint* from, TPoint* to) const {
    const TRect area = Area();
    TRect left;
    TRect right;
    ColumnRect(area, k, gutter, columnCount, &left);
    ColumnRect(area, k + 1, gutter, columnCount, &right);
    const Fixed x = static_cast<Fixed>((static_cast<int64_t>(left.right) + right.left) / 2);
    *from = TPoint(x, area.top);
    *to = TPoint(x, area.bottom);
}

int32_t TReflowLines::ColumnRuleCount(int16_t ruleStyle) const {
    if (columnCount < 2 || ruleStyle == 0 || IsEmpty()) return 0;
    return columnCount - 1;
}
