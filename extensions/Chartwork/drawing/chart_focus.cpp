/*
 * Carries the state of one chart drawing pass over a device focus. The constructor gathers view
 * parameters, a layout record, a cache and styles; the destructor writes the record back and gives
 * up what is held. A chart point passes through TransformDot for rotation and viewpoint, then
 * through Translate for scale, offset and the vertical flip. For a measuring run,
 * SetTryState(true) comes first, the Record and Check methods widen the limits, and CalcTryState
 * turns the overshoot into margins in the cache.
 */
#include "extensions/Chartwork/drawing/chart_focus.h"

#include "core/kernel/exception.h"

#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/store_per_view.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "storage/documents/mivo_document.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "ui/views/hit_hilite_interfaces.h"
#include "ui/views/view.h"

#include <algorithm>

namespace {

// The device focus's opaque drawing: prepared with true, no rectangle, false.
bool PrepareOpaque(IFocus* focus) {
    auto* display =
        static_cast<Sorvex::IDisplayFocus*>(focus->AcquireInterface(Sorvex::kIID_IDisplayFocus));
    // A false result makes the constructor drop kCGFocusOpaque, so FinishOpaque is not run for a
    // focus that was not prepared.
    if (!display) return false;
    const bool prepared = display->SetDirectDrawing(true, nullptr, false);
    display->Release();
    return prepared;
}

void FinishOpaque(IFocus* focus) {
    auto* display =
        static_cast<Sorvex::IDisplayFocus*>(focus->AcquireInterface(Sorvex::kIID_IDisplayFocus));
    if (!display) return;
    display->FlushDisplay();
    display->SetDirectDrawing(false, nullptr, false);
    display->Release();
}

// A focus that lacks the hit-test interface counts as not hit testing.
bool ArmedHitTest(IFocus* focus) {
    auto* hits =
        static_cast<Sorvex::IFocusHitTest*>(focus->AcquireInterface(Sorvex::kIID_IFocusHitTest));
    if (!hits) return false;
    const bool testing = hits->IsHitTesting();
    hits->Release();
    return testing;
}

} // namespace

namespace {

// The chart view a focus of the mode draws in: the view's super view in a chart view, the one
// above that for a view inside a chart view; none in the other modes.
CGContainer* ContainerFor(CView* view, uint16_t mode) {
    CView* above = view ? view->SuperView() : nullptr;
    if (mode == kCGFocusModeInContainer)
        above = above ? above->SuperView() : nullptr;
    else if (mode != kCGFocusModeChart)
        return nullptr;
    // Of may answer with something other than the view it was given, so the result counts only
    // when it is that same view. A null view ends here as null too.
    CGContainer* chartView = CGContainer::Of(above);
    return chartView == above ? chartView : nullptr;
}

} // namespace

// The destructor still uses the contents and the container, so both must be alive when the focus
// ends.
CGFocus::CGFocus(IFocus* focus, CGContents* contents_, CView* view_, uint16_t mode_,
                 uint16_t flags_, CGView3DParam* params)
    : contents(contents_), view(view_), underlying(focus), ownCache(kCGFocusOwnCacheKey),
      cache(&ownCache), viewParams(params), mode(mode_), flags(flags_) {
    const uint16_t display = contents ? contents->DisplayFlags() : 0;
    is2D = (display & kDisplay2D) != 0;
    // The chart modes draw with the contents' own parameters unless given others, and hold
    // them; the other modes take over the caller's reference, or own a default set.
    const bool chartMode = mode == kCGFocusModeChart || mode == kCGFocusModeInContainer;
    // This pointer is only borrowed; the AddRef below makes it a held reference. Each path leaves
    // one reference for the destructor's single Release.
    if (chartMode && !viewParams && contents) viewParams = contents->ViewParams();
    if (!viewParams)
        viewParams = new CGView3DParam(nullptr);
    else if (chartMode)
        viewParams->AddRef();
    // In a chart view: its layout record for the pass and its cache. A record, a fit or a
    // document's format list that fails (a damaged layout record, missing resources) leaves
    // nothing held behind.
    container = ContainerFor(view, mode);
    try {
        if (container) {
            // From here measurements go into the container's cache and outlast this focus; without
            // a container they stay in ownCache.
            cache = container->ViewCache();
            if (contents) {
                store = new TGStorePerView();
                store->kind = 0;
                contents->GetStoreForView(container->ContainerIndex(), store);
            }
        }
        // The type receives a focus that is only partly built: the record and cache are in place,
        // but the styles, hitTesting and is3D do not have their final values yet.
        if (CGType* type = contents ? contents->GetType() : nullptr; type && container)
            type->GetDisplaySize(this, mode == kCGFocusModeInContainer);
        // The document's styles and formats (the contents' stand-in draw styles when it has
        // some).
        if (contents) {
            drawStyles = contents->DrawStyles();
            if (CMivoDocument* document = contents->ChartDocument()) {
                textStyles = document->TextStyles();
                formatList = document->FormatList();
            }
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the record and the parameters are
        // given back here. The device focus needs no undoing because its AddRef comes later.
        delete store;
        store = nullptr;
        viewParams->Release();
        viewParams = nullptr;
        throw;
    }
    if (mode == kCGFocusModeInContainer) viewParams->SetOffsets(0, 0);
    if (underlying) {
        underlying->AddRef();
        hitTesting = ArmedHitTest(underlying);
        if (flags & kCGFocusOpaque) {
            // During hit testing PrepareOpaque is not even called. Clearing the flag also keeps
            // the destructor from finishing a drawing that never began.
            if (hitTesting || !PrepareOpaque(underlying)) {
                flags &= uint16_t(~kCGFocusOpaque);
            } else {
                TRect bounds;
                underlying->GetClipBounds(&bounds);
                RShape white(kShapeRect, &bounds, kShapeCopy);
                white.SetFill(kFillPaint);
                white.SetInk(kWhiteInk.Record());
                underlying->DrawShape(white);
            }
        }
    }
    const bool any3D = (display & (kDisplay3DOneLayer | kDisplay3D)) != 0;
    is3D = any3D && !(flags & kCGFocusFlat);
    // A category chart with its horizontal switch on draws its axes swapped outside 3D.
    CGType* type = contents ? contents->GetType() : nullptr;
    // The test uses any3D, not is3D, so a 3D chart drawn flat does not get its axes swapped here.
    if (!(flags & kCGFocusFlat) && !any3D && type && type->IsCategoryChart() &&
        (type->Options() & kTypeSwappedAxes))
        flags |= kCGFocusAxesSwapped;
}

// The order matters: the clip is undone and the opaque drawing finished while the device focus is
// still held, and the record is written back before it is deleted.
CGFocus::~CGFocus() {
    if (flags & kCGFocusClipping) UnSetClippingRegion();
    if (store) {
        // A record that cannot be written back (a damaged container list) stays as it was.
        try {
            if (container && contents)
                contents->ReplaceStoreForView(container->ContainerIndex(), *store);
        } catch (CException* e) {
            // Destructors are noexcept by default, so letting this exception out would end the
            // program.
            e->Release();
        }
        delete store;
    }
    if (viewParams) viewParams->Release();
    ClearHiliteService();
    if (underlying) {
        if (flags & kCGFocusOpaque) FinishOpaque(underlying);
        underlying->Release();
    }
}

void CGFocus::SetLineColorBlack() {
    if (contents) lineColor = contents->BlackStyle();
}

// ---- projection ----

void CGFocus::TransformDot(TGVector* v) const {
    // The vector is changed in place, so a dot should pass through only once. Outside 3D it stays
    // as it is.
    if (!is3D) return;
    if (flags & kCGFocusRotate)
        v->RotateConvert(viewParams);
    else
        v->Convert(viewParams->Viewpoint());
}

void CGFocus::RotateDot(TGVector* v) const {
    if (is3D && (flags & kCGFocusRotate)) v->Rotate(&viewParams->Rotation());
}

void CGFocus::ConvertDot(TGVector* v) const {
    if (is3D) v->Convert(viewParams->Viewpoint());
}

// TranslateDot applies the same scale under the same flag, so a dot scaled here belongs in
// TranslateDotWOSize; otherwise it is scaled twice.
void CGFocus::ScaleDot(TGVector* v) const {
    if (!(flags & kCGFocusScale)) return;
    const bool swapped = flags & kCGFocusAxesSwapped;
    (swapped ? v->y : v->x) *= viewParams->XScale();
    (swapped ? v->x : v->y) *= viewParams->YScale();
}

// Chart values grow upward and device values downward, hence the subtraction for y. In plain
// units, with scales 2 and 4 and offsets 10 and 100, the point (3, 5) lands at x = 3 * 2 + 10 =
// 16, y = 100 - 5 * 4 = 80. With swapped axes it lands at x = 20, y = 88.
void CGFocus::Translate(TPoint* out, const TGVector& v, bool scaled) const {
    const bool swapped = flags & kCGFocusAxesSwapped;
    double h = swapped ? v.y : v.x;
    double w = swapped ? v.x : v.y;
    if (scaled) {
        h *= viewParams->XScale();
        w *= viewParams->YScale();
    }
    // In 64 bits and held in range: an offset never wraps a far point to the other side.
    const int64_t x = int64_t(CgToFixed(h)) + viewParams->XOffset();
    const int64_t y = int64_t(viewParams->YOffset()) - CgToFixed(w);
    out->x = Fixed(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
    out->y = Fixed(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
}

void CGFocus::TranslateDot(TPoint* out, const TGVector& v) const {
    Translate(out, v, (flags & kCGFocusScale) != 0);
}

void CGFocus::TranslateDotWOSize(TPoint* out, const TGVector& v) const {
    Translate(out, v, false);
}

// The caller's vector holds the transformed point afterwards, not the original one.
void CGFocus::TransAllDot(TPoint* out, TGVector* v) const {
    TransformDot(v);
    TranslateDot(out, *v);
}

void CGFocus::TransAllDot(TLine* out, TGVector* a, TGVector* b) const {
    TPoint p, q;
    TransAllDot(&p, a);
    TransAllDot(&q, b);
    *out = TLine{p.x, p.y, q.x, q.y};
}

// ---- clipping region ----

void CGFocus::SetClippingRegion(int32_t grow) {
    if (!underlying) return;
    // The clip bits are moved aside and limit measuring is paused until UnSetClippingRegion puts
    // them back.
    flags = uint16_t((flags & ~(kCGFocusClipY | kCGFocusClipX | kCGFocusMeasureLimits)) |
                     ((flags & kCGFocusClipY) ? kCGFocusClipYAside : 0) |
                     ((flags & kCGFocusClipX) ? kCGFocusClipXAside : 0));
    // The state is saved even when there is no view to clip to, which matches the RestoreState
    // that the flag triggers later. One flag stands for one saved state, so calls must not be
    // nested.
    underlying->SaveState();
    flags |= kCGFocusClipping;
    if (!view) return;
    TRect area;
    area = view->Size();
    area.Inset(-grow);
    RShape clip((flags & kCGFocusOvalClip) ? kShapeOval : kShapeRect, &area, kShapeCopy);
    underlying->ClipShape(kClipIntersect, clip, 0);
}

void CGFocus::UnSetClippingRegion() {
    if (underlying && (flags & kCGFocusClipping)) {
        flags &= uint16_t(~kCGFocusClipping);
        underlying->RestoreState();
        // Measuring resumes only if the try state is still on; kCGFocusLabelsOnly remembers that
        // through the clipping.
        if (flags & kCGFocusLabelsOnly) flags |= kCGFocusMeasureLimits;
    }
    if (flags & kCGFocusClipYAside) flags |= kCGFocusClipY;
    if (flags & kCGFocusClipXAside) flags |= kCGFocusClipX;
    flags &= uint16_t(~(kCGFocusClipYAside | kCGFocusClipXAside));
}

// ---- highlighting ----

void CGFocus::SetHiliteService(Sorvex::IHiliteService* service, uint32_t m) {
    // Taking the new reference first keeps the service alive when the same one is set again.
    if (service) service->AddRef();
    if (hiliteService) hiliteService->Release();
    hiliteService = service;
    hiliteMode = m;
}

void CGFocus::ClearHiliteService() {
    if (hiliteService) hiliteService->Release();
    hiliteService = nullptr;
    hiliteMode = 0;
}

// ---- try state ----

void CGFocus::SetTryState(bool on) {
    constexpr uint16_t kTry = kCGFocusLabelsOnly | kCGFocusMeasureLimits;
    flags = on ? uint16_t(flags | kTry) : uint16_t(flags & ~kTry);
    // Switching off leaves the measured limits untouched.
    if (!on) return;
    if (!contents || (contents->DisplayFlags() & kDisplayFreePlacement)) {
        // The limits start inverted, so the first point recorded sets both ends.
        minX = minY = INT32_MAX;
        maxX = maxY = INT32_MIN;
    } else {
        // Starting from the drawing rectangle means the limits never shrink below it, and a side
        // with nothing beyond it shows an overshoot of zero.
        const TRect& frame = cache->drawRect;
        minX = frame.left, maxX = frame.right, minY = frame.top, maxY = frame.bottom;
    }
    cache->largestDepth = kCGFocusTryDepth;
    lastTextQuad[0].x = kCGFocusNoTextBox;
}

void CGFocus::CheckXYMinMax(int32_t x, int32_t y) {
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
}

void CGFocus::CheckXYMinMax(const TRect& r) {
    minX = std::min(minX, r.left), minY = std::min(minY, r.top);
    maxX = std::max(maxX, r.right), maxY = std::max(maxY, r.bottom);
}

void CGFocus::CheckXYMinMax(const TPoint* points, int32_t count) {
    for (int32_t k = 0; k < count; ++k)
        CheckXYMinMax(points[k]);
}

void CGFocus::CheckZMax(const double& z) {
    if (z > cache->largestDepth) cache->largestDepth = z;
}

// Stretches the coordinate that ends up vertical so that a circle stays round under unequal
// scales. With scales 2 and 4, a distance of 10 from the centre becomes 5, which is later drawn as
// 5 * 4 = 20, equal to the horizontal 10 * 2. The y scale must not be zero.
void CGFocus::RoundCircles(const TGVector& centre, TGVector* p) const {
    const bool swapped = flags & kCGFocusAxesSwapped;
    double& c = swapped ? p->x : p->y;
    const double from = swapped ? centre.x : centre.y;
    c = from + (c - from) * viewParams->XScale() / viewParams->YScale();
}

void CGFocus::RecordExtent(const TRect& r) {
    if (flags & kCGFocusMeasureLimits) CheckXYMinMax(r);
}

void CGFocus::RecordPoint(const TPoint& p) {
    if (flags & kCGFocusMeasureLimits) CheckXYMinMax(p);
}

namespace {

// Raises the side's margin to the overshoot plus the side's extra space, when the drawing went
// beyond that side and the margin is smaller; the side's overflow bit then goes on.
void Grow(Fixed overshoot, Fixed extra, Fixed* margin, uint32_t bit, uint32_t* word) {
    // With an overshoot of 30 and an extra of 5, a margin of 20 rises to 35 and the bit is set; a
    // margin of 40 stays and the bit is left alone.
    if (overshoot <= 0) return;
    const int64_t needed = int64_t(overshoot) + extra;
    const Fixed clamped = static_cast<Fixed>(std::min<int64_t>(needed, INT32_MAX));
    if (*margin >= clamped) return;
    *margin = clamped;
    *word |= bit;
}

// a - b without wrapping past the 32-bit range.
Fixed Over(Fixed a, Fixed b) {
    // For example, 2000000000 minus -2000000000 is held at 2147483647 instead of turning negative.
    const int64_t d = int64_t(a) - b;
    return static_cast<Fixed>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

} // namespace

// The subtraction is turned round for bottom and right, so a positive value means "outside" on
// each side: a top of 100 with minY 80 gives 20. Margins only grow here, and bits already set in
// the layout word stay.
void CGFocus::CalcTryState() {
    if (!HasExtent()) return;
    const TRect& area = cache->drawRect;
    TGLayoutExtras& e = cache->extras;
    uint32_t* word = &cache->layoutWord;
    Grow(Over(area.top, minY), e.extraTop, &e.marginTop, kCacheOverflowTop, word);
    Grow(Over(maxY, area.bottom), e.extraBottom, &e.marginBottom, kCacheOverflowBottom, word);
    Grow(Over(area.left, minX), e.extraLeft, &e.marginLeft, kCacheOverflowLeft, word);
    Grow(Over(maxX, area.right), e.extraRight, &e.marginRight, kCacheOverflowRight, word);
}

// ---- the hold ----

TGFocusHold::TGFocusHold(CGFocus* f) : focus(f) {
    if (focus) focus->plainStyles = false;
}

TGFocusHold::~TGFocusHold() {
    // The value is set to true, not put back to what it was, so with nested holds the end of the
    // inner one also ends the effect of the outer one.
    if (focus) focus->plainStyles = true;
}
