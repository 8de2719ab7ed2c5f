/*
 * Answers the layout service's measuring calls for a view through another part of its aggregate,
 * while the axes the view holds fixed keep their current size. The shared template ties a
 * wrapper's lifetime to the aggregate's count and reaches the view only through a zombie test,
 * since the view can die first. The simple wrapper turns fixed axes into exact requests and
 * corrects the answers on their way through the results wrapper. The complex one asks for the
 * preferred size instead, reads the answer back from the session and may ask again.
 */
#include "ui/views/layout/layout_wrappers.h"

#include "core/kernel/temp_ref.h"
#include "core/services/aggregate.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"

using Sorvex::TLayoutPoint;

IVLUnknown* XLayoutResultsWrapper::AcquireInterface(const TGUID& iid) {
    // Returned without AddRef, because counting does nothing on this object.
    if (iid == IID_IVLUnknown || iid == Sorvex::IID_ILayoutResults) return this;
    return nullptr;
}

Sorvex::TLayoutPoint XLayoutResultsWrapper::Forced(const Sorvex::TLayoutPoint& size) const {
    return {fixedX ? width : size.x, fixedY ? height : size.y};
}

void XLayoutResultsWrapper::SetMinimalSize(const Sorvex::TLayoutPoint& size) {
    results->SetMinimalSize(Forced(size));
}

void XLayoutResultsWrapper::SetMaximalSize(const Sorvex::TLayoutPoint& size) {
    results->SetMaximalSize(Forced(size));
}

// ---- the wrappers of a view's aggregate ----

template <class I>
XAggregatePartWrapper<I>::XAggregatePartWrapper(Sorvex::XAggregate* aggregate_, CView* view_,
                                                I* wrapped_)
    : wrapped(wrapped_), aggregate(aggregate_), view(view_) {
    aggregate->AddRef(); // the creation reference
    view->ZombieHold();
    // Finds out by trial whether the wrapped part counts on this aggregate: if its AddRef moves
    // the aggregate's count from 5 to 6, it does.
    const int32_t before = aggregate->RefCount();
    wrapped->AddRef();
    wrappedCountsOnAggregate = aggregate->RefCount() != before;
    wrapped->Release();
    if (wrappedCountsOnAggregate) aggregate->GiveUpCountForKeptPointer();
}

template <class I>
XAggregatePartWrapper<I>::~XAggregatePartWrapper() {
    // Releasing such a part takes one off the aggregate, so the count given up in the constructor
    // has to be back first.
    if (wrappedCountsOnAggregate) aggregate->AddRef(); // taken back before the pointer goes
    wrapped->Release();
    CObject::ZombieFree(view);
}

template <class I>
IVLUnknown* XAggregatePartWrapper<I>::AcquireInterface(const TGUID& iid) {
    return aggregate->AcquireInterface(iid);
}

template <class I>
int32_t XAggregatePartWrapper<I>::AddRef() {
    aggregate->AddRef();
    return ++count;
}

template <class I>
int32_t XAggregatePartWrapper<I>::Release() {
    // The wrapper goes first: the aggregate's last release clears the cache that may hold it.
    Sorvex::XAggregate* counted = aggregate;
    // The aggregate pointer and the new count are in locals because the members are gone after the
    // delete. The destructor still uses the aggregate, which this reference keeps alive until the
    // last step.
    const int32_t left = --count;
    if (left == 0) delete this;
    counted->Release();
    return left;
}

template <class I>
CView* XAggregatePartWrapper<I>::LiveView() const {
    return static_cast<CView*>(CObject::TestZombie(view));
}

template <class I>
bool XAggregatePartWrapper<I>::FixedWidth(uint32_t flags) const {
    // A dead view fixes nothing, so the request passes unchanged. A view that is not flexible in
    // width is fixed under flags 0, but not under flags 0x02.
    const CView* v = LiveView();
    return v && !(v->ViewFlags() & kViewFlexibleWidth) && !(flags & kLayoutPBVaryWidth);
}

template <class I>
bool XAggregatePartWrapper<I>::FixedHeight(uint32_t flags) const {
    const CView* v = LiveView();
    return v && !(v->ViewFlags() & kViewFlexibleHeight) && !(flags & kLayoutPBVaryHeight);
}

template <class I>
TLayoutPoint XAggregatePartWrapper<I>::CurrentSize() const {
    const CView* v = LiveView();
    if (!v) return {0, 0};
    return {LayoutFixedToFloat(v->Size().x), LayoutFixedToFloat(v->Size().y)};
}

// The member bodies are only in this file, so a wrapper over another interface needs its own
// instantiation here to link.
template class XAggregatePartWrapper<Sorvex::ISimpleLayoutable>;
template class XAggregatePartWrapper<Sorvex::IComplexLayoutable>;

void XSimpleLayoutableWrapper::CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV,
                                           uint32_t flags, Sorvex::IAxisConstraints* axis,
                                           bool wantMaximal, Sorvex::ILayoutResults* results) {
    const TLayoutPoint current = CurrentSize();
    const bool fixedX = FixedWidth(flags);
    const bool fixedY = FixedHeight(flags);
    if (fixedX) {
        kindH = Sorvex::kLayoutExactly;
        sizeH = current.x;
    }
    if (fixedY) {
        kindV = Sorvex::kLayoutExactly;
        sizeV = current.y;
    }
    // Both sizes are set, whichever one wantMaximal asks for, since they are the same.
    if (fixedX && fixedY) {
        results->SetMinimalSize(current);
        results->SetMaximalSize(current);
        return;
    }
    // With only the width fixed, at 120, an answer of 90 by 40 reaches the caller as 120 by 40.
    XLayoutResultsWrapper forced(results, fixedX, current.x, fixedY, current.y);
    wrapped->CalcDesires(kindH, sizeH, kindV, sizeV, flags, axis, wantMaximal, &forced);
}

namespace {

// One axis of the complex wrapper's request: what the caller asked and what is asked now.
struct TWrappedAxis {
    int8_t askedKind;
    float askedSize;
    int8_t kind;
    float size;
    bool bounded = false; // changed from at most or at least: its answer is checked
    bool reasked = false;

    // A fixed axis asked free, at most or at least is asked as preferred at the current size.
    TWrappedAxis(int8_t k, float s, bool fixed, float current)
        : askedKind(k), askedSize(s), kind(k), size(s) {
        if (!fixed) return;
        // Exact and preferred requests stay as they came. A fixed width of 120 asked at most 100
        // becomes preferred at 120 and is marked bounded; asked free, it becomes preferred too but
        // has no bound to check.
        if (k != Sorvex::kLayoutFree && k != Sorvex::kLayoutAtMost && k != Sorvex::kLayoutAtLeast)
            return;
        bounded = k != Sorvex::kLayoutFree;
        kind = kLayoutPreferredConstraint;
        size = current;
    }
    // An answer that breaks the caller's bound asks again as the caller asked (once).
    bool ReaskFor(float answer) {
        // In that example an answer of 120 exceeds 100, so the axis goes back to at most 100; an
        // answer of exactly 100 would stand.
        if (!bounded || reasked) return false;
        const bool broken =
            askedKind == Sorvex::kLayoutAtMost ? answer > askedSize : answer < askedSize;
        if (!broken) return false;
        reasked = true;
        kind = askedKind;
        size = askedSize;
        return true;
    }
};

} // namespace

void XComplexLayoutableWrapper::CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV,
                                            uint32_t flags, Sorvex::IAxisConstraints* axis,
                                            bool wantMaximal, Sorvex::ILayoutSession* session,
                                            Sorvex::ILayoutResults* results) {
    const TLayoutPoint current = CurrentSize();
    TWrappedAxis x(kindH, sizeH, FixedWidth(flags), current.x);
    TWrappedAxis y(kindV, sizeV, FixedHeight(flags), current.y);
    // Runs three times at the longest: each axis can ask again once, and y may break its bound
    // only in the round after x did.
    for (;;) {
        wrapped->CalcDesires(x.kind, x.size, y.kind, y.size, flags, axis, wantMaximal, session,
                             results);
        if (!(x.bounded || y.bounded) || !session) return;
        // Looked up again in each round, as the view may have died during the wrapped call.
        CView* v = LiveView();
        if (!v) return;
        TempRef<Sorvex::ILayoutInfo> element(session->AcquireInfo(v->UnknownInterface()));
        TLayoutPoint answer;
        if (!element ||
            !(wantMaximal ? element->GetMaximalSize(&answer) : element->GetMinimalSize(&answer)))
            return;
        // Each axis is looked at, whatever the other answers.
        const bool againX = x.ReaskFor(answer.x);
        const bool againY = y.ReaskFor(answer.y);
        if (!againX && !againY) return;
    }
}
