// The drawing of an axis and what it shares with its highlighting and its layout: the axis
// line of a position from the chart type, the cached tick-and-label layout, the crossing of
// the other axis, the tick limits, and the selection marks of the axis's parts.
#include "extensions/Chartwork/types/scaler.h"

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaling.h"
#include "extensions/Chartwork/types/ticks_and_text.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"
#include "graphics/focus/focus_interfaces.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kValueIndexShift = 16;
// Label format bit: the labels stay on the axis line instead of the box's edge.
constexpr uint16_t kFormatOnLine = 0x2;
// The largest tick limits from the room of the labels.
constexpr int16_t kMostTicks = 25;
// Divides 16.16 fixed-point coordinates into doubles, so a stored 1966080 becomes 30.0.
constexpr double kDrawFixedUnit = 65536.0;
// The axis keys whose labels share the height of the chart, and those that share its width.
constexpr uint32_t kKeyMainY = 0x16B582A;
constexpr uint32_t kKeyOverlayY = 0x16BB89A;
// A label's line height when the style has none.
constexpr double kPlainLineHeight = 12;
// Highlight kinds of the grids.
constexpr uint16_t kGridHiliteDraw8 = 0x6200;
constexpr uint16_t kGridHiliteDraw4 = 0x6400;
constexpr uint16_t kMinorGridHiliteDraw8 = 0xA200;
constexpr uint16_t kMinorGridHiliteDraw4 = 0xA400;
constexpr uint16_t kGridHiliteInvalidate = 0x6800;
constexpr uint16_t kMinorGridHiliteInvalidate = 0xA800;
// A highlight kind of 8 selects the grids' Draw8 constants; every other kind falls to the Draw4
// ones.
constexpr uint8_t kHiliteState8 = 8;
// The share of an axis line the highlight marks keep off its ends (percent of its length).
constexpr int16_t kHiliteInset = 10;

// Null contents count as not 2D, so callers may pass an axis's contents unchecked.
bool In2D(const CGContents* contents) {
    return contents && (contents->DisplayFlags() & (kDisplay2D | kDisplay2DDepth));
}

// Whether the axis's title is being edited in place: the edit shows the text then, and the
// turned title drawn beneath would both show the old text and lay the part out anew over it.
bool TitleEdited(CGScaler* axis) {
    CGContents* contents = axis ? axis->Contents() : nullptr;
    CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr;
    // The test for a nonzero title part keeps an axis without a title from matching an edited part
    // of 0.
    return module && axis->TitlePart() != 0 && module->EditSessionRunning() &&
           module->EditedPart() == static_cast<uint32_t>(axis->TitlePart());
}

// Gives the point that lies the given share of the way from a to b. With a at 0, b at 200 and a
// share of 0.05 the point is at 10; swapping a and b measures from the other end and gives 190.
TGVector Inset(const TGVector& a, const TGVector& b, double share) {
    TGVector d;
    d.Dif(b, a);
    TGVector p = a;
    return p.SumAndScale(a, d, share);
}

} // namespace

// ---- the crossing and the tick limits ----

double CGScaler::OtherScalerCutsAt(uint32_t key) {
    // Picks the value at which the other axis crosses and returns it in scaled coordinates, or
    // unscaled when the axis has no scaling. The three automatic modes also store their choice in
    // crossingValue, before the clamp below; the default case leaves the stored value as it is.
    const TGScaler& s = StateFor(key);
    double v = crossingValue;
    switch (flags & kScalerCrossingModes) {
    case kScalerCrossAtZero:
        // Zero is taken if the range holds it, otherwise an end: a range of 5 to 20 gives 5 on a
        // first axis and 20 on a second one, while -10 to 20 gives 0 on both.
        if (IsSecondAxis())
            v = s.lower < 0 && s.upper >= 0 ? 0 : s.upper;
        else
            v = s.upper > 0 && s.lower <= 0 ? 0 : s.lower;
        crossingValue = v;
        break;
    case kScalerCrossAtMinimum:
        // On a reversed axis the minimum mode takes the upper limit, and the maximum mode below
        // takes the lower one.
        v = IsReversed() ? s.upper : s.lower;
        crossingValue = v;
        break;
    case kScalerCrossAtMaximum:
        v = IsReversed() ? s.lower : s.upper;
        crossingValue = v;
        break;
    default:
        break;
    }
    // A stored crossing may lie outside the present range, so it is pulled to the nearest end. The
    // min and max are needed because std::clamp requires its bounds in order and lower may exceed
    // upper.
    v = std::clamp(v, std::min(s.lower, s.upper), std::max(s.lower, s.upper));
    return scaling ? scaling->Scale(v, key) : v;
}

// Lowers the major tick limit by one and returns true, or returns false once no further step is
// allowed, so a caller can repeat it until the labels fit.
bool CGScaler::DecrementMaxNumOfTicks(uint32_t key, int16_t minimum) {
    TGScaler& s = StateFor(key);
    const bool spansZero = s.lower * s.upper < 0;
    // A range with zero strictly inside stops at the minimum, any other range one below it. With a
    // minimum of 3, a range of -5 to 5 ends at 3 ticks and a range of 0 to 10 ends at 2.
    if (spansZero ? s.majorLimit > minimum : s.majorLimit >= minimum) {
        // Whatever minimum is passed, the limit is not lowered from 1 to 0.
        if (s.majorLimit <= 1) return false;
        --s.majorLimit;
        return true;
    }
    return false;
}

// Derives both tick limits from the size of the plot area and the height of a label line. The
// result goes into the state of the cache's view key, so each view can have its own limits.
void CGScaler::CalcOptimalMaxNumOfTicks(TGViewCache* cache) {
    if (!cache) return;
    TGScaler& s = StateFor(cache->ViewKey());
    CGContents* contents = Contents();
    double h = kPlainLineHeight;
    CMivoDocument* document = contents ? contents->ChartDocument() : nullptr;
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    CStyle* found =
        styles && textStyle > 0 ? styles->TextStyleAt(textStyle, kCCharStyleClassTag) : nullptr;
    if (CObject::IsA(found, kCCharStyleClassTag)) {
        TCharStyleMetric metric;
        static_cast<CCharStyle*>(found)->GetDrawingStyle().CharStyleMetric(&metric);
        const double lh =
            (metric.values[kMetricAscent] + metric.values[kMetricDescent]) / kDrawFixedUnit;
        // A style whose ascent and descent do not add up to a positive height is ignored. This
        // keeps h above zero, which the division by 2 * h further down relies on.
        if (lh > 0) h = lh;
    }
    const TRect& r = cache->graphContainerRect;
    const double width = (double(r.right) - r.left) / kDrawFixedUnit;
    const double height = (double(r.bottom) - r.top) / kDrawFixedUnit;
    // The longer side is the starting assumption; the side the axis really runs along replaces it
    // in the 2D case below.
    double e = std::max(width, height);
    const bool upright = axisKey == kKeyMainY || axisKey == kKeyOverlayY;
    if (In2D(contents) && (s.labelOrientation[0] == 0 || s.labelOrientation[0] == 0x8000) &&
        (ScalingFlags() & 0x100))
        e = upright ? height : width;
    // One line height is added because the labels at the two ends may each stand out by half a
    // line. With a side of 300 and a line height of 12 the room is 312: the minor limit is 78 cut
    // to 25, and the major limit is 312 / 24 = 13. An empty area leaves 12, which gives a minor
    // limit of 3 and a major limit raised from 0 to 3.
    const double room = std::max(e, 0.0) + h;
    s.minorLimit = static_cast<int16_t>(std::clamp(room / 4, 1.0, double(kMostTicks)));
    s.majorLimit =
        static_cast<int16_t>(std::clamp(std::trunc(room / (2 * h)), 3.0, double(kMostTicks)));
}

// ---- the axis line and the layout ----

void CGScaler::GetScalerPosition(CGFocus* focus, TGVector* start, TGVector* end, uint16_t position,
                                 TGVector* side1, TGVector* side2) {
    // The chart type knows where the axis line runs; this method prepares the outputs and passes
    // the question on. Every output pointer may be null. Without a chart type both ends come back
    // as zero vectors.
    CGContents* contents = Contents();
    CGType* type = contents ? contents->GetType() : nullptr;
    // The side vectors are zeroed before the pointers may be dropped below, so a caller never
    // reads an unset value.
    if (side1) *side1 = TGVector{};
    if (side2) *side2 = TGVector{};
    if (position < kScalerMaxPositions && In2D(contents)) {
        // Dropping the local pointer keeps the chart type from filling this side. The caller then
        // sees the zero vector set above, which means no offset from the axis line.
        if (positions[position].labelFormat & kFormatOnLine) side1 = nullptr;
        if (positions[position].titleFormat & kFormatOnLine) side2 = nullptr;
    }
    TGVector a{}, b{};
    if (type)
        type->GetScalerPosition(focus, this, &a, &b, static_cast<int16_t>(position), side1, side2);
    if (start) *start = a;
    if (end) *end = b;
}

void CGScaler::ClearTicksAndTextCache() {
    if (!ticksAndText) return;
    // The member is cleared before the reference is given back, so code that runs during the
    // release finds no cached layout. A caller that still holds its own reference from
    // MakeTicksAndText keeps the object alive.
    TGTicksAndText* held = ticksAndText;
    ticksAndText = nullptr;
    held->GiveBack();
}

void CGScaler::RememberLabelReach(int16_t position, uint32_t key, const TGVector& reach) {
    if (position < 0 || position >= kScalerMaxPositions) return;
    // Each position holds one entry together with the view key it was measured for; a later
    // measurement replaces it, also one for another key.
    labelReach[position] = TLabelReach{key, true, reach.x, reach.y, reach.z};
}

bool CGScaler::RememberedLabelReach(int16_t position, uint32_t key, TGVector* reach) const {
    if (position < 0 || position >= kScalerMaxPositions || !reach) return false;
    const TLabelReach& r = labelReach[position];
    // A reach measured under another view key does not count, since the labels there may have had
    // another size. On false the caller's vector is left untouched.
    if (!r.known || r.key != key) return false;
    *reach = TGVector{r.x, r.y, r.z};
    return true;
}

// Opens an in-place edit of the axis title over the spot where the title is drawn. It lays the
// axis out through MakeTicksAndText to find that spot, and returns without doing anything if the
// part code, view, module, focus or layout is not available.
void CGScaler::StartEditSession(CView* view, TValue* partCode, IFocus* focus) {
    TGSel sel;
    if (!TGSel::From(partCode, &sel)) return;
    const int16_t position = sel.index;
    // The axis's title is edited where the plot area draws it.
    if (CObject::IsA(view, kCGContainerClassTag)) {
        view = static_cast<CGContainer*>(view)->GraphContainer();
        // The focus passed in belongs to the container, not to the graph view that now takes its
        // place, so it is dropped and a focus of the new view is obtained below.
        focus = nullptr;
    }
    CGContents* contents = Contents();
    CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr;
    if (!view || !module || position < 0 || position >= kScalerMaxPositions) return;
    // Only the title is a text of its own; a series name shown as a label is the series'.
    if (sel.subIndex >= 1 || titlePart == 0) return;
    // Holds the focus obtained here until the method ends; a focus supplied by the caller is used
    // without being taken over.
    TempRef<IFocus> own;
    if (!focus) {
        own.Attach(view->Focus(0));
        focus = own.Get();
    }
    if (!focus) return;
    CGFocus chart(focus, contents, view, kCGFocusModeChart, kCGFocusFlagsHilite, nullptr);
    TGTicksAndText* t = MakeTicksAndText(&chart, position, 0, nullptr, nullptr);
    if (!t) return;
    // The layout carries a reference for this method, so it is given back on both the normal path
    // and the exception path.
    try {
        RTransform transform;
        transform.Init();
        TRect box;
        if (t->GetAxisTitleTransform(&transform, titlePart, &box)) {
            // The text is edited upright, centred where the (perhaps turned) title stands and
            // kept inside the plot area's view.
            TMatrix mapping;
            transform.GetMapping(&mapping);
            // The title's box is given unturned. Its four corners are sent through the mapping and
            // the smallest upright rectangle around them is collected in left, right, top and
            // bottom.
            TPoint q[4] = {{box.left, box.top},
                           {box.right, box.top},
                           {box.right, box.bottom},
                           {box.left, box.bottom}};
            mapping.TransformPoints(4, q);
            Fixed left = q[0].x, right = q[0].x, top = q[0].y, bottom = q[0].y;
            for (const TPoint& p : q) {
                left = std::min(left, p.x), right = std::max(right, p.x);
                top = std::min(top, p.y), bottom = std::max(bottom, p.y);
            }
            // The edit field keeps the size of the unturned box, because the text is typed
            // upright.
            const Fixed w = box.right - box.left, h = box.bottom - box.top;
            const TPoint room = view->Size();
            // A title of 80 by 12 turned a quarter may cover 5 to 17 across and 60 to 140 down.
            // Centring gives x = 5 + (12 - 80) / 2 = -29, moved to 0 to stay in the view, and y =
            // 60 + (80 - 12) / 2 = 94. The max with 0 keeps the clamp bounds in order when the
            // title is larger than the view.
            const Fixed x =
                std::clamp<Fixed>(left + (right - left - w) / 2, 0, std::max<Fixed>(room.x - w, 0));
            const Fixed y =
                std::clamp<Fixed>(top + (bottom - top - h) / 2, 0, std::max<Fixed>(room.y - h, 0));
            const TRect area(x, y, x + w, y + h);
            // The edit takes the text unbounded, upright, its field growing with what is
            // typed; the turned layout the axis gave the part would place and size it along
            // the axis instead.
            module->AreaChange(static_cast<uint32_t>(titlePart), nullptr, nullptr);
            module->StartEditSession(this, kCgTextPartTag, static_cast<uint32_t>(titlePart), view,
                                     nullptr, 0, &area, false, 0);
        }
    } catch (...) {
        t->GiveBack();
        throw;
    }
    t->GiveBack();
}

// Returns the layout of one position with a reference for the caller, who must match it with
// GiveBack. The axis keeps a reference of its own until ClearTicksAndTextCache. Null means the
// position is out of range or shows neither labels, title nor ticks.
TGTicksAndText* CGScaler::MakeTicksAndText(CGFocus* focus, int16_t position, uint32_t key,
                                           const TGVector* start, const TGVector* end) {
    if (!focus || position < 0 || position >= kScalerMaxPositions) return nullptr;
    // A key of 0 stands for the state that is current, so it needs no validation.
    if (key != 0 && key != currentKey) ValidateForCache(key);
    const uint32_t f = positions[position].flags;
    const bool title = titlePart != 0 && (f & kPosTitleShown);
    if (!(f & kPosLabelsShown) && !title && !(f & (kPosMajorTicks | kPosMinorTicks)))
        return nullptr;
    // Together with the next test this keeps a layout only for the same position and the same
    // focus. The view key and the two line ends are not compared: start and end count only when a
    // layout is made, so whoever changes the geometry must clear the cache first.
    if (ticksAndText && (ticksAndText->Position() != position ||
                         (ticksAndText->focus != focus && ticksAndText->UseCount() > 1)))
        ClearTicksAndTextCache();
    if (ticksAndText && ticksAndText->focus != focus) ClearTicksAndTextCache();
    if (!ticksAndText) {
        // The number format is settled before the layout is constructed, and only if both the step
        // and the format are automatic; a format chosen by the user stays.
        if ((flags & kScalerStepAuto) && (flags & kScalerFormatAuto) && Contents())
            numberFormat = Contents()->DefaultPicFormat(numberFormat, DesiredPicFormatKind());
        ticksAndText = new TGTicksAndText(focus, this, position, start, end);
    }
    // This reference is the caller's; the one that came with creating the object stays with the
    // axis.
    ticksAndText->Use();
    return ticksAndText;
}

bool CGScaler::DrawCompleteAxes(CGFocus* focus, uint32_t key, const TGVector* start,
                                const TGVector* end, uint16_t mode) {
    if (!focus || !scaling) return false;
    // Everything the axis draws goes into one object group, which must be closed on the exception
    // path too or later drawing would land inside it.
    focus->StartObjGroup();
    bool drawn = false;
    try {
        drawn = scaling->DrawCompleteAxes(focus, key, start, end, mode);
    } catch (...) {
        focus->EndObjGroup();
        ClearTicksAndTextCache();
        throw;
    }
    focus->EndObjGroup();
    // The layout is made again for the next pass: the view's geometry may have changed.
    ClearTicksAndTextCache();
    return drawn;
}

// ---- the selection marks ----

void CGScaler::DrawSelHilite(TGShowHilitePB* pb) {
    if (pb && pb->chartFocus && scaling) scaling->DrawSelHilite(pb);
}

void CGScaler::InvalidateSelHilite(TGShowHilitePB* pb) {
    if (pb && pb->chartFocus && scaling) scaling->InvalidateSelHilite(pb);
}

void CGScaler::HitHilite(Sorvex::IHiliteService* service, CGContainer* container, TValue* part,
                         CGFocus* focus) {
    if (scaling) scaling->HitHilite(service, container, part, focus);
}

// ---- the scaling's drawing and highlighting ----

bool CGScaling::DrawAxes(CGFocus* focus) {
    if (!focus || !scaler) return false;
    focus->SetLineColor(scaler->AxisStyle());
    const int16_t n = focus->Is3D() ? scaler->PositionCount() : 1;
    bool drawn = false;
    // Position 0 serves the flat chart. In 3D with several positions the loop starts at 1, so a
    // count of 4 visits 1, 2 and 3; with a count of 1 it falls back to position 0.
    for (int16_t p = n > 1 ? 1 : 0; p < n; ++p) {
        if (!(scaler->Position(p).flags & kPosAxisLine)) continue;
        TGVector a, b;
        scaler->GetScalerPosition(focus, &a, &b, static_cast<uint16_t>(p), nullptr, nullptr);
        focus->Draw3DLine(a, b);
        drawn = true;
    }
    return drawn;
}

// Marks what the focus draws next as the part of the axis (a hit test names it).
void MarkAxisPart(CGFocus* focus, CGScaler* axis, uint32_t part, int16_t position, int16_t sub) {
    if (!focus->HitTesting() || !focus->UnderlyingFocus()) return;
    TempRef<Sorvex::IFocusHitTest> hits;
    if (!hits.AcquireFrom(focus->UnderlyingFocus(), Sorvex::kIID_IFocusHitTest)) return;
    // Once something has been hit, the target stays as it is, so parts drawn later cannot replace
    // the one that was found.
    if (hits->HasHit()) return;
    const TGSel sel{part, 0, position, sub};
    TValue* code = sel.NewValue();
    TToken token(axis, code);
    // The token is built first and holds the code from then on; this gives back the reference from
    // NewValue.
    code->Release();
    hits->SetHitTarget(&token, 1, 1);
}

void EndAxisPart(CGFocus* focus) {
    if (!focus->HitTesting() || !focus->UnderlyingFocus()) return;
    TempRef<Sorvex::IFocusHitTest> hits;
    if (!hits.AcquireFrom(focus->UnderlyingFocus(), Sorvex::kIID_IFocusHitTest)) return;
    // With no hit so far the target is emptied, so that what is drawn next is not credited to this
    // axis. After a hit it is kept as the answer.
    if (!hits->HasHit()) hits->SetHitTarget(nullptr, 0, 0);
}

// The most ticks an axis draws, whatever its numbers say.
constexpr int32_t kMostDrawnTicks = 4000;

// Draws line, ticks, labels and title of each position that passes the filter. It returns whether
// any position had a layout; a position that has just its line does not count. When the chart's
// texts are hidden it returns true without drawing anything.
bool CGScaling::DrawCompleteAxes(CGFocus* focus, uint32_t key, const TGVector* start,
                                 const TGVector* end, uint16_t mode) {
    if (!focus || !scaler) return false;
    if (contents && (contents->DisplayFlags() & kDisplayTextsHidden)) return true;
    // The key is resolved first because the grid steps, the scaling and the remembered label reach
    // below must all refer to the same view.
    if (key == 0 && focus->ViewCache()) key = focus->ViewCache()->ViewKey();
    const int16_t n = focus->Is3D() ? scaler->PositionCount() : 1;
    // The filter takes effect when exactly one of the two wall bits is set; with both or neither,
    // walls do not matter.
    const uint16_t filter = mode & (kAxesOnNoWall | kAxesOnWall);
    // The focus flag is changed, and later restored, only for modes that use one of the low three
    // bits; otherwise the caller's setting stays in force.
    const bool pass = (mode & 0x07) != 0;
    const uint16_t savedFlags = focus->Flags();
    const uint32_t af = scaler->Flags();
    bool made = false;
    for (int16_t p = n > 1 ? 1 : 0; p < n; ++p) {
        const TGScalerPos& pos = scaler->Position(p);
        const uint32_t f = pos.flags;
        if (filter == kAxesOnNoWall && !(f & kPosNoWall)) continue;
        if (filter == kAxesOnWall && (f & kPosNoWall)) continue;
        if (!(f & kPosDrawn)) continue;
        TGVector a, b;
        // Ends from the caller replace the computed line for every position, but both must be
        // given; one alone is ignored.
        if (start && end)
            a = *start, b = *end;
        else
            scaler->GetScalerPosition(focus, &a, &b, static_cast<uint16_t>(p), nullptr, nullptr);
        MarkAxisPart(focus, scaler, kAxisPartLine, p, 0);
        TGVector d;
        d.Dif(b, a);
        if (!(mode & kAxesNoLine)) {
            focus->SetLineColor(scaler->AxisStyle());
            if (f & kPosAxisLine) focus->Draw3DLine(a, b);
        }
        if (!(f & kPosBesideLine)) continue;
        TGTicksAndText* t = scaler->MakeTicksAndText(focus, p, key, &a, &b);
        if (!t) continue;
        made = true;
        try {
            if (pass) focus->SetFlagBits(kCGFocusLabelsOnly, (mode & kAxesNoLabels) != 0);
            int32_t first = 0, last = 0;
            GetMajorStartEnd(&first, &last, key);
            // The sum is formed in 64 bits so that a first index near the top of the 32-bit range
            // cannot overflow. The result never exceeds the old last and fits again.
            last = std::min<int64_t>(last, int64_t(first) + kMostDrawnTicks);
            const double origin = scaledStart;
            const double length = scaler->ScaleUpper(key) - origin;
            // Turns a scaled position, counted from the scaled start, into a point on the line: 25
            // on a length of 100 lies a quarter of the way from a to b. A zero length or a
            // position that is not finite yields a, so no invalid coordinates reach the focus.
            auto at = [&](double position) {
                TGVector point = a;
                if (length != 0 && std::isfinite(position))
                    point.SumAndScale(a, d, position / length);
                return point;
            };
            const uint32_t collision = scaler->CollisionBit();
            const bool majorMarks = (f & kPosMajorTicks) != 0;
            // Minor tick marks.
            if (f & kPosMinorTicks) {
                focus->SetLineColor(scaler->AxisStyle());
                int32_t mFirst = 0, mLast = 0;
                GetMinorStartEnd(&mFirst, &mLast, key);
                double position = 0;
                // The loop ends when CalcMinorGridStep refuses an index; the count caps it at
                // 40000 marks for steps that are far too small.
                for (int32_t i = mFirst, count = 0;
                     count < kMostDrawnTicks * 10 && CalcMinorGridStep(&position, i, key);
                     ++i, ++count)
                    t->DrawMinorTick(at(position));
            }
            if (f & (kPosMajorTicks | kPosLabelsShown)) {
                focus->SetLineColor(scaler->AxisStyle());
                const bool labels = (f & kPosLabelsShown) != 0;
                // An interval below 1 would keep the label loops from advancing, so it is raised
                // to 1.
                const int32_t interval = std::max<int16_t>(scaler->LabelInterval(), 1);
                // Draws a tick without a label, and nothing if the position has no major ticks or
                // the index has no grid step.
                auto plain = [&](int32_t i) {
                    double position = 0;
                    if (majorMarks && CalcMajorGridStep(&position, i, key))
                        t->DrawMajorTick(at(position), nullptr, 0, false);
                };
                // An end whose label is suppressed still gets its tick, then leaves the range.
                // Indexes 0 to 5 with both flags set leave 1 to 4 for the label loops.
                if ((f & kPosNoFirstLabel) && first <= last) plain(first++);
                if ((f & kPosNoLastLabel) && first <= last) plain(last--);
                if ((af & kScalerNumberLabels) && labels) {
                    const bool dates =
                        (scalingFlags & (kScalingTimeRanges | kScalingTimePoints)) != 0;
                    int32_t i = first;
                    if (majorMarks && first < 1 && last >= 0) {
                        // Integer division cuts toward zero, so labels fall on multiples of the
                        // interval and zero is among them. With first = -5 and an interval of 3, w
                        // is -3: -5 and -4 become plain ticks and the labels stand at -3, 0, 3 and
                        // so on.
                        const int32_t w = interval * (first / interval);
                        for (; i < w && i <= last; ++i)
                            plain(i);
                    }
                    for (; i <= last; i += interval) {
                        double position = 0, value = 0;
                        if (!CalcMajorGridStep(&position, &value, i, key)) continue;
                        if (dates) {
                            TempRef<CStr> text;
                            text.Attach(GetDateTextFromNum(value, scaler->NumberFormat()));
                            // The date is drawn as a string, so its tick is drawn separately here;
                            // the number case below hands the value to DrawMajorTick, which
                            // handles both.
                            plain(i);
                            t->DrawMajorTickString(at(position), text.Get(), false, collision);
                        } else {
                            t->DrawMajorTick(at(position), &value, collision, false);
                        }
                        // The ticks that the interval passes over are drawn without labels.
                        for (int32_t j = i + 1; j < i + interval && j <= last; ++j)
                            plain(j);
                    }
                } else if ((af & kScalerTextLabels) && labels) {
                    // Labels between the ticks sit half a step further on.
                    TGVector shifted = a;
                    // All ticks are drawn before any text, because the labels below may be shifted
                    // and may skip indexes.
                    for (int32_t i = first; i <= last; ++i)
                        plain(i);
                    if (af & kScalerLabelsBetween) {
                        const double m = scaler->IsReversed() ? scaler->ScaleUpper(key) : origin;
                        // Half a step as a share of the axis length. On an axis that is not
                        // reversed m equals origin and cancels out: a step of 1 at a scale of 20
                        // on a length of 100 gives 20 / 200 = 0.1, a tenth of the line.
                        const double half =
                            (scaler->GetGridStep(key) * scaler->GetScale(key) - m + origin) /
                            (2 * (length != 0 ? length : 1));
                        shifted.SumAndScale(a, d, std::isfinite(half) ? half : 0);
                    }
                    auto labelAt = [&](double position) {
                        TGVector point = shifted;
                        if (length != 0) point.SumAndScale(shifted, d, position / length);
                        return point;
                    };
                    CGType* type = contents ? contents->GetType() : nullptr;
                    if (af & kScalerSeriesNames) {
                        const int16_t count = contents ? contents->CountSeries(3) : 0;
                        // Series names stand in the gaps between ticks, so the last tick gets
                        // none. With first = 0 and last = 4 the series numbers run 1 to 4, or 4 to
                        // 1 when the chart type's setting reverses them.
                        for (int32_t i = first; i < last; i += interval) {
                            const bool backwards = type && (type->SettingByte() & 0x08);
                            const int32_t number = backwards ? last - i : i - first + 1;
                            double position = 0;
                            if (!CalcMajorGridStep(&position, i, key)) continue;
                            // Null contents give a count of 0 while number is at least 1, so this
                            // test also keeps contents from being used when null.
                            CGSeries* series =
                                number <= count ? contents->QuickGetCGSeries(number, 3) : nullptr;
                            if (!series) continue;
                            // Each name is marked with its series number as the sub-index, which
                            // lets a hit tell the series apart; StartEditSession turns such
                            // sub-indexes away.
                            MarkAxisPart(focus, scaler, kAxisPartText, p,
                                         static_cast<int16_t>(number));
                            t->DrawMajorTickString(labelAt(position), series->NamePart(), false, 0);
                        }
                    } else if (CGTextValueList* names =
                                   dynamic_cast<CGTextValueList*>(scaler->GetCategoryValueList())) {
                        // The format must be set before the texts are fetched below, so that they
                        // come out in the axis's number format.
                        names->SetPicFormat(scaler->NumberFormat());
                        // This also decides how a value becomes a slot. With ticks at the category
                        // middles 2.9999 + 0.5 rounds down to slot 3, which absorbs small errors;
                        // between the slots a value of 0 + 1 gives slot 1.
                        const bool between = (af & kScalerLabelsBetween) != 0;
                        const int32_t lastLabel = between ? last - 1 : last;
                        const int32_t count = names->Count();
                        MarkAxisPart(focus, scaler, kAxisPartText, p, kAxisSubLabels);
                        for (int32_t i = first; i <= lastLabel; i += interval) {
                            double position = 0, value = 0;
                            if (!CalcMajorGridStep(&position, &value, i, key)) continue;
                            // The category whose slot the label stands in: a tick at each
                            // category's middle, or between the slots the one that follows.
                            const double slot = std::floor(value + (between ? 1.0 : 0.5));
                            // A chart without category names numbers its categories.
                            if (count == 0 && slot >= 1 && slot <= kMostDrawnTicks) {
                                TempRef<CStr> text;
                                text.Attach(new CStr(static_cast<int32_t>(slot)));
                                t->DrawMajorTickString(labelAt(position), text.Get(), false,
                                                       collision);
                                continue;
                            }
                            // The negated form also rejects a value that is not a number, and the
                            // check comes before the cast because converting a double outside the
                            // integer range is undefined.
                            if (!(slot >= 1 && slot <= count)) continue;
                            const int32_t part = names->GetSTTextIndex(static_cast<int32_t>(slot));
                            if (part > 0)
                                t->DrawMajorTickString(labelAt(position), part, false, collision);
                        }
                    }
                } else {
                    for (int32_t i = first; i <= last; ++i)
                        plain(i);
                }
            }
            // What the labels just drawn reach, for the title's later drawings without them.
            if ((f & kPosLabelsShown) && !focus->HitTesting() && t->MeasuredReach().Length() > 0)
                scaler->RememberLabelReach(p, key, t->MeasuredReach());
            // The flag was set for the labels and is now set again for the title, which the mode
            // can leave out independently.
            if (pass) focus->SetFlagBits(kCGFocusLabelsOnly, (mode & kAxesNoTitle) != 0);
            if (scaler->TitlePart() != 0 && (f & kPosTitleShown) && !TitleEdited(scaler)) {
                MarkAxisPart(focus, scaler, kAxisPartText, p, kAxisSubTitle);
                t->DrawAxisTitle(scaler->TitlePart(), 0);
            }
            EndAxisPart(focus);
        } catch (...) {
            // The focus outlives this call, so its flag is put back before the exception goes on.
            if (pass)
                focus->SetFlagBits(kCGFocusLabelsOnly, (savedFlags & kCGFocusLabelsOnly) != 0);
            t->GiveBack();
            throw;
        }
        if (pass) focus->SetFlagBits(kCGFocusLabelsOnly, (savedFlags & kCGFocusLabelsOnly) != 0);
        // This gives back just the reference taken for this position; CGScaler::DrawCompleteAxes
        // drops the cached layout when the whole axis is done.
        t->GiveBack();
    }
    // Positions that left the loop early after marking their line have not closed the mark, so it
    // is closed once more here.
    EndAxisPart(focus);
    return made;
}

// Draws a single tick at one end of the axis: the first major step if which is 0, the last
// otherwise. It returns true once a layout exists, even if that index has no grid step and nothing
// is drawn.
bool CGScaling::DrawCompleteAxesPart(CGFocus* focus, int16_t position, int which, uint32_t key) {
    if (!focus || !scaler) return false;
    if (contents && (contents->DisplayFlags() & kDisplayTextsHidden)) return true;
    if (position < 0 || position >= kScalerMaxPositions) return false;
    const uint32_t f = scaler->Position(position).flags;
    if (!(f & kPosDrawn)) return false;
    TGVector a, b;
    scaler->GetScalerPosition(focus, &a, &b, static_cast<uint16_t>(position), nullptr, nullptr);
    TGTicksAndText* t = scaler->MakeTicksAndText(focus, position, key, &a, &b);
    if (!t) return false;
    if (key == 0 && focus->ViewCache()) key = focus->ViewCache()->ViewKey();
    int32_t first = 0, last = 0;
    GetMajorStartEnd(&first, &last, key);
    const int32_t i = which ? last : first;
    double along = 0, value = 0;
    if (CalcMajorGridStep(&along, &value, i, key)) {
        const double length = scaler->ScaleUpper(key) - scaledStart;
        TGVector d;
        d.Dif(b, a);
        TGVector point = a;
        if (length != 0) point.SumAndScale(a, d, along / length);
        // A null value makes the tick appear without a number; that is the case for text labels
        // and for positions that show no labels.
        const double* shown =
            (scaler->Flags() & kScalerNumberLabels) && (f & kPosLabelsShown) ? &value : nullptr;
        t->DrawMajorTick(point, shown, scaler->CollisionBit(), false);
    }
    t->GiveBack();
    return true;
}

void CGScaling::DrawSelHilite(TGShowHilitePB* pb) {
    CGFocus* focus = pb ? pb->chartFocus : nullptr;
    TGSel sel;
    // A missing focus or scaler ends the evaluation before pb->part is read, and the next line
    // returns. A part code that cannot be read is treated as the axis line.
    if (!focus || !scaler || !TGSel::From(pb->part, &sel)) sel = TGSel{kAxisPartLine, 0, 0, 0};
    if (!focus || !scaler) return;
    // A flat chart has one position, so the index in the selection is ignored there.
    const int16_t p = focus->Is3D() ? sel.index : 0;
    if (p < 0 || p >= kScalerMaxPositions) return;
    TGVector a, b;
    scaler->GetScalerPosition(focus, &a, &b, static_cast<uint16_t>(p), nullptr, nullptr);
    CGType* type = contents ? contents->GetType() : nullptr;
    const uint8_t kind = pb->hiliteKind;
    switch (sel.part) {
    case kAxisPartMajorGrid:
        if (type)
            type->DrawGridSelHilite(focus, scaler,
                                    kind == kHiliteState8 ? kGridHiliteDraw8 : kGridHiliteDraw4, p);
        return;
    case kAxisPartMinorGrid:
        if (type)
            type->DrawGridSelHilite(
                focus, scaler,
                kind == kHiliteState8 ? kMinorGridHiliteDraw8 : kMinorGridHiliteDraw4, p);
        return;
    case kAxisPartText: {
        TGTicksAndText* t = scaler->MakeTicksAndText(focus, p, 0, &a, &b);
        if (!t) return;
        // A sub-index of -1 is treated as the title; any other value except the title's means the
        // labels.
        if (sel.subIndex == kAxisSubTitle || sel.subIndex == -1) {
            // The title is drawn through the shared layout with the highlight kind set for this
            // one call. The old kind must come back on every path, or a later drawing of the title
            // would be taken for a highlight.
            const int8_t saved = t->hiliteKind;
            t->hiliteKind = static_cast<int8_t>(kind);
            try {
                t->DrawAxisTitle(scaler->TitlePart(), 0);
            } catch (...) {
                t->hiliteKind = saved;
                t->GiveBack();
                throw;
            }
            t->hiliteKind = saved;
        } else {
            // The marks for the labels lie on the axis line moved out by the label reach and the
            // extra offset, 5 percent in from each end. On a line from 0 to 200 they stand at 10
            // and 190.
            TGVector reach = t->LabelReach();
            TGVector s = a, e = b;
            s.Sum(s, reach), s.Sum(s, t->ExtraA());
            e.Sum(e, reach), e.Sum(e, t->ExtraA());
            focus->DisplayHiliteSymbol(Inset(s, e, 0.05), kind);
            focus->DisplayHiliteSymbol(Inset(e, s, 0.05), kind);
        }
        t->GiveBack();
        // The layout was made for highlighting, so it is dropped and the next drawing builds a new
        // one.
        scaler->ClearTicksAndTextCache();
        return;
    }
    default: {
        // The line gets its marks 10 percent off its ends and one more in the middle, at half the
        // sum of both end vectors.
        focus->DisplayHiliteSymbolsForLine(kind, a, b, kHiliteInset);
        TGVector mid;
        mid.Sum(a, b);
        mid.Scale(0.5);
        focus->DisplayHiliteSymbol(mid, kind);
        return;
    }
    }
}

// Follows the same cases as DrawSelHilite and must compute the same points: a change to an inset,
// an offset or the fallback part in one method has to be made in the other, or marks would stay on
// the screen.
void CGScaling::InvalidateSelHilite(TGShowHilitePB* pb) {
    CGFocus* focus = pb ? pb->chartFocus : nullptr;
    if (!focus || !scaler) return;
    TGSel sel;
    if (!TGSel::From(pb->part, &sel)) sel = TGSel{kAxisPartLine, 0, 0, 0};
    const int16_t p = focus->Is3D() ? sel.index : 0;
    if (p < 0 || p >= kScalerMaxPositions) return;
    TGVector a, b;
    scaler->GetScalerPosition(focus, &a, &b, static_cast<uint16_t>(p), nullptr, nullptr);
    CGType* type = contents ? contents->GetType() : nullptr;
    switch (sel.part) {
    case kAxisPartMajorGrid:
        // One constant serves here for all highlight kinds, unlike the drawing, which chooses
        // between two.
        if (type) type->InvalidateGridSelHilite(focus, scaler, kGridHiliteInvalidate, p);
        return;
    case kAxisPartMinorGrid:
        if (type) type->InvalidateGridSelHilite(focus, scaler, kMinorGridHiliteInvalidate, p);
        return;
    case kAxisPartText: {
        TGTicksAndText* t = scaler->MakeTicksAndText(focus, p, 0, &a, &b);
        if (!t) return;
        if (sel.subIndex == kAxisSubTitle || sel.subIndex == -1) {
            t->InvalidateAxisTitle(scaler->TitlePart());
        } else {
            // Repeats the offsets and the 5 percent inset of the label marks, so the areas
            // invalidated are those where the marks were drawn.
            TGVector reach = t->LabelReach();
            TGVector s = a, e = b;
            s.Sum(s, reach), s.Sum(s, t->ExtraA());
            e.Sum(e, reach), e.Sum(e, t->ExtraA());
            focus->InvalidateHiliteSymbol(Inset(s, e, 0.05));
            focus->InvalidateHiliteSymbol(Inset(e, s, 0.05));
        }
        t->GiveBack();
        scaler->ClearTicksAndTextCache();
        return;
    }
    default: {
        focus->InvalidateHiliteSymbolsForLine(a, b, kHiliteInset);
        TGVector mid;
        mid.Sum(a, b);
        mid.Scale(0.5);
        focus->InvalidateHiliteSymbol(mid);
        return;
    }
    }
}

void CGScaling::HitHilite(Sorvex::IHiliteService*, CGContainer*, TValue*, CGFocus*) {
    // The parts of an axis are found by the drawing pass of a hit test (DrawCompleteAxes marks
    // each part as it draws it).
}
