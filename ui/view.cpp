/*
 * Implements the parts of a view that depend on its place in the hierarchy: linking to a
 * superview, searching by tag and computing a focus. Links run upward through a plain superview
 * pointer, while the way down goes through the iterator from SubViews, which is null here. A
 * change of superview builds an info block, lets the ancestors collect onto it and sends it down
 * the subtree, where the views take new focus seeds. A focus is computed by recursion to the root,
 * then transformed and clipped view by view on the way back.
 */
#include "ui/view.h"

#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/focus_views.h"
#include "core/kernel/value.h"
#include "ui/hierarchy_info.h"
#include "ui/view_iterator.h"

TClass CView::sClass(kCViewClassTag, kCActorClassTag, 0, &CView::RegisterClass);

CView::CView(const CObject* parent) : CActor(parent) {}

int32_t CView::GetProperty(uint32_t propTag, TValue* out, const TValue* parameter, bool flag) {
    if (propTag == kPropViewTag) {
        out->AddToList(kTypeTag, tag, true);
        return 0;
    }
    return CActor::GetProperty(propTag, out, parameter, flag);
}

void CView::SetViewFlags(uint16_t bits, bool on) {
    if (bits & kViewWantsMouseHits) {
        bits &= ~kViewWantsMouseHits;
        if (on) mouseMask = 1;
    }
    viewFlags = on ? (viewFlags | bits) : (viewFlags & ~bits);
}

uint8_t CView::SetMouseMask(uint8_t mask) {
    const uint8_t old = mouseMask;
    mouseMask = mask;
    return old;
}

// Counts the ancestors first because the links only lead upward, then climbs depth - n steps. With
// two ancestors, n = 0 climbs two steps to the root, n = 2 answers this view, and n = 3 or a
// negative n gives null.
CView* CView::TopView(int32_t n) const {
    int32_t depth = 0;
    for (const CView* v = superView; v; v = v->superView)
        ++depth;
    if (n < 0 || n > depth) return nullptr;
    auto* v = const_cast<CView*>(this);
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
    for (CView* v = a; v; v = v->superView)
        if (b->InSuperViewChain(v)) return v;
    return nullptr;
}

namespace {

// Builds the record of the view and its (new or old) superview, lets the chain from the
// superview up collect onto it, and delivers it to the view.
void AnnounceChange(CView* view, CView* superView, uint16_t collectFlag, int32_t kind) {
    CView* const pair[2] = {view, superView};
    THierachyInfo* info =
        THierachyInfo::Append(THierachyInfo::Make(), kHierachyRecordSuperView, pair, sizeof pair);
    try {
        // An ancestor may replace the block, so only the pointer it answers is used afterwards.
        // The block is freed when this function ends; a HierachyChange must not keep it.
        for (CView* v = superView; v; v = v->SuperView())
            info = v->CollectHierachyInfo(collectFlag, info);
        view->HierachyChange(info, kind);
    } catch (...) {
        FreeHierachyInfo(info);
        throw;
    }
    FreeHierachyInfo(info);
}

} // namespace

void CView::AddSuperView(CView* view) {
    if (view == superView) return;
    if (!NextHandler()) SetNextHandler(view);
    // The link is set before the notice, so code that walks up during HierachyChange already meets
    // the new ancestors. A null view clears the link without a notice.
    superView = view;
    if (view) AnnounceChange(this, view, 1, kHierachyAdded);
}

void CView::RemoveSuperView(CView* view, bool dispose) {
    if (!view || view != superView) return;
    // The notice goes out while the link still stands, so the old chain can still be walked. A
    // next handler other than this superview is left in place.
    AnnounceChange(this, view, 0, dispose ? kHierachyDisposed : kHierachyRemoved);
    if (NextHandler() == view) SetNextHandler(nullptr);
    superView = nullptr;
}

void CView::HierachyChange(THierachyInfo* info, int32_t kind) {
    InvalidateFoci();
    TViewIterator* it = SubViews(0, nullptr);
    if (!it) return;
    try {
        CView* sub = nullptr;
        while (it->PlusPlus(&sub)) {
            // The iterator holds one reference of its own.
            const bool heldElsewhere = sub->RefCount() > 2;
            // For the disposed kind, a count of 2 passes it on and a count of 3 turns it into
            // removed. This method hands on the kind it was given, so the change carries down the
            // branch.
            sub->HierachyChange(info, kind == kHierachyDisposed && heldElsewhere ? kHierachyRemoved
                                                                                 : kind);
        }
    } catch (...) {
        it->Release();
        throw;
    }
    it->Release();
}

THierachyInfo* CView::CollectHierachyInfo(uint16_t, THierachyInfo* info) {
    return info;
}

TViewIterator* CView::SubViews(uint16_t, CView*) {
    return nullptr;
}

void CView::AddSubView(CView*, CView*, uint16_t) {}

void CView::RemoveSubView(CView*, uint16_t) {}

namespace {

// Walks the direct sub-views of a view that a search may see; stops when `visit` answers true.
template <class Visit>
CView* EachSubView(CView* view, uint16_t flags, Visit visit) {
    // The iterator is released on both ways out, and the view answered carries no reference for
    // the caller. Skipping a hidden view also leaves out its subtree.
    TViewIterator* it = view->SubViews(0, nullptr);
    if (!it) return nullptr;
    CView* found = nullptr;
    try {
        CView* sub = nullptr;
        while (!found && it->PlusPlus(&sub)) {
            if (sub->IsHidden() && !(flags & kFindHiddenToo)) continue;
            found = visit(sub);
        }
    } catch (...) {
        it->Release();
        throw;
    }
    it->Release();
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
        return sub->FindSubViewWithTag(wanted, excluded, flags);
    });
}

// Starting at B under P, the first round tests B and its subtree, the second P and its other
// branches, with B left out. The check for stop follows the search, so stop's own subtree is
// included; a null stop lets the search run to the root.
CView* CView::FindViewWithTag(uint32_t wanted, CView* stop, uint16_t flags) {
    CView* searched = nullptr; // the branch already searched
    for (CView* v = this; v; searched = v, v = v->superView) {
        if (v->Tag() == wanted) return v;
        if (CView* found = v->FindSubViewWithTag(wanted, searched, flags)) return found;
        if (v == stop) break;
    }
    return nullptr;
}

// The same start is handed up the chain, so only the view it belongs to writes its seed into it.
IFocus* CView::CalcFocus(IFocus* start, uint16_t options) {
    const bool mine = start && start->GetView() == this;
    if (mine) start->SetFocusSeed(focusSeed);
    if (!superView) return start; // a root without a surface of its own
    IFocus* focus = superView->CalcFocus(start, options);
    if (!focus) {
        // A seed of 7 is stored as 6 and no longer matches the view; the cast wraps -32768 to
        // 32767.
        if (mine) start->SetFocusSeed(static_cast<int16_t>(focusSeed - 1));
        return nullptr;
    }
    // The focus now holds the superview's result. The superview's steps for its sub-views come
    // first, then this view's coordinate system, and the clip to its bounds last.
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

// Sets the pointer during static initialisation. The order between source files is not fixed, so
// static constructors elsewhere cannot count on it.
struct TInstaller {
    TInstaller() { gFocusViews = &sFocusViews; }
} sInstaller;

} // namespace
