/*
 * Fills the square where a selection's vertical and horizontal label strips meet, and turns a
 * press there into a select-all. For each orientation it keeps two things apart: which strip holds
 * the slot, and whether that strip is installed. A strip must be registered before its installed,
 * moved or scrolled notices count, since those from a strip without a slot change nothing. When
 * both are installed the corner joins the horizontal strip's superview. One deinstalled strip is
 * enough to take it out again, while the slots stay filled until the strips are deregistered.
 */
#include "extensions/Spreadsheet/views/sp_sub_ruler_corner.h"

#include "extensions/Spreadsheet/views/sp_ruler.h"
#include "extensions/Spreadsheet/views/sp_selection.h"

#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/ink.h"
#include "ui/rulers/ruler.h"

#include <algorithm>

TClass CSpSubRulerCorner::sClass(kCSpSubRulerCornerClassTag, kCViewClassTag, 0,
                                 &CSpSubRulerCorner::RegisterClass);

namespace {

// It takes mouse hits, its siblings do not paint over it, and it lays out by itself.
constexpr uint16_t kSubCornerViewFlags =
    kViewWantsMouseHits | kViewOpaqueToSiblings | kViewLayoutRoot;
// It draws, in the pass after its sub-views.
constexpr uint16_t kSubCornerDrawNeeds = 0x3;
constexpr Fixed kSubCornerOutline = IntToFixed(2);
constexpr int kSubCornerShadow = 3;
constexpr int kSubCornerLine = 7;
constexpr int kSubCornerWhite = -1;
constexpr int kSubCornerEdge = 4;

RShape FrameShape(TRect r) {
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(kFillClosedFrame);
    return shape;
}

TRect ViewFrame(CView* view) {
    TRect r;
    view->DispatchSizeInfo(CView::kSizeFrame, &r);
    return r;
}

} // namespace

void CSpSubRulerCorner::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpSubRulerCorner), nullptr);
}

CSpSubRulerCorner::CSpSubRulerCorner(const CObject* owner, CSpSelection* selection_)
    : CView(owner, nullptr, nullptr, kSubCornerViewFlags), selection(selection_) {
    SetTag(kSpSubRulerCornerTag);
    DeclareHINeeds(kSubCornerDrawNeeds, 1);
}

void CSpSubRulerCorner::RegisterSubRuler(CSpRuler* ruler) {
    if (!ruler) return;
    // The slot is a reference to the member, so the assignment below fills the right one. The
    // first strip of an orientation keeps its slot: a second is ignored until the first is
    // deregistered.
    CSpRuler*& slot = ruler->Vertical() ? verticalRuler : horizontalRuler;
    if (!slot) slot = ruler;
}

bool CSpSubRulerCorner::DeregisterSubRuler(CSpRuler* ruler) {
    if (ruler && ruler == verticalRuler) {
        verticalRuler = nullptr;
        // The installed flag goes with the pointer. Otherwise the next strip to take this slot
        // would count as installed before its own InstalledRuler call.
        verticalIn = false;
    }
    if (ruler && ruler == horizontalRuler) {
        horizontalRuler = nullptr;
        horizontalIn = false;
    }
    return !verticalRuler && !horizontalRuler;
}

CSpRuler* CSpSubRulerCorner::SearchForNewSubRuler(CSpRuler* going) {
    // The negated pointers are equal when both slots are filled or both are empty. The search
    // therefore runs only with exactly one slot free and the corner out of the window.
    if (!verticalRuler == !horizontalRuler || !selection || InHierarchy()) return nullptr;
    const bool wanted = !verticalRuler; // the orientation of the empty slot
    CSpRuler* found = nullptr;
    int walked = 0;
    // The walk doesn't stop at a match, so a later strip replaces an earlier one. The count bounds
    // the walk at kSpMaxStrips.
    for (CSubRuler* sub = selection->FirstSubRuler(); sub && walked < kSpMaxStrips;
         sub = sub->NextSubRuler(), ++walked) {
        if (sub == going || !CObject::IsA(sub, kCSpRulerClassTag) || sub->Vertical() != wanted)
            continue;
        // Only a strip that stands beside a window ruler.
        if (!sub->MainRuler()) continue;
        found = static_cast<CSpRuler*>(sub);
    }
    return found;
}

// Needs both slots filled, which InstalledRuler makes sure of through its two flags. A vertical
// strip from x 10 to 40 and a horizontal one from y 5 to 20 give the square (10, 5, 40, 20).
TRect CSpSubRulerCorner::MeetingSquare() const {
    const TRect down = ViewFrame(verticalRuler);
    const TRect across = ViewFrame(horizontalRuler);
    return TRect(down.left, across.top, down.right, across.bottom);
}

void CSpSubRulerCorner::InstalledRuler(CSpRuler* ruler) {
    if (ruler && ruler == verticalRuler) verticalIn = true;
    if (ruler && ruler == horizontalRuler) horizontalIn = true;
    // The two strips may report in either order, and the second report brings the corner in. The
    // hierarchy test keeps a repeated report from adding it twice.
    if (!verticalIn || !horizontalIn || InHierarchy()) return;
    CView* super = horizontalRuler->SuperView();
    if (!super) return;
    const TRect square = MeetingSquare();
    SetLocation(TPoint(square.left, square.top));
    SetSizeDirect(TPoint(square.right - square.left, square.bottom - square.top));
    super->AddSubView(this, nullptr, 0);
    InvalidateView(nullptr);
}

void CSpSubRulerCorner::DeinstalledRuler(CSpRuler* ruler) {
    if (ruler && ruler == verticalRuler) verticalIn = false;
    if (ruler && ruler == horizontalRuler) horizontalIn = false;
    if ((verticalIn && horizontalIn) || !InHierarchy()) return;
    AddRef(); // the superview may hold the last reference besides the selection's
    TempRef<CSpSubRulerCorner> hold(this);
    // The area is invalidated while the corner still has a superview, so before the removal.
    InvalidateView(nullptr);
    SuperView()->RemoveSubView(this, 0);
}

void CSpSubRulerCorner::AdjustSize(CSpRuler* ruler) {
    if (!ruler || (ruler != verticalRuler && ruler != horizontalRuler)) return;
    const TRect frame = ViewFrame(ruler);
    // Only one coordinate changes: a vertical strip whose left edge goes from 10 to 25 moves the
    // corner's x and leaves its y. The size stays as InstalledRuler set it.
    TPoint at = Location();
    if (ruler == verticalRuler)
        at.x = frame.left;
    else
        at.y = frame.top;
    if (at == Location()) return;
    // Invalidated on both sides of the move, so that the place left and the place taken are both
    // repainted.
    if (InHierarchy()) InvalidateView(nullptr);
    SetLocation(at);
    if (InHierarchy()) InvalidateView(nullptr);
}

void CSpSubRulerCorner::ClipAway(CSpRuler* ruler, IFocus* focus) {
    if (!focus || !ruler || !InHierarchy() || (ruler != verticalRuler && ruler != horizontalRuler))
        return;
    // The focus is in the coordinates of the superview the corner shares with the strips.
    focus->ClipShape(kClipSubtract, FrameShape(ViewFrame(this)), 0);
}

void CSpSubRulerCorner::Scrolled(CSpRuler* ruler, IFocus*, int orientation, int32_t amount) {
    if (!ruler || (ruler != verticalRuler && ruler != horizontalRuler) || !InHierarchy()) return;
    TRect r;
    SizeInfo(kSizeExtent, &r);
    if (amount > 0) {
        const Fixed by = static_cast<Fixed>(amount) * kFixedOne;
        if (orientation == 0)
            r.Offset(by, 0);
        else
            r.Offset(0, by);
    }
    r.Offset(-Location().x, -Location().y);
    Invalidate(nullptr, &r, 1);
}

void CSpSubRulerCorner::SizeInfo(int16_t kind, TRect* out) {
    CView::SizeInfo(kind, out);
    if (kind == kSizeExtent && out) {
        out->right += kSubCornerOutline;
        out->bottom += kSubCornerOutline;
    }
}

RShape CSpSubRulerCorner::GetViewShape(int16_t kind) {
    if (kind != kSizeOuterFrame) return RShape(kShapeEmpty);
    return FrameShape(TRect(0, 0, Size().x, Size().y));
}

int32_t CSpSubRulerCorner::HandleMouseDown(int32_t, const TPoint& where, uint32_t, uint8_t, int16_t,
                                           int32_t, CMouseCommand*, TEventData*) {
    const TRect bounds(0, 0, Size().x, Size().y);
    if (selection && where.x >= bounds.left && where.x < bounds.right && where.y >= bounds.top &&
        where.y < bounds.bottom)
        selection->SelectAll();
    // The result is 1 for a press outside the square too; only the selecting depends on the
    // bounds, whose right and bottom edges are exclusive.
    return 1;
}

void CSpSubRulerCorner::Draw(IFocus* focus, uint16_t pass) {
    if (!(pass & kPassAfter)) {
        CView::Draw(focus, pass);
        return;
    }
    const TRect frame(0, 0, Size().x, Size().y);
    if (!focus || frame.Empty()) return;
    // The order matters: the background would cover the other two, and the outline has to lie over
    // the 3D frame's edge.
    drawer.DrawBackground(focus, frame, false);
    DrawRuler3DFrame(focus, CoordUnit(), frame, kSubCornerEdge, kSubCornerEdge, kSubCornerEdge,
                     kSubCornerEdge, kSubCornerWhite, kSubCornerShadow);
    RShape outline = FrameShape(frame);
    outline.SetInk(kGrayInks[kSubCornerLine].Record());
    focus->DrawShape(outline);
}
