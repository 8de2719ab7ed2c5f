// What the chart's sections (plot area, title, legend) share as views the user moves and sizes:
// the chart mouse commands they take, the undoable change of a section's rectangle (a SetData
// of the section's rectangle property on its helper, posted to the chart), the handles drawn
// while a mode selects the section whole, and the hit test of the title and the legend.
#pragma once

#include "core/kernel/token.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"

#include <cstdint>

class CGContainer;
class CGContents;
class CObject;
class CUserSizeableView;
class CView;
class IFocus;
class TToken;
struct TViewHitTest;

// A section's rectangle as a property of its helper (the whole chart's helper for the plot
// area), and the value type that carries it: a TRect of 16 bytes.
constexpr uint32_t kPropCgSectionRect = 0x0007D0BA;
constexpr uint32_t kTypeCgSectionRect = 0x00074840;
// The title and the legend take the mouse this far around their frames.
constexpr Fixed kCgSectionHitMargin = 4 << 16;

// Whether the tag is one of the chart mouse commands (sizing, rotation, whole chart).
bool CgIsChartMouseCommand(uint32_t tag);
// The chart's selection is in the sizing or the whole-chart mode.
bool CgSizingModeOn(CGContents* contents);

// Posts the change of a section's rectangle to the chart through the application's dispatcher,
// so that it is undoable: the helper's property kPropCgSectionRect takes the rectangle.
void CgPostSectionRect(CGContents* contents, CObject* helper, const TRect& rect);
// The rectangle of a kPropCgSectionRect value; false for another value.
bool CgReadSectionRect(const void* value, TRect* out);

// The rectangle of the section that the helper (of class `helperClass`: the whole chart, the
// title or the legend) stands for, as the chart's first view with that section shows it; false
// when no view shows it. Setting it places the section in every view of the chart, as a drag
// that ended there does.
bool CgGetSectionRect(CGContents* contents, uint32_t helperClass, TRect* out);
bool CgSetSectionRect(CGContents* contents, uint32_t helperClass, const TRect& rect);

// Switches the chart's free placement: on, the plot area, title and legend keep the rectangles
// the chart holds (taken first from where its first view shows them) in every view, and the
// chart is as large as they reach, also on paper; off, the chart's layout places them again.
// False when the chart was in that placement already. The caller has the views laid out again
// where the sections' places changed.
bool CgSetFreePlacement(CGContents* contents, bool on);

// Draws the handles of the section into the focus of its paint (the section's own) while the
// sizing or whole-chart mode is on and the helper is selected.
void CgDrawSectionHandles(CUserSizeableView* view, CGContents* contents, CObject* helper,
                          IFocus* focus);

// The hit test of the title and the legend: the frame grown by the margin takes the mouse
// and the chart mouse commands; under the sizing command a point on a handle of the selected
// section answers the handle cursor. `token` is what the token probe finds (filled by the
// caller's own hit test); `area` the rectangle given back to the caller.
bool CgSectionDoHitTest(CUserSizeableView* view, CGContents* contents, const TToken& sectionToken,
                        const TRect& area, TViewHitTest* test, bool* hit, const TToken* found);
// The whole hit test of a title or legend view (a section that answers HitTest for a point):
// tests other than the mouse-down and cursor ones take the plain view's answer or the grown
// frame; a cursor question over the frame probes the section's token first.
template <class Section>
bool CgSectionViewHitTest(Section* view, CGContents* contents, const TToken& sectionToken,
                          TViewHitTest* test, bool* hit, bool* goOn) {
    if (!test) return false;
    const TPoint size = view->Size();
    TRect area(0, 0, size.x, size.y);
    area.Inset(-kCgSectionHitMargin, -kCgSectionHitMargin);
    if (test->message != kHitTestMouseDown && test->message != kHitTestEveryView)
        return view->CView::DoHitTest(test, hit, goOn) || area.Contains(test->point);
    TToken found;
    const bool probe = test->message == kHitTestEveryView && test->result &&
                       area.Contains(test->point) &&
                       view->HitTest(test->point, test->modifiers, &found);
    return CgSectionDoHitTest(view, contents, sectionToken, area, test, hit,
                              probe ? &found : nullptr);
}

// The chart view's click rule for a section's token: the click key from the selection, the
// modification entries, a double click's action, else the change of the selection.
void CgSectionClick(CGContainer* chartView, CGContents* contents, TToken* token, int32_t button,
                    uint32_t modifiers, uint8_t clicks);
// The notices a section hears from the text edited in it: the edit about to be left (nothing to
// do) and the edit left for good, which ends the chart's edit of that text (a click elsewhere
// on a page, where the chart sees no click of its own). True for these two tags.
bool CgSectionEditNotice(CGContents* contents, uint32_t tag);
// A context click in a section (after its click rule): the selection's contextual menu at the
// point, in the section's own coordinates.
void CgSectionContextMenu(CView* section, CGContents* contents, const TPoint& where,
                          int32_t button);
