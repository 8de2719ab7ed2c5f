// How a sheet view shows the selection of its window: the tint over the selected ranges, the
// frame around the active range with its side marks, the outline of a reference-edit
// selection, hilite mode changes, and the invalidation of only what moved when the selection
// changes.
#include "extensions/Spreadsheet/views/sp_view.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/sp_module.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/matrix.h"
#include "ui/views/ants_interfaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Each contour is at least this wide and high (0.01 point).
constexpr Fixed kLeastContour = 655;
// The title-line band: 1.5 points on either side of the line's leading edge.
constexpr Fixed kTitleBandHalf = 0x18000;
// More hidden lines than this count as infinitely far.
constexpr int16_t kFarLines = 199;
// A quarter of the type's range leaves room to add or subtract two such distances without
// overflow. Two infinite distances differ by 0, so a range that runs far beyond both ends keeps
// its marks.
constexpr int64_t kInfinitelyFar = INT64_MAX / 4;
// Frame style and marks, in device points.
constexpr Fixed kFramePixels = 3 * kFixedOne;
constexpr Fixed kFrameShift = 2 * kFixedOne;
constexpr Fixed kFrameMarkGap = 3 * kFixedOne;
constexpr Fixed kMarkSize = 4 * kFixedOne;
constexpr Fixed kMarkOut = 0x28000; // 2.5
constexpr double kShortSide = 8.0;
// Invalidation margins in device points.
constexpr double kEdgeMargin = 4.0;
constexpr double kModeMargin = 5.0;
constexpr int16_t kFillSelection = 4;
constexpr uint16_t kAlphaHalf = 0x8000;
constexpr uint16_t kAlphaTintBlack = 0x3333;
constexpr uint16_t kAlphaMark = 0x7FFF;

using TContour = std::vector<TPoint>;

// Five points, the first repeated at the end. EdgesOf and BuildFrameShape take one edge less than
// there are points and would lose the left side without the closing point. The order also fixes
// the direction in which the frame is walked.
TContour RectContour(const TRect& r) {
    return {{r.left, r.top},
            {r.right, r.top},
            {r.right, r.bottom},
            {r.left, r.bottom},
            {r.left, r.top}};
}

// Needs at least one point, since it starts from the first.
TRect ContourBounds(const std::vector<TPoint>& points) {
    TRect b(points.front().x, points.front().y, points.front().x, points.front().y);
    for (const TPoint& p : points)
        b |= p;
    return b;
}

TRect Grown(TRect r, const TPoint& by) {
    r.left -= by.x;
    r.top -= by.y;
    r.right += by.x;
    r.bottom += by.y;
    return r;
}

// A polygon record of the contours, in a shape.
RShape ContourShape(const TSpOutline& contours, int16_t fill) {
    // The record is a contour count followed by, for each contour, its point count and its points,
    // one after the other. The size is added up first so that the block is allocated once.
    size_t bytes = sizeof(int32_t);
    for (const TContour& c : contours)
        bytes += TPolygon::ByteSizeOf(static_cast<int32_t>(c.size()));
    std::vector<uint8_t> block(bytes);
    const int32_t count = static_cast<int32_t>(contours.size());
    std::memcpy(block.data(), &count, sizeof count);
    size_t at = sizeof(int32_t);
    for (const TContour& c : contours) {
        const int32_t n = static_cast<int32_t>(c.size());
        std::memcpy(block.data() + at, &n, sizeof n);
        std::memcpy(block.data() + at + sizeof n, c.data(), c.size() * sizeof(TPoint));
        at += TPolygon::ByteSizeOf(n);
    }
    RShape shape;
    // The block is a local buffer that goes at the end of the function, so the shape has to take a
    // copy.
    shape.SetPolygons(reinterpret_cast<TPolygons*>(block.data()), static_cast<uint32_t>(bytes),
                      kShapeCopy);
    shape.SetFill(fill);
    return shape;
}

RInk InkOf(const TDirectColor& colour, uint16_t alpha) {
    RInk ink(colour);
    ink.SetAlpha(alpha);
    return ink;
}

TDirectColor Black() {
    return TDirectColor(kColorRGB, 0, 0, 0);
}

// The module's drawing ink, and its selection fill colour.
TDirectColor DrawingColour() {
    return Black();
}

TDirectColor SelectionColour() {
    // This colour stands in when there is no module to ask.
    TDirectColor colour(kColorRGB, 0x9999, 0xBBBB, 0xFFFF);
    if (CSpModule::sSpModule) CSpModule::sSpModule->GetLightHiliteColor(&colour);
    return colour;
}

// The edges of the contours as undirected segments.
struct TEdge {
    TPoint a, b;
    // Direction does not matter: the edge from (0, 0) to (10, 0) equals the one from (10, 0) to
    // (0, 0).
    bool operator==(const TEdge& o) const {
        return (a == o.a && b == o.b) || (a == o.b && b == o.a);
    }
};

// Lists the edges of each contour, moved by shift. A contour of five points gives four edges, one
// of fewer than two points gives none, but it keeps its place as an empty list.
std::vector<std::vector<TEdge>> EdgesOf(const TSpOutline& outline, const TPoint& shift) {
    std::vector<std::vector<TEdge>> all;
    for (const TContour& c : outline) {
        std::vector<TEdge> edges;
        for (size_t i = 0; i + 1 < c.size(); ++i)
            edges.push_back({{c[i].x + shift.x, c[i].y + shift.y},
                             {c[i + 1].x + shift.x, c[i + 1].y + shift.y}});
        all.push_back(std::move(edges));
    }
    return all;
}

// The runs of edges of `from` that `other` lacks, each as its bounding box grown by `margin`.
void DifferingRuns(const std::vector<std::vector<TEdge>>& from,
                   const std::vector<std::vector<TEdge>>& other, const TPoint& margin,
                   std::vector<TRect>* out) {
    // Edges match only as a whole, so an edge that got longer counts as different. When a
    // rectangle grows from 10 to 20 wide with its left side in place, the left edge is shared and
    // top, right and bottom form one run.
    const auto inOther = [&](const TEdge& e) {
        for (const auto& contour : other)
            if (std::find(contour.begin(), contour.end(), e) != contour.end()) return true;
        return false;
    };
    for (const auto& edges : from) {
        const size_t n = edges.size();
        if (n == 0) continue;
        std::vector<bool> differs(n);
        // The index of the first shared edge; n means that none has been found.
        size_t same = n;
        for (size_t i = 0; i < n; ++i) {
            differs[i] = !inOther(edges[i]);
            if (!differs[i] && same == n) same = i;
        }
        if (same == n) {
            // No edge is shared: the whole contour is one run.
            std::vector<TPoint> points;
            for (const TEdge& e : edges)
                points.insert(points.end(), {e.a, e.b});
            out->push_back(Grown(ContourBounds(points), margin));
            continue;
        }
        // Runs start after a shared edge and wrap around.
        std::vector<TPoint> run;
        // The walk begins just after the shared edge and ends on it, so a run that passes the
        // contour's first point comes out as one box and the last run is closed by the shared
        // edge.
        for (size_t k = 1; k <= n; ++k) {
            const size_t i = (same + k) % n;
            if (differs[i]) {
                run.insert(run.end(), {edges[i].a, edges[i].b});
            } else if (!run.empty()) {
                out->push_back(Grown(ContourBounds(run), margin));
                run.clear();
            }
        }
        if (!run.empty()) out->push_back(Grown(ContourBounds(run), margin));
    }
}

// The midpoint of a side of the rectangle: 0 left, 1 top, 2 right, 3 bottom.
TPoint Midpoint(const TRect& r, int side) {
    // Adding half the width to the left edge, rather than halving the sum of both edges, keeps
    // large coordinates from overflowing.
    const Fixed cx = r.left + (r.right - r.left) / 2, cy = r.top + (r.bottom - r.top) / 2;
    switch (side) {
    case 0:
        return {r.left, cy};
    case 1:
        return {cx, r.top};
    case 2:
        return {r.right, cy};
    default:
        return {cx, r.bottom};
    }
}

// The bounding box of each contour of the polygons (none without polygons).
std::vector<TRect> ContourBoxes(TPolygons* polygons) {
    std::vector<TRect> boxes;
    const TPolygon* c = nullptr;
    for (int32_t i = 0; polygons && i < polygons->contourCount; ++i) {
        // NextContour is given null for the first contour and the previous one after that, so the
        // contours must be taken in order.
        c = polygons->NextContour(c);
        TRect b;
        c->Bounds(&b);
        boxes.push_back(b);
    }
    return boxes;
}

// Gives 1, 2, 4 and 8 for left, top, right and bottom. These bits are mixed with the kSpMark
// constants in one omission word, so both must keep the same order.
uint16_t SideBit(int side) {
    return static_cast<uint16_t>(1u << side);
}

} // namespace

// ---- which selection, which mode ----

CSpSelection* CSpView::ShownSelection() {
    // The window's selection wins when it is a sheet selection. While something else is selected
    // there, the last sheet selection this view was told of stays in use.
    CMivoSel* window = WindowSel();
    if (CObject::IsA(window, kCSpSelectionClassTag)) return static_cast<CSpSelection*>(window);
    return lastSelection;
}

void CSpView::ForgetSelection(CSpSelection* selection) {
    // A held reference selection is let go even if it is not the one shown, and without
    // invalidating, as the caller asks only to forget it.
    if (heldSelection == selection && selection) DropReferenceShape(false);
    // A selection the view draws for its window without having been told of a change (one
    // read with its document) is shown as much as one it was told of.
    if (!selection || (lastSelection != selection && ShownSelection() != selection)) return;
    // The boxes are collected before the shapes are cleared below; afterwards nothing would tell
    // which area to draw again.
    std::vector<TRect> boxes;
    for (const TContour& c : activeOutline)
        boxes.push_back(ContourBounds(c));
    TRect bounds;
    if (selectionShape.LocalBounds(&bounds) && !bounds.Empty()) boxes.push_back(bounds);
    // The view may have no focus while the selection goes: then nothing shows it anyway.
    if (!boxes.empty()) Invalidate(nullptr, boxes.data(), static_cast<int32_t>(boxes.size()));
    lastSelection = nullptr;
    activeOutline.clear();
    selectionShape = RShape(kShapeEmpty);
    frameShape = RShape(kShapeEmpty);
    markOmission = kSpNoMarks;
    activeRect = TRect();
    // State 0 makes the next DrawSelection build the shapes anew and lets RebuildSelectionHilite
    // take the old ones as empty.
    selectionShapeState = 0;
}

void CSpView::CheckHilite() {
    CMivoSel* window = nullptr;
    const uint8_t mode = DesiredHilite(&window);
    // The mode changes first, while the shapes still describe what is on the screen. Adopting a
    // new selection replaces them.
    if (mode != hiliteMode) ApplyHiliteMode(mode);
    if (CObject::IsA(window, kCSpSelectionClassTag) && window != lastSelection)
        AdoptSelection(static_cast<CSpSelection*>(window));
}

void CSpView::AdoptSelection(CSpSelection* selection) {
    // Only a view that can draw takes the selection's state now; another takes it when it is
    // first told of a change.
    if (split) return;
    // The focus is asked for only to learn whether the view can draw, and is given back at once.
    if (IFocus* focus = Focus(kFocusEvenHidden))
        focus->Release();
    else
        return;
    // A selection read with its document has no focus view yet: the window's main view becomes
    // it, so that the keys move the cell cursor there and bring its cell into view.
    if (!selection->FocusView() && PaneNumber() == 0) selection->SetFocusView(PaneFrame());
    // The cell cursor goes to the view that shows the edit cell: the selection's focus pane.
    const T3DCoords& edit = selection->EditCell();
    CSpView* focusView = selection->FocusSpView();
    // A column of 0 means that there is no edit cell. When the cursor belongs to another pane or
    // plane, a null cursor is passed on and cursorCell stays as it was.
    const bool cursorHere = edit.col && edit.plane == plane && (!focusView || focusView == this);
    const T2DCoords cursor{edit.col, edit.row};
    UpdateSelectionHilite(selection, cursorHere ? &cursor : nullptr);
}

// Returns the size of one device point in view units along each axis, the inverse of the matrix
// scale. At a scale of 2 the result is half a point, 0x8000. Taking the length of the matrix row
// keeps the result right under rotation, and a scale of 0 falls back to one point instead of
// dividing by zero.
TPoint CSpView::DevicePoint(IFocus* focus) {
    TempRef<Sorvex::IFocusCTM> ctm(focus, Sorvex::kIID_IFocusCTM);
    TSMatrix m;
    ctm->GetCTM(&m);
    const auto unit = [](Fixed a, Fixed b) {
        const double scale = std::hypot(a / 65536.0, b / 65536.0);
        return static_cast<Fixed>(scale > 0 ? 65536.0 / scale : 65536.0);
    };
    return {unit(m.a, m.b), unit(m.c, m.d)};
}

// Invalidates what the selection covers and then switches the mode. The shapes are kept:
// DrawSelection picks the ink by mode each time it draws.
void CSpView::ApplyHiliteMode(uint8_t mode) {
    if (mode == hiliteMode) return;
    // What the selection covers: the outline's contours, or the whole selection shape.
    std::vector<TRect> boxes;
    for (const TContour& c : activeOutline) {
        TRect b = ContourBounds(c);
        // The outline may have been moved since it was built; outlineShift brings its box to where
        // it is shown now.
        b.Offset(outlineShift.x, outlineShift.y);
        boxes.push_back(b);
    }
    TRect shown;
    if (boxes.empty() && selectionShape.LocalBounds(&shown) && !shown.Empty())
        boxes.push_back(shown);
    if (!boxes.empty()) {
        IFocus* focus = InvalidationFocus(nullptr);
        try {
            if (!activeOutline.empty()) {
                const TPoint unit = DevicePoint(focus);
                // Frame and side marks reach outside the outline, so its boxes grow by 5 device
                // points. A selection shape without an outline has neither and is invalidated as
                // it is.
                const TPoint margin(static_cast<Fixed>(unit.x * kModeMargin),
                                    static_cast<Fixed>(unit.y * kModeMargin));
                for (TRect& b : boxes)
                    b = Grown(b, margin);
            }
            InvalidateRects(focus, boxes);
        } catch (...) {
            focus->Release();
            throw;
        }
        focus->Release();
    }
    if (overlay) overlay->SetKind(mode);
    // The mode is stored last. If the invalidation throws, hiliteMode keeps its old value and the
    // next CheckHilite tries again.
    hiliteMode = mode;
}

// ---- building the shapes ----

void CSpView::BuildSelectionShape(CSpSelection* selection, uint8_t mode, RShape* shape,
                                  TRect* outRect, uint16_t* omission, TSpOutline* outline,
                                  IFocus* focus) {
    *shape = RShape(kShapeEmpty);
    *outRect = TRect();
    *omission = kSpNoMarks;
    // The outputs are reset before anything is checked, so an early return leaves an empty shape,
    // no outline and no marks, which callers take as nothing to show.
    outline->clear();
    if (!selection || mode <= kSpHiliteNone || !sheet) return;
    EnsureGeometry();
    const T2DRange shown = VisibleRange();
    TRect shownRect;
    RangeToRect(shown, &shownRect);
    // The sign tells the axis: 5 is column 5, -5 is row 5. A title line gives a band and returns
    // without an outline, so it has neither frame nor marks.
    if (const int16_t title = selection->TitleLine()) {
        // A band along the leading edge of the title column or row, across the visible range.
        const bool column = title > 0;
        const int16_t line = static_cast<int16_t>(column ? title : -title);
        // The line has to be in the cached geometry before CachedOffset can give its position; the
        // other axis is passed as 0.
        EnsureCellCached(column ? line : 0, column ? 0 : line);
        const Fixed at = CachedOffset(line, !column);
        const TRect band =
            column
                ? TRect(at - kTitleBandHalf, shownRect.top, at + kTitleBandHalf, shownRect.bottom)
                : TRect(shownRect.left, at - kTitleBandHalf, shownRect.right, at + kTitleBandHalf);
        *shape = ContourShape({RectContour(band)}, kFillSelection);
        return;
    }
    CUnionList* unions = sheet->Unions();
    TSpOutline contours;
    const int32_t count = selection->RangeCount();
    // Ranges, and the unions below, are numbered from 1.
    for (int32_t i = 1; i <= count; ++i) {
        T3DRange range;
        selection->GetRange(i, &range);
        range.ValidateColRow();
        // The plane range has an exclusive end, so a range from plane 2 to 3 is on plane 2 only.
        if (range.planeStart > plane || range.planeEnd <= plane) continue;
        TRefRange ref;
        ref.InitFrom(range);
        // Only the part within reach of the view becomes a contour; what is cut off is accounted
        // for further down, where the marks are placed. Ranges with nothing left are skipped.
        const T2DRange clipped = ClipToView(ref);
        if (clipped.colStart >= clipped.colEnd || clipped.rowStart >= clipped.rowEnd) continue;
        TRect r;
        RangeToRect(clipped, &r);
        // Unions that reach into the range: those anchored inside widen its contour, the
        // others add their own.
        if (unions && unionsVisible) {
            const int32_t n = unions->Count();
            for (int32_t k = 1; k <= n; ++k) {
                TRefRange u;
                if (!unions->GetRefAt(k, &u) || !u.range.Intersects(range) ||
                    range.Contains(u.range))
                    continue;
                TRect ur;
                RangeToRect(ClipToView(u), &ur);
                // The anchor is the union's first cell. With columns and rows 2 to 3 selected, a
                // union that starts at column 3, row 3 and runs on to 4 widens the contour, while
                // one that starts at column 1, row 1 and reaches into 2 gets a contour of its own.
                // Unions wholly inside the range are covered already and were skipped above.
                const T3DCoords anchor(u.range.colStart, u.range.rowStart, plane);
                if (range.Contains(anchor))
                    r |= ur;
                else
                    contours.push_back(RectContour(ur));
            }
        }
        // A range of hidden lines has no width or height; this gives it a contour all the same.
        r.right = std::max(r.right, r.left + kLeastContour);
        r.bottom = std::max(r.bottom, r.top + kLeastContour);
        contours.push_back(RectContour(r));
        if (editor && cursorCell.col &&
            range.Contains(T3DCoords(cursorCell.col, cursorCell.row, plane))) {
            TRect edited;
            CellRect(cursorCell, &edited, -1);
            // The edited cell adds a contour of its own inside the range, so opening or closing
            // the editor changes the list of contours that RebuildSelectionHilite compares.
            contours.push_back(RectContour(edited));
        }
        // The rest runs for the active range alone, so the outline holds one contour at most. If
        // that range is on another plane or clipped to nothing, the loop never gets here and there
        // is no frame.
        if (i != selection->CurrentRangeIndex()) continue;
        // The active range: its rectangle, its outline and the marks it shows.
        TRect active = r;
        uint16_t omit = 0;
        // A side that lies beyond the visible cells has no mark. The ends are exclusive on both
        // sides of the comparison, so a range that ends exactly at the last visible line keeps its
        // mark.
        if (range.colStart < shown.colStart) omit |= kSpMarkLeft;
        if (range.rowStart < shown.rowStart) omit |= kSpMarkTop;
        if (range.colEnd > shown.colEnd) omit |= kSpMarkRight;
        if (range.rowEnd > shown.rowEnd) omit |= kSpMarkBottom;
        const TPoint extent = Size();
        const TRect view(0, 0, extent.x, extent.y);
        for (int side = 0; side < 4; ++side)
            if (!view.Contains(Midpoint(active, side))) omit |= SideBit(side);
        const auto hidden = [&](int16_t from, int16_t to, bool rows) -> int64_t {
            if (to <= from) return 0;
            if (to - from > kFarLines) return kInfinitelyFar;
            return sheet->CellDistance(from, to, rows);
        };
        // Moves the marks along their sides towards the middle of the whole range, not of its
        // visible part. With 100 points visible, 30 hidden before and 10 after, the left edge
        // moves out by 20; the middle of -20 to 100 is 40, the same as that of the true range from
        // -30 to 110.
        for (const bool rows : {false, true}) {
            // The marks across the axis: top and bottom for the columns, left and right for
            // the rows; an axis whose marks are gone already is left alone.
            const uint16_t across =
                rows ? (kSpMarkLeft | kSpMarkRight) : (kSpMarkTop | kSpMarkBottom);
            if ((omit & across) == across) continue;
            const int16_t start = rows ? range.rowStart : range.colStart;
            const int16_t end = rows ? range.rowEnd : range.colEnd;
            // A range over the entire axis keeps its marks in the middle of what is shown.
            if (start == kSpFirstLine && end == kSpEndLine) continue;
            const int16_t first = rows ? shown.rowStart : shown.colStart;
            const int16_t last = rows ? shown.rowEnd : shown.colEnd;
            const int64_t before = hidden(start, first, rows);
            const int64_t after = hidden(last, end, rows);
            const int64_t difference = before > after ? before - after : after - before;
            const int64_t size = rows ? active.bottom - active.top : active.right - active.left;
            // With a larger difference the true middle lies outside the visible part: 100 points
            // visible and a difference of 120 would put it at -10. The marks across this axis are
            // then left out.
            if (difference > size) {
                omit |= across;
            } else if (before > after) {
                (rows ? active.top : active.left) -= static_cast<Fixed>(difference);
            } else {
                (rows ? active.bottom : active.right) += static_cast<Fixed>(difference);
            }
        }
        // Sides too short on the device lose the marks across them.
        TempRef<Sorvex::IFocusCTM> ctm(focus, Sorvex::kIID_IFocusCTM);
        TSMatrix m;
        ctm->GetCTM(&m);
        // Two sides that meet in one corner are enough, since the opposite sides have the same
        // lengths. They are measured after the transformation because the limit is in device
        // points.
        TPoint corners[3] = {
            {active.left, active.top}, {active.right, active.top}, {active.left, active.bottom}};
        m.TransformPoints(3, corners);
        const auto length = [](const TPoint& a, const TPoint& b) {
            return std::hypot((b.x - a.x) / 65536.0, (b.y - a.y) / 65536.0);
        };
        if (length(corners[0], corners[1]) < kShortSide) omit |= kSpMarkTop | kSpMarkBottom;
        if (length(corners[0], corners[2]) < kShortSide) omit |= kSpMarkLeft | kSpMarkRight;
        *outRect = active;
        *omission = omit;
        // The outline follows the visible rectangle of the range, widened by unions, while outRect
        // may reach further along a side so that its midpoints give the places of the marks.
        outline->push_back(RectContour(r));
    }
    if (!contours.empty()) *shape = ContourShape(contours, kFillSelection);
}

void CSpView::BuildFrameShape(uint8_t mode, RShape* shape, const TRect& rect, uint16_t omission,
                              const TSpOutline& outline) {
    *shape = RShape(kShapeEmpty);
    // The frame belongs to modes above kSpHiliteFramed. Without an outline, as for a title line,
    // there is nothing to frame.
    if (mode <= kSpHiliteFramed || outline.empty()) return;
    // The visible area: the visible cells within the sheet's extent.
    TRect area;
    RangeToRect(VisibleRange(), &area);
    const TPoint extent = SheetExtent();
    // Visible cells may go on past the sheet's extent; the frame stops at the smaller of the two.
    area &= TRect(0, 0, extent.x, extent.y);
    const RInk ink = InkOf(DrawingColour(), 0xFFFF);
    // The marks that break the frame: the midpoints of the sides not left out, inside the area
    // (its boundary included).
    std::vector<TPoint> marks;
    if (omission != kSpNoMarks)
        for (int side = 0; side < 4; ++side)
            if (!(omission & SideBit(side))) {
                // The midpoints come from rect, which may have been stretched along an axis, but
                // they still lie on the outline's edges, as the test for cuts below requires.
                const TPoint p = Midpoint(rect, side);
                if (area.Contains(p)) marks.push_back(p);
            }
    // The open lines of the frame, from break to break: a mark, or where the outline leaves or
    // enters the area.
    struct TLine {
        // An open piece of the frame. The two flags tell whether an end must stop short of a mark;
        // an end at the border of the area runs right up to it.
        TContour points;
        bool startsAtMark = false;
        bool endsAtMark = false;
    };
    std::vector<TLine> lines;
    // Set as soon as a mark or the area cuts the outline. While it stays false, the lines
    // collected here are dropped and the closed outline is used instead.
    bool broken = false;
    for (const TContour& contour : outline) {
        std::vector<TLine> mine;
        TLine current;
        bool joinsFirst = false; // the contour's first point lies inside, unbroken
        for (size_t i = 0; i + 1 < contour.size(); ++i) {
            TPoint a = contour[i], b = contour[i + 1];
            // The part of the edge inside the area (edges run along one axis).
            const bool horizontal = a.y == b.y;
            const Fixed lo = horizontal ? area.left : area.top,
                        hi = horizontal ? area.right : area.bottom;
            const Fixed across = horizontal ? a.y : a.x;
            const bool acrossInside = horizontal ? (across >= area.top && across <= area.bottom)
                                                 : (across >= area.left && across <= area.right);
            // These refer into a and b, so clipping them changes the end points themselves,
            // whichever axis the edge runs along.
            Fixed& from = horizontal ? a.x : a.y;
            Fixed& to = horizontal ? b.x : b.y;
            const Fixed origFrom = from, origTo = to;
            const bool forward = to >= from;
            // The two are in ascending order, whatever the direction of the edge. For an edge from
            // 90 to 10 in an area from 0 to 50 they are 10 and 50; the edge then runs from 50 to
            // 10, which means that it enters here and does not leave.
            const Fixed first = std::max(std::min(from, to), lo),
                        last = std::min(std::max(from, to), hi);
            if (!acrossInside || first > last) {
                // An edge outside the area ends the line in progress. A line of a single point has
                // no length and is dropped.
                if (current.points.size() >= 2) mine.push_back(current);
                current = TLine();
                broken = true;
                continue;
            }
            from = forward ? first : last;
            to = forward ? last : first;
            const bool entersHere = from != origFrom;
            const bool leavesHere = to != origTo;
            if (i == 0 && !entersHere) joinsFirst = true;
            // A new line starts at the contour's beginning, after a stretch outside, or where this
            // edge comes in from outside. Otherwise the edge continues the current line, whose
            // last point is already its start.
            if (current.points.empty() || entersHere) {
                if (current.points.size() >= 2) mine.push_back(current);
                current = TLine();
                current.points.push_back(a);
                if (entersHere) broken = true;
            }
            // The marks strictly inside the edge's part, in the edge's direction.
            std::vector<TPoint> on;
            for (const TPoint& m : marks) {
                const Fixed along = horizontal ? m.x : m.y;
                const Fixed other = horizontal ? m.y : m.x;
                // A mark exactly on an end of the edge does not cut it, as one of the two pieces
                // would have no length.
                if (other == across && along > std::min(from, to) && along < std::max(from, to))
                    on.push_back(m);
            }
            // The cuts below are made in the order of travel, so the marks on an edge that runs
            // backwards are sorted in descending order.
            std::sort(on.begin(), on.end(), [&](const TPoint& p, const TPoint& q) {
                const Fixed pa = horizontal ? p.x : p.y, qa = horizontal ? q.x : q.y;
                return forward ? pa < qa : pa > qa;
            });
            // The mark's point ends one line and begins the next. The gap around the mark comes
            // later, from the style offsets.
            for (const TPoint& m : on) {
                current.points.push_back(m);
                current.endsAtMark = true;
                mine.push_back(current);
                current = TLine();
                current.points.push_back(m);
                current.startsAtMark = true;
                broken = true;
            }
            current.points.push_back(b);
            if (leavesHere) {
                mine.push_back(current);
                current = TLine();
                broken = true;
            }
        }
        if (current.points.size() >= 2) {
            // A line that runs on through the contour's first point continues its first line.
            if (joinsFirst && !mine.empty() && !mine.front().startsAtMark &&
                mine.front().points.front() == current.points.back()) {
                TLine& head = mine.front();
                // The first point of the head is left out because it repeats the last one here.
                // With a top mark M alone, the head is top left to M and the rest runs from M
                // around to top left; joined they make one line from M to M.
                current.points.insert(current.points.end(), head.points.begin() + 1,
                                      head.points.end());
                current.endsAtMark = head.endsAtMark;
                head = current;
            } else {
                mine.push_back(current);
            }
        }
        lines.insert(lines.end(), mine.begin(), mine.end());
    }
    RStyle plain;
    plain.SetPixelLineWidth(kFramePixels);
    plain.SetOrthogonalShift(kFrameShift);
    if (!broken) {
        // Nothing breaks the frame: the closed outline.
        *shape = ContourShape(outline, kFillOpenFrame);
        shape->SetStyle(plain.Record());
        shape->SetInk(ink.Record());
        return;
    }
    // Lines closed on themselves are kept open: the last point steps back along the last edge.
    for (TLine& line : lines) {
        // A line from a mark all the way round to the same mark has equal ends and would be taken
        // as closed, losing its gaps. Moving the last point back by 0.01 point along its edge
        // keeps the ends apart.
        if (line.points.size() <= 3 || !(line.points.back() == line.points.front())) continue;
        TPoint& end = line.points.back();
        const TPoint& before = line.points[line.points.size() - 2];
        end.x += before.x > end.x ? kLeastContour : before.x < end.x ? -kLeastContour : 0;
        end.y += before.y > end.y ? kLeastContour : before.y < end.y ? -kLeastContour : 0;
    }
    // Four groups by whether the lines start and end at a mark; the lines stop short of marks.
    std::vector<RShape> parts;
    // A style has one start offset and one end offset for all contours of its shape, so lines with
    // different kinds of ends need separate shapes. Empty groups are skipped.
    for (const auto& [atStart, atEnd] : {std::pair{true, true}, std::pair{true, false},
                                         std::pair{false, true}, std::pair{false, false}}) {
        TSpOutline group;
        for (const TLine& line : lines)
            if (line.startsAtMark == atStart && line.endsAtMark == atEnd)
                group.push_back(line.points);
        if (group.empty()) continue;
        RStyle style;
        style.SetPixelLineWidth(kFramePixels);
        style.SetOrthogonalShift(kFrameShift);
        if (atStart) style.SetStartOffset(kFrameMarkGap);
        if (atEnd) style.SetEndOffset(kFrameMarkGap);
        RShape part = ContourShape(group, kFillOpenFrame);
        part.SetStyle(style.Record());
        part.SetInk(ink.Record());
        parts.push_back(part);
    }
    // A single group is used directly; several are put together in a picture, so that the caller
    // still draws one shape.
    if (parts.size() == 1) {
        *shape = parts.front();
        return;
    }
    std::vector<TShapeData*> records;
    for (const RShape& part : parts)
        records.push_back(part.Record());
    shape->SetPicture(static_cast<int32_t>(records.size()), records.data());
    shape->SetFill(kFillOpenFrame);
    shape->SetInk(ink.Record());
}

// ---- drawing ----

void CSpView::DrawSelection(IFocus* focus) {
    // Draws the held reference selection first and the view's own tint over it. The held selection
    // may be gone by now, so it is tested before it is used.
    if (CSpSelection* held = static_cast<CSpSelection*>(CObject::TestZombie(heldSelection));
        held && CObject::IsA(held, kCSpSelectionClassTag)) {
        // In both state members 2 means that the shape is built and current. Anything else makes
        // the drawing build it here, with the focus at hand.
        if (referenceShapeState != 2) {
            TRect r;
            uint16_t omit = 0;
            TSpOutline unused;
            BuildSelectionShape(held, kSpHiliteBuild, &referenceShape, &r, &omit, &unused, focus);
            referenceShapeState = 2;
        }
        if (referenceShape.Type() != kShapeEmpty) {
            TDirectColor colour(kColorRGB, 0x3333, 0x6666, 0xCCCC);
            // The colour set above remains if the hilite ink has none to give.
            kInkHilite.GetColor(&colour);
            // The ink goes onto a copy, so that the stored shape stays free of it and can be drawn
            // with another ink after a mode change.
            RShape tinted(referenceShape);
            tinted.SetInk(InkOf(colour, kAlphaHalf).Record());
            focus->DrawShape(tinted);
        }
    }
    CSpSelection* selection = ShownSelection();
    if (!selection) return;
    if (selectionShapeState != 2) {
        BuildSelectionShape(selection, hiliteMode, &selectionShape, &activeRect, &markOmission,
                            &activeOutline, focus);
        BuildFrameShape(hiliteMode, &frameShape, activeRect, markOmission, activeOutline);
        // Shapes built now are already in the right place, so a shift noted for the old outline no
        // longer applies.
        outlineShift = TPoint();
        selectionShapeState = 2;
    }
    T3DRange active;
    selection->GetRange(selection->CurrentRangeIndex(), &active);
    // Updated even when nothing is tinted below, because the cursor overlay depends on it. Ends
    // are exclusive: columns 3 to 4 are one column and do not span.
    activeSpansCells = active.colEnd - active.colStart > 1 || active.rowEnd - active.rowStart > 1;
    if (hiliteMode <= kSpHiliteNone || selectionShape.Type() == kShapeEmpty) return;
    RInk ink;
    // The mode for another container goes before the kind of selection, so a title line gets the
    // light black tint there too. Otherwise a title line is drawn opaque and cell ranges at half
    // strength.
    if (hiliteMode == kSpHiliteOtherContainer)
        ink = InkOf(Black(), kAlphaTintBlack);
    else if (selection->TitleLine())
        ink = InkOf(DrawingColour(), 0xFFFF);
    else
        ink = InkOf(SelectionColour(), kAlphaHalf);
    RShape tinted(selectionShape);
    tinted.SetInk(ink.Record());
    focus->DrawShape(tinted);
}

// Draws the frame and the marks from what was built last and builds nothing itself, so
// DrawSelection or RebuildSelectionHilite must have run before it in the current state.
void CSpView::DrawSideMarks(IFocus* focus) {
    CSpSelection* selection = ShownSelection();
    if (!selection || hiliteMode == kSpHiliteNone || hiliteMode == kSpHiliteOtherContainer) return;
    if (frameShape.Type() != kShapeEmpty) focus->DrawShape(frameShape);
    if (markOmission == kSpNoMarks) return;
    const RInk ink = InkOf(Black(), kAlphaMark);
    for (int side = 0; side < 4; ++side) {
        if (markOmission & SideBit(side)) continue;
        TPoint anchor = Midpoint(activeRect, side);
        // The direction in which each mark points away from the selection, in the side order of
        // Midpoint: left, top, right, bottom.
        const TPoint out[4] = {{-kMarkOut, 0}, {0, -kMarkOut}, {kMarkOut, 0}, {0, kMarkOut}};
        RShape mark(0, kMarkSize, &out[side], &anchor);
        mark.SetInk(ink.Record());
        focus->DrawShape(mark);
    }
}

// Gives the areas of the four side marks in view coordinates; a side without a mark gets an empty
// rectangle. Each area is 4 device points square, centred 2.5 outside the side. At one point per
// device point, a right midpoint at (100, 50) gives (100.5, 48) to (104.5, 52).
void CSpView::MarkRects(TRect out[4]) {
    // One point serves as the unit when the view has no focus or the focus has no matrix to ask.
    TPoint unit(kFixedOne, kFixedOne);
    if (IFocus* focus = Focus(kFocusEvenHidden)) {
        TempRef<Sorvex::IFocusCTM> ctm;
        if (ctm.AcquireFrom(focus, Sorvex::kIID_IFocusCTM)) unit = DevicePoint(focus);
        focus->Release();
    }
    const TRect grown = Grown(
        activeRect, TPoint(static_cast<Fixed>(unit.x * 2.5), static_cast<Fixed>(unit.y * 2.5)));
    for (int side = 0; side < 4; ++side) {
        out[side] = TRect();
        if (markOmission & SideBit(side)) continue;
        const TPoint m = Midpoint(grown, side);
        out[side] = TRect(m.x - 2 * unit.x, m.y - 2 * unit.y, m.x + 2 * unit.x, m.y + 2 * unit.y);
    }
}

// ---- changes ----

void CSpView::InvalidateChange(IFocus* focus, const TSpOutline& old, const TSpOutline& now,
                               const TRect& oldRect, uint16_t oldOmission, const TRect& newRect,
                               uint16_t newOmission) {
    const TPoint unit = DevicePoint(focus);
    const TPoint margin(static_cast<Fixed>(unit.x * kEdgeMargin),
                        static_cast<Fixed>(unit.y * kEdgeMargin));
    // The old outline is compared at the place where it is shown now, so one that merely moved
    // along with the content and matches the new outline causes no drawing.
    const auto oldEdges = EdgesOf(old, outlineShift);
    const auto newEdges = EdgesOf(now, TPoint());
    std::vector<TRect> rects;
    // Both directions are needed: edges only in the old outline have to disappear, edges only in
    // the new one have to be drawn.
    DifferingRuns(oldEdges, newEdges, margin, &rects);
    DifferingRuns(newEdges, oldEdges, margin, &rects);
    if (!(oldRect == newRect) || oldOmission != newOmission) {
        // The mark areas of the sides that moved: 4 deep outside, 3 on either side of the
        // midpoint.
        for (const auto& [rect, omit, other, otherOmit] :
             {std::tuple{oldRect, oldOmission, newRect, newOmission},
              std::tuple{newRect, newOmission, oldRect, oldOmission}}) {
            if (omit == kSpNoMarks) continue;
            for (int side = 0; side < 4; ++side) {
                if (omit & SideBit(side)) continue;
                const TPoint m = Midpoint(rect, side);
                // A mark that both states show at the same point needs no drawing.
                if (!(otherOmit & SideBit(side)) && m == Midpoint(other, side)) continue;
                // The areas lie outside the edge only. At one point per device point, a right mark
                // at (100, 50) invalidates (100, 47) to (104, 53).
                const Fixed dx = 4 * unit.x, dy = 4 * unit.y, hx = 3 * unit.x, hy = 3 * unit.y;
                switch (side) {
                case 0:
                    rects.push_back(TRect(m.x - dx, m.y - hy, m.x, m.y + hy));
                    break;
                case 1:
                    rects.push_back(TRect(m.x - hx, m.y - dy, m.x + hx, m.y));
                    break;
                case 2:
                    rects.push_back(TRect(m.x, m.y - hy, m.x + dx, m.y + hy));
                    break;
                default:
                    rects.push_back(TRect(m.x - hx, m.y, m.x + hx, m.y + dy));
                    break;
                }
            }
        }
    }
    InvalidateRects(focus, rects);
}

void CSpView::RebuildSelectionHilite(IFocus* focus, CSpSelection* selection, bool) {
    // State 0 says that the stored shapes no longer tell what is shown. They are emptied, so that
    // the comparison below takes everything built now as new.
    if (selectionShapeState == 0) {
        activeOutline.clear();
        markOmission = kSpNoMarks;
        selectionShape = RShape(kShapeEmpty);
    }
    RShape shape, frame;
    TRect rect;
    uint16_t omission = kSpNoMarks;
    TSpOutline outline;
    // The shapes are built for kSpHiliteBuild and not for the current mode, so they are complete
    // whatever the mode and a later mode change can use them.
    BuildSelectionShape(selection, kSpHiliteBuild, &shape, &rect, &omission, &outline, focus);
    BuildFrameShape(kSpHiliteBuild, &frame, rect, omission, outline);
    // The old members are compared here and below, so they may be overwritten only at the end.
    InvalidateChange(focus, activeOutline, outline, activeRect, markOmission, rect, omission);
    // The selection shape itself: a rectangle as a whole, other contours where they are new.
    std::vector<TRect> tint;
    TPolygons* now = shape.GetPolygons(nullptr);
    TPolygons* before = selectionShape.GetPolygons(nullptr);
    const std::vector<TRect> nowBoxes = ContourBoxes(now), beforeBoxes = ContourBoxes(before);
    const auto among = [](const std::vector<TRect>& boxes, const TRect& b) {
        return std::find(boxes.begin(), boxes.end(), b) != boxes.end();
    };
    // A selection of one contour is always invalidated whole. Going from contours A and B to A, B
    // and C invalidates only C; going from A and B back to A invalidates A here and B in the next
    // loop.
    if (nowBoxes.size() == 1)
        tint.push_back(nowBoxes.front());
    else
        for (const TRect& b : nowBoxes)
            if (!among(beforeBoxes, b)) tint.push_back(b);
    // Contours of the old shape that the new one lacks (a range that left the selection) are
    // drawn again without their tint.
    for (TRect b : beforeBoxes)
        if (!among(nowBoxes, b)) {
            b.Offset(outlineShift.x, outlineShift.y);
            tint.push_back(b);
        }
    InvalidateRects(focus, tint);
    T3DRange active;
    selection->GetRange(selection->CurrentRangeIndex(), &active);
    activeSpansCells = active.colEnd - active.colStart > 1 || active.rowEnd - active.rowStart > 1;
    // The members change only after all invalidation is done; if one of the calls above throws,
    // they still describe the old state.
    selectionShape = shape;
    frameShape = frame;
    activeRect = rect;
    markOmission = omission;
    activeOutline = std::move(outline);
    outlineShift = TPoint();
    selectionShapeState = 2;
}

// Takes a changed selection and, if cursor is given, a new cursor cell. A null cursor leaves the
// present one alone. A split view returns at once and keeps no selection state.
void CSpView::UpdateSelectionHilite(CSpSelection* selection, const T2DCoords* cursor) {
    if (split) return;
    lastSelection = selection;
    // Read before the rebuild, which overwrites the member.
    const bool spanned = activeSpansCells;
    IFocus* focus = InvalidationFocus(nullptr);
    try {
        RebuildSelectionHilite(focus, selection, false);
    } catch (...) {
        focus->Release();
        throw;
    }
    focus->Release();
    bool moved = false;
    if (cursor && !(*cursor == cursorCell)) {
        cursorCell = *cursor;
        moved = true;
    }
    // The overlay needs work only when the cursor cell changed or the active range went from one
    // cell to several or back, as it is shown for several only.
    if (moved || spanned != activeSpansCells) UpdateCursorOverlay();
}

// Shows a selection made for a reference edit. The areas of the old and the new shape are
// invalidated together, and the selection is held until another replaces it or DropReferenceShape
// lets it go.
void CSpView::ShowReferenceSelection(IFocus* given, CSpSelection* selection, uint32_t tag) {
    if (split || !selection) return;
    IFocus* focus = InvalidationFocus(given);
    try {
        std::vector<TRect> rects;
        TRect b;
        if (tag == kSpNoticeRangeAdded) {
            if (referenceShape.LocalBounds(&b) && !b.Empty()) rects.push_back(b);
            referenceShape = RShape(kShapeEmpty);
            // Back to 0, so that the test further down does not add the same old box a second
            // time.
            referenceShapeState = 0;
        }
        RShape shape;
        TRect rect;
        uint16_t omit = 0;
        TSpOutline outline;
        BuildSelectionShape(selection, kSpHiliteBuild, &shape, &rect, &omit, &outline, focus);
        if (referenceShapeState == 2 && referenceShape.LocalBounds(&b) && !b.Empty())
            rects.push_back(b);
        if (shape.LocalBounds(&b) && !b.Empty()) rects.push_back(b);
        InvalidateRects(focus, rects);
        if (heldSelection != selection) {
            if (heldSelection) ZombieFree(heldSelection);
            // The hold is paired with ZombieFree, here for the selection replaced and in
            // DropReferenceShape for the last one. Showing the same selection again takes no
            // second hold.
            selection->ZombieHold();
            heldSelection = selection;
        }
        // The shape is kept as built, so the next DrawSelection only has to tint it.
        referenceShape = shape;
        referenceShapeState = 2;
    } catch (...) {
        focus->Release();
        throw;
    }
    focus->Release();
}

// Invalidation has to come first, since the box is read from the shape that is cleared next. The
// hold is given back once, and the null pointer afterwards makes a second call harmless.
void CSpView::DropReferenceShape(bool invalidate) {
    TRect b;
    if (invalidate && referenceShape.LocalBounds(&b) && !b.Empty()) Invalidate(nullptr, &b, 1);
    referenceShape = RShape(kShapeEmpty);
    referenceShapeState = 0;
    if (heldSelection) ZombieFree(heldSelection);
    heldSelection = nullptr;
}
