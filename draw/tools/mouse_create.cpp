#include "draw/tools/mouse_create.h"

#include "components/styles/unit_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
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

// The label's look: the user-interface text style, the box 2.0 around the text, and the
// distance of the label from the pointer in device units.
constexpr int32_t kLabelTextStyle = 15;
constexpr Fixed kLabelMargin = 0x20000;
constexpr Fixed kLabelDistance = 0x80000;
constexpr uint16_t kLabelAttributes = 0x8000;
constexpr Fixed kLabelFallbackSize = 0x90000;
// The whole contents as the place of a new object: before the first element.
constexpr uint16_t kPlaceBeginning = 1;
// Flags of the two posts: the creation may be recorded and keeps its answer; the selection
// takes that answer as its target.
constexpr uint16_t kPostCreateFlags = kPostRecord | kPostReturnsResult;
constexpr uint16_t kPostSelectFlags = kPostTargetIsLastResult;

TRect BoundsOf(const RShape& shape) {
    TRect r;
    shape.LocalBounds(&r);
    return r;
}

// Whether the modification table answers the meaning first for the key and modifiers.
bool MeansFirst(uint32_t key, uint8_t modifiers, uint32_t meaning) {
    if (!gApplication || !gApplication->Modifications()) return false;
    const int32_t records = gApplication->Modifications()->CountRecords(key);
    if (records <= 0) return false;
    std::vector<uint32_t> meanings(static_cast<size_t>(records));
    return gApplication->LookupModifications(key, modifiers, 0, meanings.data()) > 0 &&
           meanings[0] == meaning;
}

// Posts the message to the contents through the application's dispatcher (the reference stays
// the caller's).
void Post(TMessage* message, CDrawContents* contents, uint16_t flags) {
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) ThrowError(kStatusMissing);
    dispatcher->PostMessage(message, contents, nullptr, flags);
}

// The coordinate command's drag state, cleared when the frame ends however it ends.
struct TCoordDragHold {
    CDCoordCommand* command = nullptr;
    ~TCoordDragHold() {
        if (command) command->ClearCoordState(kCoordDragState);
    }
};

// The overlay of the drag, taken off the view and let go when the frame ends.
struct TOverlayHold {
    Sorvex::IViewOverlay* overlay = nullptr;
    ~TOverlayHold() {
        if (!overlay) return;
        overlay->Remove();
        overlay->Release();
    }
};

// The point moved onto the view's grid (a view that is no drawing view does not snap).
TPoint Snapped(CDrawView* view, const TPoint& point) {
    if (!view) return point;
    const TPoint offset = view->MapToGrid(1, &point, false);
    return TPoint(point.x + offset.x, point.y + offset.y);
}

// ---- the label ----

// A text shape of the same characters and style with its anchor moved by the offset.
RShape MovedText(const RShape& text, const TPoint& by) {
    const TTextRecord* r = text.GetText();
    TPoint anchor(r->anchor.x + by.x, r->anchor.y + by.y);
    RShape moved(static_cast<int16_t>(r->encoding), r->length, r->characters, &anchor, kShapeCopy);
    moved.SetStyle(text.GetStyle().Record());
    moved.SetAttributes(text.Attributes());
    return moved;
}

// The style's size, or the usual size of user-interface text while the style has none.
Fixed LabelSize(RStyle& style) {
    const Fixed size = style.GetSize();
    return size > 0 ? size : kLabelFallbackSize;
}

// The width of the label's text; without a font to measure it with (the user-interface styles
// are not set up yet), an estimate from the style's average character width or size.
Fixed LabelWidth(RShape& text, RStyle& style, const TCharStyleMetric& metric) {
    try {
        return text.MeasureText(0, nullptr);
    } catch (CException* e) {
        e->Release();
    }
    const TTextRecord* r = text.GetText();
    const int32_t characters = r ? r->length / 2 : 0;
    Fixed each = metric.values[kMetricAverageWidth];
    if (each <= 0) each = LabelSize(style) / 2;
    return characters * each;
}

RShape LabelBox(TRect box) {
    RShape shape(kShapeRect, &box, kShapeCopy);
    shape.SetInk(kWhiteInk.Record());
    shape.SetAttributes(kLabelAttributes);
    return shape;
}

} // namespace

void TTextFeedback::SetTextAndPosition(const CStr* newText, const TPoint* where) {
    if (!newText || !where) return;
    if (newText->IsEmpty()) {
        hidden = true;
        return;
    }
    if (text.Type() != kShapeText) {
        text = RShape(newText, where);
        text.SetStyle(UITextStyle(kLabelTextStyle));
    } else {
        text.SetText(newText, where);
    }
    // Centred on the position: the text's width, and its height about the base line.
    RStyle style = text.GetStyle();
    TCharStyleMetric metric;
    style.CharStyleMetric(&metric);
    Fixed ascent = std::abs(metric.values[kMetricAscent]);
    const Fixed descent = std::abs(metric.values[kMetricDescent]);
    if (ascent == 0 && descent == 0) ascent = LabelSize(style);
    const Fixed width = LabelWidth(text, style, metric);
    const TPoint anchor(where->x - width / 2, where->y + (ascent - descent) / 2);
    text.SetText(newText, &anchor);
    text.SetAttributes(kLabelAttributes);
    TRect box(anchor.x, anchor.y - ascent, anchor.x + width, anchor.y + descent);
    box.Inset(-kLabelMargin);
    background = LabelBox(box);
    position = *where;
    hidden = false;
}

TRect TTextFeedback::BackgroundRect() const {
    return background.Type() == kShapeRect ? BoundsOf(background) : TRect();
}

void TTextFeedback::Draw(IFocus* focus) {
    if (hidden || !focus || text.Type() != kShapeText) return;
    RShape shownText = text;
    RShape shownBox = background;
    TempRef<Sorvex::IDisplayFocus> device;
    if (device.AcquireFrom(focus, Sorvex::kIID_IDisplayFocus)) {
        // In device units: the box's left edge 8 right of the position, its bottom 8 above,
        // then pulled back inside the visible area.
        const TRect box = BoundsOf(background);
        const TPoint at = device->LocalToDevice(position);
        const TPoint lt = device->LocalToDevice(TPoint(box.left, box.top));
        const TPoint rb = device->LocalToDevice(TPoint(box.right, box.bottom));
        TRect d(lt.x, lt.y, rb.x, rb.y);
        d.Offset(at.x + kLabelDistance - d.left, at.y - kLabelDistance - d.bottom);
        TRect clip;
        focus->GetClipBounds(&clip);
        const TPoint clt = device->LocalToDevice(TPoint(clip.left, clip.top));
        const TPoint crb = device->LocalToDevice(TPoint(clip.right, clip.bottom));
        if (d.right > crb.x) d.Offset(crb.x - d.right, 0);
        if (d.left < clt.x) d.Offset(clt.x - d.left, 0);
        if (d.bottom > crb.y) d.Offset(0, crb.y - d.bottom);
        if (d.top < clt.y) d.Offset(0, clt.y - d.top);
        const TPoint newLT = device->DeviceToLocal(TPoint(d.left, d.top));
        const TPoint shift(newLT.x - box.left, newLT.y - box.top);
        TRect moved = box;
        moved.Offset(shift.x, shift.y);
        shownBox = LabelBox(moved);
        shownText = MovedText(text, shift);
    }
    focus->DrawShape(shownBox);
    focus->DrawShape(shownText);
}

// ---- the units of the label ----

TCreationUnits::TCreationUnits(CObject* view) {
    units = static_cast<IVLMeasureKind2Unit*>(
        VLAcquireMeasureKind2Unit(view, kIID_IVLMeasureKind2Unit));
    if (!units) ThrowError(kStatusMissing);
    list = units->AcquireUnitList();
}

TCreationUnits::~TCreationUnits() {
    if (list) list->Release();
    units->Release();
}

std::u16string TCreationUnits::Length(uint32_t kind, Fixed value) const {
    if (!list) return {};
    int32_t unit = units->LookupUnit(kind);
    // A kind without a unit is shown in the internal unit.
    if (unit == kNoMeasureUnit) unit = 0;
    CStr text;
    list->UIText(unit, value, 0, &text);
    return text.ToUTF16();
}

// ---- the coordinate command ----

void TCreationCoords::Show(const TRect& bounds) {
    if (!command) return;
    if (!prepared) {
        command->PrepareCoordQuickChange(kQuickChangeCreate, 0);
        prepared = true;
    }
    command->CoordQuickChange(&bounds);
}

// ---- the creation frame ----

int32_t RunMouseCreation(TMouseCreation& creation, CDrawContents* contents, IFocus* focus,
                         CDrawSelection* selection, uint8_t buttons, const TPoint& point,
                         uint32_t time, bool centred, const TValue* parameters) {
    TempRef<IVLUnknown> feedback(creation.Feedback());
    if (!contents || !focus) ThrowError(kStatusMissing);
    CView* view = focus->GetView();
    if (!view) ThrowError(kStatusMissing);
    TCoordDragHold coordHold;
    if (selection) {
        // The coordinates the emptied selection pushes are not shown while the object is made.
        coordHold.command = selection->CoordCommand();
        if (coordHold.command) coordHold.command->SetCoordState(kCoordCreating);
        selection->DeSelect(0);
    }
    view->LookupCursor(kCursorCreate);
    auto* drawView = dynamic_cast<CDrawView*>(view);
    const TPoint start = Snapped(drawView, point);

    TempRef<Sorvex::IViewOverlayService> service;
    {
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        if (registry.Get())
            service.Attach(static_cast<Sorvex::IViewOverlayService*>(registry->AcquireService(
                Sorvex::kViewOverlayServiceId, Sorvex::IID_IViewOverlayService)));
    }
    if (!service.Get()) ThrowError(kStatusMissing);
    TOverlayHold hold;
    hold.overlay = static_cast<Sorvex::IViewOverlay*>(
        service->CreateOverlay(focus, feedback.Get(), 0, false, Sorvex::IID_IViewOverlay));
    if (!hold.overlay) ThrowError(kStatusMissing);

    TempRef<CMouseTracker> tracker(
        new CMouseTracker(view, buttons, point, time, 0, kCreateDragThreshold, nullptr));
    const TCreationUnits units(view);
    TCreationCoords coords(coordHold.command);
    bool released = false;
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        if (change == kTrackCancelled) break;
        if (change & (kTrackMoved | kTrackModifiersChanged)) {
            const bool constrain =
                MeansFirst(kModKeyCreate, tracker->CurrentModifiers(), kModMeaningConstrain);
            const TPoint pointer = tracker->CurrentPoint();
            creation.Track(start, Snapped(drawView, pointer), pointer, constrain, centred, units,
                           coords);
            hold.overlay->Refresh();
        }
        if (change & kTrackReleased) {
            released = true;
            break;
        }
        if (change & kTrackCancelled) break;
    }
    tracker.Clear();
    hold.overlay->Remove();
    hold.overlay->Release();
    hold.overlay = nullptr;
    if (!released) return 0;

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
    if (parameters)
        create->AddElement(kParamCreateProperties, const_cast<TValue*>(parameters), true);
    TempRef<TMessage> select(new TMessage(kMsgSelectCreated, nullptr));
    {
        // The creation and its selection are one step for undo.
        TUndoGroup step;
        Post(create.Get(), contents, kPostCreateFlags);
        Post(select.Get(), contents, kPostSelectFlags);
    }
    return kMouseCreatePosted;
}
