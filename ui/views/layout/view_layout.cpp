// CView: the view side of the layout protocol. A view measures its desired size under a
// request (DesiredSize, DesiredSizeSelf), takes part in the layout service's sessions as a
// layout element (a small companion object answers the service's interfaces for it), and
// hears of the frames a session gave it and its ancestors after the session applied them
// (PostProcess).
#include "ui/views/view.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/layout/layout_interfaces.h"
#include "core/services/aggregate.h"
#include "core/numeric/fixed_point.h"
#include "graphics/values/point_to_pixel.h"
#include "ui/views/layout/layout.h"
#include "ui/views/layout/layout_wrappers.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/sub_views.h"
#include "ui/views/view_behavior.h"
#include "ui/views/view_iterator.h"

#include <algorithm>

namespace {

using Sorvex::ILayoutSession;
using Sorvex::TLayoutFrame;
using Sorvex::TLayoutPoint;

// The sub-view walk of layout passes.
constexpr uint16_t kSubViewsOfLayout = 0x2;

float PointToPixelX() {
    return LayoutFixedToFloat(gPointToPixel.x);
}
float PointToPixelY() {
    return LayoutFixedToFloat(gPointToPixel.y);
}

// The size of a rectangle of `size` placed at (100, 100) after ConvertFrame.
TPoint ConvertedSize(CView* view, const TPoint& size, bool toOuter) {
    constexpr Fixed kAt = 100 * kFixedOne;
    TRect r{kAt, kAt, kAt + size.x, kAt + size.y};
    view->DispatchConvertFrame(&r, toOuter);
    return {r.right - r.left, r.bottom - r.top};
}

// The layouter of a session (through its layouter interface).
TLayouter* LayouterOfSession(ILayoutSession* session) {
    if (!session) ThrowError(kStatusMissing);
    TempRef<Sorvex::ILayouterAccess> access(session, Sorvex::IID_ILayouterAccess);
    return access->Layouter();
}

} // namespace

// Answers the view's framework interfaces: the layout service's, and its part in the
// negotiations of its aggregate. One is made for the view on first use and goes with it; its
// counting and its IVLUnknown are the view's own (the aggregate's, once the view has one), so
// that sessions know the view by one identity. It also holds the view's inner unknown, which
// the aggregate keeps and which counts on the view itself.
class XViewLayoutElement final : public Sorvex::IComplexLayoutable,
                                 public Sorvex::ILayoutElement,
                                 public Sorvex::ILayoutClient,
                                 public Sorvex::ILayoutPostProcess,
                                 public Sorvex::IAggregatee {
public:
    explicit XViewLayoutElement(CView* v) : view(v), inner(v) {}
    XViewLayoutElement(const XViewLayoutElement&) = delete;
    XViewLayoutElement& operator=(const XViewLayoutElement&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override { return view->AcquireInterface(iid); }
    int32_t AddRef() override { return view->AddRef(); }
    int32_t Release() override { return view->Release(); }

    // The interface the view answers itself for `iid` (no reference), or null.
    IVLUnknown* Find(const TGUID& iid) {
        if (iid == Sorvex::IID_IComplexLayoutable)
            return static_cast<Sorvex::IComplexLayoutable*>(this);
        if (iid == Sorvex::IID_ILayoutElement) return static_cast<Sorvex::ILayoutElement*>(this);
        if (iid == Sorvex::IID_ILayoutClient) return static_cast<Sorvex::ILayoutClient*>(this);
        if (iid == Sorvex::IID_ILayoutPostProcess)
            return static_cast<Sorvex::ILayoutPostProcess*>(this);
        if (iid == Sorvex::IID_IAggregatee) return static_cast<Sorvex::IAggregatee*>(this);
        return nullptr;
    }
    Sorvex::IAggregateeUnknown* Inner() { return &inner; }

    // IComplexLayoutable
    bool IsLayoutValid() override { return view->IsLayoutValid(); }
    void CalcDesires(int8_t kindX, float valueX, int8_t kindY, float valueY, uint32_t flags,
                     Sorvex::IAxisConstraints*, bool preferred, ILayoutSession* session,
                     Sorvex::ILayoutResults* results) override;
    void Layout(const TLayoutPoint& size, uint32_t flags, Sorvex::IAxisConstraints*, IVLUnknown*,
                ILayoutSession* session) override;

    // ILayoutClient: the sub-views that are shown and take part in layout; SetFrame is the
    // element's.
    IVLUnknown* NewElementIterator(const TGUID& iid) override {
        if (!(iid == IID_ISorvexIterateUnknown)) ThrowError(kStatusBadParameter);
        return new TViewIteratorAdaptor(view->SubViews(0, nullptr), true, true);
    }
    bool RequiredRounding() override { return view->CoordUnit() == 2; }

    // ILayoutElement (and ILayoutClient)
    TLayoutFrame GetFrame() override {
        TRect outer;
        view->DispatchSizeInfo(CView::kSizeOuterFrame, &outer);
        return {LayoutFixedToFloat(outer.left), LayoutFixedToFloat(outer.top),
                LayoutFixedToFloat(outer.right), LayoutFixedToFloat(outer.bottom)};
    }
    void SetFrame(const TLayoutFrame& frame) override {
        view->SetLayoutFrame({LayoutFloatToFixed(frame.x0), LayoutFloatToFixed(frame.y0),
                              LayoutFloatToFixed(frame.x1), LayoutFloatToFixed(frame.y1)});
    }
    TLayoutPoint TransformSize(const TLayoutPoint& size, bool toOuter) override;
    float TransformCoordinate(float value, int32_t axis, bool toOuter) override;

    // ILayoutPostProcess
    void PostProcess(ILayoutSession* session) override { view->PostProcess(session); }

    // IAggregatee: which part of the aggregate measures and places the view.
    bool CheckCandidates(const TGUID& iid, int32_t pass, int32_t choice,
                         Sorvex::IInterfaceCandidates* candidates) override;
    void DetachInterfaces(bool) override {}

private:
    // Counts on the view itself. The view's last count lets the aggregate go first: the view
    // is going, and whatever its end counts must count on the view alone.
    class TInner final : public Sorvex::IAggregateeUnknown {
    public:
        explicit TInner(CView* v) : view(v) {}
        IVLUnknown* AcquireInterface(const TGUID& iid, bool* ownCount) override {
            if (ownCount) *ownCount = false;
            if (iid == Sorvex::IID_IAggregateeUnknown) {
                view->CObject::AddRef();
                return Sorvex::CarryAsUnknown(this);
            }
            return view->DoAcquireInterface(iid, ownCount);
        }
        int32_t AddRef() override { return view->CObject::AddRef(); }
        int32_t Release() override {
            if (view->RefCount() == 1) view->aggregate = nullptr;
            return view->CObject::Release();
        }

    private:
        CView* view;
    };

    // The view is fixed on at least one axis: another part's measuring is wrapped.
    bool FixedOnAnAxis() const {
        return (view->ViewFlags() & (kViewFlexibleWidth | kViewFlexibleHeight)) !=
               (kViewFlexibleWidth | kViewFlexibleHeight);
    }
    Sorvex::XAggregate* Aggregate() const {
        return static_cast<Sorvex::XAggregate*>(view->aggregate);
    }

    CView* view;
    TInner inner;
};

namespace {

// One axis of CalcDesires: the request's kind and desired value, and whether the axis is
// decided without asking the view (its value is then `decided`).
struct TAxisRequest {
    uint8_t kind = kLayoutPBFree;
    Fixed desired = 0;
    Fixed min = 0;
    Fixed max = kLayoutNoMax;
    bool decided = false;
};

TAxisRequest AxisRequest(int8_t serviceKind, float value, bool flexible, bool preferred,
                         bool vertical, Fixed current) {
    TAxisRequest axis;
    const Fixed fixedValue = LayoutFloatToFixed(value);
    if (flexible) {
        switch (serviceKind) {
        case Sorvex::kLayoutFree:
            axis.kind = preferred ? kLayoutPBPreferred : kLayoutPBFree;
            // A free width asks for the preferred size from nothing; a free height keeps its
            // value (a height follows the width it is measured at).
            axis.desired = (preferred && !vertical) ? 0 : fixedValue;
            break;
        case Sorvex::kLayoutExactly:
            axis.kind = kLayoutPBFixed;
            axis.desired = fixedValue;
            break;
        case kLayoutPreferredConstraint:
            axis.kind = kLayoutPBPreferred;
            axis.desired = fixedValue;
            break;
        case Sorvex::kLayoutAtMost:
            axis.max = fixedValue;
            break;
        case Sorvex::kLayoutAtLeast:
            axis.min = fixedValue;
            break;
        default:
            axis.desired = fixedValue;
        }
        return axis;
    }
    axis.kind = kLayoutPBFixed;
    switch (serviceKind) {
    case Sorvex::kLayoutFree:
    case kLayoutPreferredConstraint:
        axis.desired = current;
        axis.decided = true;
        break;
    case Sorvex::kLayoutAtMost:
        axis.desired = std::min(current, fixedValue);
        axis.decided = true;
        break;
    case Sorvex::kLayoutAtLeast:
        axis.desired = std::max(current, fixedValue);
        axis.decided = true;
        break;
    default:
        axis.desired = fixedValue;
    }
    return axis;
}

} // namespace

void XViewLayoutElement::CalcDesires(int8_t kindX, float valueX, int8_t kindY, float valueY,
                                     uint32_t flags, Sorvex::IAxisConstraints*, bool preferred,
                                     ILayoutSession* session, Sorvex::ILayoutResults* results) {
    TLayouter* layouter = LayouterOfSession(session);
    const uint16_t viewFlags = view->ViewFlags();
    const TPoint current = view->Size();
    const TAxisRequest x =
        AxisRequest(kindX, valueX, (viewFlags & kViewFlexibleWidth) || (flags & kLayoutPBVaryWidth),
                    preferred, false, current.x);
    const TAxisRequest y = AxisRequest(
        kindY, valueY, (viewFlags & kViewFlexibleHeight) || (flags & kLayoutPBVaryHeight),
        preferred, true, current.y);
    TLayoutPB pb;
    pb.min = {x.min, y.min};
    pb.max = {x.max, y.max};
    pb.desired = {x.desired, y.desired};
    pb.kindX = x.kind;
    pb.kindY = y.kind;
    pb.flags = static_cast<uint8_t>(flags);
    pb.minimumOnly = preferred ? 0 : 1;
    pb.results = results;
    if (!x.decided || !y.decided) {
        pb.query = 1;
        pb.layouter = layouter;
        view->DispatchDesiredSizeSelf(&pb);
        if (x.decided) pb.desired.x = x.desired;
        if (y.decided) pb.desired.y = y.desired;
    }
    const TLayoutPoint size{LayoutFixedToFloat(pb.desired.x), LayoutFixedToFloat(pb.desired.y)};
    if (preferred)
        results->SetMaximalSize(size);
    else
        results->SetMinimalSize(size);
    if (pb.flags & kLayoutPBResultFlags) results->SetUserValue(pb.flags & kLayoutPBResultFlags);
}

void XViewLayoutElement::Layout(const TLayoutPoint& size, uint32_t flags, Sorvex::IAxisConstraints*,
                                IVLUnknown*, ILayoutSession* session) {
    TLayoutPB pb;
    const TPoint fixedSize{LayoutFloatToFixed(size.x), LayoutFloatToFixed(size.y)};
    pb.min = pb.max = pb.desired = fixedSize;
    pb.kindX = pb.kindY = kLayoutPBFixed;
    pb.flags = static_cast<uint8_t>(flags);
    pb.layouter = LayouterOfSession(session);
    view->DispatchDesiredSizeSelf(&pb);
    view->SetLayoutValidity(true);
}

TLayoutPoint XViewLayoutElement::TransformSize(const TLayoutPoint& size, bool toOuter) {
    const bool scaled = view->ScaledAgainstSuperView();
    TLayoutPoint s = size;
    if (toOuter && scaled) s = {s.x * PointToPixelX(), s.y * PointToPixelY()};
    const TPoint fixedSize{LayoutFloatToFixed(s.x), LayoutFloatToFixed(s.y)};
    const TPoint converted = ConvertedSize(view, fixedSize, toOuter);
    s.x += LayoutFixedToFloat(converted.x - fixedSize.x);
    s.y += LayoutFixedToFloat(converted.y - fixedSize.y);
    if (!toOuter && scaled) s = {s.x / PointToPixelX(), s.y / PointToPixelY()};
    return s;
}

float XViewLayoutElement::TransformCoordinate(float value, int32_t axis, bool toOuter) {
    constexpr Fixed kAt = 100 * kFixedOne;
    const TPoint size = view->Size();
    TRect r{kAt, kAt, kAt + std::max(size.x, 20 * kFixedOne),
            kAt + std::max(size.y, 10 * kFixedOne)};
    view->DispatchConvertFrame(&r, true);
    const bool vertical = axis == Sorvex::kLayoutAxisV;
    const float thickness = LayoutFixedToFloat(kAt - (vertical ? r.top : r.left));
    const float factor =
        view->ScaledAgainstSuperView() ? (vertical ? PointToPixelY() : PointToPixelX()) : 1.0f;
    if (toOuter) return (value + thickness) * factor;
    return value / factor - thickness;
}

namespace {

// Per view of the subtree in pre-order: its own change in the pass and the changes it
// inherits from its ancestors (shifted into the high byte), told to the view and, for its own
// change, to a superview that catches sub-view deltas.
void PostProcessView(CView* view, TLayouter* layouter, uint16_t inherited, CView* changedAbove) {
    view->SetStateA(CView::kStateLayoutDirty, false);
    uint16_t own = 0;
    if (Sorvex::ILayoutInfo* element = layouter ? layouter->Element(view) : nullptr) {
        TLayoutFrame now, before;
        if (element->GetNewFrame(&now)) {
            element->GetInitialFrame(&before);
            if (now.x0 != before.x0 || now.y0 != before.y0) own |= CView::kDeltaMoved;
            if (now.x1 - now.x0 != before.x1 - before.x0 ||
                now.y1 - now.y0 != before.y1 - before.y0)
                own |= CView::kDeltaResized;
        }
    }
    CView* changed = own ? view : changedAbove;
    if (own | inherited)
        view->DeltaNotification(
            changed, static_cast<uint16_t>(own | inherited | CView::kDeltaLayoutPass), layouter);
    CView* super = view->SuperView();
    if (own && super && super->CaughtSubViewDelta())
        super->DeltaNotification(view, static_cast<uint16_t>(own | CView::kDeltaSubView), layouter);
    const auto below = static_cast<uint16_t>((own << 8) | inherited);
    ForEachSubView(view, kSubViewsOfLayout, [&](CView* sub) {
        PostProcessView(sub, layouter, below, changed);
        return true;
    });
}

} // namespace

bool XViewLayoutElement::CheckCandidates(const TGUID& iid, int32_t pass, int32_t choice,
                                         Sorvex::IInterfaceCandidates* candidates) {
    if (iid == Sorvex::IID_ISimpleLayoutable) {
        if (!FixedOnAnAxis()) return false;
        // An empty entry of the view's own, which takes the other part's offer, wrapped, in
        // the next pass.
        if (pass == 0) {
            candidates->InsertCandidate(&inner, nullptr, false, 0);
            return true;
        }
        if (candidates->Count() == 2 && !candidates->HasInterfaceAt(choice) &&
            candidates->CandidateCount() == 1) {
            const int32_t other = choice == 1 ? 2 : 1;
            auto* offered = static_cast<Sorvex::ISimpleLayoutable*>(candidates->InterfaceAt(other));
            if (!offered) return false;
            auto* wrapper = new XSimpleLayoutableWrapper(Aggregate(), view, offered);
            TempRef<XSimpleLayoutableWrapper> made(wrapper);
            candidates->SetCurrent(wrapper, false);
            candidates->ClearAt(other);
        }
        return false;
    }
    if (iid == Sorvex::IID_ILayoutElement) {
        // Another part's element stands before the view's.
        const bool removed = candidates->RemoveCurrent();
        return pass == 0 && !removed;
    }
    if (iid == Sorvex::IID_IComplexLayoutable) {
        TempRef<IVLUnknown> chosen(choice > 0 ? candidates->InterfaceAt(choice) : nullptr);
        const bool own = chosen.Get() == Find(Sorvex::IID_IComplexLayoutable);
        if (!own || !candidates->RemoveCurrent()) return pass == 0;
        // The other part measures the view; a fixed axis of the view must still hold.
        if (!FixedOnAnAxis() || candidates->CandidateCount() != 1) return false;
        auto* offered = static_cast<Sorvex::IComplexLayoutable*>(candidates->InterfaceAt(1));
        if (!offered) return false;
        auto* wrapper = new XComplexLayoutableWrapper(Aggregate(), view, offered);
        TempRef<XComplexLayoutableWrapper> made(wrapper);
        candidates->ClearAt(1);
        candidates->InsertCandidate(&inner, wrapper, false, 0);
        return false;
    }
    return false;
}

XViewLayoutElement* CView::LayoutElement() {
    if (!layoutElement) layoutElement = new XViewLayoutElement(this);
    return layoutElement;
}

void CView::ForgetLayoutElement() {
    delete layoutElement;
    layoutElement = nullptr;
}

IVLUnknown* CView::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (ownCount) *ownCount = false;
    if (IVLUnknown* mine = LayoutElement()->Find(iid)) {
        mine->AddRef();
        return mine;
    }
    return CActor::AcquireInterface(iid);
}

IVLUnknown* CView::AcquireInterface(const TGUID& iid) {
    return aggregate ? aggregate->AcquireInterface(iid) : DoAcquireInterface(iid, nullptr);
}

int32_t CView::AddRef() {
    return aggregate ? aggregate->AddRef() : CActor::AddRef();
}

int32_t CView::Release() {
    return aggregate ? aggregate->Release() : CActor::Release();
}

IVLUnknown* CView::AcquireAggregation(const TGUID& iid) {
    if (!aggregate) {
        Sorvex::IAggregate* made = nullptr;
        new Sorvex::XAggregate(LayoutElement()->Inner(), &made);
        aggregate = made;
        // The creation reference goes once the answer holds one of its own.
        IVLUnknown* answer = aggregate->AcquireInterface(iid);
        aggregate->Release();
        return answer;
    }
    return aggregate->AcquireInterface(iid);
}

void CView::LeaveAggregation() {
    Sorvex::IAggregate* made = aggregate;
    if (!made) return;
    Sorvex::IAggregateeUnknown* inner = InnerUnknown();
    inner->AddRef(); // the aggregate's node lets go of its reference below
    made->RemoveMember(inner);
    aggregate = nullptr;
    made->Release(); // the references the view had counted on it
}

void CView::RemoveAggregatedLayouts() {
    if (!aggregate) return;
    TempRef<ISorvexIterateUnknown> parts(static_cast<ISorvexIterateUnknown*>(
        aggregate->NewMemberIterator(IID_ISorvexIterateUnknown, Sorvex::IID_IComplexLayoutable)));
    // The iterator holds the parts it yields: removing them on the way is safe.
    while (parts && parts->Next()) {
        IVLUnknown* carried = parts->AcquireCurrent(Sorvex::IID_IAggregateeUnknown);
        if (!carried) continue;
        Sorvex::IAggregateeUnknown* part = Sorvex::InnerFromCarried(carried);
        if (part != InnerUnknown()) aggregate->RemoveMember(part);
        part->Release();
    }
}

IVLUnknown* CView::Aggregate() const {
    return aggregate;
}

int32_t CView::HolderCount() const {
    return aggregate ? static_cast<const Sorvex::XAggregate*>(aggregate)->RefCount() : RefCount();
}

Sorvex::IAggregateeUnknown* CView::InnerUnknown() {
    return LayoutElement()->Inner();
}

void CView::DesiredSize(TLayoutPB* pb) {
    const bool scaled = ScaledAgainstSuperView();
    TRect outer;
    DispatchSizeInfo(kSizeOuterFrame, &outer);
    const TPoint currentOuter{outer.right - outer.left, outer.bottom - outer.top};
    const bool flexX = (viewFlags & kViewFlexibleWidth) || (pb->flags & kLayoutPBVaryWidth);
    const bool flexY = (viewFlags & kViewFlexibleHeight) || (pb->flags & kLayoutPBVaryHeight);
    auto prepare = [](uint8_t* kind, Fixed* desired, Fixed* max, bool flexible, Fixed current) {
        if (*kind == kLayoutPBFixed) return;
        if (flexible) {
            if (*kind == kLayoutPBFree && *desired == 0) *desired = current;
            if (*max == 0) *max = kLayoutNoMax;
            return;
        }
        *desired = current;
        *kind = kLayoutPBFixed;
    };
    prepare(&pb->kindX, &pb->desired.x, &pb->max.x, flexX, currentOuter.x);
    prepare(&pb->kindY, &pb->desired.y, &pb->max.y, flexY, currentOuter.y);

    // From the outer frame in the superview's terms into the view's terms.
    auto inward = [&](TPoint size) {
        if (scaled) size = {FxDiv(size.x, gPointToPixel.x), FxDiv(size.y, gPointToPixel.y)};
        size = ConvertedSize(this, size, false);
        return TPoint{std::max(size.x, 0), std::max(size.y, 0)};
    };
    pb->desired = inward(pb->desired);
    const TPoint min = inward({std::max(pb->min.x, 0), std::max(pb->min.y, 0)});
    if (pb->min.x > 0) pb->min.x = min.x;
    if (pb->min.y > 0) pb->min.y = min.y;
    pb->max = inward(pb->max);
    pb->max = {std::max(pb->max.x, pb->min.x), std::max(pb->max.y, pb->min.y)};

    const TLayoutPB asked = *pb;
    if (pb->layouter) {
        DispatchDesiredSizeSelf(pb);
    } else {
        TLayouter pass;
        pass.StartLayout(this);
        pb->layouter = &pass;
        try {
            DispatchDesiredSizeSelf(pb);
        } catch (...) {
            pb->layouter = nullptr;
            pass.FinishLayout(false, 0);
            throw;
        }
        pb->layouter = nullptr;
        pass.FinishLayout(false, 0);
    }
    if (pb->kindX == kLayoutPBFixed)
        pb->desired.x = asked.desired.x;
    else
        pb->desired.x = std::clamp(pb->desired.x, asked.min.x, asked.max.x);
    if (pb->kindY == kLayoutPBFixed)
        pb->desired.y = asked.desired.y;
    else
        pb->desired.y = std::clamp(pb->desired.y, asked.min.y, asked.max.y);

    // Back into the superview's terms.
    TPoint size = pb->desired;
    if (scaled)
        size = {FxRoundToUnit(FixMul(size.x, gPointToPixel.x)),
                FxRoundToUnit(FixMul(size.y, gPointToPixel.y))};
    if (RoundsToPixels()) size = {FxRoundToUnit(size.x), FxRoundToUnit(size.y)};
    pb->desired = ConvertedSize(this, size, true);
}

void CView::DispatchDesiredSizeSelf(TLayoutPB* pb, CBehavior* after) {
    for (CViewBehavior* b = NextViewBehavior(after); b; b = NextViewBehavior(b))
        if (b->DesiredSizeSelf(pb)) return;
    DesiredSizeSelf(pb);
}

void CView::DesiredSizeSelf(TLayoutPB* pb) {
    if (layout) {
        layout->LayoutSelf(this, pb);
        return;
    }
    if (pb->kindX != kLayoutPBFree && pb->kindY != kLayoutPBFree) return;
    if (!pb->layouter) ThrowError(kStatusMissing);
    Fixed right = 0, bottom = 0;
    ForEachSubView(this, 0, [&](CView* sub) {
        TRect frame;
        pb->layouter->SizeInfo(sub, kSizeFrame, &frame);
        TLayoutPB request;
        request.query = 1;
        pb->layouter->DesiredSize(sub, &request);
        TRect r{frame.left, frame.top, frame.left + request.desired.x,
                frame.top + request.desired.y};
        sub->DispatchConvertFrame(&r, true);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
        return true;
    });
    if (pb->kindX == kLayoutPBFree) pb->desired.x = right;
    if (pb->kindY == kLayoutPBFree) pb->desired.y = bottom;
}

void CView::LayoutIsClean() {
    if (!LayoutIsDirty()) return;
    SetStateA(kStateLayoutDirty, false);
    ForEachSubView(this, kSubViewsOfLayout, [](CView* sub) {
        if (!sub->IsHidden() && sub->TakesPartInLayout()) sub->LayoutIsClean();
        return true;
    });
}

void CView::PostProcess(ILayoutSession* session) {
    TLayouter* layouter = LayouterOfSession(session);
    InvalidateMousePos(true);
    PostProcessView(this, layouter, 0, nullptr);
}

void CView::SetLayoutFrame(const TRect& outerFrame) {
    TRect frame = outerFrame;
    DispatchConvertFrame(&frame, false);
    frame.right = std::max(frame.right, frame.left);
    frame.bottom = std::max(frame.bottom, frame.top);
    SetSize(frame.left, frame.top, frame.right, frame.bottom);
}
