/*
 * Shows a drawing in a view: it paints the objects, guides and selection handles, tests handle
 * hits, and works out how far points snap. Display prepares the focus and calls DrawObjects, which
 * hands the visible objects to their tools, or to DrawFrameObject where a tenant's view shows
 * inside the object; the text being edited, the guides and the handle marks then go on top. The
 * state of a container, with one reference to its contents view, is found by container number.
 * DetachContents can clear the drawing pointer while the view lives on, so drawing code tests it
 * again after painting the objects.
 */
#include "draw/drawings/draw_view.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/document_access.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/lists/var_list.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_guide_adjuster.h"
#include "draw/drawings/draw_hit_hiliters.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_obj_iterator.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_tool.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "product/mivo_app.h"
#include "core/services/class_factory.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cstring>
#include <vector>

TClass CDrawView::sClass(kCDrawViewClassTag, kCMivoViewClassTag, 0, &CDrawView::RegisterClass);

namespace {

// The filter given to TDrawViewsIterator. It lets only draw views through, which is what makes the
// static_cast in Next valid.
bool IsDrawView(CObject* element, uint32_t) {
    return CObject::IsA(element, kCDrawViewClassTag);
}

// How far a device pixel below 1.0 grows towards 1.0 for the handle hit size (5 %).
constexpr Fixed kHitSizeGrowth = 3277;
// 3.0 in 16.16 fixed point: the reach of a handle hit to either side of the handle's centre, in
// device pixels.
constexpr Fixed kHandleHitPixels = 0x30000;

// Gives null for a view of another class, so callers can skip the ink, mapping and flag calls that
// only a CMivoView has.
CMivoView* AsMivoView(CView* view) {
    return CObject::IsA(view, kCMivoViewClassTag) ? static_cast<CMivoView*>(view) : nullptr;
}

// Multiplies two 16.16 values in 64 bits, so the product cannot overflow before the shift. Adding
// 0x8000 rounds to the nearest unit: 0x8000 * 3277 (0.5 * 0.05) gives 1639, where plain truncation
// would give 1638.
Fixed RoundedMul(Fixed a, Fixed b) {
    return static_cast<Fixed>((int64_t{a} * b + 0x8000) >> 16);
}

} // namespace

// Registers with the drawing when one is given; a view made without one is registered by
// AttachContents. The frame is optional too, and without it the size is left as the base class set
// it.
CDrawView::CDrawView(const CObject* home, CDrawContents* contents, int16_t containerSlot, CObject*,
                     const TRect* frame)
    : CMivoView(home, containerSlot), contents(contents) {
    if (frame) SetSize(frame->left, frame->top, frame->right, frame->bottom);
    if (contents) contents->AddView(this);
}

void CDrawView::AttachContents(CDrawContents* drawing) {
    contents = drawing;
    if (contents) contents->AddView(this);
}

// Gives back the references this view holds: the piece and the contents view of each container.
// The drawing is told last, and only if DetachContents has not already cleared the pointer.
CDrawView::~CDrawView() {
    if (piece) piece->Release();
    for (TContainerState& state : containers)
        if (state.contentsView) state.contentsView->Release();
    if (contents) contents->RemoveView(this);
}

// The hit size and the gravity are both derived from the device pixel, so both caches must be
// dropped here; otherwise handles and snapping would keep the reach of the former zoom.
void CDrawView::SetDevicePointSize(const TPoint& size) {
    devicePoint = size;
    hitSizeCached = false;
    gravityCached = false;
}

void CDrawView::GetHandleHitSize(TPoint* out) {
    if (!hitSizeCached) {
        auto axis = [](Fixed d) {
            if (d < kFixedOne) d += RoundedMul(kFixedOne - d, kHitSizeGrowth);
            return RoundedMul(d, kHandleHitPixels);
        };
        hitSize = TPoint(axis(devicePoint.x), axis(devicePoint.y));
        hitSizeCached = true;
    }
    if (out) *out = hitSize;
}

// Scales a size in device pixels to drawing units, without the growth that GetHandleHitSize
// applies: size 5.0 at a pixel of 0.5 gives 2.5.
void CDrawView::GetHandleSize(Fixed size, TPoint* out) const {
    if (out) *out = TPoint(RoundedMul(devicePoint.x, size), RoundedMul(devicePoint.y, size));
}

// The hit area is a box around the handle whose edges count as hits. With a reach of 3.0, a handle
// at (10, 10) is hit from 7 to 13 on both axes. The box is written to out only on a hit.
bool CDrawView::HitTestHandle(const TPoint& handle, const TPoint& where, TRect& out) {
    TPoint h;
    GetHandleHitSize(&h);
    // The differences are taken in 64 bits, because two Fixed coordinates far apart could overflow
    // 32 bits and pass for a near hit.
    const int64_t dx = int64_t{where.x} - handle.x;
    const int64_t dy = int64_t{where.y} - handle.y;
    if (dx < -h.x || dx > h.x || dy < -h.y || dy > h.y) return false;
    out = TRect(handle.x - h.x, handle.y - h.y, handle.x + h.x, handle.y + h.y);
    return true;
}

// Null rects mean the whole view. That state absorbs the recorded rectangles and further ones
// until Validate resets it, so the list does not grow for areas already covered. The base class is
// told in either case.
void CDrawView::Invalidate(IFocus* focus, const TRect* rects, int32_t count) {
    if (!rects) {
        wholeInvalid = true;
        invalid.clear();
    } else if (!wholeInvalid) {
        invalid.insert(invalid.end(), rects, rects + std::max(count, 0));
    }
    CMivoView::Invalidate(focus, rects, count);
}

void CDrawView::Validate() {
    invalid.clear();
    wholeInvalid = false;
}

// Finds the container's state or appends a fresh one, so setters can store values before the
// container has a view. Use ContainerState for a lookup that must not add an entry.
CDrawView::TContainerState& CDrawView::StateOf(int16_t container) {
    for (TContainerState& state : containers)
        if (state.container == container) return state;
    containers.push_back(TContainerState{});
    containers.back().container = container;
    return containers.back();
}

const CDrawView::TContainerState* CDrawView::ContainerState(int16_t container) const {
    for (const TContainerState& state : containers)
        if (state.container == container) return &state;
    return nullptr;
}

// The flag on the shown view is the inverse of the stored one: an overlapped container is not
// uncovered.
void CDrawView::SetContainerOverlap(int16_t container, bool overlapped) {
    TContainerState& state = StateOf(container);
    state.overlapped = overlapped;
    if (CMivoView* shown = AsMivoView(state.contentsView))
        shown->SetMivoViewFlags(kMivoViewUncovered, !overlapped);
}

// The geometry is stored even when there is no contents view; an existing view is resized first
// and then given its mapping.
void CDrawView::MapContainer(int16_t container, const TRect& rect, const TSMatrix& mapping,
                             bool covered) {
    TContainerState& state = StateOf(container);
    state.rect = rect;
    state.mapping = mapping;
    state.covered = covered;
    if (!state.contentsView) return;
    state.contentsView->Resize(rect.left, rect.top, rect.right, rect.bottom, 0);
    MapContentsView(state.contentsView, rect, mapping, covered);
}

void CDrawView::SetContainerInk(int16_t container, const RInk& ink) {
    TContainerState& state = StateOf(container);
    state.ink = ink;
    if (CMivoView* shown = AsMivoView(state.contentsView)) shown->SetInk(ink);
}

// The mapping is set about the middle of the frame: half the extent is added to the left and top
// edges, so a frame from 10 to 110 across has its centre at 60. Views that are not a CMivoView
// have no such mapping and are left alone.
void CDrawView::MapContentsView(CView* view, const TRect& frame, const TSMatrix& mapping,
                                bool covered) {
    CMivoView* shown = AsMivoView(view);
    if (!shown) return;
    const TPoint size = CDrawContents::ExtentSize(frame);
    shown->SetMapping(mapping, TPoint(frame.left + size.x / 2, frame.top + size.y / 2));
    shown->SetMivoViewFlags(kMivoViewUncovered, !covered);
}

// With create false this is a plain lookup. Otherwise a missing view is asked of the drawing and
// stored, so the next call finds the same one. The answer carries no reference for the caller: the
// one held belongs to the container's state. Null means that there is no view and none could be
// made.
CView* CDrawView::GetContentsView(int16_t container, bool create) {
    for (TContainerState& state : containers)
        if (state.container == container && state.contentsView) return state.contentsView;
    if (!create || !contents) return nullptr;
    // The tenant makes the view for the window this view is shown in.
    CView* shownIn = Window();
    CView* made = contents->CreateContentsView(container, CObject::IsA(shownIn, kCWindowClassTag)
                                                              ? static_cast<CWindow*>(shownIn)
                                                              : nullptr);
    if (made) SetContentsView(container, made);
    return made;
}

// Takes over the caller's reference to the new view; no AddRef is done here. Null just removes the
// old view, and setting the view that is already there changes nothing.
void CDrawView::SetContentsView(int16_t container, CView* view) {
    TContainerState& state = StateOf(container);
    if (state.contentsView == view) return;
    if (CView* old = state.contentsView) {
        // Cleared before the sub-view is removed, so that a lookup made during the removal does
        // not find a view on its way out.
        state.contentsView = nullptr;
        RemoveSubView(old, 0);
        old->Release();
    }
    state.contentsView = view;
    // A sub-view of this view: its focus, window and visibility are found through this view,
    // as the frame's contents need them for the mouse and the keys.
    if (view) AddSubView(view, nullptr, 0);
}

// Does nothing for a container without a view. The state itself stays, with its rectangle, mapping
// and ink.
void CDrawView::DeleteContentsView(int16_t container) {
    for (TContainerState& state : containers)
        if (state.container == container && state.contentsView) {
            CView* view = state.contentsView;
            state.contentsView = nullptr;
            RemoveSubView(view, 0);
            view->Release();
        }
}

CDrawSelection* CDrawView::GetAquiredSelection() {
    return contents ? contents->GetSelection(this) : nullptr;
}

// Creates the selection only when asked to by kAquireSelMake and a drawing is attached. The answer
// is the same constant either way, so it does not tell whether a selection exists.
int32_t CDrawView::AquireSel(uint16_t how) {
    if ((how & kAquireSelMake) && contents) contents->GetOrCreateSelection(this);
    return kDrawViewSelectionAnswer;
}

// After this the destructor no longer calls RemoveView, which would reach a drawing that has gone.
// The shown component must be compared before the pointer is cleared.
void CDrawView::DetachContents() {
    // A drawing that goes first is no longer what the view shows.
    if (contents && ShownComponent() == contents) SetShownComponent(nullptr);
    contents = nullptr;
}

// A null drawing gives the base iterator a null field, and so does not need a test by the caller.
TDrawViewsIterator::TDrawViewsIterator(const CDrawContents* contents)
    : TViewsIterator(contents ? contents->ViewsField() : nullptr,
                     contents && (contents->DrawingFlags() & kDrawingViewList), &IsDrawView) {}

bool TDrawViewsIterator::Next(CDrawView** out) {
    CObject* element = nullptr;
    if (!PlusPlus(&element)) return false;
    *out = static_cast<CDrawView*>(element);
    return true;
}

// A fallback for the two document tags: it acts only when the usual lookup has failed, which a
// negative answer shows. Once the document is added the failure becomes 0; in all other cases the
// given answer is passed on unchanged.
int32_t AnswerDrawingDocument(const CDrawContents* contents, uint32_t tag, TValue* out,
                              int32_t answer) {
    if (answer >= 0 || (tag != kPropDocument && tag != kPropDocumentObject) || !contents)
        return answer;
    CObject* document = DocumentObject(contents->MivoDocument());
    if (!document) return answer;
    out->AddToList(document, 0, true);
    return 0;
}

// The base class is asked first, since its answer is an argument of the call; the drawing's
// document is offered only if that fails.
int32_t CDrawView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    return AnswerDrawingDocument(contents, tag, out,
                                 CMivoView::GetProperty(tag, out, parameter, flag));
}

// Starts and ends the showing of a text edit view, which DrawTextEditView paints over the objects.
// Other tags go to the base class.
int32_t CDrawView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    switch (tag) {
    case kPropTextEditView: {
        CObject* object = value ? value->ObjectPayload() : nullptr;
        if (!CObject::IsA(object, kCViewClassTag)) return kStatusRefused;
        textEditView = static_cast<CView*>(object);
        // The edited text shows over its object's own background and covers nothing else.
        if (textEditView->IsA(kCMivoViewClassTag) && contents) {
            auto* text = static_cast<CMivoView*>(textEditView);
            // Index 0 means that the reference of the edited text leads to no object; the view
            // then keeps the ink it has.
            if (const int32_t index = contents->GetRefObject(contents->TextEditReference()))
                text->SetInk(CDrawTool::GetBackgroundInk(contents, index));
            text->SetMivoViewFlags(kMivoViewUncovered, true);
        }
        return 0;
    }
    case kPropTextEditEnd:
        // The view is forgotten before the session is closed, so a redraw caused by the closing no
        // longer paints it.
        textEditView = nullptr;
        if (CDrawSelection* selection = contents ? contents->GetSelection(this) : nullptr) {
            // The drawing's session is closed only when this view's own selection was editing.
            // Ending the edit in another view must not stop a session that belongs elsewhere.
            if (selection->TextEditing() && contents->TextEditSession())
                contents->SetTextEditSession(0, 0);
            selection->SetTextEditing(false);
        }
        return 0;
    default:
        return CMivoView::SetProperty(tag, value, parameter);
    }
}

// Returns the distance to move, not the moved points. ForcePointsTo is given a copy, so the
// caller's points stay as they were; with no points the distance is (0, 0).
TPoint CDrawView::MapToGrid(int32_t count, const TPoint* points, bool gridOnly) {
    TPoint forced(0, 0);
    if (!points || count <= 0) return forced;
    std::vector<TPoint> copy(points, points + count);
    ForcePointsTo(&forced, count, copy.data(), false, gridOnly);
    return forced;
}

// The two sources are members of this view and live as long as it does. The reference is therefore
// taken on the view itself, and ownCount is answered false.
IVLUnknown* CDrawView::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == RAVudoro::IID_IAcquireMouseLocationAdjuster) {
        if (ownCount) *ownCount = false;
        AddRef();
        return &adjusterSource;
    }
    if (iid == Sorvex::IID_IAcquireHitHiliter) {
        if (ownCount) *ownCount = false;
        AddRef();
        return &hiliterSource;
    }
    return CMivoView::DoAcquireInterface(iid, ownCount);
}

Sorvex::IHitHiliter* CDrawView::AcquireHitHiliter(Sorvex::IHiliteService* service,
                                                  const TValue* hit) {
    return MakeDrawHitHiliter(service, this, hit);
}

IVLUnknown* CDrawView::AcquireGuideAdjuster(CView* asking, bool inContainer, CView* reference,
                                            const TGUID& iid) {
    // The adjuster of the first enclosing view that offers one: the grid behind the guides.
    TempRef<RAVudoro::IAdjustMouseLocation> outer;
    // The search goes outwards and stops at the first adjuster obtained. A view that has the
    // interface but returns no adjuster does not end it.
    for (CView* v = SuperView(); v && !outer; v = v->SuperView()) {
        TempRef<RAVudoro::IAcquireMouseLocationAdjuster> acquirer(
            static_cast<RAVudoro::IAcquireMouseLocationAdjuster*>(
                v->AcquireInterface(RAVudoro::IID_IAcquireMouseLocationAdjuster)));
        if (acquirer)
            outer.Attach(
                static_cast<RAVudoro::IAdjustMouseLocation*>(acquirer->AcquireMouseLocationAdjuster(
                    asking, inContainer, reference, RAVudoro::IID_IAdjustMouseLocation)));
    }
    auto* adjuster = new XMouseLocationGuideAdjuster(this, asking, outer.Get());
    // The interface is acquired before the creating reference is released. In the reverse order
    // the adjuster would be destroyed before anyone else held it.
    IVLUnknown* answer = adjuster->AcquireInterface(iid);
    adjuster->Release();
    return answer;
}

// ==== gravity, magnets and guides ====

namespace {

// The gravity of a device pixel below 1.0: the mean of 3.0 and three pixels.
constexpr Fixed kGravityPixels = 0x30000;
// The mode of a tool's hit test of an object's body (its handles are tested apart).
constexpr uint16_t kHitModeBody = 0;
// The description a drawing shows while it is empty and unselected: string 4000, entry 1.
constexpr int16_t kDescriptionList = 4000;
constexpr int32_t kDescriptionEntry = 1;

// Works in 64 bits, so that the distance between any two Fixed values fits.
int64_t Distance(int64_t a, int64_t b) {
    return a > b ? a - b : b - a;
}

} // namespace

// How near a point must come to a guide or magnet to snap, cached until the device pixel changes.
// At a pixel of 1.0 or more it is three pixels; below, the mean of that and 3.0, so it shrinks
// more slowly than the zoom: a pixel of 0.5 gives (3.0 + 1.5) / 2 = 2.25. The result is always
// true.
bool CDrawView::GetGravity(TPoint* out) {
    if (!gravityCached) {
        auto axis = [](Fixed p) -> Fixed {
            const Fixed three = RoundedMul(p, kGravityPixels);
            if (p >= kFixedOne) return three;
            return static_cast<Fixed>((int64_t{kGravityPixels} + three) / 2);
        };
        gravity = TPoint(axis(devicePoint.x), axis(devicePoint.y));
        gravityCached = true;
    }
    if (out) *out = gravity;
    return true;
}

void CDrawView::AddMagneticPoint(const TPoint* points, int32_t count) {
    if (!points || count <= 0) return;
    magnets.insert(magnets.end(), points, points + count);
}

// Reads the drawing's guide list afresh on each call. Entries are numbered from 1 and the result
// keeps their order, so guide n stands at position n - 1. Without a drawing or a list of the
// expected class the result is empty.
std::vector<CDrawView::TGuide> CDrawView::Guides() const {
    std::vector<TGuide> guides;
    CList* list = contents ? contents->GetPropertyList(kListKeyGuides) : nullptr;
    if (!CObject::IsA(list, kCVarListClassTag)) return guides;
    auto* entries = static_cast<CVarList*>(list);
    for (int32_t k = 1; k <= entries->Count(); ++k) {
        uint8_t bytes[kExtendedGuideBytes] = {};
        uint32_t size = 0;
        entries->GetAt(k, bytes, sizeof bytes, &size);
        TGuide g{};
        if (size < static_cast<uint32_t>(kGuideBytes)) {
            g.flags = kGuideLocked; // keeps the numbering; hits nothing
            guides.push_back(g);
            continue;
        }
        // An entry holds the position in its first four bytes and the flags in the fifth; a colour
        // may follow after kGuideBytes. The bytes are copied because the buffer need not be
        // aligned for these types.
        std::memcpy(&g.position, bytes, 4);
        g.flags = bytes[4];
        // A guide stored without room for its colour has none.
        if (size < static_cast<uint32_t>(kExtendedGuideBytes))
            g.flags &= static_cast<uint8_t>(~kGuideOwnColour);
        else
            std::memcpy(&g.colour, bytes + kGuideBytes, sizeof g.colour);
        guides.push_back(g);
    }
    return guides;
}

// Improves the distance already in delta: a zero axis counts as not snapped yet, and another value
// is replaced only by a nearer one. Guides act on one axis and are tried before the magnets, which
// move both axes together.
void CDrawView::ForcePointsToDrawMagnets(TPoint* delta, int32_t count, const TPoint* points,
                                         bool noGuides) {
    if (!delta || !points || count <= 0) return;
    TPoint g;
    GetGravity(&g);
    if (!noGuides) {
        for (const TGuide& guide : Guides()) {
            const bool vertical = guide.flags & kGuideVertical;
            for (int32_t k = 0; k < count; ++k) {
                const int64_t at = vertical ? points[k].x : points[k].y;
                const int64_t reach = vertical ? g.x : g.y;
                if (Distance(at, guide.position) > reach) continue;
                Fixed& d = vertical ? delta->x : delta->y;
                // With a reach of 3.0 and a point at 100, a guide at 102 first sets +2; a guide at
                // 99 is nearer and changes it to -1. The sign is the direction in which the points
                // have to move.
                if (d == 0 || Distance(at, guide.position) < Distance(d, 0))
                    d = static_cast<Fixed>(guide.position - at);
            }
        }
    }
    for (const TPoint& m : magnets)
        for (int32_t k = 0; k < count; ++k) {
            const int64_t dx = Distance(points[k].x, m.x);
            const int64_t dy = Distance(points[k].y, m.y);
            // A magnet must be within reach on both axes. It must also beat the present distance
            // on each axis that has one: after a guide gave (2, 0), a magnet 1 away in x and 3
            // away in y replaces both values.
            if (dx > g.x || dy > g.y) continue;
            if ((delta->x == 0 || dx < Distance(delta->x, 0)) &&
                (delta->y == 0 || dy < Distance(delta->y, 0)))
                *delta = TPoint(m.x - points[k].x, m.y - points[k].y);
        }
}

// ==== display ====

void CDrawView::SetPieceToDisplay(TToken* newPiece) {
    // The new token is counted before the old one is released, so setting the same token again
    // cannot free it.
    if (newPiece) newPiece->AddRef();
    if (piece) piece->Release();
    piece = newPiece;
}

// Paints the whole drawing, or only the piece set by SetPieceToDisplay. Nothing is drawn while the
// view is hidden, has no drawing or can get no focus.
void CDrawView::Display(IFocus* given, uint16_t) {
    if (IsHidden() || !contents) return;
    IFocus* focus = given;
    if (!focus) focus = Focus(0);
    if (!focus) return;
    // Level 0 means that the level has not been worked out yet; CheckHilite treats it the same
    // way.
    if (hiliteLevel == 0) hiliteLevel = WantedHilite();
    // The piece: a selection's objects, one object (drawn at the origin), or its parts.
    CDrawSelection* pieceSelection = nullptr;
    int32_t only = 0;
    uint16_t pieceMode = 0;
    TPoint offset(0, 0);
    if (piece) {
        CObject* object = **piece;
        if (CObject::IsA(object, kCDrawSelectionClassTag))
            pieceSelection = static_cast<CDrawSelection*>(object);
        if (const TValue* code = piece->PartCode()) {
            // A part code of type point only shifts the origin. Any other code must resolve to an
            // existing object, or nothing is drawn.
            if (code->Type() == kTypePoint) {
                if (code->payload && code->size >= static_cast<int16_t>(sizeof offset))
                    std::memcpy(&offset, reinterpret_cast<const void*>(code->payload),
                                sizeof offset);
            } else {
                int32_t index = 0;
                int16_t part = 0;
                uint16_t sub = 0;
                TDrawObjHeader head{};
                if (!contents->ResolvePartCode(code, &index, &part, &sub) || index < 1 ||
                    !contents->ObjectHead(index, &head))
                    return;
                only = index;
                // Moves the object's top left corner to the origin: for an object at (100, 50) the
                // focus is translated by (-100, -50) below.
                offset = TPoint(head.bounds.left, head.bounds.top);
                const auto partByte = static_cast<uint8_t>(part);
                if (partByte & 0x20) pieceMode |= kDrawModeUnder;
                if (partByte & 0x40) pieceMode |= kDrawModeBorder;
            }
        }
    }
    CDrawSelection* windowSelection = contents->GetSelection(this);
    // The description stands in only for a drawing with nothing to show: no objects, tenants or
    // selection, not opened and not drawn as a piece.
    if ((contents->ShowsDescription()) && !IsOpenView() && !piece && !contents->Tenants() &&
        !contents->AggregatingContainer() && contents->Count() == 0 && !windowSelection) {
        contents->DrawDefaultDescription(focus, Size(), kDescriptionList, kDescriptionEntry,
                                         gOwnDomain, false);
        return;
    }
    // The view stays while it draws, though the drawing may let it go meanwhile.
    AddRef();
    // The TempRef takes over the reference just added and gives it back on every way out,
    // including an exception.
    TempRef<CDrawView> self(this);
    focus->SaveState();
    try {
        focus->Translate(-offset.x, -offset.y);
        if (focus->HasVisibleClip()) DrawObjects(focus, only, pieceSelection, pieceMode);
        // A piece consists of objects only, without edit view, guides or handles. The drawing is
        // tested again because it may have been detached while the objects were drawn.
        if (!piece && contents) {
            DrawTextEditView(focus);
            DrawGuides(focus);
            // A printed or rendered drawing shows no handle marks of the window's selection.
            if (windowSelection && !(drawViewFlags & kDrawViewRendering) && !focus->IsPrinting())
                DrawHilite(windowSelection, focus);
        }
    } catch (...) {
        focus->RestoreState();
        if (!given) focus->Release();
        throw;
    }
    focus->RestoreState();
    if (!given) focus->Release();
    // Reached only after a complete drawing. When an exception ends it early, the invalid areas
    // stay recorded.
    Validate();
}

void CDrawView::DrawTextEditView(IFocus* focus) {
    // The drawing draws its objects, not its sub-views: the view of a frame's edit session is
    // drawn here, over them. Its lines run past the frame's bounds until the edit ends.
    CView* edited = textEditView;
    if (!edited || edited->IsHidden() || focus->IsPrinting()) return;
    focus->SaveState();
    try {
        ClipFocusForSubView(focus, edited, kClipForUpdate);
        if (focus->HasVisibleClip()) {
            edited->TransformCoordSystem(focus);
            edited->DispatchDisplay(focus, 0);
        }
    } catch (...) {
        focus->RestoreState();
        throw;
    }
    focus->RestoreState();
}

// Filters from cheap to costly: flags, piece, visibility and printing are judged from the copied
// header, and the record is held only for an object that passes. With a piece selection, an object
// also counts when its top-level group is selected.
void CDrawView::DrawObjects(IFocus* focus, int32_t only, CDrawSelection* pieceSelection,
                            uint16_t pieceMode) {
    const bool printing = focus->IsPrinting();
    const bool names = ShowsObjectNames();
    TDrawObjIterator walk(contents, false);
    // Each record is read as a copy first; only an object that is drawn is locked.
    while (walk.PlusPlus()) {
        const int32_t index = walk.CurrentIndex();
        const TDrawObjHeader& head = walk.CurrentHead();
        if (head.flags & kDrawObjInTransfer) continue;
        if (only && index != only) continue;
        if (pieceSelection && !pieceSelection->IsInSelection(index) &&
            !pieceSelection->IsInSelection(contents->GetTopLevelGroup(index)))
            continue;
        if (!focus->IsRectVisible(head.bounds)) continue;
        if (printing && !(head.flags & kDrawObjPrints)) continue;
        CDrawTool* tool = contents->GetPrimitiveToolClass(index);
        if (!tool) continue;
        // A transparent object and its name are drawn inside a layer of the object's alpha.
        const bool layered = (head.flags & kDrawObjOpacity) != 0;
        if (layered) {
            // The negative inset widens the layer beyond the bounds, leaving room for what the
            // object draws past them.
            TRect area = head.bounds;
            area.Inset(-kTransparencyLayerMargin);
            focus->BeginLayer(contents->GetAlpha(static_cast<int32_t>(head.ownReference)),
                              RShape(kShapeRect, &area, kShapeCopy));
        }
        try {
            THeldDrawRecord held(contents, index, false);
            // When parts were asked for, even an object with a tenant is drawn by its tool alone,
            // so its contents view does not appear in that piece.
            if (head.tenant == 0 || pieceMode)
                tool->Draw(contents, index, &held.handle, held.size, focus,
                           pieceMode ? pieceMode : kDrawModeAll, false);
            else
                DrawFrameObject(focus, index, head, tool, &held.handle, held.size);
            if (names && (head.flags & kDrawObjNamed)) DrawObjectName(focus, head);
        } catch (...) {
            // The layer must be ended before the exception goes on, or the caller's focus would be
            // left with an open layer.
            if (layered) focus->EndLayer();
            throw;
        }
        if (layered) focus->EndLayer();
        // Another thread may run between objects; the drawing may have gone meanwhile.
        if (!walk.Alive() || !contents) return;
    }
}

// True when the drawing has to place a non-printing border itself. Mode 0 is never taken over,
// which also covers views that are not a CMivoView. The size test ensures that the two bytes of
// the style index lie inside the record; index 0 means no border style.
bool CDrawView::TakesOverBorder(CDrawTool* tool, THandle* handle, uint32_t size,
                                uint16_t clipMode) const {
    if (clipMode == 0 || !tool->IsA(kCRectDToolClassTag)) return false;
    if (size < uint32_t(kAreaBorderStyleOffset) + 2) return false;
    int16_t border = 0;
    std::memcpy(&border, handle->Lock() + kAreaBorderStyleOffset, sizeof border);
    CDrawStyleList* styles = contents->StyleList();
    CLineStyle* line = styles && border ? styles->LineStyleAt(border) : nullptr;
    return line && line->NonPrinting();
}

// Draws an object that shows a tenant in layers: the part under the contents, the contents view,
// then the border. TakesOverBorder picks the cases where the border comes elsewhere. If no view
// can be had, the object's own parts are still drawn.
void CDrawView::DrawFrameObject(IFocus* focus, int32_t index, const TDrawObjHeader& head,
                                CDrawTool* tool, THandle* handle, uint32_t size) {
    tool->Draw(contents, index, handle, size, focus, kDrawModeUnder, false);
    CView* frame = GetContentsView(head.tenant, true);
    if (!frame) {
        tool->Draw(contents, index, handle, size, focus, kDrawModeBorder, false);
        return;
    }
    CMivoView* component = AsMivoView(frame);
    uint16_t clipMode = component ? (component->MivoViewFlags() & kMivoViewClipFlags) : 0;
    const bool clipsItself = clipMode & kFrameClipsItself;
    // The bit is taken out once it has been noted, because the remaining mode is compared as a
    // whole with the no-clip modes and passed on to ClipShape.
    clipMode &= ~kFrameClipsItself;
    // The focus saved, clipped to the object unless the frame clips itself (or the mode says
    // the frame needs no clip), mapped for the frame; `then` runs in that state.
    auto inFrame = [&](uint16_t mode, uint16_t noClipMode, auto then) {
        focus->SaveState();
        try {
            // A noClipMode of 0 means that no mode is exempt, so only a frame that clips itself
            // goes without the clip. The clip is set before the transform because the object's
            // shape is in the drawing's coordinates.
            if (!clipsItself && (noClipMode == 0 || mode != noClipMode))
                CDrawTool::ClipShape(focus, contents, index, false, mode);
            frame->TransformForView(focus);
            then();
        } catch (...) {
            focus->RestoreState();
            throw;
        }
        focus->RestoreState();
    };
    // When this is true the mode is not 0, so component cannot be null in the branch below.
    if (TakesOverBorder(tool, handle, size, clipMode)) {
        // A frame over a non-printing border: the drawing draws the border itself, between the
        // frame's contents and what the frame draws after them when the mode asks for it.
        if (clipMode & kFrameBorderBetween) {
            inFrame(clipMode, kFrameModeNoClipAfter, [&] {
                // Set only while the contents are displayed and reset on both ways out; a flag
                // left behind would affect later drawing of the frame.
                component->SetMivoViewFlags(kMivoViewBorderTaken, true);
                try {
                    frame->Display(focus, 0);
                } catch (...) {
                    component->SetMivoViewFlags(kMivoViewBorderTaken, false);
                    throw;
                }
                component->SetMivoViewFlags(kMivoViewBorderTaken, false);
            });
            tool->Draw(contents, index, handle, size, focus, kDrawModeBorder, false);
            inFrame(clipMode, kFrameModeNoClipAfter,
                    [&] { frame->Draw(focus, kPassAfter | kFrameAfterBorderPass); });
        } else {
            // Without the between flag the border goes first and the frame's contents are drawn
            // over it.
            tool->Draw(contents, index, handle, size, focus, kDrawModeBorder, false);
            inFrame(clipMode, kFrameModeNoClipBefore, [&] { frame->Display(focus, 0); });
        }
        return;
    }
    // The usual case: the contents are clipped to the object and the border is drawn last, over
    // their edge. A view with kStateDrawsOverSubView gets a second pass in the same clip and
    // mapping.
    inFrame(0, 0, [&] {
        frame->Display(focus, 0);
        if (frame->StateA() & kStateDrawsOverSubView) frame->Draw(focus, kPassOverSubView);
    });
    tool->Draw(contents, index, handle, size, focus, kDrawModeBorder, false);
}

// Asks the application for the setting. A missing application, a failed lookup or a value that is
// not boolean counts as off. DrawObjects asks once before its walk, not for each object.
bool CDrawView::ShowsObjectNames() {
    CObject* application = ApplicationObject();
    TValue shown;
    return application &&
           application->GetProperty(kPropShowObjectNames, &shown, nullptr, false) >= 0 &&
           shown.Type() == kTypeBoolean && shown.payload != 0;
}

// Centres the name across the object. The text is measured first, because its width is needed to
// place it, and then set again with the moved anchor: a centre at 100 and a width of 40 put the
// start at 80.
void CDrawView::DrawObjectName(IFocus* focus, const TDrawObjHeader& head) {
    TempRef<CStr> name(contents->NameOfKey(head.ownReference, nullptr));
    if (!name.Get()) return;
    const TPoint centre = head.bounds.Center();
    TPoint anchor = centre;
    RShape shape(name.Get(), &anchor);
    shape.SetStyle(RStyle::PrintableDefStyle(kObjectNameStyle).Record());
    Fixed width = 0;
    try {
        width = shape.MeasureText(0, nullptr);
    } catch (CException* e) {
        e->Release(); // a name that cannot be measured cannot be placed; the drawing goes on
        return;
    }
    anchor.x = centre.x - width / 2;
    shape.SetText(name.Get(), &anchor);
    focus->DrawShape(shape);
}

// Guides run across the full bounds of the view, and are left out of print unless
// kDrawViewGuidesInPrint is set.
void CDrawView::DrawGuides(IFocus* focus) {
    if (focus->IsPrinting() && !(drawViewFlags & kDrawViewGuidesInPrint)) return;
    const TRect all = Bounds();
    for (const TGuide& guide : Guides()) {
        TLine line = (guide.flags & kGuideVertical)
                         ? TLine{guide.position, all.top, guide.position, all.bottom}
                         : TLine{all.left, guide.position, all.right, guide.position};
        RShape shape(&line, kShapeCopy);
        shape.SetFill(kFillOpenFrame);
        // A guide of its own colour shows it half transparent; the others the default ink.
        if (guide.flags & kGuideOwnColour) {
            // Guides() clears the flag for an entry stored without a colour, so the colour read
            // here was really in the list.
            TRGBColor rgb;
            guide.colour.ConvertToRGB(&rgb);
            RInk ink(TDirectColor(kColorRGB, rgb.red, rgb.green, rgb.blue));
            ink.SetAlpha(kGuideOwnColourAlpha);
            shape.SetInk(ink.Record());
        }
        focus->DrawShape(shape);
    }
}

// Has the tools draw the marks of the selected objects, once the level reaches handles. The fields
// common to all objects are filled in once; index, record and grow state are set anew for each
// object.
void CDrawView::DrawHilite(CDrawSelection* selection, IFocus* focus) {
    if (hiliteLevel < kHiliteLevelHandles || !selection) return;
    if (CDrawModule::sDrawModule) {
        try {
            CDrawModule::sDrawModule->LoadHandles();
        } catch (CException* e) {
            e->Release(); // no icon service: no handle marks
        }
    }
    TDrawHilitePB2 pb;
    focus->GetClipBounds(&pb.clip);
    pb.contents = contents;
    pb.level = hiliteLevel;
    pb.curveEdit = selection->EditsHandles() ? 1 : 0;
    pb.focus = focus;
    pb.selection = selection;
    TDrawObjIterator walk(selection, false, 0);
    THandle record;
    uint32_t size = 0;
    while (walk.PlusPlus(&record, &size, false)) {
        CDrawTool* tool = contents->GetPrimitiveToolClass(walk.CurrentIndex());
        if (!tool) continue;
        pb.index = walk.CurrentIndex();
        pb.handle = &record;
        // The grow state belongs to a single object; the others get null, so that they are not
        // drawn as being resized.
        pb.growState = growState && growState->index == pb.index ? growState : nullptr;
        tool->DrawHilite(pb);
    }
}

uint8_t CDrawView::WantedHilite() {
    // The selection of the view's window, found through the view's context target.
    CMivoSel* selection = contents ? contents->GetSelection(this) : nullptr;
    return DesiredHilite(&selection);
}

// Brings the marks in line with the level wanted now. At level 0 none has been worked out yet, so
// the new level is only stored and no tool is asked to change anything.
void CDrawView::CheckHilite() {
    if (!contents) return;
    const uint8_t wanted = WantedHilite();
    if (wanted != hiliteLevel && hiliteLevel != 0)
        ChangeSelectedHilites(contents->GetSelection(this), hiliteLevel, wanted);
    hiliteLevel = wanted;
}

// Tells the tool of each selected object to go from one level to the other. Objects without a tool
// are passed over.
void CDrawView::ChangeSelectedHilites(CDrawSelection* selection, uint8_t from, uint8_t to) {
    if (!contents || !selection) return;
    TDrawObjIterator walk(selection, false, 0);
    THandle record;
    uint32_t size = 0;
    while (walk.PlusPlus(&record, &size, false)) {
        CDrawTool* tool = contents->GetPrimitiveToolClass(walk.CurrentIndex());
        if (!tool) continue;
        TChangeHilitePB pb;
        pb.contents = contents;
        pb.index = walk.CurrentIndex();
        pb.handle = &record;
        pb.oldLevel = from;
        pb.newLevel = to;
        tool->ChangeHilite(pb);
    }
}

// Turns the marks of one object, or of one of its handles, on or off at the present level. Object
// indices start at 1; a null part is passed to the tool as handle -1.
void CDrawView::HiliteDrawObj(int32_t index, int16_t* part, bool on, CDrawSelection*) {
    if (hiliteLevel < 1 || !contents || index < 1 || index > contents->Count()) return;
    CDrawTool* tool = contents->GetPrimitiveToolClass(index);
    if (!tool) return;
    THeldDrawRecord held(contents, index, false);
    TChangeHilitePB pb;
    pb.contents = contents;
    pb.index = index;
    pb.handle = &held.handle;
    pb.handleNumber = part ? *part : -1;
    // Switching on is a change from none to the present level, and switching off is the reverse.
    pb.oldLevel = on ? kHiliteLevelNone : hiliteLevel;
    pb.newLevel = on ? hiliteLevel : kHiliteLevelNone;
    tool->ChangeHilite(pb);
    // The hilite's area is drawn again with the view.
    TDrawObjHeader head = drawrec::Header(&held.handle);
    TPoint mark;
    GetHandleSize(0x50000, &mark);
    // The bounds grow by five device pixels on each side, because the marks lie partly outside the
    // object: at a pixel of 0.5 that is 2.5 units.
    head.bounds.Inset(-mark.x, -mark.y);
    // A tool's own handles may lie farther out (the angle handles of arcs and wedges).
    head.bounds |= tool->InvalidationRect(contents, index, &held.handle, 0);
    Invalidate(nullptr, &head.bounds, 1);
}

void CDrawView::ChangeCurveEditMode(CDrawSelection* selection, bool, bool) {
    // The handles shown change with the mode at the same level.
    ChangeSelectedHilites(selection, hiliteLevel, hiliteLevel);
}

// ==== hits ====
