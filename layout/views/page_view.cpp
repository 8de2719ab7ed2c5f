/*
 * Shows one row of a layout, a single page or a two-page spread, and handles clicks, page drags
 * and master page drops on it. SetRow fetches the pages, AssignPages exchanges their contents
 * views and UpdateSize works out the frame that drawing, hit testing and the tabs then read. The
 * row's own measures (frame, page widths, tabs) are already zoomed, whereas the page views inside
 * keep unzoomed coordinates and are scaled by the transform methods. Pages are held without a
 * reference, so ForgetPage or ReleasePages must drop them before they are used after deletion.
 */
#include "layout/views/page_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_point.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "graphics/values/point_to_pixel.h"
#include "graphics/values/style.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/views/layout_view.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/selections/selection.h"
#include "components/kernel/mivo_sel.h"
#include "text/styles/ui_text_styles.h"
#include "layout/pages/pages_selection.h"
#include "runtime/application/application.h"
#include "runtime/modification_tables/modification_table.h"
#include "components/commands/mouse_command.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view_hit_test.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

TClass CPageView::sClass(kCPageViewClassTag, kCContainerClassTag, 0, &CPageView::RegisterClass);

namespace {

constexpr uint32_t kBoldStyle = 1;
// The shadow: a line two points wide in a middle grey.
constexpr uint16_t kShadowGrey = 0x8000;
constexpr Fixed kShadowWidth = 0x20000;
// The tab of a page with its own print settings is tinted; others are a light grey.
constexpr uint16_t kTabGrey = 0xC000;
// The area outside the printable area is tinted with a translucent grey.
constexpr uint16_t kMarginGrey = 0xDDDD;
constexpr uint16_t kHalfAlpha = 0x8000;
constexpr Fixed kTabTextMargin = 0x30000;
// Tab texts of up to this many characters are not measured; their tab keeps the minimum width of
// three label heights.
constexpr int32_t kTabMinimumChars = 3;
// The text's baseline lies this many pixels above the page's top.
constexpr double kTabBaselinePixels = 2.5;
// Room around the frame for the tab and the shadow.
constexpr Fixed kExtentMargin = 0x50000;
constexpr Fixed kExtentTabRoom = 0xC0000;
// A character's width in points where the font gives none.
constexpr double kFallbackCharWidth = 5.0;

// Scales by a plain factor, rounding to the nearest unit: 0x10000 times 0.5 gives 0x8000. Nothing
// clamps the product, so it has to fit a Fixed.
Fixed Times(Fixed a, double z) {
    return static_cast<Fixed>(std::lround(a * z));
}

// Converts points to 16.16 fixed point: 2.5 becomes 0x28000.
Fixed Points(double p) {
    return static_cast<Fixed>(std::lround(p * 65536.0));
}

// The tab text's style, bold for a master page chosen explicitly (a copy: the shared style
// stays as it is).
RStyle TabStyle(bool bold) {
    RStyle shared(UITextStyle(kPageTabTextStyle));
    if (!bold) return shared;
    RStyle own(shared, true);
    own.SetStdStyles(kBoldStyle);
    return own;
}

// Lays out a polygon record by hand: a contour count of one, the number of corners, then the
// corners themselves. Four corners of 8 bytes make a block of 40. The shape is built with
// kShapeCopy because the block is freed on return.
RShape PolygonShape(const TPoint* corners, int32_t count, int16_t fill) {
    std::vector<uint8_t> block(sizeof(int32_t) * 2 + sizeof(TPoint) * count);
    const int32_t one = 1;
    std::memcpy(block.data(), &one, 4);
    std::memcpy(block.data() + 4, &count, 4);
    std::memcpy(block.data() + 8, corners, sizeof(TPoint) * count);
    RShape shape(reinterpret_cast<TPolygons*>(block.data()), kShapeCopy);
    shape.SetFill(fill);
    return shape;
}

// The width of the tab text: measured by the style's font, or, where the fonts cannot measure
// text, estimated from the font's average character width (or half the style's size).
Fixed TabTextWidth(RStyle& style, const CStr& text) {
    try {
        return style.TextWidth(text);
    } catch (CException* e) {
        // The exception is caught by pointer, so it is released here before the estimate below
        // takes over.
        e->Release();
    }
    TCharStyleMetric metric;
    style.CharStyleMetric(&metric);
    Fixed each = metric.values[kMetricAverageWidth];
    if (each <= 0) each = Points(kFallbackCharWidth);
    // Counts UTF-16 units, so a surrogate pair counts twice. Ten units at the fallback of 5 points
    // give 50 points. The product is formed in 64 bits and capped, so a very long text cannot
    // overflow the result.
    const auto count = static_cast<int64_t>(text.ToUTF16().size());
    return static_cast<Fixed>(std::min<int64_t>(count * each, INT32_MAX));
}

} // namespace

void FillPageRect(IFocus* focus, const TRect& rect, const RInk& ink) {
    TRect r = rect;
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(kFillPaint);
    shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

void CPageView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPageView), nullptr);
}

// Given a layout view, the row adds itself to it at once. LayoutView reads the superview, so
// SetRow, ViewZoom and the placing methods find the layout from then on.
CPageView::CPageView(const CObject* owner, CLayoutView* layoutView) : CContainer(owner) {
    SetViewFlags(kViewTransformsSubViews, true);
    SetMouseMask(kLayoutMouseMask);
    DeclareHINeeds(6, 1);
    if (layoutView) layoutView->AddSubView(this, nullptr, kSubViewNoRedraw);
}

// Clears the pointers without releasing anything, as no reference is held through them.
CPageView::~CPageView() {
    left = right = nullptr;
    leftView = rightView = nullptr;
}

bool CPageView::HasFeature(uint32_t tag) {
    if (tag == kFeaturePageView || tag == kFeatureContainerHost) return true;
    return CContainer::HasFeature(tag);
}

CLayoutView* CPageView::LayoutView() const {
    CView* super = SuperView();
    return CObject::IsA(super, kCLayoutViewClassTag) ? static_cast<CLayoutView*>(super) : nullptr;
}

// Without a layout view the row counts as unzoomed, which also turns the transform methods below
// into no-ops.
Fixed CPageView::ViewZoom() const {
    CLayoutView* view = LayoutView();
    return view ? view->Zoom() : kLayoutFullZoom;
}

void CPageView::SetRow(const TPageViewLayoutInfo& info, int16_t firstIndex, int16_t column_,
                       int16_t row_) {
    firstPageIndex = firstIndex;
    column = column_;
    row = row_;
    facing = info.columns == 2;
    singleCentred = info.singleCentred != 0;
    CPage* rowPages[2] = {nullptr, nullptr};
    CLayoutView* view = LayoutView();
    // Entries that are not filled in stay null, so AssignPages empties that side of the row.
    if (view && view->Pages())
        view->Pages()->GetPagesForViews(firstIndex, facing ? 2 : 1, rowPages);
    AssignPages(rowPages, facing ? 2 : 1);
}

// Replaces the contents view of one side. The old view is removed first, and a null page or a
// contents object that is not a view leaves the side empty, so leftView or rightView can be null
// while its page is set.
void CPageView::SetPageView(CPage* page, bool first) {
    CView*& held = first ? leftView : rightView;
    if (held) {
        RemoveSubView(held, kSubViewNoRedraw);
        held = nullptr;
    }
    if (!page) return;
    CView* window = GetWindow();
    // TempRef gives up the reference from ContentsView at the end of the method; from then on the
    // view lives as a subview, and the member is a plain pointer to it.
    TempRef<CObject> made(page->ContentsView(window));
    if (!CObject::IsA(made.Get(), kCViewClassTag)) return;
    auto* view = static_cast<CView*>(made.Get());
    // Both sides start at the origin; UpdateSize later moves the right view past the left page.
    view->SetLocation(TPoint(0, 0));
    AddSubView(view, first ? Index2SubView(1) : nullptr, kSubViewNoRedraw);
    held = view;
}

// Just a side whose page differs gets a new contents view, so scrolling or zooming over the same
// pages keeps the existing views. A count of one also clears a right page left from a spread. The
// size is worked out in either case, since the zoom or a page's size may have changed while the
// pages did not.
void CPageView::AssignPages(CPage* const* rowPages, int32_t count) {
    CPage* newLeft = count > 0 ? rowPages[0] : nullptr;
    CPage* newRight = count > 1 ? rowPages[1] : nullptr;
    if (newLeft != left) {
        left = newLeft;
        SetPageView(left, true);
    }
    if (count > 1 && newRight != right) {
        right = newRight;
        SetPageView(right, false);
    } else if (count < 2 && right) {
        right = nullptr;
        SetPageView(nullptr, false);
    }
    UpdateSize();
}

// Drops a page that is going away, matching by pointer. The member is cleared before UpdateSize
// runs, because that method asks the remaining pages for their size.
void CPageView::ForgetPage(CPage* page) {
    if (!page) return;
    if (left == page) {
        left = nullptr;
        SetPageView(nullptr, true);
    }
    if (right == page) {
        right = nullptr;
        SetPageView(nullptr, false);
    }
    UpdateSize();
}

// Derives the zoomed frame from the unzoomed page sizes. With two pages 600 wide, a gap g and a
// zoom of 0.5, leftWidth is 300 and the frame is 300 + (600 + g) / 2 wide, while the right view is
// placed at 600 + g.
void CPageView::UpdateSize() {
    const double z = ViewZoom() / 65536.0;
    // Zero marks a tab width as not measured; TabWidth has to work it out again because its limit
    // depends on the page widths set here.
    tabWidths[0] = tabWidths[1] = 0;
    leftWidth = leftHeight = rightHeight = 0;
    Fixed rightAt = Points(kSpreadGap);
    Fixed width = 0;
    if (left) {
        leftWidth = Times(left->PageSize().x, z);
        leftHeight = Times(left->PageSize().y, z);
        rightAt = left->PageSize().x + Points(kSpreadGap);
        width = leftWidth;
    }
    if (right) {
        rightHeight = Times(right->PageSize().y, z);
        // This location is unzoomed on purpose: the subviews are drawn through
        // TransformForSubViews, which applies the zoom. A scaled value here would be scaled twice.
        if (rightView) rightView->SetLocation(TPoint(rightAt, 0));
        width += Times(right->PageSize().x + Points(kSpreadGap), z);
    }
    // An empty side borrows the other page's height, so PageRect gives both sides a usable height.
    if (!left) leftHeight = rightHeight;
    if (!right) rightHeight = leftHeight;
    // A page's own view is as large as the page, also after the page is given another size
    // (it keeps its view): the part beyond the old size takes presses like the rest.
    const auto fit = [](CPage* page, CView* shown) {
        if (!page || !shown || shown->Size() == page->PageSize()) return;
        const TPoint at = shown->Location();
        shown->Resize(at.x, at.y, at.x + page->PageSize().x, at.y + page->PageSize().y,
                      kMoveNoRedraw);
    };
    fit(left, leftView);
    fit(right, rightView);
    const TPoint frame(width, std::max(leftHeight, rightHeight));
    // The frame and the foci are touched only on a real change, so repeated calls with the same
    // pages and zoom cost little.
    if (frame != Size()) {
        SetSizeDirect(frame);
        InvalidateFoci();
    }
}

// Finds the row's top left in the layout. In a spread the left page is pushed against the middle:
// with a widest page of 300 and a left page of 200, both zoomed, the row moves right by 100. A
// missing left page has width 0 and so moves it by the full 300.
TPoint CPageView::LayoutOrigin() {
    CLayoutView* view = LayoutView();
    if (!view) return Location();
    const double z = view->Zoom() / 65536.0;
    Fixed x = view->ColumnLeft(column);
    // Used as the middle of a two-page arrangement for a centred single page: with a widest page
    // of 300 and a frame 200 wide the shift is 300 - 100 = 200, so the page covers 200 to 400,
    // evenly around 300.
    const Fixed widest = view->Pages() ? Times(view->Pages()->LargestPageSize().x, z) : 0;
    if (facing)
        x += widest - leftWidth;
    else if (singleCentred && !right)
        x += widest - Size().x / 2;
    return TPoint(x, view->RowTop(row));
}

void CPageView::LayoutOriginExact(double* x, double* y) {
    const TPoint origin = LayoutOrigin();
    *x = origin.x / 65536.0;
    // Across, the arrangement is a spread wide; down, the row's own top, unrounded.
    CLayoutView* view = LayoutView();
    *y = view ? view->RowTopExact(row) : origin.y / 65536.0;
}

void CPageView::PlaceInLayout() {
    // A hidden row (kept for a selection out of sight, or made to reach a page's coordinates)
    // is placed too: what is converted through its views lies where the layout shows it.
    if (!LayoutView()) return;
    SetLocation(LayoutOrigin());
    InvalidateFoci();
}

// Returns false, and keeps pages and views, while the current target's selection has its focus
// view inside this row. Otherwise it drops both sides and returns true. The frame keeps its size
// until UpdateSize next runs.
bool CPageView::ReleasePages() {
    CLayoutView* view = LayoutView();
    CPages* pages = view ? view->Pages() : nullptr;
    const auto stillThere = [pages](CPage* page) {
        // The page may be gone for good: it is looked for, not asked.
        return !page || (pages && pages->HoldsPage(page));
    };
    // If a page is no longer in the layout its pointer may dangle, so the selection is not
    // consulted and the row lets go of both pages at once.
    if (pages && (left || right) && stillThere(left) && stillThere(right)) {
        uint16_t flags = 0;
        CContextTarget* target = DispatchTargetObject(&flags);
        CSelection* selection = target ? target->TopSelection() : nullptr;
        if (CObject::IsA(selection, kCMivoSelClassTag)) {
            CView* shown = static_cast<CMivoSel*>(selection)->FocusView();
            if (shown && ContainsView(shown)) return false;
        }
    }
    // The page pointers go first and are not dereferenced; removing the views needs just leftView
    // and rightView.
    left = right = nullptr;
    SetPageView(nullptr, true);
    SetPageView(nullptr, false);
    return true;
}

CView* CPageView::PageForView(CPage* page) {
    if (!page) return nullptr;
    if (page == left) return leftView;
    if (page == right) return rightView;
    return nullptr;
}

// Accepts a page or a whole master page. A master page counts as shown when either side holds one
// of its parts; anything else is compared by pointer with the two pages.
bool CPageView::ShowsPage(CObject* object) {
    if (!object) return false;
    if (CObject::IsA(object, kCMasterPageClassTag)) {
        for (CPage* page : {left, right})
            if (CObject::IsA(page, kCMPagePartClassTag) &&
                static_cast<CMPagePart*>(page)->Master() == object)
                return true;
        return false;
    }
    return object == left || object == right;
}

// Zoomed area of one side in the row's coordinates. The right side begins after the scaled gap, so
// at a zoom of 0.5 and a leftWidth of 300 it starts at 300 + g / 2. Without a right page that
// start lies beyond the frame's right edge and the rectangle is inverted, so callers check that
// the page exists before using it.
TRect CPageView::PageRect(int16_t side) const {
    if (side == kPageTabLeft) return TRect(0, 0, left ? leftWidth : 0, leftHeight);
    const double z = ViewZoom() / 65536.0;
    return TRect(leftWidth + Points(kSpreadGap * z), 0, Size().x, rightHeight);
}

// In a full spread the gap between the pages, and the strip below the shorter page, belong to no
// page. With a single page the whole frame counts as that page. The frame's edges are included.
CPage* CPageView::PageAt(const TPoint& point) {
    if (point.x < 0 || point.y < 0 || point.x > Size().x || point.y > Size().y) return nullptr;
    if (facing && left && right) {
        if (point.x <= leftWidth) return point.y <= leftHeight ? left : nullptr;
        const TRect r = PageRect(kPageTabRight);
        return point.x > r.left && point.y <= rightHeight ? right : nullptr;
    }
    CPage* page = left ? left : right;
    return page;
}

// ---- page tabs ----

CStr* CPageView::TabText(int16_t side, CStr* out, bool* explicitMaster) {
    // Cleared first, so the early return below also leaves a defined value.
    if (explicitMaster) *explicitMaster = false;
    CPage* page = SidePage(side);
    if (!page || !out) return out;
    int32_t entry = kStrTabPage;
    CStr name;
    CStr masterName;
    if (CObject::IsA(page, kCMPagePartClassTag)) {
        entry = kStrTabMasterPart;
        page->PageName(&name);
    } else {
        const bool named = page->PageName(&name) && !name.IsEmpty();
        entry = named ? kStrTabNamedPage : kStrTabPage;
        CPages* pages = page->Pages();
        if (pages && pages->HasMasterPages()) {
            if (CMPagePart* master = page->MasterPage(false)) {
                // Each plain entry needs its counterpart with a master name at the same offset in
                // the string list: an unnamed page that follows a master uses kStrTabPage +
                // kStrTabMasterOffset, a named one kStrTabNamedPage plus the same.
                entry += kStrTabMasterOffset;
                master->PageName(&masterName);
                if (explicitMaster) *explicitMaster = page->PageFlags() & kPageMasterExplicit;
            }
        }
    }
    ResGetString(entry, kLayoutStringList, nullptr, out);
    CStr number;
    page->PageNumber(&number);
    // Parameter 0 is the number, 1 the page name and 2 the master name. All three are replaced
    // whatever the entry, the ones that do not apply by an empty string.
    out->ReplaceParam(&number, 0);
    out->ReplaceParam(&name, 1);
    out->ReplaceParam(&masterName, 2);
    return out;
}

// Width of the tab's flat top, kept until UpdateSize resets it. With a label height of 12 and a
// text 50 wide, the width is the larger of 36 and 50 + 3, so 53. On a left page 40 wide the room
// is 40 - 12 = 28, and the tab shrinks to 28.
Fixed CPageView::TabWidth(int16_t side) {
    const int index = side == kPageTabLeft ? 0 : 1;
    if (tabWidths[index]) return tabWidths[index];
    const Fixed label = CLayoutView::LabelHeight();
    Fixed width = 3 * label;
    CStr text;
    bool bold = false;
    TabText(side, &text, &bold);
    if (static_cast<int32_t>(text.ToUTF16().size()) > kTabMinimumChars) {
        RStyle style = TabStyle(bold);
        width = std::max(width, TabTextWidth(style, text) + kTabTextMargin);
    }
    const Fixed room = (side == kPageTabLeft ? leftWidth : Size().x - leftWidth) - label;
    width = std::min(width, room);
    // A centred tab slants on both sides, so two label heights are taken off instead of one.
    if (singleCentred && !right) width = std::min(width, Size().x - 2 * label);
    // On a page narrower than the slant the room is negative; the width then stops at zero.
    tabWidths[index] = std::max<Fixed>(width, 0);
    return tabWidths[index];
}

// Corners run bottom left, top left, top right, bottom right, from the page's top edge at 0 up to
// minus one label height. DrawTab relies on corners[1] being the left end of the flat top.
void CPageView::TabOutline(int16_t side, TPoint corners[4]) {
    const Fixed label = CLayoutView::LabelHeight();
    const Fixed d = TabWidth(side);
    const double z = ViewZoom() / 65536.0;
    if (singleCentred && !right) {
        // With a frame of 200, a label of 12 and a width of 53, e is (200 - 24 - 53) / 2 = 61.5
        // and the tab ends at 138.5, leaving the same 61.5 on the right.
        const Fixed e = (Size().x - 2 * label - d) / 2;
        corners[0] = TPoint(e, 0), corners[1] = TPoint(e + label, -label);
        corners[2] = TPoint(e + label + d, -label), corners[3] = TPoint(e + 2 * label + d, 0);
    } else if (facing && side == kPageTabLeft) {
        // The left tab of a spread stands upright at the inner edge of its page and slants
        // outwards; the right one below mirrors it.
        const Fixed e = leftWidth - d - label;
        corners[0] = TPoint(e, 0), corners[1] = TPoint(e + label, -label);
        corners[2] = TPoint(e + label + d, -label), corners[3] = TPoint(e + label + d, 0);
    } else {
        const Fixed e = facing ? Points(kSpreadGap * z) + leftWidth : 0;
        corners[0] = TPoint(e, 0), corners[1] = TPoint(e, -label);
        corners[2] = TPoint(e + d, -label), corners[3] = TPoint(e + d + label, 0);
    }
}

void CPageView::DrawTab(IFocus* focus, int16_t side) {
    CPage* page = SidePage(side);
    if (!page) return;
    TPoint corners[4];
    TabOutline(side, corners);
    // Filled first and framed afterwards, so the fill does not cover the outline.
    RShape outline = PolygonShape(corners, 4, kFillPaint);
    const RInk grey(TDirectColor(kColorGrey, kTabGrey));
    outline.SetInk(page->PageFlags() & kPageOwnPrint ? kSubscriberInk.Record() : grey.Record());
    focus->DrawShape(outline);
    RShape frame = PolygonShape(corners, 4, kFillClosedFrame);
    frame.SetInk(kBlackInk.Record());
    focus->DrawShape(frame);
    CStr text;
    bool bold = false;
    TabText(side, &text, &bold);
    if (text.IsEmpty()) return;
    RStyle style = TabStyle(bold);
    const Fixed width = TabTextWidth(style, text);
    const Fixed tabLeft = corners[1].x;
    const Fixed tabWidth = TabWidth(side);
    // Turns the baseline distance from pixels into points, so it looks the same on every display
    // density: at 2 pixels per point, 2.5 pixels become 1.25 points. An unset scale counts as one
    // pixel per point.
    const double perPoint = gPointToPixel.y > 0 ? gPointToPixel.y / 65536.0 : 1.0;
    // The text is centred over the flat top. One wider than the tab starts at the tab's left end
    // instead of moving out to the left.
    TPoint anchor(tabLeft + std::max<Fixed>((tabWidth - width) / 2, 0),
                  -Points(kTabBaselinePixels / perPoint));
    RShape shape(&text, &anchor);
    shape.SetStyle(style.Record());
    focus->DrawShape(shape);
}

// ---- coordinates ----

void CPageView::SizeInfo(int16_t kind, TRect* out) {
    CContainer::SizeInfo(kind, out);
    if (kind != kSizeExtent || !out) return;
    // The tab and the shadow are drawn outside the frame, so the extent has to include them: 5
    // points on three sides and 5 + 12 = 17 at the top. Other kinds of size keep the plain frame.
    out->left -= kExtentMargin;
    out->right += kExtentMargin;
    out->bottom += kExtentMargin;
    out->top -= kExtentMargin + kExtentTabRoom;
}

// Scales the focus for the page views. This, CatenateMappingForSubViews and
// TransformViewAndSubViews must apply the same zoom, or drawing and mouse positions on the pages
// drift apart.
void CPageView::TransformForSubViews(IFocus* focus) {
    const Fixed z = ViewZoom();
    if (!focus || z == kLayoutFullZoom) return;
    TMatrix scale;
    scale.Scale(z, z);
    focus->ConcatMatrix(scale);
}

void CPageView::CatenateMappingForSubViews(TSMatrix* matrix) {
    const Fixed z = ViewZoom();
    if (!matrix || z == kLayoutFullZoom) return;
    TSMatrix scale;
    scale.Scale(z, z);
    *matrix *= scale;
}

// Converts points in place between the row and its page views. At a zoom of 0.5, a row position of
// 100 becomes 200 going to local and returns to 100. A zoom of zero leaves the points alone, which
// keeps it out of the division.
void CPageView::TransformViewAndSubViews(TPoint* points, bool toLocal, int32_t count) {
    const Fixed z = ViewZoom();
    if (!points || z == kLayoutFullZoom || z == 0) return;
    for (int32_t i = 0; i < count; ++i) {
        TPoint& p = points[i];
        if (toLocal) {
            p.x = FxDiv(p.x, z);
            p.y = FxDiv(p.y, z);
        } else {
            p.x = Times(p.x, z / 65536.0);
            p.y = Times(p.y, z / 65536.0);
        }
    }
}

// The tab is tested before the page because it lies above the frame, where PageAt finds nothing. A
// point on neither, such as the gap of a spread, is refused; a master page drop is tried next, and
// what remains goes to the contents through the base class.
bool CPageView::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    if (!test) return false;
    if (TabAt(test->point) >= 0) {
        // The tab above the page, outside the frame: the row takes the click itself.
        if (test->message == kHitTestMouseDown || test->message == kHitTestEveryView) *hit = true;
        *goOn = false;
        return true;
    }
    CPage* page = PageAt(test->point);
    if (!page) return false;
    if (test->message == kHitTestDrag && AcceptMasterPageDrop(test, page)) {
        *hit = true;
        *goOn = false; // the page takes it, not the contents on it
        return true;
    }
    return CContainer::DoHitTest(test, hit, goOn);
}

// Takes a dragged master page for a page of this row. AcceptProperty is called after all the
// checks have passed, so a refused drag is left untouched and DoHitTest goes on to the contents.
bool CPageView::AcceptMasterPageDrop(TViewHitTest* test, CPage* page) {
    auto* drag = dynamic_cast<IDropAcceptance*>(test->dragger);
    auto* types = dynamic_cast<IDropTypes*>(test->dragger);
    CLayoutView* view = LayoutView();
    CPages* pages = view ? view->Pages() : nullptr;
    if (!drag || !types || !pages || types->DropProperty() != kPropFollowedMasterPage ||
        !CObject::IsA(test->source, kCPagesSelectionClassTag))
        return false;
    // Only master pages of the list this layout follows can be followed.
    CMasterPages* masters = pages->MasterPageList();
    // The cast is covered by the kCPagesSelectionClassTag test above.
    if (!masters || static_cast<CPagesSelection*>(test->source)->Pages() != masters) return false;
    drag->AcceptProperty();
    // The layout view names the place and marks it, as for a drop between pages.
    test->dropHit = true;
    test->dropTaker = view;
    TPageDropPosition before;
    // The place is unchanged if this same layout view already named a drop on this page last time;
    // the result is then not written again.
    test->unchanged = test->previousView == view && test->previous &&
                      CLayoutView::ReadDropPosition(*test->previous, &before) &&
                      before.page == page && before.code == kDropOnPage;
    if (!test->unchanged && test->result)
        CLayoutView::MakeDropPosition(page, kDropOnPage, test->result);
    return true;
}

// Returns the side whose tab holds the point, or -1. The outline's bounding box is tested, so the
// empty corner beside a slant counts as tab too. Both limits are included, which gives the page's
// top edge at y = 0 to the tab.
int16_t CPageView::TabAt(const TPoint& point) {
    const Fixed label = CLayoutView::LabelHeight();
    if (point.y < -label || point.y > 0) return -1;
    for (const int16_t side : {kPageTabLeft, kPageTabRight}) {
        if (!SidePage(side) || (side == kPageTabRight && !facing)) continue;
        TPoint corners[4];
        TabOutline(side, corners);
        Fixed from = corners[0].x, to = corners[0].x;
        for (const TPoint& c : corners)
            from = std::min(from, c.x), to = std::max(to, c.x);
        if (point.x >= from && point.x <= to) return side;
    }
    return -1;
}

namespace {

// The keys and meanings of a click on a page, looked up with the click's modifiers.
constexpr uint32_t kModKeyPageNotSelected = 0x014B7017;
constexpr uint32_t kModKeyPageSelected = 0x014B7027;
constexpr uint32_t kModMeaningPageRemove = 0x014B7037;
constexpr uint32_t kModMeaningPageClearFirst = 0x014B7047;
constexpr uint32_t kModMeaningPageExtend = 0x014B7057;
constexpr int32_t kContextButtons = 0x02 | 0x04;
// The buttons that drag a selected page, and the threshold in device pixels.
constexpr int32_t kDragButtons = 0x01 | 0x02;
constexpr int16_t kPageDragThreshold = 3;
// What a drag of a master page's part drags, looked up with the modifiers.
constexpr uint32_t kModKeyPartDrag = 0x014B7077;
constexpr uint32_t kModMeaningPartAlone = 0x014B7087;

// Lists the meanings bound to a click, in the table's order. The buffer is sized by the record
// count, and the number found is clamped to it so that a negative or larger answer cannot upset
// the resize. Without an application or a table the list is empty, and HandleMouseDown then just
// adds the page.
std::vector<uint32_t> PageClickMeanings(uint32_t key, uint8_t modifiers, int16_t clicks) {
    std::vector<uint32_t> out;
    if (!gApplication || !gApplication->Modifications()) return out;
    const int32_t records = gApplication->Modifications()->CountRecords(key);
    if (records <= 0) return out;
    out.resize(static_cast<size_t>(records));
    const int32_t found = gApplication->LookupModifications(key, modifiers, clicks, out.data());
    out.resize(static_cast<size_t>(std::clamp(found, 0, records)));
    return out;
}

} // namespace

int32_t CPageView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                   uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                   TEventData* event) {
    // The right page is taken for a click beyond the zoomed gap, or for any click when there is no
    // left page; a click in the gap goes to the left one.
    CPage* page = left;
    if (right && (!left || where.x > leftWidth + Times(Points(kSpreadGap), ViewZoom() / 65536.0)))
        page = right;
    CLayoutView* view = LayoutView();
    if (!page || !view) return 1;
    CPagesSelection* selection = view->PagesSelection(true);
    if (!selection) return 1;
    // The added reference pairs with the release by TempRef and keeps the selection alive through
    // the drag loop and the context menu.
    TempRef<CPagesSelection> held(selection);
    selection->AddRef();
    // Looked up before anything is cleared, so the choice of key reflects whether the page was
    // selected at the moment of the click.
    const std::vector<uint32_t> meanings =
        PageClickMeanings(selection->Contains(page) ? kModKeyPageSelected : kModKeyPageNotSelected,
                          static_cast<uint8_t>(modifiers), clicks);
    const auto has = [&](uint32_t meaning) {
        return std::find(meanings.begin(), meanings.end(), meaning) != meanings.end();
    };
    if (has(kModMeaningPageClearFirst)) selection->Clear(false);
    bool done = false;
    // Searched from the end, so the last remove or extend meaning decides and just one is carried
    // out: a list of extend, remove removes the page. With neither, the page is added.
    for (auto it = meanings.rbegin(); it != meanings.rend() && !done; ++it) {
        if (*it == kModMeaningPageRemove) {
            selection->RemovePage(page);
            done = true;
        } else if (*it == kModMeaningPageExtend) {
            selection->ExtendToPage(page);
            done = true;
        }
    }
    if (!done) selection->AddPage(page);
    // A click that has just removed the page starts no drag. Button 0x02 both drags and opens the
    // menu: if a drag took place the method returns here, otherwise it goes on to the context
    // menu.
    if (selection->Contains(page) && (button & kDragButtons) &&
        TrackPageDrag(selection, page, button, where, static_cast<uint8_t>(modifiers), clicks,
                      event))
        return 1;
    if (button & kContextButtons) selection->DoContextMenu(this, &where, 0);
    return 1;
}

// Chooses what a drag carries. An ordinary page is dragged itself; a part of a master page stands
// for the whole master, unless that master has two parts and the modifiers ask for the part alone.
CPage* CPageView::DraggedObject(CPage* page, uint8_t modifiers, uint8_t clicks) {
    if (!CObject::IsA(page, kCMPagePartClassTag)) return page;
    CMasterPage* master = static_cast<CMPagePart*>(page)->Master();
    if (!master) return page;
    if (!master->HasTwoParts(false)) return master;
    const std::vector<uint32_t> meanings = PageClickMeanings(kModKeyPartDrag, modifiers, clicks);
    const bool alone =
        std::find(meanings.begin(), meanings.end(), kModMeaningPartAlone) != meanings.end();
    return alone ? page : master;
}

// Runs the whole drag and returns true if it took place. False tells HandleMouseDown to treat the
// press as a plain click.
bool CPageView::TrackPageDrag(CPagesSelection* selection, CPage* page, int32_t button,
                              const TPoint& where, uint8_t modifiers, uint8_t clicks,
                              TEventData* event) {
    // A drag needs the mouse event that began it and a window to track in.
    if (!event || !Window()) return false;
    CPage* dragged = DraggedObject(page, modifiers, clicks);
    // The value carries the bare pointer of the dragged object, without a reference.
    TValue info(kTypeDraggedPage, reinterpret_cast<uintptr_t>(dragged));
    // With both buttons down the left one is tracked.
    const uint8_t trackButton = (button & 0x01) ? kTrackLeftButton : kTrackRightButton;
    TempRef<CMouseTracker> tracker(
        new CMouseTracker(this, trackButton, where, modifiers, kPageDragThreshold, event));
    IFocus* focus = Focus(0);
    bool tookPlace = false;
    try {
        tracker->DragSelection(selection, focus, &info, false);
        for (;;) {
            // The loop ends on a release or a cancel. To count as a drag, the change that ends it
            // must carry the moved bit together with the released bit.
            const uint16_t change = tracker->WaitForChange();
            // The drag runs once the pointer moved; a release without moving is a click.
            if ((change & kTrackMoved) && (change & kTrackReleased) && change != kTrackCancelled)
                tookPlace = true;
            if (change & (kTrackReleased | kTrackCancelled)) break;
        }
    } catch (...) {
        // The focus is released by hand on this path too, since nothing else gives its reference
        // back when tracking throws.
        if (focus) focus->Release();
        throw;
    }
    if (focus) focus->Release();
    return tookPlace;
}

void CPageView::RedrawPageHilite(bool, CPage* page) {
    if (!page || (page != left && page != right)) return;
    CLayoutView* view = LayoutView();
    // With no highlight showing, a change of selection alters nothing on screen, so nothing is
    // invalidated.
    if (!view || view->HiliteLevel() == kHiliteLevelNone) return;
    // The page's area is drawn again, with the selection as it now stands.
    TRect rects[2];
    int32_t count = 0;
    if (page == left) rects[count++] = PageRect(kPageTabLeft);
    if (page == right) rects[count++] = PageRect(kPageTabRight);
    // Focus hands over a reference, which is released once the areas are marked.
    IFocus* focus = Focus(0);
    if (!focus) return;
    Invalidate(focus, rects, count);
    focus->Release();
}

// ---- drawing ----

void CPageView::Draw(IFocus* focus, uint16_t pass) {
    CContainer::Draw(focus, pass);
    if (!focus) return;
    CLayoutView* view = LayoutView();
    CPages* pages = view ? view->Pages() : nullptr;
    const double z = ViewZoom() / 65536.0;
    const TRect sides[2] = {PageRect(kPageTabLeft), PageRect(kPageTabRight)};
    CPage* shown[2] = {left, right};
    // The paper goes down before the page contents are drawn, as it would cover them later;
    // everything below waits for the pass after them.
    if (pass & kPassBefore) {
        const RInk& paper = pages ? pages->PaperWhiteInk() : kWhiteInk;
        for (int i = 0; i < 2; ++i)
            if (shown[i]) FillPageRect(focus, sides[i], paper);
        return;
    }
    if (!(pass & kPassAfter)) return;
    // The shadow, the frame, the tab, the margins and the selection show the page on screen;
    // a printed or exported page is its paper and contents alone.
    if (focus->IsPrinting()) return;
    // The shadow below and right of each page.
    RStyle line;
    line.SetLineWidth(kShadowWidth);
    const RInk shadowInk(TDirectColor(kColorGrey, kShadowGrey));
    const Fixed one = 0x10000, two = 0x20000, half = 0x8000;
    for (int i = 0; i < 2; ++i) {
        if (!shown[i]) continue;
        const TRect& r = sides[i];
        // The line runs one point outside the page and is two points wide, so its inner edge just
        // meets the frame. These offsets are not multiplied by the zoom, and the shadow keeps its
        // width at any scale.
        TPoint corners[3] = {TPoint(r.left + (facing ? two : half), r.bottom + one),
                             TPoint(r.right + one, r.bottom + one),
                             TPoint(r.right + one, r.top + two)};
        RShape shadow = PolygonShape(corners, 3, kFillOpenFrame);
        shadow.SetStyle(line.Record());
        shadow.SetInk(shadowInk.Record());
        focus->DrawShape(shadow);
    }
    // A separate loop, so both shadows are down before either frame and the left page's shadow
    // cannot cover the right page's frame.
    for (int i = 0; i < 2; ++i) {
        if (!shown[i]) continue;
        TRect r = sides[i];
        RShape frame(kShapeRect, &r, kShapeCopy);
        frame.SetFill(kFillClosedFrame);
        frame.SetInk(kBlackInk.Record());
        focus->DrawShape(frame);
        DrawTab(focus, i == 0 ? kPageTabLeft : kPageTabRight);
        // The margins outside the printable area.
        const TRect* printable = shown[i]->PrintableArea();
        if (!printable) continue;
        // The printable area is in unzoomed page coordinates, so it is scaled and then moved
        // across to its side: at a zoom of 0.5 with the page at 310, a range of 20 to 580 becomes
        // 320 to 600. Both pages start at y = 0, so no vertical shift is needed.
        TRect inner(Times(printable->left, z), Times(printable->top, z), Times(printable->right, z),
                    Times(printable->bottom, z));
        inner.left += r.left, inner.right += r.left;
        RInk tint(TDirectColor(kColorRGB, kMarginGrey, kMarginGrey, kMarginGrey));
        tint.SetAlpha(kHalfAlpha);
        // The top and bottom bands take the full width and the side bands just the height between
        // them. No two overlap, which matters because the translucent tint would come out darker
        // where it was laid twice.
        const TRect bands[4] = {TRect(r.left, r.top, r.right, inner.top),
                                TRect(r.left, inner.bottom, r.right, r.bottom),
                                TRect(r.left, inner.top, inner.left, inner.bottom),
                                TRect(inner.right, inner.top, r.right, inner.bottom)};
        // A printable area that reaches or passes the page's edge gives an empty or inverted band,
        // which is skipped.
        for (const TRect& band : bands)
            if (band.right > band.left && band.bottom > band.top) FillPageRect(focus, band, tint);
    }
    // The selected pages.
    if (!view || view->HiliteLevel() == kHiliteLevelNone) return;
    CPagesSelection* selection = view->PagesSelection(false);
    if (!selection) return;
    const RInk hilite = CLayoutView::HiliteInk(view->HiliteLevel());
    for (int i = 0; i < 2; ++i) {
        if (!shown[i] || !selection->Contains(shown[i])) continue;
        // Painted last, so the highlight lies over the contents and the margin tint alike.
        FillPageRect(focus, sides[i], hilite);
        TRect r = sides[i];
        RShape frame(kShapeRect, &r, kShapeCopy);
        frame.SetFill(kFillClosedFrame);
        frame.SetInk(hilite.Record());
        focus->DrawShape(frame);
    }
}
