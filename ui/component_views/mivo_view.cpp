/*
 * Connects a view to the component it shows and to the selection of that component in the window.
 * Most selection-dependent answers go through WindowSel, which searches the window's target: the
 * hilite, the selection property and the notice of moves and resizes. Geometry rests on one rule
 * shared by drawing, point conversion and matrix building: the mapping applies to the contents
 * first, the view's location second. Hierarchy changes keep the selections' focus views current as
 * views come and go. The free functions at the end find a detached view of a given place, so that
 * it can be used again.
 */
#include "ui/component_views/mivo_view.h"

#include "core/kernel/temp_ref.h"

#include "ui/rulers/mouse_location_adjuster.h"
#include "ui/views/hierarchy_info.h"

#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/point_to_pixel.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_list.h"
#include "ui/views/windows/window.h"

#include <algorithm>

TClass CMivoView::sClass(kCMivoViewClassTag, kCContainerClassTag, 0, &CMivoView::RegisterClass);

namespace {

// Parameters asked for as the message's value element itself.
constexpr uint32_t kMivoWholeValue = 0x10;
// Limits up to this one are answered as they are, without comparing containers or asking which
// selection is in front.
constexpr int32_t kHiliteLastPlain = 5;
constexpr uint8_t kHiliteOtherContainer = 4;
constexpr uint8_t kHiliteBehindFront = 6;

int32_t ScrollIntoViewHandler(CMivoView* view, TMessage* message, const TPolygon* area,
                              TValue* token) {
    return view->ScrollIntoView(message, area, token);
}

int32_t MakeDefaultSelectionHandler(CMivoView* view, TMessage* message) {
    return view->MakeDefaultSelection(message);
}

CMivoSel* AsMivoSel(CObject* object) {
    return CObject::IsA(object, kCMivoSelClassTag) ? static_cast<CMivoSel*>(object) : nullptr;
}

// A fixed value times a 16.16 factor, rounded.
Fixed ScaledByFactor(Fixed v, Fixed factor) {
    // The product is formed in 64 bits so that it cannot overflow before the shift, and 0x8000
    // adds the half that rounds. A raw value of 3 times 0x8000 (0.5) is 98304; with the half it is
    // 131072, which shifts down to 2.
    return static_cast<Fixed>((int64_t{v} * factor + 0x8000) >> 16);
}

} // namespace

void CMivoView::RegisterClass() {
    // The number returned here ties the two parameters below to this message. The polygon is
    // required and the container is optional, so the handler's `token` may be null.
    const int32_t scroll =
        RegisterMessageMethod(&sClass, kMsgScrollIntoView, &ScrollIntoViewHandler);
    AddParameter(&sClass, scroll, kElemScrollPolygon, kTypeScrollPolygon, 0, 4, 0);
    AddParameter(&sClass, scroll, kElemScrollContainer, kMivoWholeValue, kParamOptional, 4, 0);
    RegisterMessageMethod(&sClass, kMsgMakeDefaultSelection, &MakeDefaultSelectionHandler);
}

void CMivoView::SetMapping(const TSMatrix& matrix, const TPoint& about) {
    // Starting from the reset state keeps repeated calls from piling up: each one replaces the
    // last matrix. ResetMapping is virtual, so `base` holds whatever mapping a subclass puts back,
    // not necessarily the identity.
    ResetMapping();
    const TSMatrix base = mapping;
    mapping.SetIdentity();
    if (matrix != TSMatrix()) {
        // The pivot is taken relative to the view's own origin, where the mapping works: a
        // location of (10, 10) and a point of (60, 30) give (50, 20). The two moves around the
        // matrix leave that point in place.
        const TPoint d(about.x - Location().x, about.y - Location().y);
        mapping.Move(d.x, d.y);
        mapping *= matrix;
        mapping.Move(-d.x, -d.y);
    }
    // The base is multiplied in last and therefore acts on the contents first; the matrix then
    // turns or scales the result around the pivot.
    mapping *= base;
    if (Mapped()) SetViewFlags(kViewOwnTransform, true);
    HandleDeltaNoti(4, nullptr);
}

void CMivoView::SetBaseMapping(const TSMatrix& matrix) {
    mapping = matrix;
    if (Mapped()) SetViewFlags(kViewOwnTransform, true);
    // An installed view's drawing and hit testing follow the new mapping.
    if (SuperView()) HandleDeltaNoti(4, nullptr);
}

// Walks from the front selection down through the pushed ones, so of several selections of this
// component the one nearest the front is returned. A view that shows no component or stands in no
// window gets null.
CMivoSel* CMivoView::WindowSel() {
    if (!shown) return nullptr;
    CView* w = Window();
    if (!CObject::IsA(w, kCWindowClassTag)) return nullptr;
    CContextTarget* target = static_cast<CWindow*>(w)->ContextTarget();
    for (CSelection* s = target ? target->TopSelection() : nullptr; s; s = s->Pushed())
        if (CMivoSel* sel = AsMivoSel(s); sel && sel->Component() == shown) return sel;
    return nullptr;
}

uint8_t CMivoView::DesiredHilite(CMivoSel** sel) {
    const int32_t limit = DispatchHiliteLimit();
    // This return comes before `*sel` is written, so at this limit the caller's selection stays as
    // it was.
    if (limit == kHiliteLevelNone) return kHiliteLevelNone;
    CMivoSel* s = sel && *sel ? *sel : WindowSel();
    if (sel) *sel = s;
    if (!s) return kHiliteLevelNone;
    if (limit <= kHiliteLastPlain) return static_cast<uint8_t>(limit);
    // With a limit of 8, a selection in another container gives 4, one in this container but
    // pushed behind another gives 6, and the front one gives 8. The container is tested first, so
    // a selection that is both elsewhere and behind gives 4.
    if (s->ContainerNumber() != containerNumber) return kHiliteOtherContainer;
    CContextTarget* target = s->ContextTarget();
    if (target && target->TopSelection() != s) return kHiliteBehindFront;
    return static_cast<uint8_t>(limit);
}

bool CMivoView::StateChange(int32_t state) {
    CheckHilite();
    return CContainer::StateChange(state);
}

void CMivoView::SizeInfo(int16_t kind, TRect* out) {
    const TPoint size = Size();
    const TPoint origin = Location();
    switch (kind) {
    case kSizeFrame:
    case kSizeOuterFrame:
    case kSizeOuterFrame2:
    case kSizeFrame4: {
        TRect r(0, 0, size.x, size.y);
        CView* super = SuperView();
        // Only the width and height are scaled. The origin added below is a location in the
        // superview and already counts in its units.
        if (super && super->CoordUnit() != CoordUnit()) {
            r.right = ScaledByFactor(r.right, gPointToPixel.x);
            r.bottom = ScaledByFactor(r.bottom, gPointToPixel.y);
        }
        r.Offset(origin.x, origin.y);
        if (kind == kSizeOuterFrame) DispatchConvertFrame(&r, true);
        *out = r;
        return;
    }
    case kSizeExtent: {
        TRect r(0, 0, size.x, size.y);
        if (Mapped()) {
            // All four corners are needed because a turned frame's extremes can lie at any of
            // them: a 100 by 50 frame after a quarter turn has a box 50 wide and 100 high.
            TPoint corners[4] = {{0, 0}, {size.x, 0}, {size.x, size.y}, {0, size.y}};
            mapping.TransformPoints(4, corners);
            // The box starts inside out, with the largest values at left and top and the smallest
            // at right and bottom, so the first corner replaces every side.
            r = TRect(0x7FFFFFFF, 0x7FFFFFFF, static_cast<Fixed>(0x80000000),
                      static_cast<Fixed>(0x80000000));
            for (const TPoint& p : corners) {
                r.left = std::min(r.left, p.x);
                r.top = std::min(r.top, p.y);
                r.right = std::max(r.right, p.x);
                r.bottom = std::max(r.bottom, p.y);
            }
        }
        r.Offset(origin.x, origin.y);
        *out = r;
        return;
    }
    default:
        CContainer::SizeInfo(kind, out);
    }
}

void CMivoView::TransformForView(IFocus* focus) {
    focus->Translate(Location().x, Location().y);
    if (Mapped()) focus->ConcatMatrix(mapping);
}

// Converts the points in place, and the two directions undo each other's steps in reverse order.
// With the origin at (10, 20) and a mapping that doubles, the local point (5, 5) becomes (10, 10)
// and then (20, 30). Going back, the origin is subtracted before the inverse mapping is applied.
void CMivoView::TransformContAndView(TPoint* points, bool toLocal, int32_t count) {
    const TPoint origin = Location();
    if (toLocal) {
        for (int32_t i = 0; i < count; ++i)
            points[i] = TPoint(points[i].x - origin.x, points[i].y - origin.y);
        if (Mapped()) mapping.Invert().TransformPoints(count, points);
    } else {
        if (Mapped()) mapping.TransformPoints(count, points);
        for (int32_t i = 0; i < count; ++i)
            points[i] = TPoint(points[i].x + origin.x, points[i].y + origin.y);
    }
}

void CMivoView::CatenateViewMapping(TSMatrix* matrix) {
    // Builds the location and the mapping in the same order as TransformForView, so that matrices
    // and drawing agree about where the contents lie.
    TSMatrix own;
    own.MoveTo(Location().x, Location().y);
    if (Mapped()) own *= mapping;
    matrix->SetProduct(own, *matrix);
}

void CMivoView::ClipInside(IFocus* focus) {
    TRect inside(0, 0, Size().x, Size().y);
    RShape shape(kShapeRect, &inside, kShapeCopy);
    shape.SetFill(kFillClosedFrame);
    // The rectangle is intersected with the clip already in the focus, so it can narrow that clip
    // but not widen it.
    focus->ClipShape(kClipIntersect, shape, 0);
}

CView* CMivoView::FindSubViewAt(TViewHitTest* test, int32_t depth, uint16_t flags) {
    bool modified = false;
    if (gApplication) {
        uint32_t values[8] = {};
        // The modifier counts only when exactly one rule matches and its first value names the
        // view itself. Without an application object no modifier is recognized.
        modified =
            gApplication->LookupModifications(kModMivoViewHit, test->modifiers, 0, values) == 1 &&
            values[0] == kModMivoViewSelf;
    }
    if (test->message == kHitTestMouseDown || test->message == kHitTestEveryView) {
        // Null means that no sub-view is hit, which leaves the view itself as the target.
        if (modified) return nullptr;
    } else if (test->message == kHitTestDrag) {
        CMivoSel* source = AsMivoSel(test->source);
        const bool intoSubViews = mivoViewFlags & kMivoViewDropInSubViews;
        // For a drag from this same component and container, equal values keep the drop here:
        // neither flag nor modifier, or both together. Just one of them sends it to the sub-views,
        // as the flag turns the modifier's meaning round. Drags from elsewhere take the base
        // class's search regardless of the modifier.
        if (source && shown && source->Component() == shown &&
            source->ContainerNumber() == containerNumber && modified == intoSubViews)
            return nullptr;
    }
    return CContainer::FindSubViewAt(test, depth, flags);
}

uint16_t CMivoView::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    // The selection hears of the change before the container handles it, and only if this view is
    // the one it is focused on.
    if (!(delta & 0x8))
        if (CMivoSel* sel = WindowSel(); sel && sel->FocusView() == this)
            sel->FocusViewDelta(delta);
    return CContainer::DeltaNotification(changed, delta, layouter);
}

int32_t CMivoView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    switch (tag) {
    case kPropMivoComponentOwn:
        if (shown) return shown->GetProperty(tag, out, parameter, flag);
        break;
    case kPropMivoSelection:
        if (CMivoSel* sel = WindowSel()) return sel->GetProperty(tag, out, parameter, flag);
        break;
    case kPropViewAddressToken:
    case kPropViewContainerAddress: {
        // This status ends the request here; the cases that break instead fall through to the
        // container's answer.
        if (containerNumber == 0) return kStatusViewWalkEnds;
        CContainers* list = shown ? shown->Containers() : nullptr;
        // Places in text chains are answered by the chain's own views.
        if (!list || chainPosition != 0) break;
        // A null `out` only asks whether the property is available, and the answer is yes.
        if (!out) return 0;
        const TAddress address = list->SlotAddress(containerNumber);
        if (tag == kPropViewAddressToken) {
            address.GetAddressToken(static_cast<TToken*>(out));
        } else if (TAddress* place =
                       out->typeId == kTypeAddressPointer ? TAddress::TargetOf(out) : nullptr) {
            *place = address;
        } else {
            // The caller brought no address of its own, so it gets a pointer to this member. The
            // pointer is good only while the view lives, and the next such request overwrites what
            // it points to.
            placeAddress = address;
            out->Set(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&placeAddress));
        }
        return 0;
    }
    case kPropViewShownToken:
        if (!shown) break;
        if (out) static_cast<TToken*>(out)->SetToken(shown, nullptr);
        return 0;
    default:
        break;
    }
    return CContainer::GetProperty(tag, out, parameter, flag);
}

IVLUnknown* CMivoView::AcquireMouseLocationAdjuster() {
    // The search begins with this view itself. The first view that offers the interface decides
    // the result, even if what it returns is null; views further up are then not asked.
    for (CView* v = this; v; v = v->SuperView()) {
        TempRef<RAVudoro::IAcquireMouseLocationAdjuster> acquirer(
            static_cast<RAVudoro::IAcquireMouseLocationAdjuster*>(
                v->AcquireInterface(RAVudoro::IID_IAcquireMouseLocationAdjuster)));
        if (acquirer)
            return acquirer->AcquireMouseLocationAdjuster(this, containerNumber != 0, nullptr,
                                                          RAVudoro::IID_IAdjustMouseLocation);
    }
    return nullptr;
}

void CMivoView::ForcePointsTo(TPoint* forced, int32_t count, const TPoint* where, bool invertSnap,
                              bool second) {
    TempRef<RAVudoro::IAdjustMouseLocation> adjuster(
        static_cast<RAVudoro::IAdjustMouseLocation*>(AcquireMouseLocationAdjuster()));
    if (!adjuster || !forced) return;
    TPoint result;
    if (second)
        adjuster->AdjustToMicroGrid(&result, RAVudoro::kAdjustBothAxes, count, where);
    else
        adjuster->AdjustLocation(&result, RAVudoro::kAdjustBothAxes, count, where, invertSnap);
    // A coordinate of 0 means still free, so one set earlier is kept: (0, 12) with an answer of
    // (5, 7) becomes (5, 12).
    if (forced->x == 0) forced->x = result.x;
    if (forced->y == 0) forced->y = result.y;
}

void CMivoView::HierachyChange(THierachyInfo* info, int32_t kind) {
    // A selection that takes another focus view may let this one go.
    AddRef();
    // Takes over the reference just added and gives it back on return, so the view also outlasts
    // the base class call at the end.
    TempRef<CMivoView> hold(this);
    uint16_t cursor = 0;
    uint32_t tag = 0;
    CObject* payload[2] = {nullptr, nullptr};
    while (info && info->Next(&cursor, &tag, payload, sizeof payload)) {
        // Tested again for every record, since handling an earlier one may have led the component
        // to let this view go. Leaving the loop still reaches the base class call.
        if (!shown) break;
        if (tag == kHierachyRecordSuperView && kind == kHierachyRemoved && payload[0] == this) {
            for (CMivoSel* sel = shown->Selections(); sel; sel = sel->NextSelection()) {
                if (sel->FocusView() != this) continue;
                // The views found are component views.
                TempRef<CObject> other(sel->AcquireExistingView(this));
                // Without another component view of the place, the selection keeps this one as its
                // focus view. Either way the search stops at the first selection focused here.
                if (CObject::IsA(other.Get(), kCMivoViewClassTag))
                    sel->SetFocusView(static_cast<CMivoView*>(other.Get()));
                break;
            }
        } else if (tag == kHierachyRecordWindow && CObject::IsA(payload[0], kCWindowClassTag)) {
            CContextTarget* target = static_cast<CWindow*>(payload[0])->ContextTarget();
            for (CSelection* s = target ? target->TopSelection() : nullptr; s; s = s->Pushed()) {
                CMivoSel* sel = AsMivoSel(s);
                if (!sel || sel->Component() != shown) continue;
                // A selection read back with its document has no view until one of its place
                // comes into the window: that one is its view, and its rulers follow it. A
                // selection of no chain position (a text's, which reads none back) takes the
                // view of the container its caret lies in.
                if (kind == kHierachyAdded && !sel->FocusView() &&
                    sel->ShowsPlace(containerNumber, chainPosition)) {
                    sel->SetFocusView(this);
                    break;
                }
                if (sel->FocusView() != this) continue;
                // A view taken out of the window changes the selection's chain of containers,
                // while one added needs only the rulers brought up to date.
                if (kind != kHierachyAdded)
                    sel->UpdateContChain();
                else
                    sel->UpdateRulers(false);
                break;
            }
        }
        // Cleared so that a record that fills in fewer entries is not read with pointers left over
        // from the one before.
        payload[0] = payload[1] = nullptr;
    }
    CContainer::HierachyChange(info, kind);
}

CObject* CMivoView::Clone(TClonePB* pb) {
    if (pb->kind == 0) {
        // A result that is already there, such as one a subclass made, is not replaced. The
        // component and view flags are set only on a copy made here, while the mapping and the
        // component-view flags go to any component view.
        if (!pb->result) {
            auto* copy = new CMivoView(pb->destination, containerNumber, chainPosition);
            copy->shown = shown;
            copy->SetViewFlags(ViewFlags(), true);
            pb->result = copy;
        }
        if (CObject::IsA(pb->result, kCMivoViewClassTag)) {
            auto* copy = static_cast<CMivoView*>(pb->result);
            copy->mapping = mapping;
            copy->mivoViewFlags = mivoViewFlags;
        }
    }
    // Runs last, when `pb->result` already holds the copy for the base class to continue with.
    return CContainer::Clone(pb);
}

int32_t CMivoView::ScrollIntoView(TMessage* message, const TPolygon* area, TValue* token) {
    if (token && area && shown && area->count > 0) {
        // The area is given in the place the token names: the component brings it here.
        TPolygon* copy = const_cast<TPolygon*>(area);
        // The points are rewritten in place, so the caller's polygon is changed by this call.
        // Without a token the area is taken to be in this view's place already and is left alone.
        shown->TransformForTenant(token, copy->points, copy->count, true, nullptr);
    }
    for (CView* v = SuperView(); v; v = v->SuperView())
        if (v->HasFeature(kFeatureScroller)) return v->Message(message);
    return 0;
}

int32_t CMivoView::MakeDefaultSelection(TMessage* message) {
    // Bit 0x8 in the message tag turns creation off: 0 is then passed on instead of 1. A missing
    // message counts as a request to create.
    const bool create = !(message && (message->MessageTag() & 0x8));
    return DispatchAquireSel(create ? 1 : 0) > 0 ? 0 : kStatusNotAvailable;
}

CView* SelectionViewWithin(const TMessage* message, const CView* outer) {
    CObject* sender = message ? message->Sender() : nullptr;
    if (!outer || !CObject::IsA(sender, kCMivoSelClassTag)) return nullptr;
    CView* from = static_cast<CMivoSel*>(sender)->FocusView();
    // The walk begins above the focus view, which is why a focus view equal to `outer` gives null.
    for (CView* v = from ? from->SuperView() : nullptr; v; v = v->SuperView())
        if (v == outer) return from;
    return nullptr;
}

CMivoView* ViewsRecycleView(CObject* views, bool isList, int32_t containerNumber,
                            int32_t chainPosition) {
    if (!views) return nullptr;
    TViewsIterator it(views, isList);
    CObject* element = nullptr;
    while (it.PlusPlus(&element)) {
        if (!CObject::IsA(element, kCMivoViewClassTag)) continue;
        auto* view = static_cast<CMivoView*>(element);
        // A view that still has a superview is in use and is passed over. The chain position is
        // cut to the 16 bits a view stores, while the container number is compared in full.
        if (view->SuperView() || view->ContainerNumber() != containerNumber ||
            view->ChainPosition() != static_cast<int16_t>(chainPosition))
            continue;
        // The added reference belongs to the caller, who must release it.
        view->AddRef();
        return view;
    }
    return nullptr;
}

CMivoView* RecycleSelectionView(CWindow* window, uint32_t, CObject* component,
                                int32_t containerNumber, int32_t chainPosition) {
    CContextTarget* target = window ? window->ContextTarget() : nullptr;
    CSelection* first = target ? target->TopSelection() : nullptr;
    // The front selection decides whether to search at all; further down the chain, selections of
    // other kinds are merely skipped.
    if (!AsMivoSel(first)) return nullptr;
    for (CSelection* s = first; s; s = s->Pushed()) {
        CMivoSel* sel = AsMivoSel(s);
        if (!sel || static_cast<CObject*>(sel->Component()) != component) continue;
        CView* focus = sel->FocusView();
        if (!CObject::IsA(focus, kCMivoViewClassTag)) continue;
        auto* view = static_cast<CMivoView*>(focus);
        // A selection whose focus view does not fit does not end the search, so one pushed further
        // back can still supply the view.
        if (view->SuperView() || view->ContainerNumber() != containerNumber ||
            view->ChainPosition() != static_cast<int16_t>(chainPosition))
            continue;
        view->AddRef();
        return view;
    }
    return nullptr;
}
