// Resizing a column or row by dragging the boundary after it on a sheet ruler. While the mouse
// is held a dotted line on the ruler and a line across the sheet show where the boundary goes,
// with the line's new size beside the pointer; on release the change goes to the sheet as one
// undoable edit. The line cannot become smaller than nothing, and the boundary cannot be pushed
// past the end of what the sheet view shows.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "runtime/hooks/event_data.h"

#include <cstdint>

class CSpView;
class CView;
class ISpRulerInformation;

// Measure kinds of the size text's unit.
constexpr uint32_t kSpMeasureRows = 0x014A4000;
constexpr uint32_t kSpMeasureColumns = 0x014A4800;

class TSpRulerResize {
public:
    // A drag of the boundary before line `index` (index > 1) in the pane.
    TSpRulerResize(ISpRulerInformation* ruler, CSpView* pane, int16_t index);

    // The boundary's position for a pointer at `along` (ruler coordinates along the axis; while
    // tracking, moved by where the pointer grabbed it): the line before it keeps a size of 0 or
    // more, and the boundary stays inside the pane.
    Fixed PositionFor(Fixed along) const;
    // The size change that the boundary at `position` makes.
    Fixed ChangeAt(Fixed position) const { return position - boundary; }
    // The new size of the line before the boundary.
    Fixed SizeAt(Fixed position) const { return oldSize + ChangeAt(position); }
    Fixed Boundary() const { return boundary; }
    Fixed LowerLimit() const { return boundary - oldSize; }
    Fixed UpperLimit() const { return upper; }

    // Follows the mouse from the press at `where` (ruler coordinates) until it is released
    // (the change is posted) or the drag is cancelled (nothing changes).
    void Track(const TPoint& where, uint8_t modifiers, TEventData* event);
    // Posts the change of the line before the boundary; a change of 0 posts nothing.
    void Commit(Fixed change);

private:
    // Ruler and pane positions along the axis.
    Fixed RulerToPane(Fixed along) const;
    Fixed PaneToRuler(Fixed position) const;

    ISpRulerInformation* info;
    CSpView* pane;
    int16_t index;
    bool rows;
    Fixed boundary = 0; // the pane's position of the boundary
    Fixed oldSize = 0;  // the line before it
    Fixed lower = 0;    // where the pane's shown part begins and ends along the axis
    Fixed upper = 0;
    Fixed grab = 0; // how far from the boundary the pointer pressed
};
