// Resizing a column or row by dragging the boundary after it on a sheet ruler. While the mouse
// is held a dotted line on the ruler and a line across the sheet show where the boundary goes,
// with the line's new size beside the pointer; on release the change goes to the sheet as one
// undoable edit. The line cannot become smaller than nothing, and the boundary cannot be pushed
// past the end of what the sheet view shows.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "runtime/hooks/event_data.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

class CSpView;
class CView;
class ISpRulerInformation;

// Measure kinds of the size text's unit.
constexpr uint32_t kSpMeasureRows = 0x014A4000;
constexpr uint32_t kSpMeasureColumns = 0x014A4800;

class TSpRulerResize {
public:
    // A drag of the boundary before line `index` (index > 1) in the pane. When the boundary
    // lies inside or at the end of the selected block of lines (one range of several lines),
    // the whole block changes: in proportion to the lines' sizes, the block's end staying
    // when the boundary lies inside it, or by equal shares (uniform).
    TSpRulerResize(ISpRulerInformation* ruler, CSpView* pane, int16_t index);

    // The boundary's position for a pointer at `along` (ruler coordinates along the axis; while
    // tracking, moved by where the pointer grabbed it): the lines before it keep sizes of 0 or
    // more, a proportional block's lines after it too, and the boundary stays inside the pane.
    Fixed PositionFor(Fixed along, bool uniform) const;
    Fixed PositionFor(Fixed along) const { return PositionFor(along, singleLine); }
    // The size change that the boundary at `position` makes.
    Fixed ChangeAt(Fixed position) const { return position - boundary; }
    // The new size of the line before the boundary.
    Fixed SizeAt(Fixed position) const { return oldSize + ChangeAt(position); }
    Fixed Boundary() const { return boundary; }
    Fixed LowerLimit() const {
        return static_cast<Fixed>(std::max<int64_t>(int64_t{boundary} - beforeSum, INT32_MIN));
    }
    Fixed UpperLimit() const { return upper; }

    // Whether the whole selected block takes the drag, and its lines (first, end).
    bool BlockMode() const { return !singleLine; }
    int16_t BlockFirst() const { return blockFirst; }
    int16_t BlockEnd() const { return blockEnd; }
    // Whether the modifier keys ask for equal shares (a single line always changes alone).
    bool Uniform(uint8_t modifiers) const;
    // The pane positions the boundaries shown go to for a change of the dragged boundary.
    std::vector<Fixed> PreviewPositions(Fixed change, bool uniform) const;

    // Follows the mouse from the press at `where` (ruler coordinates) until it is released
    // (the change is posted) or the drag is cancelled (nothing changes).
    void Track(const TPoint& where, uint8_t modifiers, TEventData* event);
    // Posts the change: the line before the boundary alone, or the block.
    void Commit(Fixed change, bool uniform);
    void Commit(Fixed change) { Commit(change, singleLine); }

private:
    // Ruler and pane positions along the axis.
    Fixed RulerToPane(Fixed along) const;
    Fixed PaneToRuler(Fixed position) const;
    void TakeBlock();

    // A line of the block that the pane shows.
    struct TEntry {
        Fixed start = 0; // its position in the pane
        Fixed size = 0;
        bool after = false; // it lies after the boundary
    };

    ISpRulerInformation* info;
    CSpView* pane;
    int16_t index;
    bool rows;
    Fixed boundary = 0; // the pane's position of the boundary
    Fixed oldSize = 0;  // the line before it
    Fixed lower = 0;    // where the pane's shown part begins and ends along the axis
    Fixed upper = 0;
    Fixed grab = 0; // how far from the boundary the pointer pressed
    // The block: its lines, where the boundary lies (1 at its end, 2 inside), the sums and
    // counts of its lines before and after the boundary, the lines shown.
    bool singleLine = true;
    int16_t blockFirst = 0, blockEnd = 0;
    int state = 0;
    int64_t beforeSum = 0, afterSum = 0;
    int32_t beforeCount = 0, afterCount = 0;
    std::vector<TEntry> entries;
};
