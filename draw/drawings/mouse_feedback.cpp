/*
 * Draws what the user sees while dragging: a small text label near the pointer and, for a grow, a
 * grey outline with that label over it. The label is laid out in local coordinates when its text
 * is set, centred on the position; only drawing moves it beside the pointer, in device units and
 * within the clip. The remaining code supports such drags with grid snapping, measurement texts,
 * coordinate updates and holders that undo or release what they hold when they are destroyed.
 */
#include "draw/drawings/mouse_feedback.h"

#include "components/styles/unit_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "draw/drawings/coord_command.h"
#include "draw/drawings/draw_view.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "runtime/application/modification_values.h"
#include "storage/documents/measure_kind_units.h"
#include "text/styles/ui_text_styles.h"
#include "ui/measure_units/measure_units.h"
#include "ui/mouse/position_label.h"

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

TRect BoundsOf(const RShape& shape) {
    TRect r;
    shape.LocalBounds(&r);
    return r;
}

// ---- the label ----

// A text shape of the same characters and style with its anchor moved by the offset.
RShape MovedText(const RShape& text, const TPoint& by) {
    // The record is read without a null test, so the argument must be a text shape; Draw checks
    // the type before it calls this.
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
        // The exception is caught by pointer and goes no further, so its reference is given up
        // here before the estimate is made.
        e->Release();
    }
    const TTextRecord* r = text.GetText();
    // The length counts bytes, two for each UTF-16 unit. With 10 bytes, no average width and no
    // style size, the estimate is 5 characters of 9.0 / 2 = 4.5 each, so 22.5.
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

// Only the first meaning of the key counts; a match further down the list, or an empty list, gives
// false.
bool MeansFirst(uint32_t key, uint8_t modifiers, uint32_t meaning) {
    const std::vector<uint32_t> meanings = ModificationValues(key, modifiers, 0);
    return !meanings.empty() && meanings[0] == meaning;
}

TPoint SnappedToGrid(CDrawView* view, const TPoint& point) {
    if (!view) return point;
    const TPoint offset = view->MapToGrid(1, &point, false);
    return TPoint(point.x + offset.x, point.y + offset.y);
}

// Throws when there is no service, so callers need no null test of their own.
Sorvex::IViewOverlayService* AcquireViewOverlayService() {
    Sorvex::IViewOverlayService* service = Sorvex::AcquireViewOverlayService();
    if (!service) ThrowError(kStatusMissing);
    return service;
}

// Clearing the state in the destructor ends the drag state on an early return or an exception too.
TCoordDragHold::~TCoordDragHold() {
    if (command) command->ClearCoordState(kCoordDragState);
}

// The overlay is removed while the reference still keeps it alive, then released. Setting the
// pointer to null makes a second call do nothing.
void TOverlayHold::Drop() {
    if (!overlay) return;
    overlay->Remove();
    overlay->Release();
    overlay = nullptr;
}

// The text is set twice: first at the raw position, so that it can be measured, then at the anchor
// worked out from its size. A null argument leaves the label as it was; an empty text only hides
// it until the next text that is not empty.
void TTextFeedback::SetTextAndPosition(const CStr* newText, const TPoint* where) {
    if (!newText || !where) return;
    if (newText->IsEmpty()) {
        hidden = true;
        return;
    }
    // The style is given once, when the text shape is first made; later calls replace only its
    // characters and anchor.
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
    // Absolute values let the sums below treat both metrics as distances, whatever their sign. If
    // both are zero, the style's size stands in for the ascent and the descent stays zero.
    Fixed ascent = std::abs(metric.values[kMetricAscent]);
    const Fixed descent = std::abs(metric.values[kMetricDescent]);
    if (ascent == 0 && descent == 0) ascent = LabelSize(style);
    const Fixed width = LabelWidth(text, style, metric);
    // For position (100, 50), width 40, ascent 10 and descent 2 the anchor is (80, 54). The text
    // then spans 80 to 120 and 44 to 56, centred on the position, and the margin of 2 widens the
    // box to (78, 42) to (122, 58).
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

// Shifts copies, never the stored shapes, so each draw starts again from the centred layout and
// shifts do not add up. A focus without the device interface shows the label centred on the
// position.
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
        // With the pointer at (200, 100) and the box at (170, 90) to (230, 110), the offset is
        // (38, -18) and the box lands at (208, 72) to (268, 92).
        d.Offset(at.x + kLabelDistance - d.left, at.y - kLabelDistance - d.bottom);
        TRect clip;
        focus->GetClipBounds(&clip);
        const TPoint clt = device->LocalToDevice(TPoint(clip.left, clip.top));
        const TPoint crb = device->LocalToDevice(TPoint(clip.right, clip.bottom));
        // The order matters for a label larger than the clip: left is corrected after right and
        // top after bottom, so the start of the text stays in view.
        if (d.right > crb.x) d.Offset(crb.x - d.right, 0);
        if (d.left < clt.x) d.Offset(clt.x - d.left, 0);
        if (d.bottom > crb.y) d.Offset(0, crb.y - d.bottom);
        if (d.top < clt.y) d.Offset(0, clt.y - d.top);
        // Only the top left corner is mapped back; box and text then move by the same local shift,
        // which keeps the text centred in its box.
        const TPoint newLT = device->DeviceToLocal(TPoint(d.left, d.top));
        const TPoint shift(newLT.x - box.left, newLT.y - box.top);
        TRect moved = box;
        moved.Offset(shift.x, shift.y);
        shownBox = LabelBox(moved);
        shownText = MovedText(text, shift);
    }
    // The box goes first because its white fill would otherwise cover the text.
    focus->DrawShape(shownBox);
    focus->DrawShape(shownText);
}

namespace {

// The label as the window's drags ask for it.
class TTextFeedbackLabel final : public IPositionLabel {
public:
    void SetTextAndPosition(const CStr* text, const TPoint* position) override {
        label.SetTextAndPosition(text, position);
    }
    void Draw(IFocus* focus) override { label.Draw(focus); }

private:
    TTextFeedback label;
};

// The constructor of the static object below registers the maker during static initialization, so
// no explicit call is needed. Each call of the maker creates a separate label.
struct TPositionLabelInstaller {
    TPositionLabelInstaller() {
        SetPositionLabelMaker([]() -> IPositionLabel* { return new TTextFeedbackLabel; });
    }
} sPositionLabelInstaller;

} // namespace

// ---- the units of the label ----

TCreationUnits::TCreationUnits(CObject* view) {
    units = static_cast<IVLMeasureKind2Unit*>(
        VLAcquireMeasureKind2Unit(view, kIID_IVLMeasureKind2Unit));
    // A throw here means the destructor does not run, and nothing is held yet. A finished object
    // therefore has its units, and the destructor releases them without a test; the list may be
    // null.
    if (!units) ThrowError(kStatusMissing);
    list = units->AcquireUnitList();
}

TCreationUnits::~TCreationUnits() {
    if (list) list->Release();
    units->Release();
}

// Without a unit list the result is an empty string, which hides the label when it is passed on as
// its text.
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
    // The quick change is prepared once, before the first bounds are sent; later calls send only
    // the bounds.
    if (!prepared) {
        command->PrepareCoordQuickChange(kQuickChangeCreate, 0);
        prepared = true;
    }
    command->CoordQuickChange(&bounds);
}

// ---- the outline of a grow ----

namespace {

// The 50 % grey of the outline.
constexpr int16_t kGrowColorKind = 10;
constexpr uint16_t kGrowGrey = 0x8000;

} // namespace

// Takes its own reference to the focus, given back in the destructor, so the focus outlives the
// overlay's use of it. A null focus is accepted.
XGrowFeedback::XGrowFeedback(IFocus* focus, const TRect& extent) : focus(focus) {
    if (focus) focus->AddRef();
    TRect r = extent;
    shape = RShape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(kFillClosedFrame);
    shape.SetInk(RInk(TDirectColor(kGrowColorKind, kGrowGrey, 0, 0, 0)).Record());
}

XGrowFeedback::~XGrowFeedback() {
    if (focus) focus->Release();
}

// A supported interface comes back with one more reference, which the caller must release; for
// other ids the count stays unchanged.
IVLUnknown* XGrowFeedback::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_IViewOverlayEvents)) return nullptr;
    AddRef();
    return this;
}

// The count is kept in a local because the member is gone once the object has deleted itself.
int32_t XGrowFeedback::Release() {
    const int32_t left = --references;
    if (left == 0) delete this;
    return left;
}

// Draws on the focus it is given, not the held one, with the label last so that it lies over the
// outline.
void XGrowFeedback::DrawOverlay(IFocus* on) {
    if (!on) return;
    on->DrawShape(shape);
    label.Draw(on);
}

// The caller gets a reference of its own to release, or null if no focus was given at
// construction.
IFocus* XGrowFeedback::AcquireOverlayFocus() {
    if (focus) focus->AddRef();
    return focus;
}

void XGrowFeedback::SetLineWidth(Fixed width) {
    RStyle style = shape.GetStyle();
    style.SetLineWidth(width);
    shape.SetStyle(style.Record());
}

// The shape is handed a local copy, so the caller's rectangle stays untouched; the label is not
// moved and has to be set separately.
void XGrowFeedback::SetRect(const TRect& rect) {
    TRect r = rect;
    shape.SetRect(&r, kShapeCopy);
}
