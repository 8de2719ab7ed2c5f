/*
 * Reads and changes where the graph, title and legend of a chart stand, and answers the hit tests,
 * clicks, context menus and handle drawing of those section views. A helper class tag picks a
 * section; the first chart view that has it supplies the rectangle, while switching free placement
 * reaches the chart views one by one. The chart's selection, together with the current mouse
 * command, decides whether handles are drawn and what a click does. A static object at the end
 * hooks the small-text field calls, so that a text field lying directly in a section reports to
 * that section.
 */
#include "extensions/Chartwork/views/section_sizing.h"

#include "components/commands/mouse_command.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "extensions/Chartwork/views/legend_container.h"
#include "extensions/Chartwork/views/title_container.h"
#include "graphics/focus/focus_interfaces.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/modification_values.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/text_view_kinds.h"
#include "ui/mouse/user_sizeable_view.h"
#include "ui/views/view_hit_test.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kElemNewValue = 0x7D017;

// The section of the helper's class in the chart view, or null.
CUserSizeableView* SectionOf(CGContainer* view, uint32_t helperClass) {
    switch (helperClass) {
    case kCGContentsHelperClassTag:
        return view->GraphContainer();
    case kCGTitleHelperClassTag:
        return view->TitleContainer();
    case kCGLegendHelperClassTag:
        return view->LegendContainer();
    default:
        return nullptr;
    }
}

// Walks the chart's views in their given order and passes over views that are not chart
// containers, as well as containers without this section. Null comes back for a null chart, an
// unknown helper class or a section that no view has, so callers must test the result.
CUserSizeableView* FirstSection(CGContents* contents, uint32_t helperClass) {
    if (!contents) return nullptr;
    for (CView* v : contents->ViewsPassing(nullptr, 0))
        if (CObject::IsA(v, kCGContainerClassTag))
            if (CUserSizeableView* section = SectionOf(static_cast<CGContainer*>(v), helperClass))
                return section;
    return nullptr;
}

} // namespace

// Builds the edges from the view's corner and size: a section at (40, 30) with size (200, 100)
// gives left 40, top 30, right 240, bottom 130. On failure out is left as it was, which
// CgSetFreePlacement relies on when it reuses one rectangle for three reads.
bool CgGetSectionRect(CGContents* contents, uint32_t helperClass, TRect* out) {
    CUserSizeableView* section = FirstSection(contents, helperClass);
    if (!section || !out) return false;
    const TPoint location = section->Location(), size = section->Size();
    *out = TRect(location.x, location.y, location.x + size.x, location.y + size.y);
    return true;
}

// Only the section in the first view that has one takes the rectangle. True means that a section
// was found, not that its rectangle differed from before.
bool CgSetSectionRect(CGContents* contents, uint32_t helperClass, const TRect& rect) {
    CUserSizeableView* section = FirstSection(contents, helperClass);
    if (!section) return false;
    section->SetUserSizeableRect(rect, false);
    // The place it left and the one it took are drawn again in every view.
    contents->InvalidateViews();
    return true;
}

// Returns false when there is no chart or the mode is already as asked, so a repeated call does
// not overwrite the stored rectangles.
bool CgSetFreePlacement(CGContents* contents, bool on) {
    if (!contents || contents->FreePlacement() == on) return false;
    if (on) {
        // The sections stay where the layout last placed them.
        TRect r;
        // Read before the flag changes and before any section is resized. A section that no view
        // shows keeps the rectangle the chart already had for it.
        if (CgGetSectionRect(contents, kCGContentsHelperClassTag, &r)) contents->SetGraphRect(r);
        if (CgGetSectionRect(contents, kCGTitleHelperClassTag, &r)) contents->SetTitleRect(r);
        if (CgGetSectionRect(contents, kCGLegendHelperClassTag, &r)) contents->SetLegendRect(r);
    }
    const uint16_t flags = contents->DisplayFlags();
    contents->SetDisplayFlags(on ? uint16_t(flags | kDisplayFreePlacement)
                                 : uint16_t(flags & ~kDisplayFreePlacement));
    // A rectangle whose left and right are both 0 counts as not set and leaves the section where
    // it is. A section at the left edge still passes: left 0 with right 200 is placed.
    const auto place = [](CView* section, const TRect& r) {
        if (section && (r.left != 0 || r.right != 0))
            section->Resize(r.left, r.top, r.right, r.bottom, 0);
    };
    for (CView* v : contents->ViewsPassing(nullptr, 0)) {
        if (!CObject::IsA(v, kCGContainerClassTag)) continue;
        auto* view = static_cast<CGContainer*>(v);
        // Each chart view gets the rectangles stored in the chart, so views that were laid out
        // differently end up with the placement of the first one. Switching off moves no section
        // here.
        if (on) {
            place(view->GraphContainer(), contents->GraphRect());
            place(view->TitleContainer(), contents->TitleRect());
            place(view->LegendContainer(), contents->LegendRect());
        }
        // The legend takes the table layout of the placement.
        if (view->LegendContainer()) view->AddCGLegendContainer();
    }
    return true;
}

bool CgIsChartMouseCommand(uint32_t tag) {
    return tag == kCgCommandSizing || tag == kCgCommandRotation || tag == kCgCommandWholeChart;
}

// Rotation is a chart mouse command but does not count as sizing mode. A null chart skips the
// selection test and is answered by the current tool alone.
bool CgSizingModeOn(CGContents* contents) {
    CGSelection* selection = contents ? contents->GetSelection(0, nullptr) : nullptr;
    if (selection && (selection->Flags() & (kCgSelSizingMode | kCgSelWholeChartMode))) return true;
    // The mode is also on while its command is the current tool.
    CMouseCommand* tool = CMouseCommand::Current();
    return tool &&
           (tool->CommandTag() == kCgCommandSizing || tool->CommandTag() == kCgCommandWholeChart);
}

// Asks for the change through a posted set-data message instead of resizing here. The direct
// object names the section rectangle property of the helper, and the new value carries the bytes
// of the rectangle. Without an application or its dispatcher nothing is posted.
void CgPostSectionRect(CGContents* contents, CObject* helper, const TRect& rect) {
    if (!contents || !helper || !gApplication || !gApplication->MsgDispatcher()) return;
    TRect copy = rect;
    TValue value(kTypeCgSectionRect, &copy, static_cast<int16_t>(sizeof copy), false);
    TToken target(helper, kPropCgSectionRect, nullptr);
    TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
    message->SetElement(kElemDirectObject, &target, false);
    message->SetElement(kElemNewValue, &value, false);
    gApplication->MsgDispatcher()->PostMessage(message.Get(), contents, nullptr, kPostRecord);
}

// Counterpart of the value built in CgPostSectionRect. Type, size and payload are tested before
// the copy, so a value of another type or one that is too short returns false and leaves out
// untouched.
bool CgReadSectionRect(const void* v, TRect* out) {
    const auto* value = static_cast<const TValue*>(v);
    if (!value || !out || value->Type() != kTypeCgSectionRect ||
        value->size < static_cast<int16_t>(sizeof(TRect)) || !value->payload)
        return false;
    std::memcpy(out, reinterpret_cast<const void*>(value->payload), sizeof(TRect));
    out->Validate();
    return true;
}

void CgDrawSectionHandles(CUserSizeableView* view, CGContents* contents, CObject* helper,
                          IFocus* focus) {
    if (!view || !helper || !focus || focus->IsPrinting() || !CgSizingModeOn(contents)) return;
    CGSelection* selection = contents->GetSelection(0, nullptr);
    if (!selection || selection->HiliteHidden() || !selection->ContainsObject(helper)) return;
    // Into the focus being painted, whose origin is the section's corner: the handles lie in
    // the super view's coordinates. A focus of the super view made here was drawn over by the
    // paint that followed, so no handle ever showed.
    const TPoint at = view->Location();
    focus->SaveState();
    try {
        // The shift cancels the section's own position: with the section at (40, 30), a handle at
        // (40, 30) in the super view is drawn at (0, 0) of this focus.
        focus->Translate(-at.x, -at.y);
        view->DrawHilite(kSizeableHiliteActive, focus);
    } catch (...) {
        // The saved state has to be taken back on the failing path too, or the shift would stay in
        // the caller's focus for whatever is painted next.
        focus->RestoreState();
        throw;
    }
    focus->RestoreState();
}

// The return value tells only whether the point lies in the area. The hit flag is written just for
// the two messages handled below, so the caller sets it beforehand and must pass a valid pointer.
// A point outside, or a test without a message, changes nothing.
bool CgSectionDoHitTest(CUserSizeableView* view, CGContents* contents, const TToken& sectionToken,
                        const TRect& area, TViewHitTest* test, bool* hit, const TToken* found) {
    if (!test) return false;
    const bool inside = area.Contains(test->point);
    if (!inside || !test->message) return inside;
    if (test->rect) *test->rect = area;
    const uint32_t tool = test->tool ? test->tool->identity : 0;
    switch (test->message) {
    case kHitTestMouseDown:
        *hit = true;
        if (test->tool && CgIsChartMouseCommand(tool)) test->tool->accepted = true;
        break;
    case kHitTestEveryView: {
        *hit = true;
        if (test->result && found) {
            *test->result = *found;
            test->unchanged = 0;
        }
        if (!test->tool || !CgIsChartMouseCommand(tool)) break;
        // The rotation and whole-chart commands accept the section anywhere in its area; only
        // sizing has to look for handles.
        if (tool != kCgCommandSizing) {
            test->tool->accepted = true;
            break;
        }
        // Over a handle of the selected section the cursor tells that it sizes.
        CGSelection* selection = contents ? contents->GetSelection(0, nullptr) : nullptr;
        // The handles lie in the super view's coordinates, so the point is moved there: (5, 5) in
        // a section at (40, 30) becomes (45, 35).
        TPoint at = test->point;
        at.x += view->Location().x;
        at.y += view->Location().y;
        if (selection && selection->IndexOfToken(sectionToken) &&
            view->GetHandleHit(at, nullptr) > 0) {
            TValue cursor(kTypeCursorTag, kCursorOnSizeHandle);
            // On a handle the tool gets the cursor as its answer and is not marked as accepted
            // here; elsewhere in the section it is accepted without a cursor. The result counts as
            // changed only if it did not already hold this cursor.
            test->tool->answer = cursor;
            if (test->result) {
                if (test->result->Type() != kTypeCursorTag ||
                    test->result->payload != kCursorOnSizeHandle)
                    test->unchanged = 0;
                *test->result = cursor;
            }
        } else {
            test->tool->accepted = true;
        }
        break;
    }
    default:
        break;
    }
    return inside;
}

// The order matters: a running edit is dealt with first, then the chart view acquires its
// selection, and only then is the selection fetched and changed.
void CgSectionClick(CGContainer* chartView, CGContents* contents, TToken* token, int32_t button,
                    uint32_t modifiers, uint8_t clicks) {
    if (!contents || !token) return;
    CGModuleDocument::StopEditOnClick(contents);
    // The chart's selection for the chart view, the window's from now on.
    if (chartView) chartView->AquireSel(kAquireSelMake);
    CGSelection* selection = contents->GetSelection(1, nullptr);
    if (!selection) return;
    // The extra reference keeps the selection alive through the calls below, which may run a
    // double-click action or change what is selected.
    selection->AddRef();
    TempRef<CGSelection> hold(selection);
    // Taken before the click is applied, since the same click has different modification entries
    // on a selected and on an unselected section.
    const uint32_t key =
        selection->IndexOfToken(*token) ? kCgClickOnSelected : kCgClickOnUnselected;
    const std::vector<uint32_t> entries =
        ModificationValues(key, static_cast<uint8_t>(modifiers), clicks);
    // A double click of the main button leaves the selection as it is and ends here even when no
    // object is found. With another button, a repeated click is applied to the selection like a
    // single one.
    if (clicks > 1 && (button & kCgButtonMain)) {
        CGSelObject* object = CGSelObject::OfToken(*token);
        // A token without an object of its own falls back to the chart's object.
        if (!object) object = contents->SelObject();
        if (object) object->DoubleClickAction(chartView, selection);
        return;
    }
    CGContainer::ApplyClickToSelection(selection, token, static_cast<int16_t>(entries.size()),
                                       entries.data());
}

void CgSectionContextMenu(CView* section, CGContents* contents, const TPoint& where,
                          int32_t button) {
    CGSelection* selection = contents ? contents->GetSelection(1, nullptr) : nullptr;
    if (!selection) return;
    selection->AddRef();
    TempRef<CGSelection> hold(selection);
    selection->DoContextMenu(section, where, static_cast<uint16_t>(button));
}

// True means that the tag was one of the two field notices, whether or not a session was stopped.
// Merely being about to leave the field does not end the edit session.
bool CgSectionEditNotice(CGContents* contents, uint32_t tag) {
    if (tag != kPropFieldLeaving && tag != kPropFieldLeft) return false;
    // Left for good: another selection takes the window, which the chart's leaves alone.
    if (tag != kPropFieldLeft) return true;
    CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr;
    if (module && module->EditSessionRunning()) module->StopEditSession(false);
    return true;
}

namespace {

// The small-text view of an edit in a chart's section is a field of that section: the section
// hears when the field's selection is about to be left and when it is left for good. Fields of
// other views stay with the calls installed before the module's.
TSmallTextFieldCalls sFieldCallsBefore;

// Looks only at the direct super view, so a field nested deeper in a section is not taken as the
// chart's.
CView* ChartSectionOfField(CObject* view) {
    if (!CObject::IsA(view, kCSmallTextViewClassTag)) return nullptr;
    CView* section = static_cast<CView*>(view)->SuperView();
    const bool ours = section && (section->IsA(kCGGraphContainerClassTag) ||
                                  section->IsA(kCGTitleContainerClassTag) ||
                                  section->IsA(kCGLegendContainerClassTag));
    return ours ? section : nullptr;
}

bool IsChartField(CObject* view) {
    if (ChartSectionOfField(view)) return true;
    return sFieldCallsBefore.isField && sFieldCallsBefore.isField(view);
}

// For a field of a chart section nothing is done; the call is passed on only for other fields, and
// only if an earlier handler exists.
void TakeFieldOption(CObject* view, CTextSelList* selection) {
    if (!ChartSectionOfField(view) && sFieldCallsBefore.takeFieldOption)
        sFieldCallsBefore.takeFieldOption(view, selection);
}

void TellChartSection(CObject* view, uint32_t property) {
    // The property tag itself is the notice, so value and parameter are null.
    if (CView* section = ChartSectionOfField(view))
        section->SetProperty(property, nullptr, nullptr);
    else if (sFieldCallsBefore.tellSuperView)
        sFieldCallsBefore.tellSuperView(view, property);
}

// Installed while the module is loaded.
struct TChartFieldCalls {
    TChartFieldCalls() {
        TSmallTextFieldCalls calls;
        calls.isField = &IsChartField;
        calls.takeFieldOption = &TakeFieldOption;
        calls.tellSuperView = &TellChartSection;
        // The earlier calls are kept for fields outside the chart sections. The variable is
        // defined above this object in the same source, so it is constructed before it and still
        // exists when the destructor reads it.
        sFieldCallsBefore = SetSmallTextFieldCalls(calls);
    }
    // Puts back the whole saved set, so installations of these calls have to be undone in reverse
    // order.
    ~TChartFieldCalls() { SetSmallTextFieldCalls(sFieldCallsBefore); }
} sChartFieldCalls;

} // namespace
