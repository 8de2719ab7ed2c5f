// The layout view between its pages: the place a click or a drag of pages points at, the
// insertion mark of the page selection, the feedback of a drop, and the mouse-down there.
#include "layout/views/layout_view.h"
#include "layout/views/layout_view_controller.h"
#include "ui/panes/split_pane_interfaces.h"

#include "core/kernel/drop_types.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/types_array.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "layout/pages/master_page.h"
#include "layout/pages/page.h"
#include "layout/pages/pages_selection.h"
#include "layout/views/page_view.h"
#include "runtime/application/actors/context_target.h"
#include "components/commands/mouse_command.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/window_target_hold.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint16_t kMarkGrey = 0xC000;
constexpr uint16_t kMarkAlpha = 0x8000;
// Below this zoom the bar between the pages of a spread is widened to its full width when a
// drop is shown.
constexpr double kNarrowSpreadZoom = 0.5;
// The smallest offset into the spread band that counts as inside it (one 16.16 unit).
constexpr double kOneUnit = 1.0 / 65536.0;
// The buttons of a context click.
constexpr int32_t kContextClickButtons = 0x02 | 0x04;

double MarkPoints(Fixed f) {
    return f / 65536.0;
}

// Clamping comes before scaling so that the result fits a signed 32-bit number: 32767 * 65536 is
// 2147418112, just under the limit. As an example, 1.5 points gives 98304.
Fixed MarkFixed(double points) {
    return static_cast<Fixed>(std::lround(std::clamp(points, -32767.0, 32767.0) * 65536.0));
}

TRect RectOf(double left, double top, double right, double bottom) {
    return TRect(MarkFixed(left), MarkFixed(top), MarkFixed(right), MarkFixed(bottom));
}

} // namespace

int32_t CLayoutView::HiliteLevel() {
    // Zero stands for a level not yet asked for. The answer is then kept until StateChange asks
    // again.
    if (!hiliteLevel) hiliteLevel = DispatchHiliteLimit();
    return hiliteLevel;
}

bool CLayoutView::StateChange(int32_t state) {
    const bool answer = CContainer::StateChange(state);
    const int32_t now = DispatchHiliteLimit();
    // The cached level is compared before it is replaced. While none has been cached there is
    // nothing to compare, so no redraw is asked for.
    if (hiliteLevel && now != hiliteLevel) InvalidateView(nullptr);
    hiliteLevel = now;
    // The view of the active pane is the one the rulers and the page buttons follow.
    if (controller)
        for (CView* up = SuperView(); up; up = up->SuperView()) {
            TempRef<Sorvex::ISplitPane> pane(
                static_cast<Sorvex::ISplitPane*>(up->AcquireInterface(Sorvex::IID_ISplitPane)));
            // An inactive pane does not end the walk: it goes on outwards until it meets an active
            // one or runs out of superviews.
            if (pane && pane->IsPaneActive()) {
                controller->MakeCurrent(this);
                break;
            }
        }
    return answer;
}

RInk CLayoutView::HiliteInk(int32_t level) {
    RInk ink = level == kHiliteLevelGrey
                   ? RInk(TDirectColor(kColorRGB, kMarkGrey, kMarkGrey, kMarkGrey))
                   : RInk(kInkHilite, true);
    ink.SetAlpha(kMarkAlpha);
    return ink;
}

// Looks up the window target's selection for this page list and, if that is no pages selection and
// make is set, puts a new one in its place. The pointer comes back without a reference for the
// caller, so a caller that needs it to last adds its own, as HandleMouseDown does.
CPagesSelection* CLayoutView::PagesSelection(bool make) {
    if (!pages) return nullptr;
    TWindowTargetHold target(this);
    CSelection* found = target.Find(pages);
    // A window that closed meanwhile keeps no selection.
    if (!target.Open()) return nullptr;
    if (CObject::IsA(found, kCPagesSelectionClassTag)) return static_cast<CPagesSelection*>(found);
    if (!make) return nullptr;
    TempRef<CPagesSelection> made(new CPagesSelection(pages, pages, target.Get(), this));
    made->WillChangeSel(0);
    if (!target.Set(made.Get(), 0)) return nullptr;
    // The local reference to the new selection ends on return, so the pointer is handed out only
    // if the target really holds this same object now.
    return target.Find(pages) == made.Get() ? made.Get() : nullptr;
}

// ---- where a point falls between pages ----

CPageView* CLayoutView::PageViewAt(int16_t column, int16_t row) {
    // Subviews are numbered from 1. The cast is unchecked and relies on every subview here being a
    // page view.
    for (int32_t i = 1; i <= SubViewCount(); ++i) {
        auto* view = static_cast<CPageView*>(Index2SubView(i));
        if (!view->IsHidden() && view->Row() == row && view->Column() == column) return view;
    }
    return nullptr;
}

// Both edges of a column count as inside, and the lower column is tried before the next. With
// edges at 0, 200 and 400, an x of 200 gives column 0. An x outside the shown columns gives -1.
int16_t CLayoutView::ColumnAt(double x) const {
    for (int16_t c = firstColumn; c < lastColumn; ++c)
        if (ColumnLeftExact(c) <= x && x <= ColumnLeftExact(static_cast<int16_t>(c + 1))) return c;
    return -1;
}

// Goes down the shown rows and answers at the first one whose gap or page area holds the point. A
// true answer for a gap can come with a null page, when no page view lies at that column;
// HandleMouseDown tests for this.
bool CLayoutView::LocateInsertion(CPagesSelection* selection, const TPoint& point, bool pageDrag,
                                  CPage** page, int16_t* position) {
    *page = nullptr;
    *position = kInsertBefore;
    if (!pages || rowEdges.empty()) return false;
    TPageViewLayoutInfo info;
    pages->GetViewLayoutInfo(&info);
    const bool facingLayout = info.columns == 2;
    const double z = MarkPoints(zoom);
    const double gap = MarkPoints(RowGap());
    const double x = MarkPoints(point.x), y = MarkPoints(point.y);
    // There is one edge more than there are rows, the last being the end of the layout. Four edges
    // mean rows 0 to 2, with bottomEnd 3.
    const auto bottomEnd = static_cast<int16_t>(rowEdges.size() - 1);
    // The loop includes lastRow, although MarkBase treats that row as not shown, so that the gap
    // below the last shown row is tested too.
    const int16_t last = std::min<int16_t>(lastRow, bottomEnd);
    for (int16_t r = firstRow; r <= last; ++r) {
        // With a row top at 100 and a gap of 12, the test below accepts y above 88 and up to 100.
        const double top = RowTopExact(r);
        // The gap above the row, where the tabs stand: between the rows.
        if (!pageDrag && top >= y && top - y < gap) {
            const int16_t c = ColumnAt(x);
            // Nothing stands below the last edge, so the place is named from the row above: after
            // its right page, or its left page if it has no right one.
            if (r == bottomEnd) {
                CPageView* above =
                    c >= 0 && r > 0 ? PageViewAt(c, static_cast<int16_t>(r - 1)) : nullptr;
                if (above) *page = above->RightPage() ? above->RightPage() : above->LeftPage();
                *position = kInsertAfter;
            } else {
                CPageView* here = c >= 0 ? PageViewAt(c, r) : nullptr;
                if (here) *page = here->LeftPage() ? here->LeftPage() : here->RightPage();
                *position = kInsertBefore;
            }
            return true;
        }
        // The places beside pages exist only in a two-column layout. The last edge is skipped
        // because it has no row below it, and r + 1 would go past the edges.
        if (!facingLayout || r >= bottomEnd) continue;
        // A row's pages end one gap before the next row's top: with tops at 100 and 400 and a gap
        // of 12, y must lie from 100 to 388.
        if (!(top <= y && y <= RowTopExact(static_cast<int16_t>(r + 1)) - gap)) continue;
        const int16_t c = ColumnAt(x);
        CPageView* view = c >= 0 ? PageViewAt(c, r) : nullptr;
        if (!view) return false;
        const double viewLeft = MarkPoints(view->Location().x);
        if (!view->SingleCentred()) {
            // The band between the pages of the spread, on the spine.
            const double offset = x - (viewLeft + MarkPoints(view->LeftWidth()));
            // The band scales with the zoom, and a point exactly on the spine is not in it.
            if (!(offset >= kOneUnit && offset < kInsertBarWidth * z)) return false;
            if (view->RightPage()) {
                *page = view->RightPage();
                *position = kInsertBefore;
            } else {
                *page = view->LeftPage();
                *position = kInsertAfter;
            }
        } else {
            // Beside a single centred page: only where one dragged page may go.
            if (!pageDrag || view->RightPage() || !selection || selection->Count() != 1)
                return false;
            // These two strips lie outside the page and, unlike the spread's band, keep the same
            // width at every zoom. Points exactly on the page's edge are in neither.
            const double width = MarkPoints(view->LeftWidth());
            if (x > viewLeft - kInsertBarWidth && x < viewLeft) {
                *page = view->LeftPage();
                *position = kInsertBefore | kInsertBeside;
            } else if (x > viewLeft + width && x < viewLeft + width + kInsertBarWidth) {
                *page = view->LeftPage();
                *position = kInsertAfter | kInsertBeside;
            } else {
                return false;
            }
        }
        // A spread's view with neither page leaves the page null, which counts as no place.
        return *page != nullptr;
    }
    return false;
}

// ---- the marks ----

bool CLayoutView::MarkBase(CPage* page, CPageView** view, double* left, double* top, double* right,
                           double* bottom) {
    // A page without a view here, or one outside the shown rows and columns, has no mark. The
    // outputs are then left untouched, so callers must test the answer first.
    CPageView* shown = page ? FindPageViewOf(page) : nullptr;
    if (!shown || shown->Row() < firstRow || shown->Row() >= lastRow ||
        shown->Column() < firstColumn || shown->Column() >= lastColumn)
        return false;
    *view = shown;
    *left = MarkPoints(shown->Location().x);
    *top = MarkPoints(shown->Location().y);
    *right = *left + MarkPoints(shown->Size().x);
    *bottom = *top + MarkPoints(shown->Size().y);
    return true;
}

bool CLayoutView::InsertionMarkRect(CPage* page, int16_t position, TRect* out) {
    CPageView* view = nullptr;
    double left = 0, top = 0, right = 0, bottom = 0;
    if (!MarkBase(page, &view, &left, &top, &right, &bottom)) return false;
    const double gap = MarkPoints(RowGap());
    const double spine = left + MarkPoints(view->LeftWidth());
    // The right page of a facing view gets its mark on the spine whatever the position says.
    // Otherwise the mark fills the gap above or below the view: with top 100, bottom 388 and a gap
    // of 12, that is 88 to 100 or 388 to 400.
    if (view->Facing() && page == view->RightPage())
        *out = RectOf(spine, top, spine + kInsertBarWidth * MarkPoints(zoom), bottom);
    else if (position & kInsertAfter)
        *out = RectOf(left, bottom, right, bottom + gap);
    else
        *out = RectOf(left, top - gap, right, top);
    return true;
}

// Fills out and returns how many rectangles count: 0 when the page is not shown, otherwise 1 or 2.
// The cases are tested from the most particular to the most general, so their order matters.
int32_t CLayoutView::DropFeedbackRects(CPage* page, int16_t position, TRect out[2]) {
    CPageView* view = nullptr;
    double left = 0, top = 0, right = 0, bottom = 0;
    if (!MarkBase(page, &view, &left, &top, &right, &bottom)) return 0;
    const double z = MarkPoints(zoom);
    const double gap = MarkPoints(RowGap());
    const double spine = left + MarkPoints(view->LeftWidth());
    // The spread's bar, widened about its middle when the zoom makes it narrow.
    double barLeft = spine, barRight = spine + kInsertBarWidth * z;
    // The middle stays put while the bar grows. At zoom 0.25 the bar is a quarter of
    // kInsertBarWidth; widened, it reaches three eighths of that width left of the spine and five
    // eighths right of it.
    if (z < kNarrowSpreadZoom) {
        const double middle = (barLeft + barRight) / 2;
        barLeft = middle - kInsertBarWidth / 2;
        barRight = middle + kInsertBarWidth / 2;
    }
    const TRect bar = RectOf(barLeft, top, barRight, bottom);
    // The whole value is compared here, before the tests below look at single bits of it.
    if (position == kDropOnPage) {
        // A drop onto the page itself (a master page for it to follow): the page is marked.
        TRect sheet = view->PageRect(page == view->LeftPage() ? kPageTabLeft : kPageTabRight);
        // PageRect answers in the page view's own coordinates; adding its location gives those of
        // this view.
        sheet.Offset(view->Location().x, view->Location().y);
        out[0] = sheet;
        return 1;
    }
    if (view->Facing() && !view->SingleCentred() && page == view->RightPage() && view->LeftPage() &&
        (position & kInsertBefore)) {
        out[0] = bar;
        return 1;
    }
    if (position & kInsertBeside) {
        out[0] = position & kInsertAfter ? RectOf(spine, top, spine + kInsertBarWidth, bottom)
                                         : RectOf(left - kInsertBarWidth, top, left, bottom);
        return 1;
    }
    if (!(position & kInsertAfter)) {
        out[0] = RectOf(left, top - gap, right, top);
        return 1;
    }
    if (view->SingleCentred() && page == view->LeftPage()) {
        out[0] = RectOf(spine, top, spine + kInsertBarWidth, bottom);
        return 1;
    }
    int32_t count = 0;
    // After the left page of a spread with no right page, both the spine and the gap below are
    // marked, which is why out has room for two. The bar ends at bottom, where the other rectangle
    // starts; an overlap would cancel itself out in the inverted drawing.
    if (view->Facing() && !view->RightPage()) out[count++] = bar;
    out[count++] = RectOf(left, bottom, right, bottom + gap);
    return count;
}

void CLayoutView::DrawInsertionMark(CPage* page, int16_t position, IFocus* given) {
    if (HiliteLevel() <= kHiliteLevelNone) return;
    TRect rect;
    if (!InsertionMarkRect(page, position, &rect)) return;
    // A focus passed in stays the caller's; one obtained here is released below.
    IFocus* focus = given ? given : Focus(0);
    if (!focus) return;
    FillPageRect(focus, rect, HiliteInk(HiliteLevel()));
    if (!given) focus->Release();
}

void CLayoutView::InvalidateInsertionMark(CPage* page, int16_t position, IFocus* given) {
    if (HiliteLevel() <= kHiliteLevelNone) return;
    TRect rect;
    // The rectangle comes from the same method DrawInsertionMark uses, so the area redrawn is the
    // area the mark covers.
    if (!InsertionMarkRect(page, position, &rect)) return;
    IFocus* focus = given ? given : Focus(0);
    if (!focus) return;
    Invalidate(focus, &rect, 1);
    if (!given) focus->Release();
}

void CLayoutView::MakeDropPosition(CPage* page, int16_t code, TValue* out) {
    if (!out) return;
    TPageDropPosition position;
    position.page = page;
    position.code = code;
    // The position travels as the plain bytes of the structure, which ReadDropPosition checks by
    // type and size. No reference to the page is added here.
    out->Set(kPageDropPositionType, &position, static_cast<int16_t>(sizeof position), false);
}

bool CLayoutView::ReadDropPosition(const TValue& value, TPageDropPosition* out) {
    if (value.Type() != kPageDropPositionType || !value.payload ||
        value.size != static_cast<int16_t>(sizeof(TPageDropPosition)))
        return false;
    // A null out makes this a mere check of the value. The copy is reached only after the size has
    // been found equal.
    if (out) std::memcpy(out, reinterpret_cast<const void*>(value.payload), sizeof *out);
    return true;
}

namespace {

// Reference flags that name a side of a master page.
constexpr uint16_t kPageRefSides = 0x04 | 0x08;

uintptr_t MakePageTokenHandler(CObject* self, const TValue* hit, TToken* token) {
    // Going through uint32_t keeps a negative status from being sign-extended when uintptr_t has
    // 64 bits: 0x8003C058 arrives as just that.
    return static_cast<uint32_t>(static_cast<CLayoutView*>(self)->MakePageToken(hit, token));
}

} // namespace

void CLayoutView::RegisterDropMessages() {
    RegisterHitTokenHandler(&sClass, &MakePageTokenHandler);
}

int32_t CLayoutView::MakePageToken(const TValue* hit, TToken* token) {
    TPageDropPosition position;
    if (!hit || !token || !pages || !ReadDropPosition(*hit, &position) || !position.page)
        return kStatusNotHandled;
    CPage* page = position.page;
    if (page->Pages() != pages) return kStatusNotHandled;
    const auto flags = static_cast<uint16_t>(position.code & kPageRefInsertion);
    // Without a side flag, a part of a master page gives way to its master, so the token names the
    // master and not one side. A part whose Master is null is kept as it is.
    if (masterPages && !(flags & kPageRefSides) && page->IsA(kCMPagePartClassTag))
        if (CMasterPage* master = static_cast<CMPagePart*>(page)->Master()) page = master;
    pages->MakeToken(token, page, flags);
    return 0;
}

void CLayoutView::DrawDropFeedback(const TValue& value, IFocus* focus) {
    TPageDropPosition position;
    if (!focus || !ReadDropPosition(value, &position)) return;
    TRect rects[2];
    // The rectangles are worked out afresh on each call, so a second drawing erases the first only
    // while the zoom and the page's place are unchanged.
    const int32_t count = DropFeedbackRects(position.page, position.code, rects);
    // A sparse pattern drawn by inversion: drawing it again takes it away.
    static const uint8_t kSparse[8] = {0x80, 0, 0, 0, 0x08, 0, 0, 0};
    for (int32_t i = 0; i < count; ++i) {
        RShape shape(kShapeRect, &rects[i], kShapeCopy);
        shape.SetFill(kFillPaint);
        shape.SetPattern(kSparse);
        RInk ink(kBlackInk, true);
        ink.SetTransferMode(kTransferXOr);
        shape.SetInk(ink.Record());
        focus->DrawShape(shape);
    }
}

void CLayoutView::PageHiliteChanged(bool on, CPage* page, int32_t flags) {
    // The low 16 bits carry an insertion position. If any is set, only the mark between pages is
    // invalidated; if none is, the page views are told to redraw the page's own hilite.
    if (flags & 0xFFFF) {
        if (HiliteLevel() != kHiliteLevelNone)
            InvalidateInsertionMark(page, static_cast<int16_t>(flags & 0xFFFF), nullptr);
        return;
    }
    for (int32_t i = 1; i <= SubViewCount(); ++i)
        static_cast<CPageView*>(Index2SubView(i))->RedrawPageHilite(on, page);
}

// ---- the mouse ----

bool CLayoutView::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    if (!test) return false;
    const TPoint p = test->point;
    const bool inside = p.x >= 0 && p.y >= 0 && p.x <= Size().x && p.y <= Size().y;
    if (inside && (test->message == kHitTestMouseDown || test->message == kHitTestEveryView)) {
        // The arrow and the other tools that ask: the gaps and the desk are the view's own.
        *hit = true;
        if (test->tool) test->tool->accepted = true;
    } else if (inside && test->message == kHitTestDrag && pages) {
        // The cast gives null for a missing dragger or one without this interface, and neither
        // branch below can then accept the drag.
        auto* drag = dynamic_cast<IDropAcceptance*>(test->dragger);
        CPage* page = nullptr;
        int16_t code = 0;
        bool found = false;
        if (drag && CObject::IsA(test->source, kCPagesSelectionClassTag)) {
            // Pages of a page list of the same kind (no master pages among pages).
            auto* source = static_cast<CPagesSelection*>(test->source);
            CPages* from = source->Pages();
            // The class tags must match before a place is sought, and AcceptSourceSel is called
            // only once one has been found.
            if (from && from->ClassTag() == pages->ClassTag() &&
                LocateInsertion(source, p, drag->SourceRefConFlags() != 0, &page, &code)) {
                drag->AcceptSourceSel();
                found = true;
            }
        } else if (auto* types = dynamic_cast<IDropTypes*>(test->dragger); drag && types) {
            const TTypesArray* offered = types->DropTypes();
            for (int32_t k = 0; offered && k < offered->Count(); ++k) {
                if ((*offered)[k].type != pages->ClassTag()) continue;
                if (LocateInsertion(nullptr, p, false, &page, &code)) {
                    drag->AcceptDropType(k, false);
                    found = true;
                }
                // Only the first offered type that matches is tried, even if the point turns out
                // to have no place.
                break;
            }
        }
        if (found) {
            *hit = true;
            test->dropHit = true;
            test->dropTaker = this;
            TPageDropPosition before;
            // While the pointer stays at the same page and code, and this view gave the previous
            // answer, the result is not written again.
            test->unchanged = test->previousView == this && test->previous &&
                              ReadDropPosition(*test->previous, &before) && before.page == page &&
                              before.code == code;
            if (!test->unchanged && test->result) MakeDropPosition(page, code, test->result);
            if (test->rect) test->rect->Set(p, p);
        }
    }
    // The base class is asked even when a place was found, and a point inside the view answers
    // true whatever it says.
    const bool answer = CContainer::DoHitTest(test, hit, goOn);
    return answer || inside;
}

int32_t CLayoutView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t, uint8_t,
                                     int16_t, int32_t, CMouseCommand*, TEventData*) {
    CPagesSelection* selection = PagesSelection(true);
    if (!selection) return 1;
    TempRef<CPagesSelection> held(selection);
    // The TempRef takes over a reference without adding one, so this call supplies the one it
    // releases. It keeps the selection alive through the calls below, including the context menu.
    selection->AddRef();
    CPage* page = nullptr;
    int16_t code = 0;
    // A click in a gap with no page beside it clears the selection, just as a click elsewhere
    // does, because a mark needs a page to stand at.
    if (LocateInsertion(selection, where, false, &page, &code) && page)
        selection->SetInsertMark(page, code);
    else
        selection->Clear(false);
    if (button & kContextClickButtons) selection->DoContextMenu(this, &where, 0);
    return 1;
}
