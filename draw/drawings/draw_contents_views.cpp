// The drawing's views: listing and iterating them, making views for containers and windows,
// invalidating them, the handle size and default position they give, opening the drawing in a
// window of its own; and the drawing's selections in its views.
#include "components/kernel/container_views.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/lists/fixed_list.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "core/kernel/temp_ref.h"
#include "draw/drawings/draw_tool.h"
#include "ui/component_views/mivo_view.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_info_window.h"
#include "draw/drawings/draw_object_bounds.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/draw_object.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"
#include "ui/views/view_list.h"
#include "ui/views/windows/window.h"
#include "ui/views/window_target_hold.h"

#include <algorithm>
#include <climits>

namespace {

// A new view is this large (8000.0 square) unless a size is given.
constexpr Fixed kDefaultViewSide = 8000 * kFixedOne;
// A free view of the whole drawing reaches this far beyond its objects, and is at least this
// large (20.0).
constexpr Fixed kFreeViewMargin = 20 * kFixedOne;
// Half the band invalidated around a line.
constexpr Fixed kLineBandHalf = kFixedOne;

// Filter for the iterator GetViewsIterator makes. A view that is not a CDrawView matches no kind,
// and neither does any CDrawView when the kind is something other than open or contents.
bool ViewOfKind(CObject* element, uint32_t kind) {
    if (!CObject::IsA(element, kCDrawViewClassTag)) return false;
    const auto* view = static_cast<CDrawView*>(element);
    if (kind == kDrawViewKindOpen) return view->IsOpenView();
    if (kind == kDrawViewKindContents) return !view->IsOpenView();
    return false;
}

} // namespace

// ---- views ----

void CDrawContents::AddView(CDrawView* view) {
    // viewsField holds either one view or a list of views, and kDrawingViewList tells which. The
    // helper may change the form, so it gets a local copy of the bit, which is written back
    // afterwards.
    bool isList = drawingFlags & kDrawingViewList;
    if (!view || ViewsFindView(viewsField, isList, view)) return;
    ViewsAddView(&viewsField, &isList, view, false);
    if (isList) drawingFlags |= kDrawingViewList;
    // Only the step from no views to the first one recalculates the used size. The flag is set
    // before the call, so the calculation already sees a drawing with views.
    if (!(drawingFlags & kDrawingHasViews)) {
        drawingFlags |= kDrawingHasViews;
        RecalcUsedSize(nullptr, 0, false);
    }
}

void CDrawContents::RemoveView(CDrawView* view) {
    bool isList = drawingFlags & kDrawingViewList;
    // A null view, or one the drawing does not hold, leaves both flags as they are.
    if (!view || !ViewsRemoveView(&viewsField, &isList, view, false)) return;
    if (!isList) drawingFlags &= ~kDrawingViewList;
    // With the last view gone the flag falls too, so the next AddView counts as a first view again
    // and recalculates the used size.
    if (!viewsField) drawingFlags &= ~kDrawingHasViews;
}

// Cuts the drawing loose from its views: each is told to detach while the field is still intact,
// and only then are the field and its flags cleared.
void CDrawContents::DetachViews() {
    {
        // The inner block ends the iterator's life before the list it walks is released.
        TDrawViewsIterator views(this);
        CDrawView* view = nullptr;
        while (views.Next(&view))
            view->DetachContents();
    }
    // Only a list is released here. A single view stored directly in the field is not, so the bit
    // must be tested before it is cleared below.
    if (viewsField && (drawingFlags & kDrawingViewList)) viewsField->Release();
    viewsField = nullptr;
    drawingFlags &= ~(kDrawingViewList | kDrawingHasViews);
}

// Answers null for a drawing without views, so callers must test the result. The kind filters only
// when `which` is null and the kind is not 0; otherwise the iterator walks all the views.
TIterator* CDrawContents::GetViewsIterator(const TValue* which, uint32_t kind) {
    if (!viewsField) return nullptr;
    const bool isList = drawingFlags & kDrawingViewList;
    if (!which && kind) return new TViewsIterator(viewsField, isList, &ViewOfKind, kind);
    return new TViewsIterator(viewsField, isList);
}

// The first open view that is visible on screen; an open view that is hidden is passed over. The
// cast relies on IsOpenView telling a COpenDrawView.
COpenDrawView* CDrawContents::GetOpenView() {
    TDrawViewsIterator views(this);
    CDrawView* view = nullptr;
    while (views.Next(&view))
        if (view->IsOpenView() && view->VisibleOnScreen()) return static_cast<COpenDrawView*>(view);
    return nullptr;
}

CView* CDrawContents::CreateView(uint32_t kind, int32_t containerSlot,
                                 XDrawViewController* controller, const TPoint* size,
                                 CWindow* window) {
    // Without a size the rectangle is 8000.0 by 8000.0 from the origin; with one, both sides come
    // from it.
    const TRect rect(0, 0, size ? size->x : kDefaultViewSide, size ? size->y : kDefaultViewSide);
    const int16_t slot = static_cast<int16_t>(containerSlot);
    // A view of the drawing for the slot that no container holds is taken again. A window's
    // selection views are the window's to recycle; windows keep none for a drawing yet.
    // A window's open view is the window's own: a view of another window is never taken.
    if (!window && !controller) {
        // A recycled view is already in viewsField, so it is only resized and returned without
        // AddView.
        if (CMivoView* reused =
                ViewsRecycleView(viewsField, drawingFlags & kDrawingViewList, slot, 0)) {
            reused->Resize(rect.left, rect.top, rect.right, rect.bottom, CView::kMoveNoRedraw);
            return reused;
        }
    }
    CDrawView* view = nullptr;
    if (kind == kDrawViewKindOpen) {
        // The open view takes no rectangle in its constructor, so it is sized right after; the
        // plain view gets its rectangle when constructed.
        view = new COpenDrawView(document, this, controller, slot);
        view->Resize(rect.left, rect.top, rect.right, rect.bottom, CView::kMoveNoRedraw);
    } else {
        view = new CDrawView(document, this, slot, nullptr, &rect);
    }
    // Entering the view here is what makes later invalidations and DetachViews reach it.
    AddView(view);
    return view;
}

int32_t CDrawContents::CreateViewMsg(TMessage*, const TAddress* container, uint32_t kind,
                                     const TPoint* size, CWindow* window, CView** out) {
    // Without a place for the result no view is made, and the answer is still 0.
    if (!out) return 0;
    if (kind != kDrawViewKindFree) {
        int32_t slot = 0;
        // The address is resolved to a slot only when the drawing has containers of its own and is
        // not aggregated into another component. Otherwise the slot stays 0.
        if (container && !AggregatingContainer() && Containers())
            slot = CContainers::ResolveAddr(Containers(), container);
        *out = CreateView(kind, slot, nullptr, size, window);
        return 0;
    }
    TPoint extent;
    if (size) {
        extent = *size;
    } else {
        TPoint topLeft, bottomRight;
        GetDrawObjectsBounds(this, &topLeft, &bottomRight, 0);
        auto axis = [](Fixed edge) {
            // The sum is taken in 64 bits so that an edge near the limit of Fixed cannot overflow
            // before it is clamped. An edge at 300.0 gives 320.0, one at -50.0 gives -30.0 and is
            // raised to 20.0, and one at 7990.0 gives 8010.0 and is cut to 8000.0.
            const int64_t grown = int64_t{edge} + kFreeViewMargin;
            return static_cast<Fixed>(
                std::clamp<int64_t>(grown, kFreeViewMargin, kDefaultViewSide));
        };
        extent = TPoint(axis(bottomRight.x), axis(bottomRight.y));
    }
    // With no window and no controller CreateView may hand back a recycled view, and a new one has
    // the default size. The Resize that follows gives either of them the extent worked out above.
    CView* view = CreateView(kDrawViewKindOpen, 0, nullptr, nullptr, nullptr);
    view->Resize(0, 0, extent.x, extent.y, CView::kMoveNoRedraw);
    *out = view;
    return 0;
}

void CDrawContents::InvalidateViews(const TRect* rects, int32_t count) {
    // While a change is open, the publishers and the info window are left alone as well, not just
    // the views.
    if (drawingFlags & kDrawingChangeOpen) return; // the change invalidates at its end
    ViewsInvalidate(viewsField, drawingFlags & kDrawingViewList, rects, count);
    if (drawingFlags & kDrawingHasPublishers) MarkPublishersChanged(rects, count);
    // What changed on screen may be where the info window's objects lie.
    DrawInfoDrawingChanged(this);
}

// Marks the section of each publisher whose area meets one of the rectangles, so that the section
// counts as changed.
void CDrawContents::MarkPublishersChanged(const TRect* rects, int32_t count) {
    CMivoDocument* document = MivoDocument();
    // Without a section list no publisher's section can be there to mark.
    CSectionList* sections = document ? document->ExistingSectionList() : nullptr;
    if (!sections) return;
    for (const TDrawPublisher& publisher : Publishers()) {
        // No rectangles means the whole drawing changed, so each publisher counts as met without a
        // test. Otherwise the loop below stops at the first rectangle that meets the area.
        bool met = !rects || count <= 0;
        for (int32_t i = 0; !met && i < count; ++i)
            met = publisher.area.Intersects(rects[i]);
        if (met) sections->SetDirty(publisher.section);
    }
}

// Invalidates a band 2.0 wide around a guide position: a vertical line at 100.0 gives 99.0 to
// 101.0. The band runs the full length of the view's own bounds, so it is worked out afresh for
// each view.
void CDrawContents::InvalidateViewsForLine(Fixed position, bool vertical) {
    TDrawViewsIterator views(this);
    CDrawView* view = nullptr;
    while (views.Next(&view)) {
        const TRect bounds = view->Bounds();
        const TRect band = vertical ? TRect(position - kLineBandHalf, bounds.top,
                                            position + kLineBandHalf, bounds.bottom)
                                    : TRect(bounds.left, position - kLineBandHalf, bounds.right,
                                            position + kLineBandHalf);
        view->Invalidate(nullptr, &band, 1);
    }
}

// Proposes a top left corner that centres an object of the given size in the part of the first
// visible view that its window shows. With no visible view the position stays at 0, 0.
void CDrawContents::DefaultObjPosition(const TPoint& size, TPoint* position) {
    if (!position) return;
    *position = TPoint(0, 0);
    TDrawViewsIterator views(this);
    CDrawView* view = nullptr;
    CView* shown = nullptr;
    while (!shown && views.Next(&view))
        if (view->VisibleOnScreen()) shown = view;
    if (!shown) return;
    // The view's frame on the desktop, within the visible area of its window.
    TRect frame;
    shown->SizeInfo(CView::kSizeFrame, &frame);
    TPoint corners[2] = {TPoint(frame.left, frame.top), TPoint(frame.right, frame.bottom)};
    // The frame is in the coordinates of the view's super view, so it is that view which converts
    // it. A view without one keeps its corners unconverted.
    if (CView* super = shown->SuperView()) super->LocalToGlobal(corners, nullptr, 2);
    TRect area(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    if (CView* window = shown->Window()) {
        TRect visible;
        window->SizeInfo(CView::kSizeExtent, &visible);
        TPoint seen[2] = {TPoint(visible.left, visible.top), TPoint(visible.right, visible.bottom)};
        if (CView* super = window->SuperView()) super->LocalToGlobal(seen, nullptr, 2);
        // View and window are compared in global coordinates; the larger left and top and the
        // smaller right and bottom leave their common part.
        area.left = std::max(area.left, seen[0].x);
        area.top = std::max(area.top, seen[0].y);
        area.right = std::min(area.right, seen[1].x);
        area.bottom = std::min(area.bottom, seen[1].y);
    }
    TPoint centre(area.left + (area.right - area.left) / 2,
                  area.top + (area.bottom - area.top) / 2);
    // The centre goes back into the shown view's coordinates, since the position is meant for the
    // drawing and not the desktop.
    shown->GlobalToLocal(&centre, nullptr, 1);
    // With the centre at 300.0 a width of 100.0 starts at 250.0. With the centre at 20.0 it would
    // start at -30.0, so it is held at 0.
    position->x = std::max<Fixed>(centre.x - size.x / 2, 0);
    position->y = std::max<Fixed>(centre.y - size.y / 2, 0);
}

void CDrawContents::GetHandleSize(Fixed size, TPoint* out) const {
    if (!out) return;
    if (!viewsField) {
        *out = TPoint(size, size);
        return;
    }
    // INT32_MIN stands for "no view asked yet". Each axis keeps its own maximum, so the result may
    // take its width from one view and its height from another.
    TPoint largest(INT32_MIN, INT32_MIN);
    TDrawViewsIterator views(this);
    CDrawView* view = nullptr;
    while (views.Next(&view)) {
        TPoint p;
        view->GetHandleSize(size, &p);
        largest.x = std::max(largest.x, p.x);
        largest.y = std::max(largest.y, p.y);
    }
    *out = largest.x == INT32_MIN ? TPoint(size, size) : largest;
}

int32_t CDrawContents::Open(TMessage* message, const TValue* token, int16_t mode) {
    // A null token is accepted as meaning this drawing; a token that is given must name it.
    if (token) TToken::Verify(token)->VerifyIsObj(this);
    if (!(ComponentFlags() & kCompOpenable)) return kStatusDrawNotOpenable;
    // The drawing's own window, as every component opens one: brought to the front when it is
    // open already.
    return OpenMsg(message, token, mode);
}

// ---- selections ----

CDrawSelection* CDrawContents::GetSelection(CActor* actor) {
    CContextTarget* target = nullptr;
    uint16_t flags = 0;
    if (CObject::IsA(actor, kCViewClassTag))
        target = static_cast<CView*>(actor)->DispatchTargetObject(&flags);
    else if (CObject::IsA(actor, kCContextTargetClassTag))
        target = static_cast<CContextTarget*>(actor);
    CSelection* selection = target ? target->GetSelection(this) : nullptr;
    return CObject::IsA(selection, kCDrawSelectionClassTag)
               ? static_cast<CDrawSelection*>(selection)
               : nullptr;
}

CDrawSelection* CDrawContents::GetOrCreateSelection(CDrawView* view) {
    if (!view) return nullptr;
    TWindowTargetHold target(view);
    CSelection* found = target.Find(this);
    // A window that closed meanwhile keeps no selection.
    if (!target.Open()) return nullptr;
    // A selection of another class already set for this drawing is not replaced: the caller gets
    // null.
    if (found)
        return CObject::IsA(found, kCDrawSelectionClassTag) ? static_cast<CDrawSelection*>(found)
                                                            : nullptr;
    // The new selection starts with the reference of its creator, which each path below must give
    // up exactly once.
    auto* selection =
        new CDrawSelection(this, this, view->ContainerNumber(), view, target.Get(), 0);
    bool kept = false;
    try {
        kept = target.Set(selection, 0);
    } catch (...) {
        selection->Release();
        throw;
    }
    // The target holds the selection now; without its hold (or its window) the selection is
    // not kept.
    if (selection->RefCount() <= 1 || !kept) {
        selection->Release();
        return nullptr;
    }
    // From here the target's reference alone keeps the selection alive. The caller gets a borrowed
    // pointer and must not release it.
    selection->Release();
    return selection;
}

// Index 0 empties each drawing selection; any other index takes just that object out.
// UnGroupHandler calls this before it deletes the group, while the index still names it.
void CDrawContents::RemoveFromAllSelections(int32_t objectIndex) {
    for (CMivoSel* s = Selections(); s; s = s->NextSelection()) {
        // The chain can hold selections of other classes, which have no object indexes to remove.
        if (!CObject::IsA(s, kCDrawSelectionClassTag)) continue;
        auto* selection = static_cast<CDrawSelection*>(s);
        if (objectIndex)
            selection->RemoveFromSelection(objectIndex);
        else
            selection->DeSelect(0);
    }
}

// Builds an index list from a selection. Flags of 0 copy its primitive entries as they stand,
// hidden objects included; any flag switches to the selected objects, without the hidden ones.
CList32* CDrawContents::PrimitiveSelection(CDrawSelection* selection, uint16_t flags) {
    if (!selection) return nullptr;
    CList32* entries = selection->PrimitiveSelection();
    std::vector<int32_t> values;
    if (flags == 0) {
        for (int32_t k = 1; k <= entries->Count(); ++k)
            values.push_back(entries->At(k));
        return NewIndexList(values);
    }
    for (const int32_t index : selection->Selected()) {
        TDrawObjHeader head{};
        if (!ObjectHead(index, &head) || (head.flags & kDrawObjHidden)) continue;
        values.push_back(index);
        // Members follow directly behind their group. With group 7 holding 2 and 3, and object 5
        // selected after it, the list is 7, 2, 3, 5, and sorted it is 2, 3, 5, 7. Nothing removes
        // an index that comes in twice.
        if (flags & kPrimitiveSelMembers) {
            const std::vector<int32_t> members = GroupMembers(index, true);
            values.insert(values.end(), members.begin(), members.end());
        }
    }
    if (flags & kPrimitiveSelSorted) std::sort(values.begin(), values.end());
    return NewIndexList(values);
}

// ---- contents views ----

Fixed CDrawContents::ObjectMargin(uint32_t tag, uint32_t reference) {
    TValue value;
    ReadProperty(tag, reference, &value);
    // A margin of any other type is not a length: it counts as none.
    if (value.typeId != kTypeVerticalLength && value.typeId != kTypeHorizontalLength &&
        value.typeId != kTypeFixed)
        return 0;
    // The payload is cut to its low 32 bits and then read as signed, so a negative length keeps
    // its sign.
    return static_cast<Fixed>(static_cast<uint32_t>(value.payload));
}

// The rectangle left for an object's contents: the tool's extent, less the border, less the
// margins. Without a tool the stored bounds are used uncut.
TRect CDrawContents::ContentsFrame(int32_t index, const TDrawObjHeader& head) {
    CDrawTool* tool = GetPrimitiveToolClass(index);
    if (!tool) return head.bounds;
    TRect frame = tool->Extend(this, index);
    THandle handle;
    // The object's data is held just long enough to read the border colour, and must be released
    // with the same index and handle.
    GetObjectData(index, &handle, nullptr, false);
    const int16_t border = tool->GetBorderColorIndex(&handle);
    ReleaseObjectData(index, &handle, false);
    frame.Inset(CDrawTool::BorderInset(this, border));
    // The flag spares the property lookup for objects without such a margin. A vertical margin of
    // 10.0 moves the top and the bottom in by 10.0 each; the horizontal one below does the same
    // for the sides.
    if (head.flags & kDrawObjVerticalMargin)
        frame.Inset(0, ObjectMargin(kPropVerticalMargin, head.ownReference));
    if (head.flags & kDrawObjHorizontalMargin)
        frame.Inset(ObjectMargin(kPropHorizontalMargin, head.ownReference), 0);
    return frame;
}

// Has a tenant make a view of itself and fits that view to the object holding the tenant. Null is
// returned when the index, the object or the tenant's answer fails.
CView* CDrawContents::CreateContentsView(int32_t tenantIndex, CWindow* window) {
    // Tenant numbers start at 1, and a number within the count may still be an unused entry, hence
    // the ElementValid test.
    if (!tenants || tenantIndex < 1 || tenantIndex > tenants->Count() ||
        !tenants->ElementValid(tenantIndex))
        return nullptr;
    int32_t reference = 0;
    // The tenant entry stores an object reference, not an index, so it goes through GetRefObject
    // before the object can be read.
    tenants->GetAt(tenantIndex, &reference);
    const int32_t index = GetRefObject(reference);
    TDrawObjHeader head{};
    if (index < 1 || !ObjectHead(index, &head)) return nullptr;
    TMatrix matrix;
    GetTransformation(head.transformation, &matrix);
    const TRect frame = ContentsFrame(index, head);

    const TAddress container = tenants->TenantAddress(tenantIndex);
    // This value, and those for the size and the result, carry the addresses of locals. They must
    // stay in scope until SendMsgToTenant has returned.
    TValue containerValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&container));
    TPoint size = ExtentSize(frame);
    TValue sizeValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&size));
    CView* view = nullptr;
    TValue out(kTypeViewResult, reinterpret_cast<uintptr_t>(&view));
    // The window is a whole pointer: it goes in as a value, not as 32-bit data.
    TValue windowValue(kTypeViewWindow, reinterpret_cast<uintptr_t>(window));
    // The 5 is the number of elements that follow and must be kept in step with them. The view
    // kind goes in as a type and a 32-bit number; the other four are pointers to a TValue.
    TMessage message(kMsgCreateView, this, 0, 5, kElemNewTenantAddress, kEncodeCopy,
                     &containerValue, kElemViewKind, kEncode32, kTypeTag, kDrawViewKindContents,
                     kElemContNewExtent, kEncodeCopy, &sizeValue, kElemViewWindow, kEncodeCopy,
                     &windowValue, kElemViewResult, kEncodeCopy, &out);
    // A handler may fail after it has written a view; that view is released here. A failure
    // without a view falls through to the null test below.
    if (tenants->SendMsgToTenant(tenantIndex, &message) < 0 && view) {
        view->Release();
        return nullptr;
    }
    if (!view) return nullptr;

    view->MoveTo(TPoint(frame.left, frame.top), 0);
    CDrawView::MapContentsView(view, frame, matrix, head.flags & kDrawObjOverlapped);
    // The background ink can be set only on a CMivoView; a tenant may answer with another class,
    // which is returned without it.
    if (CObject::IsA(view, kCMivoViewClassTag))
        static_cast<CMivoView*>(view)->SetInk(CDrawTool::GetBackgroundInk(this, index));
    return view;
}

// ---- selecting through the views ----

namespace {

// Select: a part code of the small text's names, of the drawing as a whole (select all), and
// the message that selects all in a selection.
constexpr uint32_t kTypeNamePartCode = 0x1499000;
constexpr uint32_t kTypeSelectAllPartCode = 0x1501000;
// TargetObjects answers the same number for an index out of range, and UnGroup uses the number of
// kStatusNoSuchPublisher for an object that is no group. Such a status can only be read together
// with the message it answers.
constexpr int32_t kStatusNotThisDrawing = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusNoSuchPart = static_cast<int32_t>(0x8007D058);
constexpr int32_t kStatusNoSuchPublisher = static_cast<int32_t>(0x8007D038);

// The area of an object to bring into sight: its bounds (the drawing's object is `data`).
bool ObjectShape(int32_t slot, int16_t, const TPipeElement*, CObject* object, uint32_t data,
                 TPoint shape[4]) {
    // Works as a callback of AcquireView: `data` is the object index that GetSelection passed
    // along, and only slot 0 with a drawing has a shape to give.
    if (slot != 0 || !CObject::IsA(object, kCDrawContentsClassTag)) return false;
    TDrawObjHeader head{};
    if (!static_cast<CDrawContents*>(object)->ObjectHead(static_cast<int32_t>(data), &head))
        return false;
    const TRect& r = head.bounds;
    // The corners run round the rectangle from the top left by way of the top right.
    shape[0] = {r.left, r.top};
    shape[1] = {r.right, r.top};
    shape[2] = {r.right, r.bottom};
    shape[3] = {r.left, r.bottom};
    return true;
}

} // namespace

// Finds the view that shows the object, then the selection in it. `create` governs only the view:
// once a view is found, a missing selection is made either way.
CDrawSelection* CDrawContents::GetSelection(int32_t objectIndex, bool create, CWindow* window) {
    // An aggregated drawing is shown where its holder is (a page in its layout's view).
    TValue holder;
    if (aggrContainer) {
        const int32_t status =
            aggrContainer->GetProperty(kPropHolderToken, &holder, nullptr, false);
        if (status < 0) ThrowError(status);
    }
    // The token points into `holder`, which must therefore outlive the AcquireView call. Without a
    // holder the call gets null.
    auto* holderToken =
        const_cast<TToken*>(TToken::IsToken(&holder) ? TToken::Verify(&holder) : nullptr);
    // The reference to the view is dropped when this method returns; the selection does not depend
    // on it, since the window's target holds it.
    TempRef<CObject> view(AcquireView(nullptr, nullptr, &ObjectShape, this,
                                      static_cast<uint32_t>(objectIndex), create, holderToken,
                                      window));
    if (!CObject::IsA(view.Get(), kCDrawViewClassTag)) return nullptr;
    return GetOrCreateSelection(static_cast<CDrawView*>(view.Get()));
}

int32_t CDrawContents::Select(TMessage*, const TValue* token, const TValue* windowToken,
                              uint32_t mode) {
    const TToken* named = token ? TToken::Verify(token) : nullptr;
    // A missing token, or one naming another object, throws; the other failures below come back as
    // a status.
    if (!named || **named != this) ThrowError(kStatusNotThisDrawing);
    const TValue* code = named->PartCode();
    int32_t index = 0;
    int16_t part = 0;
    uint16_t subPart = 0;
    if (ResolvePartCode(code, &index, &part, &subPart)) {
        CWindow* window = nullptr;
        // A window token that names something other than a window is ignored, and the view is then
        // looked for without a given window.
        if (const TToken* w = windowToken ? TToken::Verify(windowToken) : nullptr)
            if (CObject::IsA(**w, kCWindowClassTag)) window = static_cast<CWindow*>(**w);
        CDrawSelection* selection = GetSelection(index, true, window);
        // Index 0 is the drawing as a whole: its view and selection are brought about, but what is
        // selected stays as it was.
        if (!selection || index == 0) return 0;
        // Several Select messages of one command add up.
        if (!CUIThread::TestStateFlagInCur(kUIStateSelectionsAddUp)) {
            // Only the first Select clears the old selection and sets the flag. Selecting object 3
            // and then object 5 in one command leaves both selected.
            selection->DeSelect(0);
            CUIThread::SetStateFlagInCur(kUIStateSelectionsAddUp);
        }
        // A member of a group cannot be selected alone here: its outermost group takes its place.
        if (const int32_t group = GetTopLevelGroup(index)) index = group;
        if (part < 1) {
            selection->AddToSelection(index);
        } else {
            const TValue on(kTypeBoolean, 1);
            // Handle editing is switched on before the handle is added. Part numbers from 1 up
            // name handles; anything lower selects the whole object.
            selection->SetProperty(kPropDrawSelEditHandles, &on, nullptr);
            selection->AddHandleToSelection(index, part);
        }
        // Mode 0 and the plain mode leave the selection's present mode untouched.
        if (mode != 0 && mode != kSelectModePlain) selection->SetSelectMode(mode);
        return 0;
    }
    // An unresolved code that leaves a negative index names a publisher and is dealt with further
    // down; any other is a select-all code or names nothing.
    if (index >= 0) {
        if (!code) return kStatusNoSuchPart;
        if (code->Type() == kTypeSelectAllPartCode) {
            if (Count() == 0) return 0;
            // Object 1 serves to find a view for the whole drawing; the test before it makes sure
            // that there is one.
            CDrawSelection* selection = GetSelection(1, true, nullptr);
            if (!selection) return 0;
            TMessage all(kMsgSelectAll, this);
            return selection->Message(&all);
        }
        // The names belong to the drawing's small text, which this drawing does not keep.
        if (code->Type() == kTypeNamePartCode) return kStatusNotThisDrawing;
        return kStatusNoSuchPart;
    }
    // No view is created for a publisher, so without one already there the answer is
    // kStatusNoSuchPublisher.
    CDrawSelection* selection = GetSelection(1, false, nullptr);
    CList* list = GetPropertyList(kPublishersListKey);
    // Publishers are numbered by negated list position, so -4 is element 4. INT32_MIN is ruled out
    // first because it has no positive counterpart and negating it would overflow.
    if (!selection || !(drawingFlags & kDrawingHasPublishers) ||
        !CObject::IsA(list, kCFixedListClassTag) || index == INT32_MIN ||
        !static_cast<CFixedList*>(list)->ElementValid(-index))
        return kStatusNoSuchPublisher;
    selection->DeSelect(0);
    selection->SelectPublisher(index);
    return 0;
}
