/*
 * Drives one layout pass: it turns 16.16 size requests into the service's float constraints, puts
 * them to the session's element for each view, and turns the answers back. StartLayout binds the
 * pass to a root, the calls after it record constraints and new frames on elements, and finishing
 * has the session apply them or drops them. The per-view map is shared by these calls and also
 * holds the frames from before the pass. Finishing clears the session, the root and the map on
 * success and failure alike, so the next pass begins with StartLayout.
 */
#include "ui/views/layout/layouter.h"

#include "core/numeric/fixed_point.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/layout/layout_interfaces.h"
#include "core/layout/layout_service.h"
#include "runtime/application/threads/loom.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

using Sorvex::ILayoutInfo;
using Sorvex::TLayoutFrame;
using Sorvex::TLayoutPoint;

// Sessions made without a layouter make theirs through these.
TLayouter* MakeLayouter(Sorvex::XLayoutSession* session) {
    return new TLayouter(session);
}
void DeleteLayouter(TLayouter* layouter) {
    delete layouter;
}
// Sets the hooks during static initialization, so the session code can make and delete layouters
// without calling this file by name.
const struct TLayouterInstaller {
    TLayouterInstaller() { Sorvex::gLayouterHooks = {&MakeLayouter, &DeleteLayouter}; }
} sLayouterInstaller;

TLayoutFrame ToLayoutFrame(const TRect& r) {
    return {LayoutFixedToFloat(r.left), LayoutFixedToFloat(r.top), LayoutFixedToFloat(r.right),
            LayoutFixedToFloat(r.bottom)};
}
TRect ToRect(const TLayoutFrame& f) {
    return {LayoutFloatToFixed(f.x0), LayoutFloatToFixed(f.y0), LayoutFloatToFixed(f.x1),
            LayoutFloatToFixed(f.y1)};
}

// Without a loom the calling thread counts as the main one, so frames are applied directly.
bool OnMainThread() {
    return !gLoom || gLoom->ThisThread() == gLoom->MainThread();
}

} // namespace

TLayoutConstraint LayoutConstraintOf(uint8_t kind, Fixed min, Fixed max, Fixed desired) {
    switch (kind) {
    case kLayoutPBPreferred:
        return {kLayoutPreferredConstraint, LayoutFixedToFloat(desired)};
    case kLayoutPBFixed:
        return {Sorvex::kLayoutExactly, LayoutFixedToFloat(desired)};
    default: {
        // A max of 0 becomes 10000.0, which is above the 9900.0 limit and so sets no upper bound.
        // Max 200 gives at most 200 even when min is 50; with max 0 the same min gives at least
        // 50; with both 0 the axis is free.
        const Fixed limit = max ? max : kLayoutNoMax;
        if (limit > 0 && limit <= kLayoutAtMostLimit)
            return {Sorvex::kLayoutAtMost, LayoutFixedToFloat(limit)};
        if (min > 0) return {Sorvex::kLayoutAtLeast, LayoutFixedToFloat(min)};
        return {Sorvex::kLayoutFree, LayoutFixedToFloat(desired)};
    }
    }
}

void StoreDesiredAxis(uint8_t mode, Fixed size, Fixed min, Fixed max, Fixed* out) {
    const auto kind = static_cast<int8_t>(mode);
    // The mode is read as signed, so 0xFF is -1 and leaves the output untouched.
    if (kind < 0 || !out) return;
    // The max is applied last and wins over a larger min: size 50 with min 100 and max 80 is
    // stored as 80.
    if (kind != kLayoutPBFixed) {
        if (min && size < min) size = min;
        if (max && size > max) size = max;
    }
    *out = size;
}

Fixed LayoutFloatToFixed(float value) {
    // Scaled as a double, which holds a float times 65536 exactly: 1.5 becomes 98304.
    const double scaled = std::nearbyint(static_cast<double>(value) * 65536.0);
    // Beyond the 16.16 range the nearest end stands for the value (not-a-number as 0).
    if (!(scaled == scaled)) return 0;
    // Tested before the cast, since converting an out-of-range double to an integer is undefined.
    // 40000.0 scales to 2621440000 and is stored as INT32_MAX.
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483648.0) return INT32_MIN;
    return static_cast<Fixed>(scaled);
}

struct TLayouter::TViewStates {
    struct TEntry {
        ILayoutInfo* info = nullptr; // counted; null for a view only noted
        TRect frame, outer, extent;
    };
    std::unordered_map<CView*, TEntry> entries;
};

TLayouter::TLayouter(Sorvex::XLayoutSession* s) : session(s), views(new TViewStates) {}

// The element infos are released before the session they came from.
TLayouter::~TLayouter() {
    Forget();
    delete views;
    if (heldSession) heldSession->Release();
}

int TLayouter::ViewCount() const {
    return static_cast<int>(views->entries.size());
}

void TLayouter::Forget() {
    // The map is emptied before the first Release, so a call that comes back into the layouter
    // finds no entries instead of a map being walked.
    std::unordered_map<CView*, TViewStates::TEntry> entries;
    entries.swap(views->entries);
    for (auto& entry : entries)
        if (entry.second.info) entry.second.info->Release();
}

void TLayouter::StartLayout(CView* view) {
    if (!view) ThrowError(kStatusMissing);
    Forget();
    // A session handed to the constructor is used for the first pass only; finishing clears the
    // pointer, and a later start makes one here.
    if (!session) {
        session = new Sorvex::XLayoutSession(this);
        heldSession = static_cast<Sorvex::ILayoutSession*>(session);
    }
    session->SetRoot(view->UnknownInterface());
    root = view;
    view->DispatchSizeInfo(CView::kSizeFrame, &rootFrame);
    view->DispatchSizeInfo(CView::kSizeExtent, &rootExtent);
}

ILayoutInfo* TLayouter::Add(CView* view) {
    if (!view) ThrowError(kStatusMissing);
    // The reference stays good if other views are added meanwhile, because an unordered_map does
    // not move its elements when it grows.
    TViewStates::TEntry& entry = views->entries[view];
    if (entry.info) return entry.info;
    if (!session) {
        session = new Sorvex::XLayoutSession(this);
        heldSession = static_cast<Sorvex::ILayoutSession*>(session);
    }
    try {
        entry.info = session->AcquireInfo(view->UnknownInterface());
    } catch (...) {
        // Takes the entry out again, so a view the session refused is not counted or found in the
        // pass.
        views->entries.erase(view);
        throw;
    }
    view->DispatchSizeInfo(CView::kSizeFrame, &entry.frame);
    view->DispatchSizeInfo(CView::kSizeOuterFrame, &entry.outer);
    view->DispatchSizeInfo(CView::kSizeExtent, &entry.extent);
    return entry.info;
}

CView* TLayouter::Lookup(CView* view) const {
    // A view that was only noted has an entry but no info, so it comes back as null.
    return Element(view) ? view : nullptr;
}

ILayoutInfo* TLayouter::Element(CView* view) const {
    const auto found = views->entries.find(view);
    return found == views->entries.end() ? nullptr : found->second.info;
}

void TLayouter::DesiredSize(CView* view, TLayoutPB* pb) {
    pb->layouter = this;
    ILayoutInfo* element = Add(view);
    const TLayoutConstraint x = LayoutConstraintOf(pb->kindX, pb->min.x, pb->max.x, pb->desired.x);
    const TLayoutConstraint y = LayoutConstraintOf(pb->kindY, pb->min.y, pb->max.y, pb->desired.y);
    element->SetConstraints(x.kind, x.value, y.kind, y.value, pb->flags);
    element->SetAxisValues(pb->axisValues[0], pb->axisValues[1]);
    // A preferred axis with desired 0 names no size to start from, so the maximal size is read.
    // One such axis decides for both, as the element is asked once.
    const bool preferred = (pb->kindX == kLayoutPBPreferred && pb->desired.x == 0) ||
                           (pb->kindY == kLayoutPBPreferred && pb->desired.y == 0);
    TLayoutPoint size{0, 0};
    const bool answered =
        preferred ? element->GetMaximalSize(&size) : element->GetMinimalSize(&size);
    // Without an answer the caller's desired size stays and is still clamped below.
    if (answered) pb->desired = {LayoutFloatToFixed(size.x), LayoutFloatToFixed(size.y)};
    // Here the min is applied last and wins over a smaller max. A fixed axis is not clamped.
    if (pb->kindX != kLayoutPBFixed) {
        if (pb->max.x) pb->desired.x = std::min(pb->desired.x, pb->max.x);
        pb->desired.x = std::max(pb->desired.x, pb->min.x);
    }
    if (pb->kindY != kLayoutPBFixed) {
        if (pb->max.y) pb->desired.y = std::min(pb->desired.y, pb->max.y);
        pb->desired.y = std::max(pb->desired.y, pb->min.y);
    }
    // Only the high four bits come back: a user value of 0x35 adds 0x30. Bits already set in the
    // request stay set.
    pb->flags |= static_cast<uint8_t>(element->GetUserValue() & kLayoutPBResultFlags);
}

void TLayouter::Resize(CView* view, Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t) {
    // Each edge is rounded by itself, so two views that share an edge still share it afterwards.
    if (view->RoundsToPixels()) {
        left = FxRoundToUnit(left), top = FxRoundToUnit(top);
        right = FxRoundToUnit(right), bottom = FxRoundToUnit(bottom);
    }
    Add(view)->SetNewFrame(ToLayoutFrame(TRect{left, top, right, bottom}));
}

void TLayouter::MoveTo(CView* view, Fixed x, Fixed y, uint16_t) {
    if (view->RoundsToPixels()) x = FxRoundToUnit(x), y = FxRoundToUnit(y);
    ILayoutInfo* element = Add(view);
    TLayoutFrame frame;
    // The size comes from the frame already set in this pass, so a MoveTo after a Resize keeps the
    // new size. A frame from 10,10 to 110,60 moved to 30,40 ends at 130,90.
    if (!element->GetNewFrame(&frame)) {
        TRect outer;
        view->DispatchSizeInfo(CView::kSizeOuterFrame, &outer);
        frame = ToLayoutFrame(outer);
    }
    const float fx = LayoutFixedToFloat(x);
    const float fy = LayoutFixedToFloat(y);
    element->SetNewFrame({fx, fy, fx + (frame.x1 - frame.x0), fy + (frame.y1 - frame.y0)});
}

void TLayouter::SizeInfo(CView* view, int16_t kind, TRect* out) const {
    // The view answers first, and that answer stands for other kinds and for views without a new
    // frame in the pass.
    view->DispatchSizeInfo(kind, out);
    if (kind != CView::kSizeFrame && kind != CView::kSizeOuterFrame) return;
    ILayoutInfo* element = Element(view);
    TLayoutFrame frame;
    if (!element || !element->GetNewFrame(&frame)) return;
    *out = ToRect(frame);
    // The pass keeps outer frames, so the plain frame has to be converted from the outer one.
    if (kind == CView::kSizeFrame) view->DispatchConvertFrame(out, false);
}

void TLayouter::NoteFrames(CView* view) {
    // Makes an entry without an info when there is none, so noting frames needs no session.
    TViewStates::TEntry& entry = views->entries[view];
    view->DispatchSizeInfo(CView::kSizeFrame, &entry.frame);
    view->DispatchSizeInfo(CView::kSizeOuterFrame, &entry.outer);
    view->DispatchSizeInfo(CView::kSizeExtent, &entry.extent);
}

void TLayouter::OldSizeInfo(CView* view, int16_t kind, TRect* out) const {
    const auto found = views->entries.find(view);
    if (found == views->entries.end()) {
        view->DispatchSizeInfo(kind, out);
        return;
    }
    switch (kind) {
    case CView::kSizeFrame:
        *out = found->second.frame;
        break;
    case CView::kSizeOuterFrame:
        *out = found->second.outer;
        break;
    case CView::kSizeExtent:
        *out = found->second.extent;
        break;
    default:
        *out = TRect{};
    }
}

void TLayouter::Layout(CView* view, TLayoutPB* pb, uint16_t flags) {
    StartLayout(view);
    pb->layouter = this;
    try {
        // With both axes fixed the size is known and the root is laid out at once; otherwise it is
        // measured first and the result becomes its new frame.
        if (pb->kindX == kLayoutPBFixed && pb->kindY == kLayoutPBFixed) {
            session->LayoutRoot(
                {LayoutFixedToFloat(pb->desired.x), LayoutFixedToFloat(pb->desired.y)});
        } else {
            ILayoutInfo* element = Add(view);
            const TLayoutConstraint x =
                LayoutConstraintOf(pb->kindX, pb->min.x, pb->max.x, pb->desired.x);
            const TLayoutConstraint y =
                LayoutConstraintOf(pb->kindY, pb->min.y, pb->max.y, pb->desired.y);
            element->SetConstraints(x.kind, x.value, y.kind, y.value, pb->flags);
            TLayoutPoint size{0, 0};
            if (element->GetMinimalSize(&size)) {
                TLayoutFrame frame;
                // Only the size changes: the top left corner comes from the frame of the pass, or
                // from the initial frame if none was set.
                if (!element->GetNewFrame(&frame)) element->GetInitialFrame(&frame);
                element->SetNewFrame({frame.x0, frame.y0, frame.x0 + size.x, frame.y0 + size.y});
                pb->desired = {LayoutFloatToFixed(size.x), LayoutFloatToFixed(size.y)};
            }
        }
        if (view != gDesktop && !(flags & kLayoutNoInvalidate)) view->InvalidateView(nullptr);
        FinishLayout(true, flags);
    } catch (...) {
        // The request may outlive this layouter, so the pointer is cleared on both ways out. The
        // pass is then dropped without applying its frames.
        pb->layouter = nullptr;
        FinishHere(false);
        throw;
    }
    pb->layouter = nullptr;
}

void TLayouter::DoLayout(TLayoutPB* pb, uint16_t) {
    // Needs a StartLayout before it, as finishing clears the root. This measures only and applies
    // nothing.
    if (!root) ThrowError(kStatusMissing);
    DesiredSize(root, pb);
}

void TLayouter::FinishLayout(bool apply, uint16_t) {
    if (apply && !OnMainThread()) {
        // The lambda captures nothing, so that it can be passed as a plain function; the layouter
        // travels as the integer argument.
        gLoom->DoUIOperation(
            [](uintptr_t self) -> uintptr_t {
                reinterpret_cast<TLayouter*>(self)->FinishHere(true);
                return 0;
            },
            reinterpret_cast<uintptr_t>(this));
        // When the operation did run, the session is already null and the map empty, so this
        // second call changes nothing.
        FinishHere(false); // after the program left its loop nothing ran there
        return;
    }
    FinishHere(apply);
}

void TLayouter::FinishHere(bool apply) {
    // The session stays bound while it applies: layouts that run then measure through it.
    try {
        if (session && apply) session->Finish();
    } catch (...) {
        // A failed apply still ends the pass, so no element infos or root are left for the next
        // one.
        DropSession();
        throw;
    }
    DropSession();
}

void TLayouter::DropSession() {
    // The members are cleared before the last Release, so code run by the session's end finds no
    // session here.
    IVLUnknown* held = heldSession;
    session = nullptr;
    heldSession = nullptr;
    root = nullptr;
    Forget();
    if (held) held->Release();
}
