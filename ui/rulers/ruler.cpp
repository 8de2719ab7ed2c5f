/*
 * Keeps one horizontal or vertical ruler in step with its controller and document, draws it, and
 * computes snapping offsets from the same measures. Validate pulls the description, unit, zero
 * point and visibility, RecalcTicks derives lengths from them, and ComputeMarks lays out the ticks
 * and labels that DrawTicks paints. Positions along the band are document points times zoom and
 * the point-to-pixel factor, less the scroll offset. Change notices and entry into a view
 * hierarchy run Validate again, and its result bits go to the controller. Selections of the
 * observed context add strips and panels, which are taken off when the ruler leaves its superview.
 */
#include "ui/rulers/ruler.h"

#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "components/commands/mouse_command.h"
#include "components/kernel/mivo_sel.h"
#include "components/styles/ruler_desc.h"
#include "components/styles/unit_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/point_to_pixel.h"
#include "graphics/values/text_style_data.h"
#include "graphics/values/transform.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/ui_text_styles.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/rulers/sub_ruler.h"
#include "ui/scrolling/scroll_synchronizer.h"
#include "ui/scrolling/view_zoom.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_hit_test.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

TClass CRuler::sClass(kCRulerClassTag, kCContainerClassTag, 0, &CRuler::RegisterClass);

namespace {

// The view flags of every ruler.
constexpr uint16_t kRulerViewFlags = 0x4118;
// The label style among the user-interface styles.
constexpr int32_t kRulerLabelStyle = 12;
// A hit test that mouse commands make, and the class of their parameter record.
constexpr uint32_t kHitTestMouseCommand = 0x65034;
constexpr uint32_t kHitTestMouseCommand2 = 0x650A7;
constexpr uint32_t kMouseCommandRecord = 0xA1042;
// The sub-ruler's length along its ruler when the ruler asks for its desired size.
constexpr Fixed kRulerDesiredAlong = 655360000;
// The largest zero-point position that fits 16.16.
constexpr double kMostZeroPoint = 32767.99998474121;

Fixed Round16(double v) {
    // To the nearest 16.16 value, halves up.
    const double r = std::floor(v * 65536.0 + 0.5);
    // Results outside the range of a 32-bit integer are pinned to its ends, because casting such a
    // double is undefined: 40000.0 would need 2621440000 and gives INT32_MAX.
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<Fixed>(r);
}

RShape LineShape(Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
    TLine line{x0, y0, x1, y1};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    return shape;
}

// The 50% checker of the trace and of the corner view's lines.
const T8Pattern kTracePattern = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};

// The notice is the handler's one parameter.
uintptr_t ChangedNotificationHandler(CObject* self, uintptr_t notice) {
    // The status passes through uint32_t so that a negative one is not sign-extended when it is
    // widened to a 64-bit uintptr_t.
    return static_cast<uint32_t>(
        static_cast<CRuler*>(self)->ChangedNotification(static_cast<uint32_t>(notice)));
}

} // namespace

// Hooks ChangedNotification to the change message. The one parameter declared here is the notice
// the handler receives as its second argument.
void CRuler::RegisterClass() {
    const int32_t at = RegisterMethod(&sClass, kMsgChanged, &ChangedNotificationHandler);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, 0, 4, 0);
}

// An orientation other than kRulerVertical makes a horizontal ruler. The label metrics have to be
// set before SetTicksVisibility at the end, which computes the breadth of the band from them.
CRuler::CRuler(const CObject* owner, IVLUnknown* controllerObject, int orientation, int)
    : CContainer(owner, nullptr, nullptr, kRulerViewFlags) {
    vertical = orientation == kRulerVertical ? 1 : 0;
    SetTag(vertical ? kRulerTagVertical : kRulerTagHorizontal);
    SetStateA(kStateDrawsAfter | kStateDrawsBefore, true);
    TLine empty{};
    trace = RShape(&empty, kShapeCopy);
    trace.SetFill(kFillOpenFrame);
    RStyle dotted;
    dotted.Set8Pattern(&kTracePattern);
    trace.SetStyle(dotted.Record());
    // With an exclusive-or ink, drawing the same line a second time takes it off again;
    // DrawMouseTrace erases the trace that way.
    RInk xorInk;
    xorInk.SetTransferMode(kTransferXOr);
    trace.SetInk(xorInk.Record());
    labelStyle = RStyle(UITextStyle(kRulerLabelStyle));
    // The label metrics: the digits' height and half their width in the label style; a
    // style without a font, or one that cannot measure text, measures 0 and the band takes a
    // nine-point style's measures.
    float height = 0, halfWidth = 0;
    if (labelStyle.Record()) {
        TCharStyleMetric metric;
        labelStyle.CharStyleMetric(&metric);
        height = static_cast<float>(metric.values[kMetricAscent]) / 65536.0f;
        try {
            // The division by 131072 turns 16.16 into points and halves it in one go: a digit 5.0
            // points wide (327680) gives 2.5.
            halfWidth = static_cast<float>(labelStyle.TextWidth(CStr(u"0"))) / 131072.0f;
        } catch (CException* e) {
            e->Release();
            halfWidth = 0;
        }
    }
    SetLabelMetrics(height > 0 ? height : 7.0f, halfWidth > 0 ? halfWidth : 2.5f);
    // Forget hands the acquired reference to the member, and the destructor releases it. AddRuler
    // is matched by RemoveRuler there.
    if (controllerObject) {
        TempRef<IVLRulerController> acquired(controllerObject, IID_IVLRulerController);
        controller = acquired.Forget();
        controller->AddRuler(this);
    }
    SetTicksVisibility(true);
}

// Detaches the ruler from all that may still call it. The controller is released last, since
// ObserveDescription(0) looks for the document and may ask the controller for it, and RemoveRuler
// still needs it.
CRuler::~CRuler() {
    if (gLoom) gLoom->SetMouseObserver(this, false);
    ObserveDescription(0);
    ObserveContext(nullptr);
    if (controller) controller->RemoveRuler(this);
    if (synchronizer) {
        synchronizer->SetRuler(this, false);
        synchronizer->Release();
    }
    if (traceFocus) traceFocus->Release();
    if (controller) controller->Release();
}

void CRuler::SetLabelMetrics(float height, float halfWidth) {
    digitHeight = height;
    halfDigitWidth = halfWidth;
    // A breadth of 0 means that the ticks are switched off, and new metrics must not switch them
    // on.
    if (breadth > 0) breadth = BandBreadth();
}

// A third more than one digit's height plus one digit's width, rounded up to whole points. The
// fallback measures 7 and 2.5 give (5 + 7) * 4 / 3 = 16.
float CRuler::BandBreadth() const {
    return std::ceil((2 * halfDigitWidth + digitHeight) * 4.0f / 3.0f);
}

// The new interface is acquired before the old one is released, so handing in the current object
// again cannot free it in between. Null just detaches the ruler.
void CRuler::SetScrollSynchronizer(IVLUnknown* object) {
    IVLScrollSynchronizer* next = nullptr;
    if (object)
        next = static_cast<IVLScrollSynchronizer*>(
            object->AcquireInterface(IID_IVLScrollSynchronizer));
    if (synchronizer) {
        synchronizer->SetRuler(this, false);
        synchronizer->Release();
    }
    synchronizer = next;
    if (synchronizer) synchronizer->SetRuler(this, true);
}

// The breadth doubles as the visibility flag. The answer is true only when the state changed, in
// which case the ruler is redrawn.
bool CRuler::SetTicksVisibility(bool visible) {
    if (visible == (breadth > 0)) return false;
    breadth = visible ? BandBreadth() : 0;
    InvalidateView(nullptr);
    return true;
}

// Takes the zoom as 16.16, so 0x18000 is 1.5. An unchanged zoom returns early and causes neither
// new ticks nor a redraw.
void CRuler::SetZoom(int32_t zoom16) {
    const float next = static_cast<float>(zoom16) / 65536.0f;
    if (next == zoom) return;
    zoom = next;
    ZoomChanged();
    InvalidateView(nullptr);
}

bool CRuler::IsZoomValid() {
    // The controller's view zoom decides; without one the zoom is 1.0.
    double current = 1.0;
    if (controller) {
        TempRef<IVLViewZoom> views(
            static_cast<IVLViewZoom*>(controller->AcquireInterface(IID_IVLViewZoom)));
        if (views) current = views->GetZoom() / 65536.0;
    }
    // Compared in float, the precision the zoom is stored in; against the double, a zoom that
    // float cannot hold exactly would look stale for good.
    return zoom == static_cast<float>(current);
}

// The tick density depends on the scale, so the derived values are renewed before the strip is
// resized.
void CRuler::ZoomChanged() {
    RecalcTicks();
    if (subRuler) subRuler->UpdateSize(false, nullptr, nullptr);
}

double CRuler::AxisPointToPixel() const {
    const Fixed f = vertical ? gPointToPixel.y : gPointToPixel.x;
    return f / 65536.0;
}

// The scale from document points to positions along the ruler. Zero point, tick spacing and grid
// length must all go through it to stay aligned.
double CRuler::ClientToRuler() const {
    return zoom * AxisPointToPixel();
}

// Already in ruler coordinates and without the zoom, so it is subtracted after a position has been
// scaled. A ruler without a synchronizer counts as unscrolled.
double CRuler::ScrollOffset() const {
    return (synchronizer ? synchronizer->PositionInPoints() : 0.0) * AxisPointToPixel();
}

// Derives the division lengths and tick pattern from the description, unit and zoom, and has to
// run after a change to one of them. With a unit of 72 points, 1 unit per division and 8
// sub-divisions, majorLength is 72 and subLength 9.
void CRuler::RecalcTicks() {
    majorLength = unitsPerDiv * unitSize;
    // Without sub-divisions there is nothing to divide by; ComputeMarks then draws no sub-ticks
    // and does not read the values left behind.
    if (subDivs == 0) return;
    visibleSubDivs = subDivs;
    subLength = majorLength / subDivs;
    const double s = ClientToRuler();
    // Sub-divisions closer than 5 are thinned to as many as fit 5 apart, at least one. In the
    // example at a scale of 0.5 they lie 4.5 apart, and trunc(36 * 0.2) leaves 7.
    if (subLength * s < 5.0)
        visibleSubDivs = static_cast<int16_t>(std::max(1.0, std::trunc(majorLength * s * 0.2)));
    halfIndex = 0;
    pow2Depth = 0;
    // An odd count has no middle tick; halfIndex 0 matches no sub-tick, as those are numbered from
    // 1.
    if (subDivs % 2) return;
    halfIndex = static_cast<int16_t>(subDivs / 2);
    int k = 1;
    while ((1 << k) < subDivs)
        ++k;
    // Powers of two get ticks of graded length. For 8, k is 3 and the shortest ticks are 12 - 3 *
    // 2 = 6 long; the floor of 3 keeps them visible at 16 and beyond.
    if ((1 << k) == subDivs) {
        pow2Depth = static_cast<int16_t>(k);
        pow2Step = 3.0f;
        pow2BaseLength = std::max(3.0f, 12.0f - 3.0f * static_cast<float>(k - 1));
    }
}

// Walks up from the ruler itself and takes the first document of the right class, so a nearer view
// wins over one further up. Callers must cope with null.
CMivoDocument* CRuler::RulerDocument() const {
    // The ruler's own document, else that of the nearest view above it that knows one.
    for (CView* v = const_cast<CRuler*>(this); v; v = v->SuperView())
        if (auto* document = dynamic_cast<CMivoDocument*>(v->SearchDocument())) return document;
    // A window built from a stored window record holds views that reach no document: the
    // controller, made for the window's document, knows it.
    if (!controller) return nullptr;
    TempRef<IVLProperty> properties(
        static_cast<IVLProperty*>(controller->AcquireInterface(IID_IVLProperty)));
    TValue answer;
    if (!properties || properties->GetProperty(kPropDocument, &answer, nullptr, false) < 0)
        return nullptr;
    return dynamic_cast<CMivoDocument*>(answer.ObjectPayload());
}

// Looked up afresh on each call, because the list may replace the description behind an index.
// Indexes count from 1; 0 stands for none.
CRulerDesc* CRuler::Description() const {
    CRulerDescList* list = RulerDescListOf(RulerDocument());
    return list && descIndex > 0 ? list->DescAt(descIndex) : nullptr;
}

// Moves the observation from the old context to the new one. The old one may have died meanwhile:
// the observer is removed only if TestZombie still finds it alive, but the hold is given back
// either way. Setting the same context again does nothing.
void CRuler::ObserveContext(CObject* context) {
    if (context == observedContext) return;
    if (observedContext) {
        if (CObject* live = CObject::TestZombie(observedContext)) live->RemoveObserver(this);
        CObject::ZombieFree(observedContext);
        observedContext = nullptr;
    }
    if (!context) return;
    context->AddObserver(this);
    context->ZombieHold();
    observedContext = context;
}

void CRuler::ObserveDescription(int16_t index) {
    // The description is zombie-held: the list or its document may free it while the ruler
    // still stands (a closing window hands activation on before its rulers go).
    if (observedDesc) {
        if (CObject* live = CObject::TestZombie(observedDesc)) live->RemoveObserver(this);
        CObject::ZombieFree(observedDesc);
        observedDesc = nullptr;
    }
    // The index must be stored first, since Description reads it. If no description can be reached
    // yet, the index stays while observedDesc is null, and Validate tries again. Index 0 just
    // detaches.
    descIndex = index;
    if (CRulerDesc* desc = Description()) {
        desc->AddObserver(this);
        desc->ZombieHold();
        observedDesc = desc;
    }
}

// Brings the ruler up to date with the controller and the description. The returned bits say what
// the caller has to pass on through RulerChanged: a redraw of the client, a new layout, or both.
// Without a controller nothing changes and the answer is 0.
uint32_t CRuler::Validate() {
    if (!controller) return 0;
    uint32_t result = 0;
    const bool grid = controller->IsGridVisible(vertical);
    if (grid != (gridShown != 0)) {
        gridShown = grid ? 1 : 0;
        result |= kRulerChangedRedrawClient;
    }
    bool changed = false;
    const int16_t index = controller->RulerDescIndex(vertical);
    if (index != descIndex) {
        ObserveDescription(index);
        changed = true;
    } else if (!observedDesc || observedDesc != Description()) {
        // Its document may not have been reachable before, or the description was replaced.
        ObserveDescription(index);
    }
    // If no description can be reached, the measures of the last one stay in force.
    if (CRulerDesc* d = Description()) {
        const int16_t per = d->UnitsPerDiv(), sub = d->SubDivs(), lines = d->GridLines();
        const float spacing = static_cast<float>(d->GridSpacing()) / 65536.0f;
        changed |=
            per != unitsPerDiv || sub != subDivs || lines != gridLines || spacing != gridSpacing;
        unitsPerDiv = per;
        subDivs = sub;
        gridLines = lines;
        gridSpacing = spacing;
        float size = 1.0f;
        // Unit index 0, or a unit that cannot be found, leaves the size at 1.0, so one unit is one
        // point.
        if (const int16_t u = d->UnitIndex(); u != 0) {
            CMivoDocument* document = RulerDocument();
            CUnitList* units = document ? document->UnitList() : nullptr;
            if (CUnit* unit = units ? units->UnitAt(u) : nullptr)
                size = static_cast<float>(unit->Conversion(0x10000, false)) / 65536.0f;
        }
        changed |= size != unitSize;
        unitSize = size;
    }
    RecalcTicks();
    const float z = static_cast<float>(controller->ZeroPoint(vertical)) / 65536.0f;
    if (z != zeroPoint) {
        zeroPoint = z;
        changed = true;
    }
    // A moved grid shows in the client, which therefore has to redraw; with the grid hidden only
    // the ruler itself is out of date.
    if (changed && !(result & kRulerChangedRedrawClient)) {
        if (grid)
            result |= kRulerChangedRedrawClient;
        else
            InvalidateView(nullptr);
    }
    const bool visible = controller->IsRulerVisible(vertical);
    // Equality means a mismatch here: the ruler should be visible and is hidden, or the other way
    // round.
    if (visible == IsHidden()) {
        DispatchSetVisible(visible);
        result |= kRulerChangedLayout;
    }
    return result;
}

// Finds where sub-tick k starts; it runs from there to the far edge. With breadth 16 and 8
// sub-divisions (shortest 6), odd k starts at 10, k = 2 and 6 at 7, and k = 4 at 4, giving lengths
// 6, 9 and 12. Otherwise the middle tick starts at half the breadth and the others at three
// quarters. k must be at least 1, as the trailing zeros of 0 would count as 32.
Fixed CRuler::SubTickFrom(int k) const {
    const Fixed base = Round16(tickBase);
    if (pow2Depth != 0) {
        const int t = std::countr_zero(static_cast<unsigned>(k));
        return base + Round16(breadth - pow2BaseLength) - t * Round16(pow2Step);
    }
    return base + Round16((k == halfIndex ? 0.5 : 0.75) * breadth);
}

// Works out ticks, labels and zero mark for the stretch a0 to a1 without drawing. The origin is
// the position of the ruler's zero along the band. A division length that is not positive gives no
// marks and protects the divisions below.
TRulerMarks CRuler::ComputeMarks(Fixed a0, Fixed a1, double origin) const {
    TRulerMarks marks;
    if (majorLength <= 0) return marks;
    const double s = ClientToRuler();
    const double f0 = a0 / 65536.0, f1 = a1 / 65536.0;
    const double pixel = AxisPointToPixel();
    const double minLabelGap = pixel > 0 ? 24.0 / pixel : 24.0;
    const Fixed fp = vertical ? gPointToPixel.y : gPointToPixel.x;
    const int64_t minTickGap = DevicePixelsToPoints(5, fp);
    // Starts one division early, because a label or sub-tick that begins before the stretch can
    // reach into it. With divisions 72 apart and the origin at 0, a start at 200 gives floor(2.78)
    // - 1 = 1.
    int64_t n = static_cast<int64_t>(std::floor((f0 - origin) / (majorLength * s)) - 1);
    // Keeps that extra division from adding a -1 in front of a zero that lies at or before the
    // start.
    if (zeroPoint <= 0 && f0 >= 0) n = std::max<int64_t>(n, 0);
    int64_t b = 1;
    // Labels need at least 24 pixels between them, so the step doubles until they have it:
    // divisions 10 pixels apart give 20, then 40, and b = 4.
    while (majorLength * b * s < minLabelGap && b < (int64_t{1} << 30))
        b *= 2;
    // Rounds down to a multiple of b, for negative numbers too: with b = 4, 5 becomes 4 and -3
    // becomes -4, where plain division would give 0. The same divisions are thus labelled
    // whichever stretch is redrawn.
    if (b > 1) n = (n >= 0 ? n / b : -((-n + b - 1) / b)) * b;
    marks.labelStep = static_cast<int32_t>(b);
    // Held in 64 bits, since b can make the step exceed 16.16.
    const int64_t majorStep = b * Round16(majorLength * s);
    const int64_t subStep = b * Round16(subLength * s);
    const double p = origin + static_cast<double>(n) * majorLength * s;
    const Fixed base = Round16(tickBase);
    // The major ticks and their sub-ticks, up to the first tick beyond the end.
    int64_t number = n * unitsPerDiv;
    int64_t at = Round16(p);
    const int64_t last = a1;
    // The end is tested after the division has been added, so the first one beyond it is included.
    // The guard bounds the loop when the steps are tiny.
    for (int guard = 0; guard < 100000; ++guard) {
        marks.ticks.push_back({static_cast<Fixed>(at), base, true});
        // The mark is set only if zero is among the divisions walked. Its size is a quarter of the
        // breadth in whole points: 4 for a breadth of 16.
        if (number == 0) {
            marks.zeroMark = true;
            marks.zeroAt = static_cast<Fixed>(at);
            marks.zeroSize = Round16(std::floor(breadth * 0.25));
        }
        number += b * unitsPerDiv;
        int64_t drawn = at;
        for (int k = 1; k < subDivs; ++k) {
            const int64_t q = at + k * subStep;
            // The gap is measured from the last tick drawn, not from the last candidate. With
            // sub-ticks 3 apart and a gap of 5, the one at 3 is skipped, 6 is drawn, 9 is skipped
            // and 12 is drawn.
            if (q - drawn < minTickGap) continue;
            marks.ticks.push_back({static_cast<Fixed>(q), SubTickFrom(k), false});
            drawn = q;
        }
        if (at > last || majorStep <= 0) break;
        at += majorStep;
    }
    // The labels, up to the first beyond the end; one that would touch the one before is left
    // out.
    Fixed lastLabelEnd = -1000 * 65536;
    int64_t label = n * unitsPerDiv;
    // Taken from the rounded major step and not from the exact length, so that the labels move
    // along with their ticks over a long ruler.
    const double step = majorStep / 65536.0;
    const double digitWidth = 2.0 * halfDigitWidth;
    for (double q = p;; q += step) {
        const std::string text = std::to_string(label);
        // A minus sign counts as a digit: -12 with digits 5 wide takes 15.
        const double width = digitWidth * static_cast<double>(text.size());
        TRulerLabel l;
        l.along = Round16(q);
        l.number = static_cast<int32_t>(label);
        if (!vertical) {
            l.anchor = TPoint(Round16(q + halfDigitWidth),
                              Round16(digitHeight + halfDigitWidth + tickBase));
            l.box = TRect(l.anchor.x, Round16(halfDigitWidth + tickBase - 1.0),
                          l.anchor.x + Round16(width), l.anchor.y + Round16(1.0));
            // The end of the last label kept is compared with this label's tick, half a digit
            // before its text. A skipped label leaves the end as it was.
            if (lastLabelEnd <= Round16(q)) {
                marks.labels.push_back(l);
                lastLabelEnd = l.box.right;
            }
        } else {
            // Read upward: the text turned three quarters of a turn, its end toward the top.
            const Fixed x = Round16(digitHeight + halfDigitWidth + tickBase);
            // The text runs upward, so its start is the lower end: the full width is added to the
            // position.
            l.anchor = TPoint(x, Round16(halfDigitWidth + q) + Round16(width));
            l.box = TRect(x - Round16(digitHeight + 1.0), l.anchor.y - Round16(width),
                          x + Round16(1.0), l.anchor.y);
            // Vertical labels must have at least one point (65536) free between their boxes.
            if (l.box.top - lastLabelEnd >= 65536) {
                marks.labels.push_back(l);
                lastLabelEnd = l.box.bottom;
            }
        }
        label += b * unitsPerDiv;
        if (q > f1 || step <= 0 || marks.labels.size() > 100000) break;
    }
    return marks;
}

// Paints the marks for the clipped stretch only. The labels come after the ticks because their
// backgrounds have to cover the ticks beneath them.
void CRuler::DrawTicks(IFocus* focus, double origin) {
    if (!focus) return;
    TRect clip;
    focus->GetClipBounds(&clip);
    const Fixed a0 = vertical ? clip.top : clip.left;
    const Fixed a1 = vertical ? clip.bottom : clip.right;
    const TRulerMarks marks = ComputeMarks(a0, a1, origin);
    const Fixed far = Round16(tickBase + breadth);
    RStyle plain;
    plain.SetAttributes(4);
    auto draw = [&](RShape shape) {
        shape.SetStyle(plain.Record());
        focus->DrawShape(shape);
    };
    for (const TRulerTick& t : marks.ticks)
        draw(vertical ? LineShape(t.from, t.along, far, t.along)
                      : LineShape(t.along, t.from, t.along, far));
    if (marks.zeroMark) {
        const Fixed r = marks.zeroSize, p = marks.zeroAt;
        // A diamond whose tip touches the far edge at zero. With far = 16 and r = 4 it reaches
        // from 8 to 16 across the band and 4 to each side along it; the horizontal ruler swaps the
        // coordinates.
        const TPoint across[4] = {{far, p}, {far - r, p - r}, {far - 2 * r, p}, {far - r, p + r}};
        std::vector<uint8_t> block(sizeof(int32_t) * 2 + sizeof(TPoint) * 4);
        const int32_t one = 1, four = 4;
        // The polygon record is laid out by hand: the number of polygons, the number of points in
        // the first, then the points.
        std::memcpy(block.data(), &one, 4);
        std::memcpy(block.data() + 4, &four, 4);
        auto* points = reinterpret_cast<TPoint*>(block.data() + 8);
        for (int i = 0; i < 4; ++i)
            points[i] = vertical ? across[i] : TPoint(across[i].y, across[i].x);
        RShape diamond(reinterpret_cast<TPolygons*>(block.data()), kShapeCopy);
        diamond.SetFill(kFillPaint);
        focus->DrawShape(diamond);
    }
    for (const TRulerLabel& l : marks.labels) {
        TRect box = l.box;
        // Filled with the same ink as the band in Draw, so the box hides ticks without showing
        // itself.
        RShape background(kShapeRect, &box, kShapeCopy);
        background.SetFill(kFillPaint);
        background.SetInk(kGrayInks[0].Record());
        focus->DrawShape(background);
        const std::u16string digits = CStr(std::to_string(l.number).c_str()).ToUTF16();
        TPoint anchor = vertical ? TPoint(0, 0) : l.anchor;
        const CStr digitText(digits.c_str());
        RShape text(&digitText, &anchor);
        text.SetStyle(labelStyle.Record());
        if (vertical) {
            RTransform turn;
            // Turned about its own origin, then placed: a move before the turn would be turned
            // with it and carry the label out of the band.
            turn.Rotate(0xC000, nullptr);
            turn.MoveTo(l.anchor.x, l.anchor.y);
            text.SetTransform(turn.Record());
        }
        focus->DrawShape(text);
    }
    // The border runs the whole length of the ruler, whatever the clip.
    const Fixed length = vertical ? Size().y : Size().x;
    RShape edge = vertical ? LineShape(far, 0, far, length) : LineShape(0, far, length, far);
    edge.SetInk(kGrayInks[7].Record());
    draw(edge);
}

// Draws the grid lines of this axis across the clip, with scale turning document points into the
// focus's coordinates. The lines lie on every gridLines-th position that CalcGridAdjustment snaps
// to: 72-point divisions with spacing 8 snap every 9 points, and gridLines = 2 draws every 18.
void CRuler::DrawGrid(IFocus* focus, double scale) {
    if (!focus || majorLength <= 0 || gridSpacing == 0) return;
    const double step = scale * majorLength * gridLines / gridSpacing;
    // The negated test also catches a step that is not a number; without it the loop could not
    // advance properly.
    if (!(step > 0) || !std::isfinite(step)) return;
    TRect clip;
    focus->GetClipBounds(&clip);
    const double c0 = (vertical ? clip.top : clip.left) / 65536.0;
    const double c1 = (vertical ? clip.bottom : clip.right) / 65536.0;
    const double z = static_cast<double>(static_cast<float>(zeroPoint * scale));
    RInk ink(TDirectColor(kColorRGB, 0xFFFF, 0, 0, 0));
    ink.SetAlpha(static_cast<uint16_t>(0x5555));
    int guard = 0;
    // Begins with the line at or before the clip's start: zero 10, step 18 and start 50 give 10 +
    // 18 * 2 = 46.
    for (double at = z + step * std::floor((c0 - z) / step); at <= c1 && guard < 100000;
         at += step, ++guard) {
        const Fixed p = Round16(at);
        RShape line = vertical ? LineShape(clip.left, p, clip.right, p)
                               : LineShape(p, clip.top, p, clip.bottom);
        line.SetInk(ink.Record());
        focus->DrawShape(line);
    }
}

void CRuler::DrawTrace(IFocus* focus) {
    if (focus) focus->DrawShape(trace);
}

// Moves the line that follows the mouse, or takes it away when the point is null. traceShown must
// match what is on the screen, since one draw too many would show the line instead of erasing it.
int32_t CRuler::DrawMouseTrace(const TPoint* globalPoint) {
    if (!GetWindow()) return kStatusRulerNoWindow;
    if (!globalPoint) {
        if (traceShown) DrawTrace(traceFocus);
        traceShown = 0;
        return 0;
    }
    if (breadth <= 0) return 0;
    // The focus is made on first use and kept for later moves; HierachyChange releases it when the
    // ruler leaves its superview.
    if (!traceFocus) traceFocus = Focus(0);
    if (!traceFocus) return kStatusRulerNoWindow;
    TPoint local = *globalPoint;
    GlobalToLocal(&local, nullptr, 1);
    // The old line must go before SetLine changes the shape, or its pixels could no longer be
    // drawn away.
    if (traceShown) DrawTrace(traceFocus);
    const Fixed c = vertical ? local.y : local.x;
    const Fixed a = Round16(0.5), b = Round16(breadth - 0.5);
    TLine line = vertical ? TLine{a, c, b, c} : TLine{c, a, c, b};
    trace.SetLine(&line, kShapeCopy);
    const Fixed length = vertical ? Size().y : Size().x;
    // Beyond the ends of the ruler the line is remembered as not shown, so the next move does not
    // try to erase it.
    traceShown = c >= 0 && c < length ? 1 : 0;
    if (traceShown) DrawTrace(traceFocus);
    return 0;
}

// Answers the scroll position negated, so 10.0 scrolled gives -10.0; a position below zero gives
// 0. The 0x8000 rounds the 16.16 product to the nearest value.
Fixed CRuler::RulerStartOffset(const TPoint&) {
    int64_t s = Round16(ScrollOffset());
    if (CoordUnit() == 1) {
        const int64_t f = vertical ? gPointToPixel.y : gPointToPixel.x;
        s = (s * f + 0x8000) >> 16;
    }
    return s >= 0 ? static_cast<Fixed>(-s) : 0;
}

double CRuler::SubLocation(double where) const {
    double offset = ScrollOffset();
    if (CoordUnit() == 1) offset *= AxisPointToPixel();
    // The limit keeps far positions well inside the 16.16 range; the ruler's own location is added
    // afterwards.
    const double v = std::clamp(where - offset, -25000.0, 25000.0);
    return v + (vertical ? Location().y : Location().x) / 65536.0;
}

// Finds one offset for all the points: the smallest that puts one of them on the grid, counted
// from the zero point. With a grid of 9 and zero at 0, 20 needs -2 and 40 needs -4, so the answer
// is -2. Between equal distances the first point wins. The result is 0 without points or a usable
// grid.
Fixed CRuler::CalcGridAdjustment(int32_t count, const TPoint points[]) {
    if (count <= 0 || !points || gridSpacing == 0) return 0;
    const double g = unitsPerDiv * unitSize / gridSpacing;
    if (!(g > 0) || !std::isfinite(g)) return 0;
    double best = 0;
    bool found = false;
    for (int32_t i = 0; i < count; ++i) {
        const double c = (vertical ? points[i].y : points[i].x) / 65536.0 - zeroPoint;
        const double a = g * std::floor(c / g + 0.5) - c;
        if (!found || std::fabs(a) < std::fabs(best)) best = a, found = true;
    }
    return Round16(best);
}

// Works like the grid adjustment, with steps that divide one unit; absolute counts them from 0
// instead of the zero point. The device point size is not read, as it already went into the number
// of steps.
Fixed CRuler::CalcMicroGridAdjustment(int steps, float, bool absolute, int32_t count,
                                      const TPoint points[]) {
    if (count <= 0 || !points || steps <= 0) return 0;
    const double step = unitSize / steps;
    double best = 0;
    bool found = false;
    for (int32_t i = 0; i < count; ++i) {
        double c = (vertical ? points[i].y : points[i].x) / 65536.0;
        if (!absolute) c -= zeroPoint;
        // A point midway goes to the lower step, unlike on the grid: with a step of 0.25, 0.375
        // moves to 0.25.
        const double a = step * std::ceil(c / step - 0.5) - c;
        if (!found || std::fabs(a) < std::fabs(best)) best = a, found = true;
    }
    return Round16(best);
}

// Picks a round number of steps per unit near the unit's size in device points: 1, 2, 4, 5 or 10
// times a power of ten. A unit of 72 with device points of 1 reduces to d = 7 and m = 10; as 70 is
// less than 72, d becomes 8, the table gives 10, and the answer is 100.
int CRuler::MicroGridSteps(float devicePointSize) const {
    if (!(devicePointSize > 0)) return 1;
    const double b = unitSize / devicePointSize;
    int64_t d = static_cast<int64_t>(std::trunc(std::floor(b + 0.5)));
    if (d <= 0) return 1;
    int64_t m = 1;
    while (d > 10) {
        d /= 10;
        m *= 10;
    }
    if (static_cast<double>(d * m) < b) ++d;
    static const int kSteps[] = {0, 1, 2, 4, 4, 5, 10, 10, 10, 10, 10, 10};
    // d can reach 11 when a 10 is raised, and that still gives 10: a size of 105 yields 100 steps.
    const int64_t steps = m * kSteps[std::min<int64_t>(d, 11)];
    return static_cast<int>(std::min<int64_t>(steps, 1 << 30));
}

void CRuler::AddSubRuler(CSubRuler* sub) {
    if (!sub) return;
    // The strip lies outside the ruler's far edge, as broad as it wants to be.
    TLayoutPB request;
    sub->DispatchDesiredSizeSelf(&request);
    // The strip's size across the ruler decides how much it gets: its width on a vertical ruler,
    // its height on a horizontal one.
    sub->AttachToRuler(this, vertical ? request.desired.x : request.desired.y);
    subRuler = sub;
}

void CRuler::RemoveSubRuler(CSubRuler* sub) {
    // A strip other than the current one is ignored, so the late removal of an old strip does not
    // drop its successor.
    if (sub && sub == subRuler) subRuler = nullptr;
}

// The distance across the ruler at which the strip begins: behind the band, or at 0 if the strip
// sits at the edge or the ruler is hidden.
Fixed CRuler::SubRulerStart(CSubRuler* sub) {
    if (!sub || (sub->SubFlags() & kSubRulerAtEdge) || IsHidden()) return 0;
    return Round16(breadth);
}

// The panel goes two levels up, next to the view that holds the ruler. Its tag is what
// RemovePanels finds it by, and the reference from its creation is given back once it has been
// added.
void CRuler::AddPanel(uint32_t templateId, CActor* actor) {
    CView* super = SuperView() ? SuperView()->SuperView() : nullptr;
    if (!super) return;
    CView* panel = CView::CreateFromTemplate(templateId, this, actor, 0, nullptr);
    if (!panel) return;
    panel->SetTag(kRulerTagPanel);
    super->AddSubView(panel, nullptr, 0);
    panel->Release();
}

// Only the horizontal ruler clears the panels, which stand in the shared view above.
void CRuler::RemovePanels() {
    if (vertical) return;
    CView* super = SuperView() ? SuperView()->SuperView() : nullptr;
    auto* container = dynamic_cast<CContainer*>(super);
    if (!container) return;
    // Counts down because a removal shifts the views behind it; sub-view indexes start at 1.
    for (int32_t i = container->SubViewCount(); i >= 1; --i)
        if (CView* v = container->Index2SubView(i); v && v->Tag() == kRulerTagPanel)
            container->RemoveSubView(v, 0);
}

namespace {

// The component selections of a context's stack from the top, each held: installing or removing
// a strip may change the stack (a selection may replace itself and go), so the walk never
// follows a selection's link after calling it.
std::vector<TempRef<CMivoSel>> HeldComponentSelections(CContextTarget* context) {
    std::vector<TempRef<CMivoSel>> held;
    int guard = 0;
    for (CSelection* s = context ? context->TopSelection() : nullptr; s && guard < 1000;
         s = s->Pushed(), ++guard)
        if (s->IsA(kCMivoSelClassTag)) {
            auto* selection = static_cast<CMivoSel*>(s);
            selection->AddRef();
            held.emplace_back(selection);
        }
    return held;
}

} // namespace

void CRuler::RequestAdornments() {
    // Every component selection of the context installs its sub-rulers, unless it has one here;
    // a later change of the context's target asks again.
    TempRef<CContextTarget> context;
    context.Assign(TargetObject(nullptr));
    ObserveContext(context.Get());
    // The context is tested again for each selection, since installing an earlier one's strip may
    // have taken this one off the stack.
    for (const TempRef<CMivoSel>& selection : HeldComponentSelections(context.Get()))
        if (selection->ContextTarget() == context.Get() && !selection->SubRuler(this))
            selection->InstallSubRulers(this);
}

void CRuler::RemoveAdornments() {
    TempRef<CContextTarget> context;
    context.Assign(TargetObject(nullptr));
    for (const TempRef<CMivoSel>& selection : HeldComponentSelections(context.Get()))
        selection->RemoveSubRulers(this);
}

// Asks the ruler description list to open its editor on the description in use, which the message
// carries as a style token. Without a list or a dispatcher nothing happens.
void CRuler::OpenEditor() {
    CRulerDescList* list = RulerDescListOf(RulerDocument());
    if (!list || !gApplication || !gApplication->MsgDispatcher()) return;
    TToken token;
    list->MakeStyleToken(descIndex, &token);
    TempRef<TMessage> message(new TMessage(kMsgOpenRulerDescEditor, this, 0, 1));
    message->SetElement(kElemDirectObject, &token, true);
    gApplication->MsgDispatcher()->PostMessage(message.Get(), list, nullptr, 0);
}

void CRuler::Scrolled(IFocus* focus, int orientation, int32_t delta) {
    if (subRuler) subRuler->Scrolled(focus, orientation, delta);
}

// Old panels go before the selections are asked for new adornments. A changed description is read
// again, and only real changes reach the controller. Other notices are left to the base class.
int32_t CRuler::ChangedNotification(uint32_t notice) {
    if (notice == kNoticeMilieuChanged) {
        RemovePanels();
        RequestAdornments();
        return 0;
    }
    // A selection set in the context without a change of milieu (a text window's first caret,
    // made after the ruler was shown) still brings its strip.
    if (notice == kNoticeTargetChanged) {
        RequestAdornments();
        return 0;
    }
    if (notice == kNoticeRulerDescChanged) {
        const uint32_t result = Validate();
        if (result && controller) controller->RulerChanged(this, result);
        return 0;
    }
    return kStatusPassToBase;
}

CObject* CRuler::Clone(TClonePB* pb) {
    // A deep clone is the view's; otherwise a new ruler of the orientation the block names.
    if (!pb || pb->kind != 0) return CView::Clone(pb);
    if (!pb->result) pb->result = new CRuler(this, controller, (pb->flags & 1) ? 1 : 0);
    CView::Clone(pb);
    // The block may come with a result made by its caller, so the class is checked before the
    // ruler's fields are copied.
    if (auto* copy = dynamic_cast<CRuler*>(pb->result)) {
        copy->tickBase = tickBase;
        copy->breadth = breadth;
        copy->zoom = zoom;
        // The index alone is copied, without observing the description; Validate attaches the
        // copy, at the latest when HierachyChange finds it in a window with a document.
        copy->descIndex = descIndex;
        copy->unitSize = unitSize;
        copy->unitsPerDiv = unitsPerDiv;
        copy->subDivs = subDivs;
        copy->visibleSubDivs = visibleSubDivs;
        copy->majorLength = majorLength;
        copy->subLength = subLength;
        copy->halfIndex = halfIndex;
        copy->pow2Depth = pow2Depth;
        copy->pow2BaseLength = pow2BaseLength;
        copy->pow2Step = pow2Step;
        copy->gridSpacing = gridSpacing;
    }
    return pb->result;
}

// Clips to the ruler's bounds widened by two points beyond the far edge.
void CRuler::ClipInside(IFocus* focus) {
    if (!focus) return;
    TRect r(0, 0, Size().x, Size().y);
    if (vertical)
        r.right += Round16(2.0);
    else
        r.bottom += Round16(2.0);
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(kFillClosedFrame);
    focus->ClipShape(kClipIntersect, shape, 0);
}

RShape CRuler::GetViewShape(int16_t kind) {
    if (kind != 1) return RShape(kShapeEmpty);
    TPoint corners[2] = {TPoint(0, 0), Size()};
    TransformCoordSystem(corners, false, 2);
    TRect r(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    return RShape(kShapeRect, &r, kShapeCopy);
}

// Points on the border count as inside. The hit tests of a mouse command are accepted for the
// whole ruler at once and end the search; others go the usual way of a view.
bool CRuler::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    if (!test) return false;
    const TPoint& p = test->point;
    if (p.x < 0 || p.y < 0 || p.x > Size().x || p.y > Size().y) {
        if (hit) *hit = false;
        return false;
    }
    if ((test->message == kHitTestMouseCommand || test->message == kHitTestMouseCommand2) &&
        test->tool && test->tool->identity == kMouseCommandRecord) {
        test->tool->accepted = true;
        if (hit) *hit = true;
        if (goOn) *goOn = false;
        if (test->rect) *test->rect = TRect(0, 0, Size().x, Size().y);
        return true;
    }
    return CView::DoHitTest(test, hit, goOn);
}

// Splits a click by its distance from the zero mark. Near it, a drag moves the zero point and a
// double click performs the zero mark command; elsewhere a drag pulls out a guide and a double
// click opens the editor. With the ticks off the click is taken and nothing is done.
int32_t CRuler::HandleMouseDown(int32_t, const TPoint& where, uint32_t, uint8_t clicks, int16_t,
                                int32_t, CMouseCommand*, TEventData*) {
    if (breadth <= 0) return 1;
    const double zero = ClientToRuler() * zeroPoint - ScrollOffset();
    // The zero may lie far outside the 16.16 range when zoomed or scrolled, so it is pinned to the
    // ends. The distance is taken in 64 bits because the difference of two such values can
    // overflow 32.
    const Fixed z = zero > kMostZeroPoint    ? INT32_MAX
                    : zero < -kMostZeroPoint ? static_cast<Fixed>(0x80000001)
                                             : Round16(zero);
    const int64_t along = vertical ? where.y : where.x;
    const int64_t d = std::llabs(along - z);
    // Half the breadth to either side belongs to the zero mark: 8 points for a breadth of 16.
    if (d > Round16(breadth) / 2) {
        if (clicks >= 2)
            OpenEditor();
        else if (controller)
            controller->TrackGuide(nullptr, this, where, 0, 0, vertical);
        return 1;
    }
    if (clicks >= 2) {
        if (CCommandList* commands = ApplicationCommandList())
            if (CCommand* command = commands->LookupCommandObject(kCmdRulerZeroMark, this)) {
                command->Perform(this, nullptr, 0, 0);
                command->Release();
            }
        return 1;
    }
    if (controller) controller->TrackZeros(this, where, !vertical, vertical != 0);
    return 1;
}

// Runs once before the sub-views, filling the band, and once after them, drawing the ticks on top.
// The focus state is restored even when drawing throws.
void CRuler::Draw(IFocus* focus, uint16_t pass) {
    if (!focus) return;
    if (pass & kPassBefore) {
        TRect r(0, 0, Size().x, Size().y);
        if (tickBase != 0) (vertical ? r.left : r.top) = Round16(tickBase);
        RShape band(kShapeRect, &r, kShapeCopy);
        band.SetFill(kFillPaint);
        band.SetInk(kGrayInks[0].Record());
        focus->DrawShape(band);
        return;
    }
    if ((pass & kPassAfter) && breadth > 0) {
        focus->SaveState();
        try {
            DrawTicks(focus, ClientToRuler() * zeroPoint - ScrollOffset());
        } catch (...) {
            focus->RestoreState();
            throw;
        }
        focus->RestoreState();
        // The repaint has wiped the trace while traceShown still says it is there; drawing it
        // again keeps the next erase correct.
        if (traceShown) DrawTrace(focus);
    }
}

// Across, the ruler asks for its band or for the furthest edge of a sub-view, whichever is larger.
// Along, it asks for 10000 points.
void CRuler::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    Fixed across = Round16(breadth);
    for (int32_t i = 1; i <= SubViewCount(); ++i)
        if (CView* v = Index2SubView(i)) {
            TRect frame;
            v->SizeInfo(0, &frame);
            across = std::max(across, vertical ? frame.right : frame.bottom);
        }
    request->desired =
        vertical ? TPoint(across, kRulerDesiredAlong) : TPoint(kRulerDesiredAlong, across);
}

// Kind 0 means that the ruler was put into a hierarchy; other kinds are treated as removal. The
// base class goes first in both cases.
void CRuler::HierachyChange(THierachyInfo* info, int32_t kind) {
    CContainer::HierachyChange(info, kind);
    if (kind == 0) {
        // A ruler made in the run-time home of a window finds its document only once it stands
        // in the window: the description it shows is taken then.
        if (!observedDesc && descIndex > 0 && Description()) {
            const uint32_t result = Validate();
            if (result && controller) controller->RulerChanged(this, result);
        }
        RequestAdornments();
        return;
    }
    // Taken out of its superview: the trace, its focus, the adornments and panels go.
    traceShown = 0;
    if (traceFocus) {
        traceFocus->Release();
        traceFocus = nullptr;
    }
    // The strips are removed while the context can still be asked for its selections; the
    // observation ends last.
    RemoveAdornments();
    RemovePanels();
    ObserveContext(nullptr);
}

// Bit 4 of the delta recomputes the breadth and the measures, unless the ticks are off. Bit 1
// moves the strip to the ruler's far edge, and this has to happen before FixLocation places it.
uint16_t CRuler::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    if (changed == this && (delta & 4) && breadth > 0) {
        breadth = BandBreadth();
        Validate();
    }
    if (changed == this && (delta & 1) && layouter && subRuler) {
        const Fixed a0 = vertical ? Location().x + Size().x : Location().y + Size().y;
        subRuler->UpdateSize(true, &a0, nullptr);
    }
    if (subRuler) subRuler->FixLocation();
    return CContainer::DeltaNotification(changed, delta, layouter);
}

void DrawRuler3DFrame(IFocus* focus, int coordUnit, const TRect& r, int leftStyle, int topStyle,
                      int rightStyle, int bottomStyle, int lightIndex, int darkIndex) {
    if (!focus) return;
    // One device pixel in the focus's coordinates: the rounded reciprocal of the factor in
    // coordinate unit 1, so 2.0 gives 0.5, else 1.0. A factor of 0 also gives 1.0 and avoids the
    // division.
    auto pixel = [&](Fixed f) {
        return coordUnit == 1 && f != 0 ? static_cast<Fixed>((int64_t{65536} * 65536 + f / 2) / f)
                                        : Fixed{65536};
    };
    const Fixed py = pixel(gPointToPixel.y), px = pixel(gPointToPixel.x);
    const RInk light = lightIndex < 0 ? kWhiteInk : kGrayInks[std::clamp(lightIndex, 0, 11)];
    const RInk dark = kGrayInks[std::clamp(darkIndex, 0, 11)];
    auto edge = [&](RShape shape, int attributes, const RInk& ink) {
        RStyle style;
        style.SetAttributes(static_cast<uint32_t>(attributes));
        shape.SetStyle(style.Record());
        shape.SetInk(ink.Record());
        focus->DrawShape(shape);
    };
    // The light edges stop one pixel short of the bottom and right, leaving those corners to the
    // far edges drawn afterwards.
    edge(LineShape(r.left, r.bottom - py, r.left, r.top), leftStyle, light);
    edge(LineShape(r.left, r.top, r.right - px, r.top), topStyle, light);
    // The far edges: one line with two device alternatives, light and dark; the device chooses.
    const TDeviceSpec devices[2] = {{2, 2}, {127, 127}};
    auto farEdge = [&](Fixed x0, Fixed y0, Fixed x1, Fixed y1, int attributes) {
        RShape line = LineShape(x0, y0, x1, y1);
        RStyle style;
        style.SetAttributes(static_cast<uint32_t>(attributes));
        TShapeData* shapes[2] = {line.Record(), line.Record()};
        TStyleData* styles[2] = {style.Record(), style.Record()};
        TInkData* inks[2] = {kWhiteInk.Record(), dark.Record()};
        TTransformData* transforms[2] = {nullptr, nullptr};
        RShape alternatives(2, devices, shapes, styles, inks, transforms, 0);
        focus->DrawShape(alternatives);
    };
    farEdge(r.right, r.top, r.right, r.bottom, rightStyle);
    farEdge(r.right, r.bottom, r.left, r.bottom, bottomStyle);
}
