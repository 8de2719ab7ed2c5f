/*
 * Implements one node of the view tree: how it joins and leaves a superview, finds its relatives,
 * passes hooks to its behaviours, keeps layout marks and sets up a focus. AddSuperView and
 * RemoveSuperView collect an info block up the chain and send it down the subtree through
 * HierachyChange. The Dispatch operations put the attached view behaviours before the view's own
 * virtual operation. Layout changes travel upward as dirty marks until they reach a view that can
 * run the layout or hold the mark. CalcFocus climbs to a view with a drawing surface and applies
 * transforms and clips on the way back down; the focus seed, renewed on hierarchy changes, tells
 * whether a cached focus still holds.
 */
#include "ui/views/view.h"

#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/focus_views.h"
#include "core/numeric/fixed_point.h"
#include "core/kernel/exception.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "runtime/application/actors/context_target.h"
#include "core/kernel/value.h"
#include "core/layout/layout_interfaces.h"
#include "core/layout/view_update_scheduler.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "ui/views/container.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/layout/layout.h"
#include "ui/views/sub_views.h"
#include "graphics/shapes/shape.h"
#include "ui/views/view_behavior.h"
#include "ui/views/view_interfaces.h"
#include "ui/views/view_iterator.h"
#include "ui/views/layout/dirty_layout.h"
#include "core/strings/str.h"
#include "ui/views/view_template.h"

#include <cstring>

TClass CView::sClass(kCViewClassTag, kCActorClassTag, 0, &CView::RegisterClass);
// One counter serves all views, so a serial taken for one view differs from those recently given
// to others; after 32767 it goes on at -32768.
int16_t CView::sSeed = 0;

namespace {

uintptr_t LayoutMsg(CObject*) {
    return 0;
}

constexpr int16_t kFlattenOpen = '(';
constexpr int16_t kFlattenClose = ')';

} // namespace

void CView::RegisterClass() {
    RegisterMethod(&sClass, kMsgViewLayout, &LayoutMsg);
}

// The view starts with kStateNotShown from its member initialiser. Flags of 0x4108, for example,
// give a mouse mask of 1, stored view flags of 0x0108 and a state A of 0x0209: not shown, layout
// dirty and containing dirty layout.
CView::CView(const CObject* parent, CView* superview, const TRect* frame, uint16_t flags)
    : CActor(parent, TUnstoredMember{}), focusSeed(NewFocusSeed()) {
    if (flags & kViewWantsMouseHits) {
        // The bit is taken out before the flags are stored below, so viewFlags does not carry it.
        flags &= ~kViewWantsMouseHits;
        mouseMask = 1;
    }
    viewFlags = flags;
    if (flags & kViewHasBorder) stateA |= kStateDrawsBorder;
    // A flexible view is born dirty, so that AddSuperView finds the marks and either has it laid
    // out or hands them up the chain.
    if (flags & (kViewFlexibleWidth | kViewFlexibleHeight))
        stateA |= kStateLayoutDirty | kStateContainsDirtyLayout;
    if (frame) {
        location = TPoint(frame->left, frame->top);
        size = TPoint(frame->right - frame->left, frame->bottom - frame->top);
    }
    // This comes last because the container calls back into AddSuperView, which reads the frame,
    // flags and state set above. While this constructor runs, virtual calls on the view reach
    // CView's own versions, not those of a derived class.
    if (superview) superview->AddSubView(this, nullptr, 0);
}

CView::~CView() {
    // Each behaviour leaves through its own Remove; one that does not is taken off here.
    while (CBehavior* b = FirstBehavior()) {
        // The extra reference keeps the behaviour alive through Remove, so that it can still be
        // compared with the head of the chain and detached.
        b->AddRef();
        b->Remove();
        // The loop ends only when the chain is empty; a behaviour left at the head would be met
        // again without end.
        if (FirstBehavior() == b) DetachBehavior(b);
        b->Release();
    }
    ForgetView(this);
    RemoveHelpText(this);
    if (layout) layout->Release();
    ForgetLayoutElement();
}

namespace {

// The view's top-left corner in its superview's coordinates, and moving it there.
TPoint LocationInSuperView(CView* view) {
    TPoint origin;
    // The view's origin is sent one step outward instead of the location field being read, because
    // the mapping is virtual and a derived view may place itself differently.
    view->TransformContAndView(&origin, false, 1);
    return origin;
}

void MoveViewTo(CView* view, const TPoint& where) {
    // Flags of 0 leave out kMoveNoRedraw, so a move made through the property is an ordinary one
    // with its redraw.
    view->MoveTo(where, 0);
}

} // namespace

int32_t CView::GetProperty(uint32_t propTag, TValue* out, const TValue* parameter, bool flag) {
    if (propTag == kPropViewTag) {
        out->AddToList(kTypeTag, tag, true);
        return 0;
    }
    if (propTag == kPropViewLocation) {
        const TPoint p = LocationInSuperView(this);
        out->AddToList(kTypePoint, &p, sizeof p, false, true);
        return 0;
    }
    if (propTag == kPropStatusHelp || propTag == kPropToolTip) {
        // The pointer takes over the counted reference that AcquireHelpText answers. Without a
        // text the request falls through to the actor below.
        TSafeObjPtr text(AcquireHelpText(this, propTag));
        if (text) {
            out->AddToList(text.Get(), 0, true);
            return 0;
        }
    }
    return CActor::GetProperty(propTag, out, parameter, flag);
}

int32_t CView::SetProperty(uint32_t propTag, const TValue* value, const TValue* parameter) {
    if (propTag == kPropViewLocation) {
        TValue* point = value->Convert(kTypePoint);
        TPoint where;
        // The payload must be present and hold a whole point before it is copied; a shorter one is
        // refused as a bad parameter.
        const bool whole = point->payload && point->size >= static_cast<int16_t>(sizeof where);
        if (whole) std::memcpy(&where, reinterpret_cast<const void*>(point->payload), sizeof where);
        // The converted value is released only after the copy, as the payload is reached through
        // it, and before the throw, so that neither path keeps the reference.
        point->Release();
        if (!whole) ThrowError(kStatusBadParameter);
        // Setting the present location answers 0 instead of the changed flag and starts no move or
        // repaint.
        if (where == LocationInSuperView(this)) return 0;
        MoveViewTo(this, where);
        return kStatusFlagChanged;
    }
    if (propTag == kPropViewLayout) {
        // The reference is held only for this block; SetLayout makes its own arrangement for
        // keeping the layout. A null object detaches the present layout.
        TSafeObjPtr held(value->AcquireObject(kCLayoutClassTag));
        SetLayout(static_cast<CLayout*>(held.Get()));
        return kStatusFlagChanged;
    }
    return CActor::SetProperty(propTag, value, parameter);
}

void CView::SetViewFlags(uint16_t bits, bool on) {
    if (bits & kViewWantsMouseHits) {
        bits &= ~kViewWantsMouseHits;
        // Turning the bit on replaces a wider mask with 1, while turning it off leaves the mask
        // alone; SetMouseMask is the way to clear it.
        if (on) mouseMask = 1;
    }
    viewFlags = on ? (viewFlags | bits) : (viewFlags & ~bits);
}

uint8_t CView::SetMouseMask(uint8_t mask) {
    const uint8_t old = mouseMask;
    mouseMask = mask;
    return old;
}

CView* CView::TopView(int32_t n) const {
    int32_t depth = 0;
    for (const CView* v = superView; v; v = v->superView)
        ++depth;
    if (n < 0 || n > depth) return nullptr;
    auto* v = const_cast<CView*>(this);
    // With three ancestors the depth is 3: n = 1 climbs two steps to the view just below the root,
    // n = 3 climbs none and answers this view, and n = 4 has already answered null.
    for (int32_t up = depth - n; up > 0; --up)
        v = v->superView;
    return v;
}

bool CView::InSuperViewChain(const CView* view) const {
    for (const CView* v = this; v; v = v->superView)
        if (v == view) return true;
    return false;
}

CView* CView::CommonAncestor(CView* a, CView* b) {
    if (!a) return b;
    if (!b) return a;
    // The climb starts at a itself, so the first match is the nearest one, and a view paired with
    // itself or with its own ancestor needs no special case.
    for (CView* v = a; v; v = v->superView)
        if (b->InSuperViewChain(v)) return v;
    return nullptr;
}

namespace {

// Builds the record of the view and its (new or old) superview, with the record of the view's
// platform window when there is one, lets the chain from the superview up collect onto it, and
// delivers it to the view.
void AnnounceChange(CView* view, CView* superView, uint16_t collectFlag, int32_t kind,
                    bool platformWindow) {
    // The order matters to HierachyChange, which reads the second pointer of this record as the
    // superview.
    CView* const pair[2] = {view, superView};
    THierachyInfo* info =
        THierachyInfo::Append(THierachyInfo::Make(), kHierachyRecordSuperView, pair, sizeof pair);
    // Append and the collecting hooks may answer a different block, so info is reassigned at each
    // step and the handler frees the latest one.
    try {
        if (platformWindow)
            info = THierachyInfo::Append(info, kHierachyRecordPlatformWindow, &view, sizeof view);
        // The climb starts from the parameter, not from the view's own link, so it serves both
        // joining and leaving. Every ancestor has added its records before the view hears of the
        // change.
        for (CView* v = superView; v; v = v->SuperView())
            info = v->DispatchCollectHierachyInfo(collectFlag, info);
        view->DispatchHierachyChange(info, kind);
    } catch (...) {
        FreeHierachyInfo(info);
        throw;
    }
    FreeHierachyInfo(info);
}

bool HasInterface(CObject* object, const TGUID& iid) {
    IVLUnknown* answer = object->AcquireInterface(iid);
    if (!answer) return false;
    answer->Release();
    return true;
}

// Tells the nearest focus provider above a view that has no focus provider of its own that the
// view needs platform support.
void TellFocusProvider(CView* view) {
    if (HasInterface(view, IID_ISorvexViewFocus)) return;
    for (CView* v = view->SuperView(); v; v = v->SuperView()) {
        // Only the nearest provider is told: the walk ends after the first one that answers, and
        // its reference is given back whether or not the call throws.
        IVLUnknown* answer = v->AcquireInterface(IID_ISorvexViewFocus);
        if (!answer) continue;
        auto* provider = static_cast<ISorvexViewFocus*>(answer);
        try {
            provider->SubViewNeedsUISupport(view);
        } catch (...) {
            provider->Release();
            throw;
        }
        provider->Release();
        return;
    }
}

} // namespace

void CView::AddSuperView(CView* view) {
    if (view == superView) return;
    // Remembered so that a failed announcement takes back only a handler set here and leaves one
    // that was there before.
    const bool handlerSet = !NextHandler();
    if (handlerSet) SetNextHandler(view);
    superView = view;
    if (!view) return;
    if (view->CoordUnit() == kUnitPixels) {
        // Whole units: each coordinate of the frame rounded half up.
        TRect frame;
        DispatchSizeInfo(kSizeFrame, &frame);
        // The low 16 bits are the fraction. One fractional edge is enough to store the frame
        // again, and the edges are rounded, not the size: a left of 10.5 and a right of 20.25
        // become 11 and 20, so the width goes from 9.75 to 9.
        if ((frame.left | frame.top | frame.right | frame.bottom) & 0xFFFF) {
            SetSize(FxRoundToUnit(frame.left), FxRoundToUnit(frame.top), FxRoundToUnit(frame.right),
                    FxRoundToUnit(frame.bottom));
        }
    }
    // Only the not-shown direction is settled here, before the hooks run; under a shown superview
    // the view becomes shown through ScheduleShown at the end.
    if (!view->VisibleOnScreen()) SetStateA(kStateNotShown, true);
    try {
        // The superview link is already set at this point, because hooks such as TellFocusProvider
        // climb from the view through it.
        AnnounceChange(this, view, 1, kHierachyAdded, HasInterface(this, IID_IWinWindowAccess));
    } catch (...) {
        // The container lets the view go again: it must not keep pointing at it.
        superView = nullptr;
        if (handlerSet) SetNextHandler(nullptr);
        throw;
    }
    // Read after the announcement, whose hooks may have changed the flag. A hidden view leaves its
    // superview's layout valid and starts no layout.
    const bool hidden = IsHidden();
    if (!hidden) view->SetLayoutValidity(false);
    if (ContainsDirtyLayout() && !hidden) {
        if (view->VisibleOnScreen()) {
            LayOutDirtyViews(this);
        } else {
            // Left for when the views above are shown: the highest shown ancestor carries the
            // mark, and the layout-dirty bit goes up as far as the layout passes.
            SetStateA(kStateLayoutDirty | kStateContainsDirtyLayout, false);
            // If the view lies in a group, and the group in a hidden panel, the climb stops at the
            // group: it is the highest view below the hidden one, and it takes the mark.
            CView* top = this;
            while (top->superView && !top->superView->IsHidden())
                top = top->superView;
            top->SetStateA(kStateContainsDirtyLayout, true);
            // This climb follows other rules than the one above, so the two marks may land on
            // different views; either may also end on this view, whose own marks were cleared
            // first.
            CView* dirty = this;
            while (dirty->TakesPartInLayout() && !dirty->IsHidden() && dirty->superView &&
                   dirty->superView->DoesLayout())
                dirty = dirty->superView;
            dirty->SetStateA(kStateLayoutDirty, true);
        }
    }
    if (view->VisibleOnScreen() && !hidden) ScheduleShown(this, true, false);
}

void CView::RemoveSuperView(CView* view, bool dispose) {
    if (!view || view != superView) return;
    // The notice goes out while the superview link still stands, so hooks can climb the old chain.
    // If it throws, the view stays attached.
    AnnounceChange(this, view, 0, dispose ? kHierachyDisposed : kHierachyRemoved, false);
    if (NextHandler() == view) SetNextHandler(nullptr);
    // Scheduled before the link is cut, and only for a view that was on screen: a hidden view or
    // one under a superview not shown has nothing to take away.
    if (view->VisibleOnScreen() && !IsHidden()) ScheduleShown(this, false, true);
    superView = nullptr;
}

void CView::HierachyChange(THierachyInfo* info, int32_t kind) {
    // A focus computed through the old chain carries that chain's transforms and clips, so the new
    // serial makes it stale.
    RenewFocusSeed();
    uint16_t cursor = 0;
    uint32_t recordTag = 0;
    CView* payload[2] = {nullptr, nullptr};
    while (info->Next(&cursor, &recordTag, payload, sizeof payload)) {
        if (recordTag == kHierachyRecordSuperView) {
            // A view that leaves drops its invalidated mark; one that joins takes over its new
            // superview's state, unless it is set not to display.
            if (kind != kHierachyAdded)
                SetStateA(kStateInvalidated, false);
            else if (!(stateB & kStateBNoDisplay) && payload[1])
                SetStateA(kStateInvalidated, payload[1]->Invalidated());
        } else if (recordTag == kHierachyRecordPlatformWindow && kind == kHierachyAdded) {
            // A provider that fails does not stop the change; a thread being killed does.
            try {
                // The record holds only one pointer, the view with the platform window. This view
                // asks for support for itself, since the same info also reaches every sub-view.
                TellFocusProvider(this);
            } catch (CException* x) {
                if (x->IsA(kCKillThreadExceptionClassTag)) throw;
                x->Release();
            }
        }
        // Cleared because a shorter record fills only the first pointer, and the second would
        // otherwise still show the superview of the record before.
        payload[0] = payload[1] = nullptr;
    }
    ForEachSubView(this, 0, [&](CView* sub) {
        // The iterator holds one reference of its own.
        const bool heldElsewhere = sub->HolderCount() > 2;
        // A count of 2 is the iterator's reference and one more, so 3 means a further holder: that
        // sub-view hears removed instead of disposed. It passes the kind it heard to its own
        // sub-views, so its whole subtree hears the milder one.
        sub->DispatchHierachyChange(
            info, kind == kHierachyDisposed && heldElsewhere ? kHierachyRemoved : kind);
        return true;
    });
}

THierachyInfo* CView::CollectHierachyInfo(uint16_t, THierachyInfo* info) {
    return info;
}

CView* CView::SuperViewWithFeature(uint32_t feature) {
    for (CView* v = this; v; v = v->superView)
        if (v->DispatchHasFeature(feature)) return v;
    return nullptr;
}

namespace {

// Walks the sub-views of `view`; `after` is cleared where it is met, in any subtree, so that
// the views that follow it are tested.
CView* FindSubViewWithFeature(CView* view, uint32_t feature, bool deep, CView*& after) {
    CView* found = nullptr;
    ForEachSubView(view, 0, [&](CView* sub) {
        if (after) {
            // The view named by after is not tested itself, but a deep search goes on into its
            // sub-views with the marker already cleared.
            if (sub == after) after = nullptr;
        } else if (sub->DispatchHasFeature(feature)) {
            found = sub;
            return false;
        }
        // Subtrees are entered even while after is pending, since it may lie inside one. With A
        // holding A1, then B, and after = A1, A is passed over, A1 clears the marker and B is the
        // first view tested. If after is not met, nothing is found.
        if (deep) found = FindSubViewWithFeature(sub, feature, deep, after);
        return !found;
    });
    return found;
}

} // namespace

CView* CView::SubViewWithFeature(uint32_t feature, bool deep, CView* after) {
    return FindSubViewWithFeature(this, feature, deep, after);
}

int32_t CView::AquireSel(uint16_t how) {
    if (!VisibleOnScreen() || (how & kAquireSelNone)) return 0;
    int32_t taken = 0;
    ForEachSubView(this, (how & kAquireSelBackwards) ? kSubViewsBackwards : 0, [&](CView* sub) {
        // The not-for-view bit concerns this view alone and is dropped on the way down: a how of
        // 0xB reaches the sub-views as 0x3.
        if (sub->VisibleOnScreen())
            taken = sub->DispatchAquireSel(static_cast<uint16_t>(how & ~kAquireSelNotForView));
        return !taken;
    });
    return taken;
}

bool CView::ContainsView(const CView* view) {
    TViewHierIter walk(this, kHierIterAllLevels, 0);
    CView* v = nullptr;
    while (walk.PlusPlus(&v))
        if (v == view) return true;
    return false;
}

CView* CView::GetWindow() {
    return superView ? superView->GetWindow() : nullptr;
}

CView* CView::EnclosingWinWindowView() {
    for (CView* v = this; v; v = v->superView)
        if (HasInterface(v, IID_IWinWindowAccess)) return v;
    return nullptr;
}

void CView::FlattenExtra(int16_t phase, void* parameterBlock) {
    CActor::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenOpen && phase != kFlattenClose) return;
    for (CBehavior* b = FirstBehavior(); b; b = b->NextBehavior())
        b->FlattenExtra(phase, parameterBlock);
}

// ---- behaviours and dispatchers ----

CViewBehavior* CView::NextViewBehavior(CBehavior* after) const {
    // The state bit spares views without view behaviours the walk. NoteViewBehaviors has to run
    // when the chain changes, or the dispatchers would pass over a behaviour just attached.
    if (!HasViewBehaviors()) return nullptr;
    for (CBehavior* b = after ? after->NextBehavior() : FirstBehavior(); b; b = b->NextBehavior())
        if (b->IsA(kCViewBehaviorClassTag)) return static_cast<CViewBehavior*>(b);
    return nullptr;
}

void CView::NoteViewBehaviors() {
    bool any = false;
    for (CBehavior* b = FirstBehavior(); b && !any; b = b->NextBehavior())
        any = b->IsA(kCViewBehaviorClassTag);
    SetStateB(kStateBViewBehaviors, any);
}

// Called with after set to a behaviour, this runs the rest of the chain and then the view's own
// operation, so a behaviour can do its work around the default handling. The other dispatchers
// that walk the chain work the same way.
void CView::DispatchHierachyChange(THierachyInfo* info, int32_t kind, CBehavior* after) {
    for (CViewBehavior* b = NextViewBehavior(after); b; b = NextViewBehavior(b))
        if (b->HierachyChange(info, kind)) return;
    HierachyChange(info, kind);
}

THierachyInfo* CView::DispatchCollectHierachyInfo(uint16_t flag, THierachyInfo* info,
                                                  CBehavior* after) {
    // The behaviour gets the address of the block pointer and may replace the block; a replacement
    // is carried on even when it answers false.
    for (CViewBehavior* b = NextViewBehavior(after); b; b = NextViewBehavior(b))
        if (b->CollectHierachyInfo(flag, &info)) return info;
    return CollectHierachyInfo(flag, info);
}

void CView::DispatchVisibilityChanges(bool visible, CView* view, CBehavior* after) {
    AddRef(); // a hook may let the view go
    // Takes over the reference just added, so it is given back on every way out, the early return
    // and exceptions included.
    TSafeObjPtr hold(this);
    for (CViewBehavior* b = NextViewBehavior(after); b; b = NextViewBehavior(b))
        if (b->VisibilityChanges(visible, view)) return;
    VisibilityChanges(visible, view);
}

CContextTarget* CView::DispatchTargetObject(uint16_t* flags, CBehavior* after) {
    for (CViewBehavior* b = NextViewBehavior(after); b; b = NextViewBehavior(b)) {
        CContextTarget* target = nullptr;
        if (b->TargetObject(flags, &target)) return target;
    }
    return TargetObject(flags);
}

CContextTarget* CView::AcquireTargetObject(uint16_t* flags) {
    CContextTarget* target = DispatchTargetObject(flags);
    if (target) target->AddRef();
    return target;
}

int32_t CView::DispatchHiliteLimit(CBehavior* after) {
    for (CViewBehavior* b = NextViewBehavior(after); b; b = NextViewBehavior(b)) {
        int32_t limit = 0;
        if (b->HiliteLimit(&limit)) return limit;
    }
    return HiliteLimit();
}

void CView::DispatchSizeInfo(int16_t kind, TRect* out, CBehavior* after) {
    for (CViewBehavior* b = NextViewBehavior(after); b; b = NextViewBehavior(b))
        if (b->SizeInfo(kind, out)) return;
    SizeInfo(kind, out);
}

void CView::DispatchConvertFrame(TRect* rect, bool toOuter, CBehavior* after) {
    for (CViewBehavior* b = NextViewBehavior(after); b; b = NextViewBehavior(b))
        if (b->ConvertFrame(rect, toOuter)) return;
    ConvertFrame(rect, toOuter);
}

RShape CView::DispatchGetViewShape(int16_t kind, CBehavior* after) {
    for (CViewBehavior* b = NextViewBehavior(after); b; b = NextViewBehavior(b)) {
        RShape shape = b->GetViewShape(kind);
        // An empty shape means that the behaviour passes, so a behaviour cannot impose an empty
        // shape on the view.
        if (shape.Type() != kShapeEmpty) return shape;
    }
    return GetViewShape(kind);
}

void CView::DispatchDisplay(IFocus* focus, uint16_t flags, CBehavior* after) {
    for (CViewBehavior* b = NextViewBehavior(after); b; b = NextViewBehavior(b))
        if (b->Display(focus, flags)) return;
    Display(focus, flags);
}

void CView::DispatchSetVisible(bool visible, CBehavior*) {
    SetVisible(visible);
}

void CView::HandleStateChange(int32_t state) {
    TViewHierIter walk(this, kHierIterAllLevels, kHierIterWithRoot);
    CView* v = nullptr;
    while (walk.PlusPlus(&v))
        if (v->StateChange(state)) walk.SkipSubViews();
}

int32_t CView::HiliteLimit() {
    // The question goes up through the dispatcher, so the behaviours of each superview can set the
    // limit before the climb goes on.
    return superView ? superView->DispatchHiliteLimit() : 0;
}

void CView::VisibilityChanges(bool, CView*) {}

bool CView::StateChange(int32_t state) {
    bool any = false;
    // The behaviour is called on the left of the or, so all of them hear the state even after one
    // has answered true.
    for (CViewBehavior* b = NextViewBehavior(nullptr); b; b = NextViewBehavior(b))
        any = b->StateChange(state) || any;
    return any;
}

CContextTarget* CView::TargetObject(uint16_t* flags) {
    return superView ? superView->DispatchTargetObject(flags) : nullptr;
}

// ---- layout ----

void CView::SetLayout(CLayout* newLayout) {
    // The old layout's reference is kept until the new one is in place, so setting the same layout
    // again does not destroy it in between.
    CLayout* old = layout;
    if (old) old->SetClient(nullptr);
    if (stateB & kStateBLayoutAggregated) {
        // A layout that became part of the aggregate is not in the layout field, so it has to be
        // taken out by way of the state bit.
        RemoveAggregatedLayouts();
        SetStateB(kStateBLayoutAggregated, false);
    }
    layout = nullptr;
    // A layout that measures and places the view itself becomes a part of the view's
    // aggregate instead of being held.
    TempRef<IVLUnknown> measuring(
        newLayout ? newLayout->AcquireInterface(Sorvex::IID_IComplexLayoutable) : nullptr);
    if (measuring) {
        // The interface was asked for only to learn what kind of layout this is; its reference is
        // given back before the layout joins the aggregate.
        measuring.Clear();
        TempRef<IVLUnknown> joined(AcquireAggregation(IID_IVLUnknown));
        newLayout->AddToAggregate(joined.Get());
        SetStateB(kStateBLayoutAggregated, true);
    } else if (newLayout) {
        newLayout->AddRef();
        layout = newLayout;
    }
    // The bit covers both ways of keeping a layout. For an aggregated one the layout field stays
    // null, so DoesLayout is the test to use, not Layout.
    SetStateA(kStateDoesLayout, newLayout != nullptr);
    if (old) old->Release();
    if (layout) layout->SetClient(UnknownInterface());
}

void CView::SetLayoutValidity(bool valid) {
    SetStateB(kStateBLayoutValid, valid);
    if (valid) return;
    // Each test looks at the lower view of a pair before its superview is touched. A layout root
    // thus loses its own valid bit, but the views above it keep theirs.
    for (CView* v = this; v->TakesPartInLayout() && !(v->viewFlags & kViewLayoutRoot) &&
                          !v->IsHidden() && v->superView && v->superView->DoesLayout();
         v = v->superView)
        v->superView->SetStateB(kStateBLayoutValid, false);
}

void CView::MarkLayoutDirty() {
    SetLayoutValidity(false);
    CView* v = this;
    for (;;) {
        v->SetStateA(kStateLayoutDirty, true);
        // PassesLayoutUp guarantees a superview for the step below. A hidden flag stops the climb
        // only once the view is also off screen, so a view still shown while being hidden passes
        // the mark on.
        if (!v->PassesLayoutUp() || (!v->VisibleOnScreen() && v->IsHidden())) break;
        v = v->superView;
    }
    if (v->VisibleOnScreen()) {
        LayOutDirtyViews(v);
        return;
    }
    // Nothing is laid out while the view is off screen; the mark rests on the highest view below a
    // hidden one, or on the view itself when it is hidden.
    while (!v->IsHidden() && v->superView)
        v = v->superView;
    v->SetStateA(kStateContainsDirtyLayout, true);
}

bool CView::PassesLayoutUp() const {
    return (TakesPartInLayout() || IsA(kCWindowClassTag)) && !(viewFlags & kViewLayoutRoot) &&
           superView && superView->DoesLayout();
}

CView* CView::Window() {
    for (CView* v = this; v; v = v->superView)
        if (v->IsA(kCWindowClassTag)) return v;
    return nullptr;
}

// ---- cloning ----

CObject* CView::Clone(TClonePB* pb) {
    if (pb->kind != 0) return CObject::Clone(pb);
    // A caller that has already made the result, such as a derived class with its own type, keeps
    // it. The copy made here has no superview and stands outside the tree until a container takes
    // it in.
    if (!pb->result) pb->result = new CView(pb->destination, nullptr, nullptr, viewFlags);
    CObject::Clone(pb);
    // The result may come from elsewhere, so the view fields are copied only when it really is a
    // view.
    if (!CObject::IsA(pb->result, kCViewClassTag)) return pb->result;
    auto* copy = static_cast<CView*>(pb->result);
    copy->viewFlags = viewFlags;
    copy->tag = tag;
    copy->location = location;
    copy->size = size;
    // The reference is added before the copy's old layout is released, because the copy may
    // already hold this same layout.
    if (layout) layout->AddRef();
    if (copy->layout) copy->layout->Release();
    copy->layout = layout;
    copy->SetStateA(kStateDoesLayout, layout != nullptr);
    return pb->result;
}

TViewIterator* CView::SubViews(uint16_t, CView*) {
    // ForEachSubView takes null as an empty list, so the searches and notices here need no special
    // case for a plain view.
    return nullptr;
}

void CView::AddSubView(CView*, CView*, uint16_t) {}

void CView::RemoveSubView(CView*, uint16_t) {}

namespace {

// Walks the direct sub-views of a view that a search may see; stops when `visit` answers true.
template <class Visit>
CView* EachSubView(CView* view, uint16_t flags, Visit visit) {
    CView* found = nullptr;
    ForEachSubView(view, 0, [&](CView* sub) {
        // A hidden sub-view is not handed to visit, and since visit does the descending, its
        // subtree is left out with it.
        if (!sub->IsHidden() || (flags & kFindHiddenToo)) found = visit(sub);
        return !found;
    });
    return found;
}

} // namespace

CView* CView::FindDirectSubViewWithTag(uint32_t wanted, uint16_t flags) {
    return EachSubView(this, flags,
                       [&](CView* sub) { return sub->Tag() == wanted ? sub : nullptr; });
}

CView* CView::FindSubViewWithTag(uint32_t wanted, CView* excluded, uint16_t flags) {
    return EachSubView(this, flags, [&](CView* sub) -> CView* {
        if (sub == excluded) return nullptr;
        if (sub->Tag() == wanted) return sub;
        // The excluded view is handed down with each call, so it and its subtree are left out at
        // whatever depth they lie.
        return sub->FindSubViewWithTag(wanted, excluded, flags);
    });
}

CView* CView::FindViewWithTag(uint32_t wanted, CView* stop, uint16_t flags) {
    CView* searched = nullptr; // the branch already searched
    // The branch is noted before the step up. From C in A under a root with A and B, the search
    // covers C's subtree, then A without C, then the root without A, so no branch is walked twice.
    for (CView* v = this; v; searched = v, v = v->superView) {
        if (v->Tag() == wanted) return v;
        if (CView* found = v->FindSubViewWithTag(wanted, searched, flags)) return found;
        // Tested after the search, so the stop view and its subtree are still included.
        if (v == stop) break;
    }
    return nullptr;
}

// The climb ends at a focus root or at a view without a superview. As the calls return, each level
// adds its own step to the same focus, so the outermost transforms and clips are applied first.
IFocus* CView::CalcFocus(IFocus* start, uint16_t options) {
    if (TempRef<ISorvexViewFocus> provider(AcquireViewFocus());
        provider && provider->IsFocusRoot()) {
        // A view with a drawing surface of its own sets the focus up itself.
        IFocus* focus = start;
        // A given focus is reset and used again; only a null start makes the provider create one.
        if (start)
            provider->ResetFocus(start, options);
        else
            focus = provider->CreateFocus(options);
        // The focus is current for the view before it clips, or the clip would ask for the
        // focus to be set up again, without end.
        if (focus && (viewFlags & kViewClipsToBounds)) {
            focus->SetFocusSeed(focusSeed);
            ClipInside(focus);
        }
        return focus;
    }
    const bool mine = start && start->GetView() == this;
    // Marked current before the climb, so that a question about the focus during the set-up does
    // not start the same calculation again. A focus that belongs to another view keeps its seed.
    if (mine) start->SetFocusSeed(focusSeed);
    if (!superView) return start; // a root without a surface of its own
    IFocus* focus = superView->CalcFocus(start, options);
    if (!focus) {
        // Takes back the early mark: with a view seed of 7 the focus gets 6, no longer matches and
        // will be computed again.
        if (mine) start->SetFocusSeed(static_cast<int16_t>(focusSeed - 1));
        return nullptr;
    }
    // The order follows the coordinates: the superview's transform for its sub-views, its clip for
    // this one, then the step into this view, and last the clip to the view's own bounds.
    if (superView->viewFlags & kViewTransformsSubViews) superView->TransformForSubViews(focus);
    superView->ClipFocusForSubView(focus, this, 0);
    TransformCoordSystem(focus);
    if (viewFlags & kViewClipsToBounds) ClipInside(focus);
    return focus;
}

IFocus* CView::Focus(uint16_t options) {
    if ((IsHidden() || !VisibleOnScreen()) && !(options & kFocusEvenHidden)) return nullptr;
    IFocus* focus = CalcFocus(nullptr, options);
    if (focus) {
        // The focus is stamped only once the whole chain has been applied; from then on it counts
        // as computed for this view in its present state.
        focus->SetView(this);
        focus->SetFocusSeed(focusSeed);
    }
    return focus;
}

namespace {

// Lets the focus of the drawing layer reach the views.
class TFocusViews final : public IFocusViews {
public:
    CObject* ViewObject(CView* view) override { return view; }
    int16_t FocusSeed(CView* view) override { return view->FocusSeed(); }
    IFocus* CalcFocus(CView* view, IFocus* focus, uint16_t options) override {
        return view->CalcFocus(focus, options);
    }
    IFocus* Focus(CView* view, uint16_t options) override { return view->Focus(options); }
};

TFocusViews sFocusViews;

// The constructor runs during static initialisation, after sFocusViews, which is defined before
// it. Static initialisers elsewhere cannot count on gFocusViews being set yet.
struct TInstaller {
    TInstaller() { gFocusViews = &sFocusViews; }
} sInstaller;

} // namespace
