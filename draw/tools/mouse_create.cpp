/*
 * Drives the mouse drag that makes a new drawing object and turns the outcome into messages to the
 * contents. RunMouseCreation empties the selection, fixes the snapped start point, shows the
 * tool's painter over the view and hands movements to the tool's Track until the tracker ends. It
 * then gathers place, class, geometry and properties into one create message, which is either sent
 * at once, for a tool that creates without a drag, or posted together with a select message.
 * AwaitDragStart and AddRectAndFixedPair stand apart from that path, while HoldDragOverlay is the
 * step of it that shows the painter.
 */
#include "draw/tools/mouse_create.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/unit_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "draw/drawings/coord_command.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "runtime/application/application.h"
#include "runtime/modification_tables/modification_table.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/measure_kind_units.h"
#include "text/styles/ui_text_styles.h"
#include "ui/measure_units/measure_units.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdlib>
#include <vector>

namespace {

// The whole contents as the place of a new object: before the first element.
constexpr uint16_t kPlaceBeginning = 1;
// Flags of the two posts: the creation may be recorded and keeps its answer; the selection
// takes that answer as its target.
constexpr uint16_t kPostCreateFlags = kPostRecord | kPostReturnsResult;
constexpr uint16_t kPostSelectFlags = kPostTargetIsLastResult;

// Posts the message to the contents through the application's dispatcher (the reference stays
// the caller's).
void Post(TMessage* message, CDrawContents* contents, uint16_t flags) {
    // A missing application and a missing dispatcher end the same way, in the throw below.
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) ThrowError(kStatusMissing);
    dispatcher->PostMessage(message, contents, nullptr, flags);
}

// A drawing whose document keeps no default fill or line style of its own gives the objects the
// user drags out the style list's standard ones, so that they are seen: the first standard fill
// and the first standard line. A kind without a fill or line refuses that property.
void AddStandardStyles(CDrawContents* contents, TRecord* properties) {
    CDrawStyleList* styles = contents->StyleList();
    if (!styles) return;
    // Index 0 means no style on both sides. With a document default of 0 and a list default of 3,
    // fill 3 is added; with a document default of 5, nothing is. The line is decided separately
    // below, so an object may get just one of the two.
    if (contents->DefaultFill() == 0 && styles->DefaultFillStyle() != 0) {
        TValue fill(kTypeDrawStyleIndex, static_cast<uint32_t>(styles->DefaultFillStyle()));
        properties->AddElement(kFillPropSelf, &fill, true);
    }
    if (contents->DefaultLine(true) == 0 && styles->DefaultLineStyle() != 0) {
        TValue line(kTypeDrawStyleIndex, static_cast<uint32_t>(styles->DefaultLineStyle()));
        properties->AddElement(kLinePropSelf, &line, true);
    }
}

} // namespace

// ---- the creation frame ----

int32_t RunMouseCreation(TMouseCreation& creation, CDrawContents* contents, IFocus* focus,
                         CDrawSelection* selection, uint8_t buttons, const TPoint& point,
                         uint32_t time, bool centred, const TValue* parameters) {
    // The reference is taken over before the checks, so that a throw below still releases the
    // painter.
    TempRef<IVLUnknown> feedback(creation.Feedback());
    if (!contents || !focus) ThrowError(kStatusMissing);
    CView* view = focus->GetView();
    if (!view) ThrowError(kStatusMissing);
    TCoordDragHold coordHold;
    if (selection) {
        // The coordinates the emptied selection pushes are not shown while the object is made.
        coordHold.command = selection->CoordCommand();
        // The state has to change before DeSelect, which is what pushes the coordinates.
        if (coordHold.command) coordHold.command->SetCoordState(kCoordCreating);
        selection->DeSelect(0);
    }
    view->LookupCursor(kCursorCreate);
    auto* drawView = dynamic_cast<CDrawView*>(view);
    // Snapped once and kept: Track gets this same anchor throughout the drag, and NotDragged gets
    // it when there was no release.
    const TPoint start = SnappedToGrid(drawView, point);

    TempRef<Sorvex::IViewOverlayService> service;
    TOverlayHold hold;
    HoldDragOverlay(focus, feedback.Get(), &service, &hold);

    TempRef<CMouseTracker> tracker(
        new CMouseTracker(view, buttons, point, time, 0, kCreateDragThreshold, nullptr));
    const TCreationUnits units(view);
    TCreationCoords coords(coordHold.command);
    bool released = false;
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        if (change == kTrackCancelled) break;
        // A modifier change alone also counts, so pressing or letting go of the constrain key
        // reshapes the object while the mouse rests.
        if (change & (kTrackMoved | kTrackModifiersChanged)) {
            const bool constrain =
                MeansFirst(kModKeyCreate, tracker->CurrentModifiers(), kModMeaningConstrain);
            const TPoint pointer = tracker->CurrentPoint();
            creation.Track(start, SnappedToGrid(drawView, pointer), pointer, constrain, centred,
                           units, coords);
            // Refreshed after Track, so that the painter shows the geometry just computed.
            hold.overlay->Refresh();
        }
        // Tested after the movement, so a change carrying both bits updates the geometry to the
        // last point before the loop ends. It also comes before the cancel bit, so a release wins
        // over a cancellation in the same change.
        if (change & kTrackReleased) {
            released = true;
            break;
        }
        if (change & kTrackCancelled) break;
    }
    tracker.Clear();
    hold.Drop();
    if (!released) {
        // An ordinary tool leaves here with nothing created. For the other kind, NotDragged must
        // run before AddGeometry, since the start point is all the tool has to build from.
        if (!creation.CreatesWithoutDrag()) return 0;
        creation.NotDragged(start);
    }

    TempRef<TMessage> create(new TMessage(kMsgCreateElement, nullptr));
    {
        TValue* whole = contents->MakePartCode(0, 0, kPlaceBeginning);
        TToken place(contents, whole);
        whole->Release();
        create->AddElement(kParamCreatePlace, &place, true);
    }
    TValue cls(kTypeTag, creation.ClassTag());
    create->AddElement(kParamCreateClass, &cls, true);
    creation.AddGeometry(create.Get());
    {
        // The creation's own properties, then those of the tool's geometry.
        TRecord properties;
        // A record is unpacked element by element so that the tool's properties and the standard
        // styles can join it. Elements count from 1, and each value fetched is a reference to be
        // released here.
        if (parameters && parameters->Type() == kTypeRecord) {
            const auto* given = static_cast<const TRecord*>(parameters);
            for (int32_t i = 1; i <= given->ElementCount(); ++i) {
                uint32_t tag = 0;
                TValue* value = given->NthElement(i, &tag);
                if (!value) continue;
                properties.AddElement(tag, value, true);
                value->Release();
            }
        }
        creation.AddProperties(&properties);
        AddStandardStyles(contents, &properties);
        // The parameters go in whole only while the joined record is empty, as when they are not a
        // record and nothing else was added. With null parameters and an empty record, the message
        // has no properties element.
        if (properties.ElementCount() > 0)
            create->AddElement(kParamCreateProperties, &properties, true);
        else if (parameters)
            create->AddElement(kParamCreateProperties, const_cast<TValue*>(parameters), true);
    }
    if (creation.CreatesWithoutDrag()) {
        TValue empty;
        // Put in before sending, because the new object's token is looked up under this same tag
        // afterwards.
        create->AddElement(kElemResult, &empty, true);
        {
            TUndoGroup step;
            const int32_t status = contents->Message(create.Get());
            if (status < 0) ThrowError(status);
        }
        // Stays 0 unless the result is a token that resolves to an element; Created is then
        // skipped, but the answer is still kMouseCreatePosted.
        int32_t index = 0;
        if (TValue* result = create->LookupParameter(kElemResult)) {
            int16_t part = 0;
            uint16_t sub = 0;
            if (result->Type() == kTypeToken)
                contents->ResolvePartCode(static_cast<TToken*>(result)->PartCode(), &index, &part,
                                          &sub);
            result->Release();
        }
        if (index > 0) creation.Created(contents, selection, index);
        return kMouseCreatePosted;
    }
    TempRef<TMessage> select(new TMessage(kMsgSelectCreated, nullptr));
    {
        // The creation and its selection are one step for undo.
        TUndoGroup step;
        // The order matters: the select message is built without a target and takes the last
        // result, so nothing may be posted between these two.
        Post(create.Get(), contents, kPostCreateFlags);
        Post(select.Get(), contents, kPostSelectFlags);
    }
    return kMouseCreatePosted;
}

void HoldDragOverlay(IFocus* focus, IVLUnknown* painter,
                     TempRef<Sorvex::IViewOverlayService>* service, TOverlayHold* hold) {
    service->Attach(AcquireViewOverlayService());
    hold->overlay = static_cast<Sorvex::IViewOverlay*>(
        service->Get()->CreateOverlay(focus, painter, 0, false, Sorvex::IID_IViewOverlay));
    if (!hold->overlay) ThrowError(kStatusMissing);
}

uint16_t AwaitDragStart(CMouseTracker* tracker) {
    uint16_t change = 0;
    // Passes over changes with neither movement nor release, such as a modifier key alone. A
    // change with both bits counts as a drag and is returned whole, so the caller must still look
    // for the release bit in it.
    do {
        change = tracker->WaitForChange();
    } while (change != kTrackCancelled && !(change & (kTrackMoved | kTrackReleased)));
    if (change == kTrackCancelled || !(change & kTrackMoved)) return 0;
    return change;
}

void AddRectAndFixedPair(TRecord* properties, const TRect& rect, uint32_t firstTag, Fixed first,
                         uint32_t secondTag, Fixed second) {
    TValue r;
    r.Set(kTypeRect, &rect, sizeof rect, false);
    // The cast keeps the bit pattern, so negative values survive: -0.5 in 16.16 is stored as
    // 0xFFFF8000.
    TValue a(kTypeFixed, static_cast<uint32_t>(first));
    TValue b(kTypeFixed, static_cast<uint32_t>(second));
    properties->AddElement(kPropObjectRect, &r, true);
    properties->AddElement(firstTag, &a, true);
    properties->AddElement(secondTag, &b, true);
}
