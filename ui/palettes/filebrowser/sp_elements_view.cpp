/*
 * Shows a panel's tiles in wrapped rows and turns a drag over them into a place between two tiles.
 * DoHitTest finds the nearest gap with GapAt, asks the element controller to accept it and gives
 * out the place as a 1-based number; the hit hiliter shows the insertion line from that number,
 * and HitTokenMsg turns it back into a 0-based gap for the controller. Flow places the tiles and
 * answers their height, from which FlowPanelView stacks whole sections. CSPViewBehavior moves a
 * drag point on a grid's margin into the grid, so the same path serves it.
 */
#include "ui/palettes/filebrowser/sp_elements_view.h"

#include "ui/palettes/filebrowser/sp_element_controller.h"
#include "ui/palettes/filebrowser/sp_folder_panel.h"
#include "ui/views/view_iterator.h"
#include "ui/views/view_hit_test.h"
#include "ui/palettes/filebrowser/sp_element_view.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

TClass CSPElementsView::sClass(kCSPElementsViewClassTag, kCContainerClassTag, 0,
                               &CSPElementsView::RegisterClass);

namespace {

// The features the grid answers to: a file-browser grid, a control.
constexpr uint32_t kFeatureElementsView = 0x17EC842;
constexpr uint32_t kFeatureControl = 0x710B7;
constexpr uint16_t kElementsViewFlags = 0x100;
// The grid draws in the pass before its tiles, without double buffering.
constexpr uint16_t kElementsViewNeeds = 68;

// The height of an empty section of a favourites panel.
constexpr int32_t kEmptySectionHeight = 24;
// The margin of a section's frame around its grid.
constexpr int32_t kSectionMargin = 3;

uintptr_t HitTokenHandler(CObject* self, const TValue* hit, TToken* token) {
    return StatusAnswer(static_cast<CSPElementsView*>(self)->HitTokenMsg(hit, token));
}

} // namespace

void CSPElementsView::RegisterClass() {
    RegisterHitTokenHandler(&sClass, &HitTokenHandler);
}

// Measures the point against both edges of each tile level with it and keeps the closest. With
// tiles 40 wide at 0 and 42 and a point at 45, the first tile's right edge is 4 away (gap 1); the
// second tile's left edge is 4 away too and names the same gap, so the tie changes nothing.
int32_t CSPElementsView::GapAt(const TPoint& point) {
    int32_t gap = 0;
    int64_t best = INT32_MAX;
    int32_t n = 0;
    TViewIterator* tiles = SubViews(0, nullptr);
    CView* tile = nullptr;
    while (tiles && tiles->PlusPlus(&tile)) {
        const TPoint at = tile->Location(), size = tile->Size();
        const Fixed left = at.x, right = at.x + size.x;
        if (point.y >= at.y && point.y <= at.y + size.y) {
            // The nearer edge: after the tile by its right edge, before it by its left.
            const int64_t toRight = std::abs(static_cast<int64_t>(right) - point.x + kFixedOne);
            // Both distances are taken to a line one unit outside the tile, where InsertionLine
            // draws, and in 64 bits so that far apart coordinates do not overflow.
            const int64_t toLeft = std::abs(static_cast<int64_t>(left) - point.x - kFixedOne);
            if (toRight < std::min(toLeft, best)) {
                gap = n + 1;
                best = toRight;
            } else if (toLeft < best) {
                gap = n;
                best = toLeft;
            }
        }
        // Tiles of other rows count as well, so the gap is an index among all the tiles of the
        // grid and not within its row.
        ++n;
    }
    if (tiles) tiles->Release();
    return gap;
}

bool CSPElementsView::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    const bool inside = CContainer::DoHitTest(test, hit, goOn);
    if (!inside || test->message != kHitTestDrag || !test->dragger || !elementController)
        return inside;
    // The dragged tile, when the drag carries one.
    auto* types = dynamic_cast<IDropTypes*>(test->dragger);
    IVLUnknown* dragged = types ? types->DraggedObject() : nullptr;
    CSPElementView* source = dynamic_cast<CSPElementView*>(dragged);
    const int32_t gap = GapAt(test->point);
    // Next to itself a tile would not move.
    if (source && source->SuperView() == this) {
        // The source's own position is 1-based and the gap 0-based. For the third tile own is 3:
        // gap 2 lies just before it and gap 3 just after, and a drop at either would leave the
        // order as it is. The answer is then true without a hit, as the point is inside but
        // targets nothing.
        int32_t own = 0, n = 0;
        TViewIterator* tiles = SubViews(0, nullptr);
        CView* tile = nullptr;
        while (tiles && tiles->PlusPlus(&tile)) {
            ++n;
            if (tile == source) own = n;
        }
        if (tiles) tiles->Release();
        if (own == gap || own == gap + 1) return true;
    }
    // Asked after the test above, because accepting changes the state of the drag. A null source
    // is passed on too: files from another program come without a tile.
    if (!elementController->AcceptDrag(test->dragger, source, gap)) return true;
    *hit = true;
    test->dropHit = true;
    test->dropTaker = this;
    const TValue place(kTypeSPElementIndex, static_cast<uintptr_t>(gap + 1));
    // While the pointer stays nearest the same gap, the payload equals that of the previous hit
    // and the hit is marked as unchanged.
    test->unchanged = test->previousView == this && test->previous &&
                      test->previous->Type() == kTypeSPElementIndex &&
                      test->previous->payload == place.payload;
    if (test->result) {
        test->result->Dispose();
        test->result->Set(kTypeSPElementIndex, place.payload);
    }
    return true;
}

int32_t CSPElementsView::HitTokenMsg(const TValue* hit, TToken* token) {
    // Emptied first, so that a refusal below does not leave an earlier token in the caller's
    // hands.
    if (token) token->Dispose();
    if (!hit || hit->Type() != kTypeSPElementIndex || !elementController) return kStatusNotHandled;
    const auto gap = static_cast<int32_t>(hit->payload) - 1;
    return elementController->ElementToken(gap, token) ? 0 : kStatusNotAvailable;
}

CSPElementsView::CSPElementsView(const CObject* owner, CView* superView, const TRect* frame,
                                 uint32_t tag, uint16_t viewFlags)
    : CContainer(owner, nullptr, frame, static_cast<uint16_t>(viewFlags | kElementsViewFlags)) {
    if (tag) SetTag(tag);
    DeclareHINeeds(kElementsViewNeeds, 0);
    SetNeverIgnoredByHitTest(true);
    // Added last, when the tag and the drawing needs are set, so the superview receives a grid
    // that is ready.
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CSPElementsView::~CSPElementsView() {
    if (hiliteService) hiliteService->Release();
    if (elementController) elementController->Release();
}

namespace {

// Shows the insertion line of one place of a grid while a drag hovers there.
class XSPElementsViewHitHiliter final : public Sorvex::IHitHiliter {
public:
    XSPElementsViewHitHiliter(Sorvex::IHiliteService* s, CSPElementsView* v, int32_t place)
        : service(s), view(v), place(place) {
        if (service) service->AddRef();
        view->AddRef();
    }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != Sorvex::IID_IHitHiliter && iid != IID_IVLUnknown) return nullptr;
        AddRef();
        return this;
    }
    // The count starts at 1, the reference that AcquireHitHiliter hands to its caller. The
    // destructor is private, so the object goes away through Release.
    int32_t AddRef() override { return ++count; }
    int32_t Release() override {
        if (--count > 0) return count;
        delete this;
        return 0;
    }
    void Show() override { view->ShowInsertion(place, service); }
    void Hide() override {
        // Clears the line only while it still stands at this hiliter's place. If the hiliter for
        // place 3 has shown its line before the one for place 2 is hidden, the new line stays.
        if (view->Insertion() == place) view->ShowInsertion(0, nullptr);
    }
    CView* AcquireView() override {
        view->AddRef();
        return view;
    }

private:
    ~XSPElementsViewHitHiliter() {
        view->Release();
        if (service) service->Release();
    }
    Sorvex::IHiliteService* service; // counted
    CSPElementsView* view;           // counted
    int32_t place;
    int32_t count = 1;
};

// The insertion line keeps this far from the grid's edges.
constexpr Fixed kInsertionInset = 3 * kFixedOne;
// Multiplied before the division: in integers 3 / 4 on its own would be 0.
constexpr Fixed kInsertionRightInset = kFixedOne * 3 / 4;

} // namespace

IVLUnknown* CSPElementsView::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == Sorvex::IID_IAcquireHitHiliter) {
        if (ownCount) *ownCount = false;
        // The source is a member of the grid and forwards its AddRef and Release to it, so the
        // reference taken here on the grid is the one the caller gives back through the source.
        AddRef();
        return &hiliterSource;
    }
    return CContainer::DoAcquireInterface(iid, ownCount);
}

Sorvex::IHitHiliter* CSPElementsView::AcquireHitHiliter(Sorvex::IHiliteService* service,
                                                        const TValue* hit) {
    if (!hit || hit->Type() != kTypeSPElementIndex) return nullptr;
    return new XSPElementsViewHitHiliter(service, this, static_cast<int32_t>(hit->payload));
}

void CSPElementsView::ShowInsertion(int32_t place, Sorvex::IHiliteService* service) {
    // The new service is counted before the old one is released, as both may be the same object.
    // The service is replaced even when the place stays, but only a new place asks for a redraw.
    if (service) service->AddRef();
    if (hiliteService) hiliteService->Release();
    hiliteService = service;
    if (place == insertion) return;
    insertion = place;
    InvalidateView(nullptr);
}

TLine CSPElementsView::InsertionLine(int32_t place) {
    std::vector<CView*> tiles;
    TViewIterator* it = SubViews(0, nullptr);
    CView* tile = nullptr;
    while (it && it->PlusPlus(&tile))
        tiles.push_back(tile);
    if (it) it->Release();
    Fixed x = 0, top = 0, bottom = Size().y;
    // With three tiles, place 2 gives a line just left of the second tile and place 4 one just
    // right of the third. A grid without tiles takes neither branch and gets a line over its full
    // height at the left inset.
    if (place >= 1 && static_cast<size_t>(place) <= tiles.size()) {
        CView* at = tiles[static_cast<size_t>(place - 1)];
        x = at->Location().x - kFixedOne;
        top = at->Location().y;
        bottom = top + at->Size().y;
    } else if (!tiles.empty()) {
        CView* last = tiles.back();
        x = last->Location().x + last->Size().x + kFixedOne;
        top = last->Location().y;
        bottom = top + last->Size().y;
    }
    // A line before the first tile of a row would lie at -1 and is moved in to 3. The right limit
    // is applied last, so it wins in a grid too narrow for both insets.
    x = std::max(x, kInsertionInset);
    x = std::min(x, Size().x - kInsertionRightInset);
    return TLine{x, top, x, bottom};
}

void CSPElementsView::Draw(IFocus* focus, uint16_t pass) {
    // Drawn in the pass before the tiles and ahead of the container's own drawing; without a
    // service the line is plain black.
    if (focus && insertion > 0 && (pass & kPassBefore)) {
        TLine line = InsertionLine(insertion);
        RShape shape(&line, kShapeCopy);
        shape.SetFill(kFillOpenFrame);
        if (hiliteService) {
            hiliteService->DrawHilite(shape, focus);
        } else {
            shape.SetInk(kBlackInk.Record());
            focus->DrawShape(shape);
        }
    }
    CContainer::Draw(focus, pass);
}

void CSPElementsView::SetElementController(Sorvex::ISPElementController* controller) {
    // Counted before the old controller is released, so that setting the same controller again
    // cannot destroy it.
    if (controller) controller->AddRef();
    if (elementController) elementController->Release();
    elementController = controller;
}

bool CSPElementsView::HasFeature(uint32_t feature) {
    return feature == kFeatureElementsView || feature == kFeatureControl ||
           CContainer::HasFeature(feature);
}

Fixed CSPElementsView::Flow(Fixed width) {
    const Fixed gap = IntToFixed(kGap);
    // Starts one gap to the left, so that the first tile lands at 0. At width 100, tiles of 40 by
    // 30 go to 0 and 42; the third would end at 124 and opens a row at 32, and the answer is 62.
    Fixed x = -gap, rowTop = 0, rowHeight = 0;
    bool any = false;
    TViewIterator* tiles = SubViews(0, nullptr);
    CView* tile = nullptr;
    while (tiles && tiles->PlusPlus(&tile)) {
        const TPoint size = tile->Size();
        if (size.x <= 0 || size.y <= 0) continue; // a tile without a size takes no place
        Fixed left = x + gap;
        // The first tile does not wrap even when it is wider than the grid, or an empty row would
        // stand above it. A tile that ends exactly at the width still fits.
        if (any && left + size.x > width) {
            rowTop += rowHeight + gap;
            rowHeight = 0;
            left = 0;
        }
        // Tiles already in place are left alone, so flowing again at the same width moves nothing.
        if (tile->Location().x != left || tile->Location().y != rowTop)
            tile->MoveTo(left, rowTop, 0);
        x = left + size.x;
        if (size.y > rowHeight) rowHeight = size.y;
        any = true;
    }
    if (tiles) tiles->Release();
    return any ? rowTop + rowHeight : 0;
}

Fixed CSPElementsView::FlowPanelView(CView* view, Fixed width) {
    if (!view) return 0;
    if (view->IsA(kCSPElementsViewClassTag))
        return static_cast<CSPElementsView*>(view)->Flow(width);
    if (view->IsA(kCSPFolderPanelViewClassTag)) return CSPFolderPanel::FlowView(view, width);
    const Fixed gap = IntToFixed(kGap);
    Fixed y = 0;
    TViewIterator* sections = view->SubViews(0, nullptr);
    CView* section = nullptr;
    while (sections && sections->PlusPlus(&section)) {
        // A section's frame holds its grid within a margin.
        CView* frame = nullptr;
        if (section->Tag() == kSPSectionFrameTag) {
            frame = section;
            // Cleared so that the loop can pick the first grid inside the frame; a frame without a
            // grid is passed over and keeps its size.
            section = nullptr;
            TViewIterator* inner = frame->SubViews(0, nullptr);
            CView* sub = nullptr;
            while (inner && inner->PlusPlus(&sub))
                if (!section && sub->IsA(kCSPElementsViewClassTag)) section = sub;
            if (inner) inner->Release();
            if (!section) continue;
        }
        if (!section->IsA(kCSPElementsViewClassTag)) continue;
        if (frame) {
            const Fixed margin = IntToFixed(kSectionMargin);
            const Fixed inner = std::max<Fixed>(width - 2 * margin, 0);
            Fixed height = static_cast<CSPElementsView*>(section)->Flow(inner);
            if (height <= 0 && !frame->IsHidden()) height = IntToFixed(kEmptySectionHeight);
            // A hidden frame is folded to no height even when its grid has tiles, and y does not
            // advance, so the next section moves up.
            if (height <= 0 || frame->IsHidden()) {
                frame->Resize(0, y, width, y, 0);
                section->Resize(margin, 0, margin + inner, 0, 0);
                continue;
            }
            if (y > 0) y += gap;
            // The grid is placed in the frame's coordinates and the frame in the panel's. An empty
            // section 24 high gets a frame of 30, with its grid from 3 to 27.
            frame->Resize(0, y, width, y + height + 2 * margin, 0);
            section->Resize(margin, margin, margin + inner, margin + height, 0);
            y += height + 2 * margin;
            continue;
        }
        Fixed height = static_cast<CSPElementsView*>(section)->Flow(width);
        // A hidden section takes no place; an empty one that shows keeps a strip that a tile
        // can be dropped on.
        if (height <= 0 && !section->IsHidden()) height = IntToFixed(kEmptySectionHeight);
        if (height <= 0) {
            section->Resize(0, y, width, y, 0);
            continue;
        }
        if (y > 0) y += gap;
        section->Resize(0, y, width, y + height, 0);
        y += height;
    }
    if (sections) sections->Release();
    return y;
}

// ---- drops on the margin around a grid ----

TClass CSPViewBehavior::sClass(kCSPViewBehaviorClassTag, kCViewBehaviorClassTag, 0,
                               &CSPViewBehavior::RegisterClass);

CSPViewBehavior::CSPViewBehavior(const CObject* owner, CSPElementsView* g)
    : CViewBehavior(owner), grid(g) {
    if (grid) grid->AddRef();
}

CSPViewBehavior::~CSPViewBehavior() {
    if (grid) grid->Release();
}

bool CSPViewBehavior::DoHitTest(TViewHitTest* test, bool*, bool*, bool* handled) {
    CView* view = View();
    if (!test || test->message != kHitTestDrag || !grid || !view) return false;
    TRect bounds;
    view->DispatchSizeInfo(CView::kSizeBounds, &bounds);
    if (!bounds.Contains(test->point)) return false;
    // The point, in the grid's coordinates, is kept within the grid.
    TPoint point = test->point;
    view->TransformPoints(&point, grid, 1);
    TRect inner;
    grid->DispatchSizeInfo(CView::kSizeBounds, &inner);
    // A grid without area has no point to offer, and std::clamp needs a lower bound that is not
    // above the upper one.
    if (inner.right <= inner.left || inner.bottom <= inner.top) return false;
    point.x = std::clamp(point.x, inner.left, inner.right - 1);
    point.y = std::clamp(point.y, inner.top, inner.bottom - 1);
    grid->TransformPoints(&point, view, 1);
    // The point is written back in the view's own coordinates, so the hit test that goes on from
    // here finds the grid under it.
    test->point = point;
    if (handled) *handled = true;
    return true;
}
