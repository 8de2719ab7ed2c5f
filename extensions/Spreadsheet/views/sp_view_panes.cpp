// The sub-views of a sheet view: the four panes of a split view, the tenant views of components
// in cells, the in-place editor of the cursor cell and the overlay that draws the cell cursor,
// and how each is clipped.
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "graphics/focus/focus_interfaces.h"
#include "ui/views/ants_interfaces.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The most of a cell's horizontal inset the in-place editor gives up on each side.
constexpr Fixed kEditorInsetGivenUp = 2 * kFixedOne;

} // namespace

// ---- split panes ----

Fixed CSpView::StoredTitleSize(int64_t size) {
    // Sizes of 32767.99998 points and more.
    if (size >= static_cast<int64_t>(INT32_MAX)) return kSpLargestTitleSize;
    // Sizes below the range of Fixed stop at INT32_MIN instead of wrapping in the cast; a negative
    // size stays negative.
    return static_cast<Fixed>(std::max<int64_t>(size, INT32_MIN));
}

// Puts a sub-view into one of the title slots, or empties the slot when pane is null. Emptying the
// left or top slot also sets its stored size to 0, which gives the space back to the body at the
// next ResizePanes. The left and top panes get no rectangle here; ResizePanes lays them out.
void CSpView::SetTitlePane(CSpView* pane, int kind, int64_t size) {
    // The range test counts on the pane kinds being consecutive from left to corner.
    if (kind < kSpPaneLeft || kind > kSpPaneCorner) return;
    if (!pane) {
        if (!split) return;
        if (kind == kSpPaneLeft) {
            split->left = nullptr;
            split->leftWidth = 0;
        } else if (kind == kSpPaneTop) {
            split->top = nullptr;
            split->topHeight = 0;
        } else {
            split->corner = nullptr;
        }
        FreeSplitWhenEmpty();
        return;
    }
    // Only a sub-view of this view can be one of its panes.
    if (pane->SuperView() != this) return;
    // The split record is made on first use. When memory runs out the call ends without any change
    // to the view.
    if (!split) split = new (std::nothrow) TSplit;
    if (!split) return;
    const Fixed stored = StoredTitleSize(size);
    if (kind == kSpPaneLeft) {
        split->left = pane;
        split->leftWidth = stored;
    } else if (kind == kSpPaneTop) {
        split->top = pane;
        split->topHeight = stored;
    } else {
        split->corner = pane;
        // The corner ignores size and takes its rectangle from the sizes stored so far, so set the
        // left and top panes before it, or it stays too small until the next ResizePanes.
        pane->Resize(0, 0, split->leftWidth, split->topHeight, 0);
    }
    pane->SetStateBits(kSpViewTitlePane, true);
}

// The body pane has no size of its own: ResizePanes gives it what the left width and the top
// height leave over. Passing null takes the body bit off the old pane, so that PaneFrame no longer
// leads from it to this view.
void CSpView::SetBodyPane(CSpView* pane) {
    if (!pane) {
        if (!split) return;
        if (split->body) split->body->SetStateBits(kSpViewBodyPane, false);
        split->body = nullptr;
        FreeSplitWhenEmpty();
        return;
    }
    if (pane->SuperView() != this) return;
    if (!split) split = new (std::nothrow) TSplit;
    if (!split) return;
    split->body = pane;
    pane->SetStateBits(kSpViewBodyPane, true);
}

// A null split is how the rest of the view knows that it is not split, so the record must go with
// its last pane. An empty record left behind would make SubViewClip treat the editor and the
// tenants as panes.
void CSpView::FreeSplitWhenEmpty() {
    if (split && !split->left && !split->top && !split->corner && !split->body) {
        delete split;
        split = nullptr;
    }
}

CSpView* CSpView::TitlePane(int kind) const {
    if (!split) return nullptr;
    switch (kind) {
    case kSpPaneLeft:
        return split->left;
    case kSpPaneTop:
        return split->top;
    case kSpPaneCorner:
        return split->corner;
    default:
        return nullptr;
    }
}

// A view without a body pane is its own body, so the result is never null.
CSpView* CSpView::BodyPane() {
    return split && split->body ? split->body : this;
}

// Leads from a pane back to the view that holds it. A view that is no pane, or whose super view is
// no sheet view, is its own frame.
CSpView* CSpView::PaneFrame() {
    if ((state & (kSpViewTitlePane | kSpViewBodyPane)) && SuperView() &&
        CObject::IsA(SuperView(), kCSpViewClassTag))
        return static_cast<CSpView*>(SuperView());
    return this;
}

TPoint CSpView::TitleSize() const {
    return split ? TPoint(split->leftWidth, split->topHeight) : TPoint(0, 0);
}

// Stores a new title size, if one is given, and lays out all panes from the stored sizes. A null
// size with force lays them out again unchanged, as ResizeSelf needs. With a view of 500 by 300, a
// left width of 40 and a top height of 20, the top pane gets (40, 0, 500, 20), the left one (0,
// 20, 40, 300), the corner (0, 0, 40, 20) and the body (40, 20, 500, 300).
void CSpView::ResizePanes(const int64_t* size, bool height, bool force) {
    if (!split) return;
    if (size) {
        const Fixed stored = StoredTitleSize(*size);
        Fixed& slot = height ? split->topHeight : split->leftWidth;
        // The comparison uses the clamped value, so going from one size beyond the limit to
        // another counts as no change.
        if (stored == slot && !force) return;
        slot = stored;
    } else if (!force) {
        return;
    }
    const Fixed w = Size().x, h = Size().y;
    const Fixed lw = split->leftWidth, th = split->topHeight;
    if (split->top) split->top->Resize(lw, 0, w, th, 0);
    if (split->left) split->left->Resize(0, th, lw, h, 0);
    if (split->corner) split->corner->Resize(0, 0, lw, th, 0);
    if (split->body) split->body->Resize(lw, th, w, h, 0);
}

void CSpView::SizeInfo(int16_t kind, TRect* out) {
    CMivoView::SizeInfo(kind, out);
    // The sheet's own window scrolls its cells and shows what lies beyond them.
    if (kind != kSizeExtent || !out || IsA(kCOpenSpViewClassTag)) return;
    // The extent grows to the right and bottom only, after the base class has filled it in, to
    // take in lines drawn on the far edges of the last cells.
    out->right += kSpEdgeLineReach;
    out->bottom += kSpEdgeLineReach;
}

void CSpView::ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) {
    CMivoView::ResizeSelf(left, top, right, bottom, flags);
    // The panes are computed from Size(), so the base class must have taken the new rectangle
    // first. The title sizes have not changed here, hence the force.
    if (split) ResizePanes(nullptr, false, true);
}

// Needs a split record; SubViewClip checks for it. Sides that border another pane stop exactly at
// the title sizes, so that panes do not draw over each other. Returns false for a sub-view that is
// no pane and leaves the rectangle alone.
bool CSpView::ClipPane(CView* sub, TRect* out) {
    const Fixed w = Size().x, h = Size().y;
    const Fixed lw = split->leftWidth, th = split->topHeight;
    // Each pane reaches 30 points beyond the view on its open sides.
    const Fixed lo = -kSpOutsideMargin;
    if (sub == split->corner) {
        *out = TRect(lo, lo, lw, th);
    } else if (sub == split->left) {
        *out = TRect(lo, th, lw, h + kSpOutsideMargin);
    } else if (sub == split->top) {
        *out = TRect(lw, lo, w + kSpOutsideMargin, th);
    } else if (sub == split->body) {
        *out = TRect(lw, th, w + kSpOutsideMargin, h + kSpOutsideMargin);
    } else {
        return false;
    }
    return true;
}

// Returns true when this view decides the clip and false when the base class should. True with an
// empty rectangle means that nothing of the sub-view is shown. In a split view only the panes get
// an answer here.
bool CSpView::SubViewClip(CView* sub, TRect* out) {
    if (!sub || sub->SuperView() != this || !CObject::IsA(sub, kCMivoViewClassTag)) return false;
    if (split) return ClipPane(sub, out);
    if (sub == editor) {
        if (!geometryReady) {
            *out = TRect();
            return true;
        }
        CellRect(cursorCell, out, -1);
        if (sheet) {
            TColRowForm column, row;
            sheet->GetColRowForm(cursorCell.col, false, &column, false);
            sheet->GetColRowForm(cursorCell.row, true, &row, false);
            // The editor may spread into the cell's side margins, up to 2 points on each side: a
            // lead margin of 5 points moves the left edge out by 2, one of 1 point by 1. Negative
            // margins count as 0, so the clip never gets narrower than the cell. The row margins
            // below are given up whole.
            out->left -= std::min(std::max(column.leadMargin, 0), kEditorInsetGivenUp);
            out->right += std::min(std::max(column.trailMargin, 0), kEditorInsetGivenUp);
            out->top -= std::max(row.leadMargin, 0);
            out->bottom += std::max(row.trailMargin, 0);
        }
        return true;
    }
    const int32_t index = TenantValueIndex(sub);
    if (index == 0) return false;
    // The cell is looked up from the value index at each call, so the clip follows a tenant whose
    // cell has moved. A tenant without a cell, or with one on another plane, is clipped away until
    // LayoutTenantViews removes it.
    T3DCoords cell;
    if (!geometryReady || !sheet || !sheet->TenantCellOfIndex(index, &cell) ||
        cell.plane != plane) {
        *out = TRect();
        return true;
    }
    CellRect(cell, out, -1);
    return true;
}

bool CSpView::ClipFocusForSubView(IFocus* focus, CView* sub, uint16_t flags) {
    // With this flag set the call fails before any clip is applied, whichever sub-view is asked
    // for.
    if (flags & 0x4) return false;
    TRect clip;
    if (!SubViewClip(sub, &clip)) return CMivoView::ClipFocusForSubView(focus, sub, flags);
    if (focus) focus->ClipShape(kClipIntersect, RShape(kShapeRect, &clip, kShapeCopy), 0);
    return true;
}

// ---- tenant views ----

CView* CSpView::FindTenantView(int32_t valueIndex) const {
    // The view comes back without a new reference; a caller that keeps it must add one, as
    // TenantView does.
    for (const auto& [view, index] : tenants)
        if (index == valueIndex) return view;
    return nullptr;
}

// 0 can stand for "no tenant" because TenantView puts only positive indices into the list.
int32_t CSpView::TenantValueIndex(const CView* view) const {
    for (const auto& [tenant, index] : tenants)
        if (tenant == view) return index;
    return 0;
}

// Finds or makes the view of a tenant, named by its cell or, without a cell, by its value index. A
// given cell overrides the index. The caller owns a reference to the result and must release it.
CView* CSpView::TenantView(const T3DCoords* cell, int32_t valueIndex, uint16_t subViewFlags) {
    if (!sheet || (!cell && valueIndex <= 0)) return nullptr;
    T3DCoords at;
    if (cell) {
        valueIndex = sheet->GetValueIndex(*cell);
        if (valueIndex <= 0) return nullptr;
    }
    if (!sheet->TenantCellOfIndex(valueIndex, &at)) return nullptr;
    // This comes before the editor test, so a tenant view that exists already is still returned
    // while its cell is being edited.
    if (CView* found = FindTenantView(valueIndex)) {
        found->AddRef();
        return found;
    }
    // While a cell is edited in place, its tenant is not shown; a request without a cell names
    // no cell to tell from it.
    if (editor && (!cell || (cell->col == 0 && cell->row == 0) ||
                   static_cast<const T2DCoords&>(*cell) == cursorCell))
        return nullptr;
    CView* made = sheet->CreateTenantViewOfCell(this, at, valueIndex);
    if (!made) return nullptr;
    AddSubView(made, nullptr, subViewFlags);
    tenants.emplace_back(made, valueIndex); // the reference of its making
    // Two references are now out: the one from its making belongs to the tenants list and is
    // released in RemoveTenantView, this one goes to the caller.
    made->AddRef();
    return made;
}

void CSpView::RemoveTenantView(int32_t valueIndex) {
    for (auto it = tenants.begin(); it != tenants.end(); ++it) {
        if (it->second != valueIndex) continue;
        CView* view = it->first;
        // The entry leaves the list before the sub-view is removed, so code that runs during the
        // removal no longer finds it. The list's reference is released last and keeps the view
        // alive until then.
        tenants.erase(it);
        if (view->SuperView() == this) RemoveSubView(view, 0);
        view->Release();
        return;
    }
}

// Computes where a tenant lies, also when its cell belongs to a union that the cached geometry
// holds only in part. CellRect serves single cells, unions wholly inside the cache and unions
// wholly outside it.
void CSpView::TenantRect(int32_t unionIndex, const T3DCoords& cell, const T3DRange* unionRange,
                         TRect* out) {
    EnsureGeometry();
    const T2DRange cache = CacheRange();
    const auto cellRect = [&] { CellRect(cell, out, unionIndex > 0 ? unionIndex : 0); };
    if (unionIndex <= 0 || !unionRange) return cellRect();
    const T2DRange& u = *unionRange;
    const bool holdsWhole = u.colStart >= cache.colStart && u.colEnd <= cache.colEnd &&
                            u.rowStart >= cache.rowStart && u.rowEnd <= cache.rowEnd;
    if (holdsWhole) return cellRect();
    const TPoint size = sheet ? sheet->RangeSize(u) : TPoint();
    const auto holds = [&](int16_t col, int16_t row) {
        return col >= cache.colStart && col < cache.colEnd && row >= cache.rowStart &&
               row < cache.rowEnd;
    };
    if (holds(u.colStart, u.rowStart)) {
        out->left = CachedOffset(u.colStart, false);
        out->top = CachedOffset(u.rowStart, true);
    } else if (u.Intersects(cache)) {
        const int16_t col = std::max(u.colStart, cache.colStart);
        const int16_t row = std::max(u.rowStart, cache.rowStart);
        // The union starts before the cache, so its origin is measured back from the first cached
        // line. With a union from column 2, a cache from column 4 and columns 50 points wide, the
        // left edge is the offset of column 4 minus 100.
        out->left = CachedOffset(col, false) -
                    static_cast<Fixed>(sheet->CellDistance(u.colStart, col, false));
        out->top = CachedOffset(row, true) -
                   static_cast<Fixed>(sheet->CellDistance(u.rowStart, row, true));
    } else {
        return cellRect();
    }
    // The size is that of the whole union, not of its cached part, so the tenant is not squeezed
    // while it scrolls out of view.
    out->right = out->left + size.x;
    out->bottom = out->top + size.y;
}

// Brings the editor and the tenant views to the places of their cells and drops tenants whose cell
// is gone, on another plane or outside the cached range. Nothing happens before the geometry is
// ready.
void CSpView::LayoutTenantViews(uint16_t flags) {
    if (!geometryReady || !sheet) return;
    if (editor && editor->SuperView() == this) {
        TRect r;
        CellRect(cursorCell, &r, -1);
        editor->Resize(r.left, r.top, r.right, r.bottom, 0);
    }
    const T2DRange cache = CacheRange();
    // The loop runs over a copy because RemoveTenantView erases from tenants, which would
    // invalidate the iterators.
    const std::vector<std::pair<CView*, int32_t>> shown = tenants;
    for (const auto& [view, index] : shown) {
        if (split && (view == split->left || view == split->top || view == split->corner ||
                      view == split->body))
            continue;
        T3DCoords cell;
        TRefRange u;
        int32_t unionIndex = 0;
        bool stale = index <= 0 || sheet->ResolveIndex(index, &cell) != kRefKindCell ||
                     !sheet->TenantCellOfIndex(index, &cell) || cell.plane != plane;
        if (!stale) {
            unionIndex = UnionOfCell(cell, &u);
            const bool inCache = cell.col >= cache.colStart && cell.col < cache.colEnd &&
                                 cell.row >= cache.rowStart && cell.row < cache.rowEnd;
            // A union counts as shown as soon as any part of it meets the cache, even when its own
            // first cell lies outside.
            stale = unionIndex > 0 ? !static_cast<const T2DRange&>(u.range).Intersects(cache)
                                   : !inCache;
        }
        if (stale) {
            RemoveTenantView(index);
            continue;
        }
        TRect r;
        TenantRect(unionIndex, cell, unionIndex > 0 ? &u.range : nullptr, &r);
        TPoint corners[2] = {TPoint(r.left, r.top), TPoint(r.right, r.bottom)};
        Mapping().TransformPoints(2, corners);
        const TPoint size(std::abs(corners[1].x - corners[0].x),
                          std::abs(corners[1].y - corners[0].y));
        const TPoint location(r.left, r.top);
        // Sizes are compared after the view's mapping, locations before it. A tenant that only
        // moved is moved and told so through HandleDeltaNoti; a changed size goes through Resize,
        // which sets the location as well.
        if (view->Size() == size) {
            if (!(view->Location() == location)) {
                view->MoveTo(location, 0);
                view->HandleDeltaNoti(static_cast<uint16_t>(flags | 2), nullptr);
            }
        } else {
            view->Resize(location.x, location.y, location.x + size.x, location.y + size.y, 0);
        }
    }
}

// ---- cursor cell, in-place editor, cursor overlay ----

void CSpView::ReleaseOverlay(bool finish) {
    if (!overlay) return;
    Sorvex::IAnts* gone = overlay;
    // The member is cleared before Remove is called, so anything that runs from there already sees
    // a view without an overlay.
    overlay = nullptr;
    if (finish) gone->Remove();
    gone->Release();
}

// Moves the cell cursor, or takes it away when cell is null. A running overlay is stopped before
// the cell changes, and UpdateCursorOverlay then gives it the new shape.
void CSpView::SetCursorCell(const T2DCoords* cell) {
    if (cell) {
        if (overlay) overlay->Stop();
        cursorCell = *cell;
        UpdateCursorOverlay();
        return;
    }
    ReleaseOverlay(true);
    cursorCell = T2DCoords();
}

void CSpView::SetInPlaceEditor(CView* view) {
    if (view == editor) return;
    if (view) {
        // The new editor is referenced before the old one is released. The overlay goes when the
        // first editor arrives; replacing one editor by another finds none to remove.
        view->AddRef();
        if (!editor) ReleaseOverlay(true);
    }
    if (editor) editor->Release();
    editor = view;
    // This must follow the assignment, since UpdateCursorOverlay shows no overlay while editor is
    // set.
    if (!view) UpdateCursorOverlay();
}

void CSpView::CursorRect(TRect* out) {
    CellRect(cursorCell, out, -1);
    TPoint device;
    GetDevicePointSize(&device);
    // One device point less on each side keeps the cursor inside the edges of its cell.
    out->Inset(device.x, device.y);
}

void CSpView::CursorCellMoved() {
    // Nothing to follow while no cell cursor is shown or could be.
    if (overlay || (activeSpansCells && cursorCell.col && !editor)) UpdateCursorOverlay();
}

// Makes the overlay match the current state, creating or removing it as needed. It is shown only
// while the active range spans more than one cell, no editor is open and the cursor cell is
// visible. The ends of the visible range are exclusive.
void CSpView::UpdateCursorOverlay() {
    const T2DRange shown = VisibleRange();
    const bool visibleCell = cursorCell.col >= shown.colStart && cursorCell.col < shown.colEnd &&
                             cursorCell.row >= shown.rowStart && cursorCell.row < shown.rowEnd;
    if (!activeSpansCells || editor || !visibleCell) {
        ReleaseOverlay(true);
        return;
    }
    if (!overlay) {
        overlay = Sorvex::CreateAnts();
        if (!overlay) return;
        overlay->AttachTo(this);
    }
    // Kind and shape are set on each call, so an existing overlay follows a new cell or new
    // geometry without being made again.
    overlay->SetKind(hiliteMode);
    TRect r;
    CursorRect(&r);
    RShape shape(kShapeRect, &r, kShapeCopy);
    overlay->SetShape(&shape, 1);
}
