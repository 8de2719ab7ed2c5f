/*
 * Shows one plane of a sheet and translates between line indices and positions in the view. The
 * first visible lines and the scroll offset are the input; from them FillOffsets builds one cache
 * of line edges for columns and one for rows, which the lookups in both directions read. A change
 * only clears flags, and EnsureGeometry later works out the visible ends, then the layout, when a
 * caller needs them. The same indices serve to make selections, addresses and tokens from hits.
 * Ranges are half-open throughout: the end index is the first line not included.
 */
#include "extensions/Spreadsheet/views/sp_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/views/sp_hit_hiliter.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "graphics/focus/focus_interfaces.h"
#include "host/window/window_manager.h"
#include "runtime/application/actors/context_target.h"
#include "storage/item_addresses/address.h"
#include "ui/views/ants_interfaces.h"
#include "ui/views/window_target_hold.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TClass CSpView::sClass(kCSpViewClassTag, kCMivoViewClassTag, 0, &CSpView::RegisterClass);

namespace {

constexpr uint32_t kTypeViewObject = 0x65042;
constexpr uint32_t kTypeAddressPtr = 0x1452050;
constexpr uint16_t kMivoViewOwnBackground = 0x80;
// Visibility bits of a cell style: hidden, and not printed.
constexpr uint32_t kStyleHiddenContent = 3;
// The view's clip flags when it is no pane.
constexpr uint16_t kSpViewClipFlags = 19;
// Draw needs: the view draws, in the background pass and in the border pass.
constexpr uint16_t kSpViewDrawNeeds = 0x7;
// A hit descriptor of more bytes than this carries two ranges.
constexpr int32_t kTwoRangesAbove = 23;
// Spare entries reserved each time an offset cache runs full.
constexpr int kCacheStep = 8;

// The grid styles and inks every sheet view shares.
struct TSharedDrawing {
    RStyle styles[4];
    RInk inks[2];
    // Zero until the patterns and inks are set; MakeSharedDrawing then raises it to 1 and later
    // calls return at once.
    int32_t made = 0;
};

TSharedDrawing& Shared() {
    static TSharedDrawing shared;
    return shared;
}

void MakeSharedDrawing() {
    TSharedDrawing& d = Shared();
    if (d.made) return;
    const T8Pattern patterns[4] = {{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
                                   {},
                                   {{0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11, 0x88}},
                                   {{0x44, 0x44, 0xFF, 0x44, 0x44, 0x44, 0xFF, 0x44}}};
    // Entry 1 has no pattern and keeps its style as constructed, so a grid style index of 1 gives
    // the plain one.
    for (int i = 0; i < 4; ++i)
        if (i != 1) d.styles[i].Set8Pattern(&patterns[i]);
    d.inks[1].SetColor(TDirectColor(kColorRGB, 0xBFFF, 0xBFFF, 0xBFFF));
    ++d.made;
}

uintptr_t HitToAddressHandler(CObject* self, TMessage*, void* address) {
    return static_cast<uint32_t>(static_cast<CSpView*>(self)->HitToAddress(address));
}

// The descriptor of a hit value the drop test wrote: a cell or range value holds one range (or
// two, the second the place of the drop), a border value the border's descriptor. False for a
// value too short for what its kind holds.
bool HitDescriptorOf(const TValue* hit, TSpHitDescriptor* out) {
    // The payload is an integer holding the address of the bytes. It has to be non-zero and the
    // size non-negative before the size is cast to an unsigned type, where -1 would pass as a huge
    // length.
    if (!hit || !hit->payload || hit->size < 0) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(hit->payload);
    const auto size = static_cast<size_t>(hit->size);
    out->kind = hit->Type();
    out->size = hit->size;
    if (out->kind == kSpHitBorder) {
        // The bytes are copied out, not read through a cast pointer, since nothing here guarantees
        // their alignment for the descriptor types.
        TSpBorderDescriptor border;
        if (size < sizeof border) return false;
        std::memcpy(&border, bytes, sizeof border);
        out->first = border.range;
        out->border.kind = border.kind;
        out->border.side = border.side;
        std::memcpy(out->border.rest, border.rest, sizeof border.rest);
        return true;
    }
    if (size < sizeof(T3DRange)) return false;
    std::memcpy(&out->first, bytes, sizeof out->first);
    // With a single range, out->second is left as the caller constructed it. The size stored above
    // lets HitToToken tell the two cases apart.
    if (size >= 2 * sizeof(T3DRange))
        std::memcpy(&out->second, bytes + sizeof(T3DRange), sizeof out->second);
    return true;
}

uintptr_t HitToTokenHandler(CObject* self, const TValue* hit, TToken* token) {
    TSpHitDescriptor descriptor;
    if (!HitDescriptorOf(hit, &descriptor)) {
        // An unreadable hit empties the token, so that no earlier content is taken for the answer.
        // The result is 0 here as it is after a successful call, so the caller has to look at the
        // token.
        if (token) *token = TToken();
        return 0;
    }
    return static_cast<uint32_t>(static_cast<CSpView*>(self)->HitToToken(&descriptor, token));
}

// The entry at or before the position whose next entry lies beyond it (a position exactly on an
// edge belongs to the line on its right); the last entry at or past the last edge. The entries
// do not decrease and the position is not before the first.
size_t EntryAt(const std::vector<Fixed>& offsets, Fixed position) {
    // With edges 0, 50 and 120, position 50 gives entry 1 and position 200 gives entry 2, the
    // last. A position below 0 would make the subtraction wrap around, so callers compare with the
    // first edge beforehand.
    return static_cast<size_t>(std::upper_bound(offsets.begin(), offsets.end(), position) -
                               offsets.begin()) -
           1;
}

// Sums of line sizes run in 64 bits and are pinned to the ends of the 32-bit range here instead of
// wrapping.
Fixed Clamp(int64_t v) {
    return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

void CSpView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpView), nullptr);
    // The index returned by the registration ties the parameter to its method, so the method is
    // registered first.
    int32_t at = RegisterMessageMethod(&sClass, kMsgSpHitToAddress, &HitToAddressHandler);
    AddParameter(&sClass, at, 0x1456027, kTypeAddressPtr, 0, 4, 0);
    RegisterHitTokenHandler(&sClass, &HitToTokenHandler);
}

const RStyle& CSpView::GridStyle(int index) {
    // An index outside 0 to 3 is pinned to the nearest style: 7 gives style 3.
    return Shared().styles[std::clamp(index, 0, 3)];
}

const RInk& CSpView::GridInk(int index) {
    return Shared().inks[std::clamp(index, 0, 1)];
}

int32_t CSpView::SharedDrawingMade() {
    return Shared().made;
}

// A null viewKey stands for container index 0 and piece 0. The superview is told last, when the
// flags, the shared drawing and the entry in the sheet's view list are in place.
CSpView::CSpView(const CObject* owner, CSpContents* sheet_, const int16_t* viewKey,
                 CView* superview, const TRect& frame, uint16_t viewFlags, bool pane)
    : CMivoView(owner, viewKey ? viewKey[0] : 0, viewKey ? viewKey[1] : 0), sheet(sheet_),
      selectionShape(kShapeWinRegion), referenceShape(kShapeWinRegion),
      frameShape(kShapeWinRegion) {
    selectionShape.SetAttributes(0x100);
    referenceShape.SetAttributes(0x100);
    frameShape.SetAttributes(0x100);
    visible.colStart = visible.rowStart = 1;
    SetSize(frame.left, frame.top, frame.right, frame.bottom);
    SetViewFlags(viewFlags, true);
    DeclareHINeeds(kSpViewDrawNeeds, 0);
    // Clone reads this flag back, negated, as the pane argument of the copy.
    overlayPass = !pane;
    if (!pane) {
        // The clip flags become 19.
        SetMivoViewFlags(kMivoViewClipFlags, false);
        SetMivoViewFlags(kSpViewClipFlags, true);
    }
    SetMivoViewFlags(kMivoViewDropInSubViews, true);
    MakeSharedDrawing();
    // The window's selection of the sheet is the one the view shows.
    SetShownComponent(sheet);
    if (sheet) {
        // A view made while the sheet already has references in use starts with its address frames
        // on; later changes come through ShowAddressFrames.
        if (CSpReferenceList* refs = sheet->ReferenceList(); refs && refs->UsedCount() > 0)
            state |= kSpViewAddressFrames;
        sheet->AddViewToList(this);
    }
    if (superview) superview->AddSubView(this, nullptr, 0);
}

CSpView::~CSpView() {
    // The sheet's side is settled first: its selection is updated and the view leaves the list the
    // constructor entered it in. Only then are the panes, the overlay, the tenant views and the
    // editor let go.
    if (sheet) {
        if (CSpSelection* selection = CSpSelection::SelectionOf(sheet))
            selection->UpdateTargetSelection();
        sheet->RemoveViewFromList(this);
    }
    delete split;
    split = nullptr;
    DeleteDrawContext();
    if (heldSelection) ZombieFree(heldSelection);
    heldSelection = nullptr;
    ReleaseOverlay(true);
    // Each entry holds one reference to its view, given back here before the list is emptied.
    for (auto& [view, index] : tenants)
        view->Release();
    tenants.clear();
    if (editor) editor->Release();
    editor = nullptr;
}

// ---- added operations ----

T2DRange CSpView::FirstCellRange() const {
    T2DRange r;
    r.colStart = r.rowStart = 1;
    // The ends are exclusive, so 1 to 2 on both axes is the single first cell.
    r.colEnd = r.rowEnd = 2;
    return r;
}

void CSpView::ZoomPoint(TPoint*, bool) const {}

TPoint CSpView::SheetExtent() {
    return Size();
}

Fixed CSpView::DistanceTo(int16_t index, bool rows) {
    if (!sheet) return 0;
    return Clamp(sheet->CellDistance(FirstIndex(rows), index, rows));
}

void CSpView::StoreViewRange(int16_t firstCol, int16_t firstRow, int16_t endCol, int16_t endRow,
                             int16_t newPlane) {
    // Zero or a negative value leaves a field as it is, and a first line past kSpLastIndex is not
    // taken. No flag is cleared here: a caller that changes the range has to drop the caches and
    // the layout itself, as SetViewRange does.
    if (firstCol > 0 && firstCol <= kSpLastIndex) visible.colStart = firstCol;
    if (firstRow > 0 && firstRow <= kSpLastIndex) visible.rowStart = firstRow;
    if (endCol > 0) visible.colEnd = endCol;
    if (endRow > 0) visible.rowEnd = endRow;
    if (newPlane > 0) plane = newPlane;
}

void CSpView::SetViewRange(int16_t firstCol, int16_t firstRow, int16_t endCol, int16_t endRow,
                           const TPoint* newScroll, int16_t newPlane) {
    // Indices outside the sheet are not taken.
    if (firstCol > kSpLastIndex) firstCol = 0;
    if (firstRow > kSpLastIndex) firstRow = 0;
    bool changed = false;
    // The ends: above the sheet's last index no end is fixed and the width decides again.
    const auto end = [&](int16_t& value, int8_t& endState, int16_t stored) {
        if (value <= 0) return;
        if (value > kSpLastIndex) {
            if (endState < 0) {
                endState = 0;
                changed = true;
            }
            value = 0; // not stored
            return;
        }
        if (value != stored) {
            layoutDone = false;
            changed = true;
        }
        // The end states: -1 is an end fixed by the caller, 0 an end still to be computed from the
        // view's size, 1 an end already computed. ComputeVisibleEnds touches only state 0, so a
        // fixed end survives resizing.
        endState = -1;
    };
    end(endCol, colEndState, visible.colEnd);
    end(endRow, rowEndState, visible.rowEnd);
    const auto first = [&](int16_t value, bool rows) {
        // A new first line shifts the origin the cached edges are measured from, so that axis
        // starts afresh. A computed end goes back to 0 to be worked out again; a fixed one is
        // kept.
        if (value <= 0 || value == FirstIndex(rows)) return;
        Cache(rows).valid = false;
        layoutDone = false;
        int8_t& endState = rows ? rowEndState : colEndState;
        if (endState == 1) endState = 0;
        changed = true;
    };
    first(firstCol, false);
    first(firstRow, true);
    if (newScroll && !(*newScroll == scroll)) {
        scroll = *newScroll;
        // The first edge of each cache is the remainder less the scroll offset, so every cached
        // edge is off once the scroll changes.
        colCache.valid = rowCache.valid = false;
        layoutDone = false;
        changed = true;
    }
    if (newPlane > 0 && newPlane != plane) {
        layoutDone = false;
        changed = true;
    }
    // Stored only now, because the tests above compare the new values with the old ones still in
    // the members.
    StoreViewRange(firstCol, firstRow, endCol, endRow, newPlane);
    if (changed) {
        // Cleared before the notices below, so that whoever asks for geometry in response gets it
        // rebuilt.
        geometryReady = false;
        Changed(kSpChangedViewRange, false);
        Invalidate(nullptr, nullptr, 1);
        // The frame shows other lines: the strips of a selection in a layout label them, and
        // the cell cursor follows its cell (or goes while the cell is out of sight).
        RefreshSelectionStrips();
        CursorCellMoved();
    }
}

void CSpView::RefreshSelectionStrips() {
    if (CMivoSel* s = WindowSel(); CObject::IsA(s, kCSpSelectionClassTag))
        static_cast<CSpSelection*>(s)->InvalidateSubRulers();
}

void CSpView::SizeChangedAt(int16_t index, bool rows) {
    TCache& c = Cache(rows);
    // A line past the cached ones moves no edge that is held, so nothing is dropped or repainted.
    if (c.valid && !c.offsets.empty() && index > c.end) return;
    TRect area(0, 0, Size().x, Size().y);
    const bool cached = c.valid && !c.offsets.empty();
    const int16_t before = static_cast<int16_t>(index - 1);
    if (cached && before >= c.start && before <= c.end) {
        const Fixed edge = c.offsets[static_cast<size_t>(before - c.start)];
        (rows ? area.top : area.left) = edge;
    }
    if (index <= FirstIndex(rows)) {
        // The scroll offset is rescaled by the first line's size against its cached position,
        // or dropped.
        Fixed& offset = rows ? scroll.y : scroll.x;
        const int16_t f = FirstIndex(rows);
        const Fixed p =
            cached && f >= c.start && f <= c.end ? c.offsets[static_cast<size_t>(f - c.start)] : 0;
        if (p > kFixedOne) {
            const int64_t quotient =
                (static_cast<int64_t>(LineSize(f, rows)) * kFixedOne + p / 2) / p;
            offset = Clamp((static_cast<int64_t>(offset) * quotient + kFixedOne / 2) / kFixedOne);
        } else {
            offset = 0;
        }
    }
    // The old edges were still needed above for the repaint area and the scroll offset, so the
    // cache is dropped only here.
    c.valid = false;
    int8_t& endState = rows ? rowEndState : colEndState;
    if (endState == 1) endState = 0;
    layoutDone = geometryReady = false;
    // The selection's shapes stood on the old boundaries, and so did the labels of the strips
    // of a selection in a layout.
    ForgetSelectionShapes();
    Invalidate(nullptr, &area, 1);
    RefreshSelectionStrips();
    CursorCellMoved();
    // The boundaries moved under a pointer that may stand still (the release of a drag on a
    // boundary, whose width lands now): its cursor is asked again once this change is over.
    InvalidateMousePos(true);
    PostCursorRefresh();
}

// ---- offset caches ----

Fixed CSpView::LineSize(int16_t index, bool rows) const {
    return sheet ? sheet->GetWidth(index, rows) : 0;
}

// Makes the cache cover the lines asked for and returns an end index. Entry k is the leading edge
// of line start + k, and the end line has an entry too, so there are always end - start + 1
// entries. An upTo of 0 means "as far as the view's extent reaches" and returns the first line
// beyond it.
int16_t CSpView::FillOffsets(bool rows, int16_t from, int16_t upTo) {
    TCache& c = Cache(rows);
    // A cache that is invalid, or that does not reach the line asked for from below, restarts at
    // the first visible line with a single edge. A from before the start keeps the cache if from
    // is to be prepended, but not here: this test also restarts it, and the step below then fills
    // in the earlier lines.
    if (!c.valid || c.offsets.empty() || from < c.start || from >= c.end) {
        c.start = c.end = FirstIndex(rows);
        c.offsets.clear();
        c.offsets.reserve(kCacheStep);
        c.offsets.push_back(rows ? remainder.y - scroll.y : remainder.x - scroll.x);
        c.valid = true;
        layoutDone = false;
    }
    if (from < c.start && from >= 1) {
        std::vector<Fixed> earlier;
        earlier.reserve(static_cast<size_t>(c.start - from));
        Fixed edge = c.offsets.front();
        for (int16_t i = static_cast<int16_t>(c.start - 1); i >= from; --i) {
            edge -= LineSize(i, rows);
            earlier.push_back(edge);
        }
        std::reverse(earlier.begin(), earlier.end());
        c.offsets.insert(c.offsets.begin(), earlier.begin(), earlier.end());
        c.start = from;
    }
    const auto append = [&] {
        if (c.offsets.size() == c.offsets.capacity())
            c.offsets.reserve(c.offsets.size() + kCacheStep);
        // The size added is that of the line at the old end, so the end may advance only after the
        // push.
        c.offsets.push_back(c.offsets.back() + LineSize(c.end, rows));
        ++c.end;
    };
    if (upTo == 0) {
        const TPoint extentPoint = SheetExtent();
        const Fixed extent = rows ? extentPoint.y : extentPoint.x;
        if (c.offsets.back() < extent) {
            // Stops at the sheet's last line as well, so a sheet smaller than the view ends the
            // loop before the extent is reached.
            while (c.offsets.back() < extent && c.end <= kSpLastIndex)
                append();
            return c.end;
        }
        for (int16_t i = static_cast<int16_t>(c.start + 1); i <= c.end; ++i)
            if (c.offsets[static_cast<size_t>(i - c.start)] >= extent) return i;
        return c.end;
    }
    upTo = std::min<int16_t>(upTo, kSpEndIndex);
    while (c.end < upTo)
        append();
    return upTo;
}

void CSpView::TrimOffsets(int16_t index, bool rows) {
    TCache& c = Cache(rows);
    if (index <= c.start || c.offsets.empty()) return;
    // At least one entry stays, as the base for later appends. The start moves by the number
    // dropped, so entry k still belongs to line start + k.
    const size_t drop = std::min(static_cast<size_t>(index - c.start), c.offsets.size() - 1);
    c.offsets.erase(c.offsets.begin(), c.offsets.begin() + static_cast<std::ptrdiff_t>(drop));
    c.start = static_cast<int16_t>(c.start + drop);
}

void CSpView::ClearLayoutFlags() {
    // Only what can be derived again is dropped. Ends in state -1 were given from outside and
    // stay.
    layoutDone = geometryReady = false;
    colCache.valid = rowCache.valid = false;
    if (colEndState == 1) colEndState = 0;
    if (rowEndState == 1) rowEndState = 0;
}

void CSpView::ComputeVisibleEnds() {
    for (const bool rows : {false, true}) {
        int8_t& endState = rows ? rowEndState : colEndState;
        if (endState != 0) continue;
        endState = 1;
        const int16_t first = FirstIndex(rows);
        const int16_t filled = FillOffsets(rows, first, 0);
        const int16_t end = std::max<int16_t>(static_cast<int16_t>(first + 1), filled);
        if (end != EndIndex(rows)) layoutDone = false;
        (rows ? visible.rowEnd : visible.colEnd) = end;
    }
    StoreViewRange(0, 0, visible.colEnd, visible.rowEnd, 0);
}

void CSpView::ComputeLayout() {
    layoutDone = true;
    unionsVisible = false;
    if (CUnionList* unions = sheet ? sheet->Unions() : nullptr) {
        T3DRange shown;
        static_cast<T2DRange&>(shown) = visible;
        shown.planeStart = plane;
        shown.planeEnd = static_cast<int16_t>(plane + 1);
        const int32_t n = unions->Count();
        for (int32_t i = 1; i <= n && !unionsVisible; ++i) {
            TRefRange u;
            if (!unions->GetRefAt(i, &u)) continue;
            // Both plane ranges are half-open: a union on planes 2 to 3 does not meet a view of
            // planes 3 to 4, since 3 < 3 fails. One hit is enough, so the loop ends there.
            unionsVisible = u.range.planeStart < shown.planeEnd &&
                            shown.planeStart < u.range.planeEnd &&
                            static_cast<const T2DRange&>(u.range).Intersects(visible);
        }
    }
    for (const bool rows : {false, true}) {
        FillOffsets(rows, FirstIndex(rows), EndIndex(rows));
        TrimOffsets(FirstIndex(rows), rows);
        TCache& c = Cache(rows);
        const int16_t end = std::max(EndIndex(rows), c.start);
        if (c.end > end) {
            c.offsets.resize(static_cast<size_t>(end - c.start + 1));
            c.end = end;
        }
    }
    // FillOffsets clears the flag whenever it restarts a cache, so it has to be set again before
    // the tenant views are laid out.
    layoutDone = true;
    LayoutTenantViews(0);
}

void CSpView::EnsureGeometry() {
    if (geometryReady) return;
    // Set before the work, so that a call coming back here during the layout returns at once
    // instead of recursing.
    geometryReady = true;
    // The ends come first, because ComputeLayout fills and cuts the caches up to them. The foci
    // are invalidated only when something was rebuilt.
    if (colEndState == 0 || rowEndState == 0) ComputeVisibleEnds();
    if (!layoutDone) ComputeLayout();
    InvalidateFoci();
}

T2DRange CSpView::VisibleRange() {
    // Brings just the ends up to date. The layout and the trimmed caches are not guaranteed after
    // this call; EnsureGeometry is what provides them.
    if (!geometryReady) ComputeVisibleEnds();
    return visible;
}

T2DRange CSpView::CacheRange() {
    EnsureGeometry();
    T2DRange r;
    r.colStart = colCache.start;
    r.rowStart = rowCache.start;
    r.colEnd = colCache.end;
    r.rowEnd = rowCache.end;
    return r;
}

Fixed CSpView::CachedOffset(int16_t index, bool rows) const {
    const TCache& c = Cache(rows);
    // Zero stands for "not held" as well as for a real edge at 0, and nothing is built here.
    // Callers that need the difference must check the cached range.
    if (!c.valid || c.offsets.empty() || index < c.start || index > c.end) return 0;
    return c.offsets[static_cast<size_t>(index - c.start)];
}

Fixed CSpView::PositionOf(int16_t index, bool rows) const {
    const TCache& c = Cache(rows);
    if (c.offsets.empty()) return 0;
    // A line outside the cache gets a place kSpOutsideMargin beyond the nearest cached edge, so a
    // range that reaches out of sight has its border out there too and not on the last edge held.
    if (index < c.start) return c.offsets.front() - kSpOutsideMargin;
    if (index - c.start > c.end - c.start) return c.offsets.back() + kSpOutsideMargin;
    return c.offsets[static_cast<size_t>(index - c.start)];
}

void CSpView::RangeToRect(const T2DRange& range, TRect* out) {
    EnsureGeometry();
    const bool wholeRows = range.colStart == kSpWholeLine;
    const bool wholeColumns = range.rowStart == kSpWholeLine;
    // Whole rows have no column limits of their own. Index 0 lies before any cached line and
    // kSpEndIndex at or after the last one, so the rectangle spans the full width; whole columns
    // do the same for the height.
    out->left = PositionOf(wholeRows ? 0 : range.colStart, false);
    out->right = PositionOf(wholeRows ? kSpEndIndex : range.colEnd, false);
    out->top = PositionOf(wholeColumns ? 0 : range.rowStart, true);
    out->bottom = PositionOf(wholeColumns ? kSpEndIndex : range.rowEnd, true);
}

void CSpView::CellRect(const T2DCoords& cell, TRect* out, int32_t unionIndex) {
    EnsureGeometry();
    TRefRange u;
    int32_t found = 0;
    // A negative unionIndex asks for the union to be looked up, a positive one names it, and 0
    // asks for the plain cell. The lookup is spared when the layout found no union in sight.
    if (unionIndex < 0 && unionsVisible)
        found = UnionOfCell(T3DCoords(cell.col, cell.row, plane), &u);
    else if (unionIndex > 0 && sheet && sheet->Unions() &&
             sheet->Unions()->GetRefAt(unionIndex, &u))
        found = unionIndex;
    if (found > 0) {
        RangeToRect(ClipToView(u), out);
        return;
    }
    const auto span = [&](int16_t i, bool rows, Fixed* lo, Fixed* hi) {
        const TCache& c = Cache(rows);
        // A cell outside the cached lines collapses to zero width or height at the nearer edge,
        // unlike PositionOf, which goes past it.
        if (c.offsets.empty()) {
            *lo = *hi = 0;
        } else if (i < c.start) {
            *lo = *hi = c.offsets.front();
        } else if (i >= c.end) {
            *lo = *hi = c.offsets.back();
        } else {
            *lo = c.offsets[static_cast<size_t>(i - c.start)];
            *hi = c.offsets[static_cast<size_t>(i - c.start + 1)];
        }
    };
    span(cell.col, false, &out->left, &out->right);
    span(cell.row, true, &out->top, &out->bottom);
}

bool CSpView::CellAtPoint(Fixed x, Fixed y, int16_t* col, int16_t* row, bool* nearColEdge,
                          bool* nearRowEdge, TRect* rect) {
    EnsureGeometry();
    const TPoint extent = Size();
    bool inside = true;
    TRect found;
    const auto axis = [&](Fixed p, bool rows, int16_t* index, bool* nearEdge) {
        Fixed& lo = rows ? found.top : found.left;
        Fixed& hi = rows ? found.bottom : found.right;
        if (nearEdge) *nearEdge = false;
        // Before the view's origin the index is 0 and the edges of the rectangle on this axis stay
        // as constructed.
        if (p < 0) {
            *index = 0;
            inside = false;
            return;
        }
        const TCache& c = Cache(rows);
        // The first cached line whose trailing edge is at or beyond the point.
        int16_t i = c.end;
        if (c.offsets.size() > 1)
            i = static_cast<int16_t>(c.start +
                                     (std::lower_bound(c.offsets.begin() + 1, c.offsets.end(), p) -
                                      (c.offsets.begin() + 1)));
        // Past the last cached edge the result is the end index, and the rectangle covers the
        // empty rest up to the view's extent.
        if (c.offsets.empty() || i >= c.end) {
            *index = c.end;
            lo = c.offsets.empty() ? 0 : c.offsets.back();
            hi = rows ? extent.y : extent.x;
            inside = false;
            return;
        }
        *index = i;
        lo = c.offsets[static_cast<size_t>(i - c.start)];
        hi = c.offsets[static_cast<size_t>(i - c.start + 1)];
        if (!nearEdge) return;
        if (p - lo < kSpEdgeBand) {
            *nearEdge = true;
            hi = lo + kSpEdgeBand;
        } else if (hi - p < kSpEdgeBand) {
            *nearEdge = true;
            lo = hi - kSpEdgeBand;
            ++*index;
        } else {
            lo += kSpEdgeBand + 1;
            hi -= kSpEdgeBand + 1;
        }
    };
    // Either output may be null, and that axis is then left out of both the rectangle and the
    // result. The result is true only if each axis asked for hit a cached line.
    if (col) axis(x, false, col, nearColEdge);
    if (row) axis(y, true, row, nearRowEdge);
    if (rect) *rect = found;
    return inside;
}

int16_t CSpView::IndexAtPosition(Fixed position, bool rows, Fixed* offset) {
    if (!geometryReady) EnsureGeometry();
    const TCache& c = Cache(rows);
    Fixed edge = 0;
    int16_t index = 0;
    if (c.valid && !c.offsets.empty()) {
        // Before the first cached edge there is no search further back: the answer is simply the
        // line before the start, and the offset is the bare position.
        if (position < c.offsets.front()) {
            if (offset) *offset = position;
            return static_cast<int16_t>(c.start - 1);
        }
        const size_t k = EntryAt(c.offsets, position);
        if (k + 1 < c.offsets.size()) {
            if (offset) *offset = position - c.offsets[k];
            return static_cast<int16_t>(c.start + k);
        }
        edge = c.offsets.back();
        index = c.end;
    } else {
        edge = rows ? remainder.y - scroll.y : remainder.x - scroll.x;
        index = FirstIndex(rows);
    }
    for (; index <= kSpLastIndex; ++index) {
        const Fixed next = edge + LineSize(index, rows);
        if (next > position) break;
        edge = next;
    }
    if (offset) *offset = position - edge;
    return std::min<int16_t>(index, kSpEndIndex);
}

int16_t CSpView::CachedIndexAt(Fixed position, bool rows, Fixed* startEdge, Fixed* endEdge) const {
    const TCache& c = Cache(rows);
    // Looks only at what is cached and builds nothing. Zero means before the first edge or no
    // cache, kSpEndIndex at or past the last edge; in both cases the two edge outputs are not
    // written.
    if (!c.valid || c.offsets.empty() || position < c.offsets.front()) return 0;
    const size_t k = EntryAt(c.offsets, position);
    if (k + 1 < c.offsets.size()) {
        if (startEdge) *startEdge = c.offsets[k];
        if (endEdge) *endEdge = c.offsets[k + 1];
        return static_cast<int16_t>(c.start + k);
    }
    return kSpEndIndex;
}

Fixed CSpView::SumSizes(int16_t from, int16_t to, bool rows, Fixed limit) {
    int64_t sum = 0;
    if (to < from) {
        for (int16_t i = static_cast<int16_t>(from - 1); i >= to && i >= 1 && sum >= -limit; --i)
            sum -= LineSize(i, rows);
    } else {
        for (int16_t i = from; i < to && i <= kSpLastIndex; ++i) {
            sum += LineSize(i, rows);
            if (sum > limit) break;
        }
    }
    return Clamp(sum);
}

const Fixed* CSpView::VisibleOffsets(bool rows, int16_t* first, int16_t* end) {
    EnsureGeometry();
    if (first) *first = FirstIndex(rows);
    if (end) *end = EndIndex(rows);
    const TCache& c = Cache(rows);
    if (c.offsets.empty() || FirstIndex(rows) < c.start || FirstIndex(rows) > c.end) return nullptr;
    // The caller reads offsets up to the end index: never past what the cache holds.
    const auto held = static_cast<int32_t>(c.start + c.offsets.size() - 1);
    if (end && *end > held) *end = static_cast<int16_t>(held);
    // The pointer leads into the cache's own storage. It holds only until the cache is next
    // filled, trimmed or restarted, so the caller should use it at once and not keep it.
    return c.offsets.data() + (FirstIndex(rows) - c.start);
}

T2DRange CSpView::ClipToView(const TRefRange& ref) {
    T2DRange out;
    // A reference that does not include the plane shown gives the range as constructed, without
    // the geometry being asked for.
    if (ref.range.planeStart > plane || ref.range.planeEnd <= plane) return out;
    const T2DRange shown = VisibleRange();
    out = static_cast<const T2DRange&>(ref.range) & shown;
    return out;
}

int32_t CSpView::UnionOfCell(const T3DCoords& cell, TRefRange* out) {
    CUnionList* unions = sheet ? sheet->Unions() : nullptr;
    if (!unions) return 0;
    if (!unionsVisible && layoutDone && cell.col >= colCache.start && cell.col < colCache.end &&
        cell.row >= rowCache.start && cell.row < rowCache.end)
        return 0;
    // Entries count from 1, which leaves 0 free for "in no union". The first entry that contains
    // the cell wins.
    const int32_t n = unions->Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange u;
        if (!unions->GetRefAt(i, &u)) continue;
        if (u.range.planeStart <= cell.plane && cell.plane < u.range.planeEnd &&
            static_cast<const T2DRange&>(u.range).Contains(static_cast<const T2DCoords&>(cell))) {
            if (out) *out = u;
            return i;
        }
    }
    return 0;
}

void CSpView::EnsureCellCached(int16_t col, int16_t row) {
    EnsureGeometry();
    // The cache grows to the cell and keeps what it holds. With columns 3 to 9 cached and column
    // 12 wanted, the call is from 3 up to 13; passing 12 as the start would lie past the end and
    // restart the cache.
    if (col > 0 && (col < colCache.start || col >= colCache.end))
        FillOffsets(false, std::min(col, colCache.start), std::max<int16_t>(col + 1, colCache.end));
    if (row > 0 && (row < rowCache.start || row >= rowCache.end))
        FillOffsets(true, std::min(row, rowCache.start), std::max<int16_t>(row + 1, rowCache.end));
}

int16_t CSpView::PaneNumber() const {
    // A view that is its own frame, or whose frame is not split, has the number 0.
    const CSpView* frame = const_cast<CSpView*>(this)->PaneFrame();
    if (frame == this || !frame->split) return 0;
    if (frame->split->corner == this) return kSpPaneCorner;
    if (frame->split->top == this) return kSpPaneTop;
    if (frame->split->left == this) return kSpPaneLeft;
    return 0;
}

CSpSelection* CSpView::AcquireSelection(int16_t pane) {
    if (!sheet) return nullptr;
    if (CMivoSel* window = WindowSel(); CObject::IsA(window, kCSpSelectionClassTag)) {
        // The window's selection gets a reference for the caller, who has to release it. The pane
        // argument is used only when a new selection is made.
        window->AddRef();
        return static_cast<CSpSelection*>(window);
    }
    uint16_t flags = 0;
    CContextTarget* target = DispatchTargetObject(&flags);
    return new CSpSelection(sheet, ContainerIndex(), PaneFrame(), pane, target);
}

int32_t CSpView::AquireSel(uint16_t how) {
    if (!sheet || (how & kAquireSelNone)) return 0;
    // Without the make flag this only answers that a selection could be taken; neither the target
    // nor the selection changes.
    if (!(how & kAquireSelMake)) return kSpAquireSelTaken;
    TWindowTargetHold target(this);
    // The sheet's selection of the window, pushed below another, comes back to the top.
    CSelection* found = target.Find(sheet);
    if (!target.Open()) return 0; // the window closed meanwhile
    if (found) {
        if (!CObject::IsA(found, kCSpSelectionClassTag)) return 0;
        // A selection already on top is left alone. One lying lower is set again and its hilite
        // checked.
        if (target->TopSelection() != found) {
            TempRef<CSelection> keep(found);
            found->AddRef(); // the closing of the window may let go of it meanwhile
            if (!target.Set(found, 0)) return 0;
            static_cast<CSpSelection*>(found)->CheckHilite();
        }
        return kSpAquireSelTaken;
    }
    // The holder gives up this reference on each way out, including the early return when the
    // target does not take the selection.
    TempRef<CSpSelection> selection(
        new CSpSelection(sheet, ContainerIndex(), PaneFrame(), PaneNumber(), target.Get()));
    // A new selection holds the first cell of the plane shown, so that keys have a cell.
    selection->AddRange(T3DRange::Of(kSpFirstLine, kSpFirstLine, plane, kSpFirstLine + 1,
                                     kSpFirstLine + 1, static_cast<int16_t>(plane + 1)));
    if (!target.Set(selection.Get(), 0)) return 0;
    // The target tells the selection before its stack shows it on top: the hilite is checked
    // again now that it does.
    selection->CheckHilite();
    return kSpAquireSelTaken;
}

void CSpView::ShowAddressFrames(IFocus* focus, bool on) {
    const uint32_t before = state;
    SetStateBits(kSpViewAddressFrames, on);
    // Setting the state it already has causes no repaint.
    if (before != state) {
        TRect bounds(0, 0, Size().x, Size().y);
        Invalidate(focus, &bounds, 1);
    }
}

// ---- properties and messages ----

int32_t CSpView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropSpPartView) return CMivoView::GetProperty(tag, out, parameter, flag);
    T3DRange range;
    if (!sheet || !CSpContents::RangeOfPartCode(parameter, &range)) return kStatusPropertyRefused;
    const T3DCoords cell(range.colStart, range.rowStart, range.planeStart);
    // When printing, a cell whose style hides its content or keeps it off paper gives no view, so
    // the caller gets a refusal.
    if (state & kSpViewPrint) {
        const uint32_t visibility =
            (sheet->CellStyleOf(cell).flags >> kStyleVisibilityShift) & kStyleVisibilityMask;
        if (visibility == kStyleHiddenContent || visibility == kStyleNotPrinted)
            return kStatusPropertyRefused;
    }
    CView* shown = nullptr;
    const int32_t index = sheet->GetValueIndex(cell);
    T3DCoords at;
    if (index > 0 && sheet->TenantCellOfIndex(index, &at)) {
        shown = TenantView(&at, index, 0);
    } else if (editor && cursorCell == static_cast<const T2DCoords&>(cell)) {
        shown = editor;
        // TenantView's result is released below, so the editor needs a reference of its own to go
        // through the same release without losing the one the sheet view holds.
        shown->AddRef();
    }
    if (!shown || !out) {
        if (shown) shown->Release();
        return kStatusPropertyRefused;
    }
    auto* list = static_cast<TValueList*>(static_cast<TSimpleValue*>(out));
    // Only an empty value is turned into a list; one that already has content gets the view
    // appended.
    if (out->IsEmpty()) list->ConvertToList(1);
    TValue value(shown, kTypeViewObject);
    list->AddElement(&value, true);
    shown->Release();
    return 0;
}

int32_t CSpView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    switch (tag) {
    case kPropSpTextSelectionList:
        return 0;
    case kPropSpTextListChanged:
        if (CSpSelection* selection = CSpSelection::SelectionOf(sheet)) selection->EndEditSession();
        return 0;
    case kPropSpEditorView: {
        // Without a cursor cell there is no place for an editor, so it is not installed, and the
        // result is still 0.
        if (cursorCell.col == 0 && cursorCell.row == 0) return 0;
        CObject* object = value ? value->ObjectPayload() : nullptr;
        if (!CObject::IsA(object, kCMivoViewClassTag)) return 0;
        auto* view = static_cast<CMivoView*>(object);
        SetInPlaceEditor(view);
        view->SetInk(BackgroundInk());
        view->SetMivoViewFlags(kMivoViewOwnBackground, true);
        return 0;
    }
    default:
        return CView::SetProperty(tag, value, parameter);
    }
}

IVLUnknown* CSpView::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == Sorvex::IID_IAcquireHitHiliter) {
        // The interface has no count of its own: the reference is taken on the view, and the
        // caller is told so through ownCount.
        if (ownCount) *ownCount = false;
        CMivoView::AddRef();
        return static_cast<Sorvex::IAcquireHitHiliter*>(this);
    }
    return CMivoView::DoAcquireInterface(iid, ownCount);
}

Sorvex::IHitHiliter* CSpView::AcquireHitHiliter(Sorvex::IHiliteService* service,
                                                const TValue* hit) {
    return AcquireSpHitHiliter(this, service, hit);
}

int32_t CSpView::HitToAddress(void* where) {
    auto* address = static_cast<TAddress*>(where);
    if (!address || !sheet) return 0;
    // The container index fills the upper 16 bits and the piece the lower: 2 and 5 give
    // 0x00020005. The casts to 16 unsigned bits keep a negative piece from spreading into the
    // upper half.
    const uint32_t key = static_cast<uint32_t>(static_cast<uint16_t>(ContainerIndex())) << 16 |
                         static_cast<uint16_t>(Piece());
    *address = TAddress(sheet, key);
    return 0;
}

int32_t CSpView::HitToToken(const TSpHitDescriptor* hit, TValue* token) {
    if (!hit || !token || !sheet) return 0;
    // A range descriptor of two ranges (cells of two ranges dragged) names the place of the
    // selection's second range: the drop moves every range by that range's offset.
    const bool twoRanges = hit->size > kTwoRangesAbove;
    const T2DRange range = hit->kind == kSpHitRange && twoRanges ? hit->second : hit->first;
    T3DRange at;
    static_cast<T2DRange&>(at) = range;
    // The plane is the one this view shows, whatever the hit carried.
    at.planeStart = plane;
    at.planeEnd = static_cast<int16_t>(plane + 1);
    TempRef<TValue> value;
    if (hit->kind == kSpHitCell || hit->kind == kSpHitRange) {
        const bool single =
            range.colEnd == range.colStart + 1 && range.rowEnd == range.rowStart + 1;
        // A range of one cell, such as columns 3 to 4 and rows 7 to 8, is named as a cell, so both
        // kinds of hit give the same token for it.
        const uint32_t kind = hit->kind == kSpHitCell || single ? kSpHitCell : kSpHitRange;
        value.Attach(new TValue(kind, &at, static_cast<int16_t>(sizeof at), false));
    } else {
        TSpBorderTokenPart part;
        part.range = at;
        part.kind = hit->border.kind;
        part.side = hit->border.side;
        std::memcpy(part.rest, hit->border.rest, sizeof part.rest);
        value.Attach(new TValue(kSpHitBorder, &part, static_cast<int16_t>(sizeof part), false));
    }
    // The parameter is declared as a plain value but must really be a TToken, as the one
    // HitToTokenHandler passes is.
    static_cast<TToken*>(token)->SetToken(sheet, value.Get());
    return 0;
}

CObject* CSpView::Clone(TClonePB* pb) {
    if (!pb) return nullptr;
    // Only phase 0 makes the copy; later phases are left to the base class.
    if (pb->phase != 0) return CMivoView::Clone(pb);
    if (!pb->destination) return nullptr;
    const int16_t key[2] = {ContainerIndex(), Piece()};
    const TRect frame(Location().x, Location().y, Location().x + Size().x, Location().y + Size().y);
    // The copy is made without a superview. It enters the sheet's view list through its
    // constructor, and the state set there is then replaced by this view's.
    auto* copy = new CSpView(pb->destination, sheet, key, nullptr, frame, 0, !overlayPass);
    copy->hiliteMode = hiliteMode;
    copy->state = state;
    copy->visible = visible;
    copy->scroll = scroll;
    copy->remainder = remainder;
    copy->plane = plane;
    // A computed end becomes 0, so the copy works it out from its own size, while a fixed end
    // stays fixed. The caches are not copied.
    copy->colEndState = colEndState < 0 ? -1 : 0;
    copy->rowEndState = rowEndState < 0 ? -1 : 0;
    pb->result = copy;
    return copy;
}

uint16_t CSpView::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    const bool resized = changed == this && (delta & kDeltaResized);
    if (resized) {
        // A new size changes how many lines fit, so computed ends are reopened. The cached edges
        // stay valid, since they depend on the first line and the scroll offset and not on the
        // size.
        if (colEndState == 1) colEndState = 0;
        if (rowEndState == 1) rowEndState = 0;
        layoutDone = geometryReady = false;
    }
    if (changed == this && (resized || (delta & 0x4)))
        selectionShapeState = referenceShapeState = 0;
    if (changed == this && (delta & 0x4) && !(delta & 0x8) && overlay) {
        // The overlay keeps a shape of its own, so it is given the cursor's rectangle anew.
        TRect r;
        CursorRect(&r);
        RShape shape(kShapeRect, &r, kShapeCopy);
        overlay->SetShape(&shape, 1);
    }
    return CMivoView::DeltaNotification(changed, delta, layouter);
}
