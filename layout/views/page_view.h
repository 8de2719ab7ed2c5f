// CPageView: one row of a layout view, a single page, or the left and the right page of a
// spread. Its sub-views are the contents views of its pages, side by side and scaled by the
// layout view's zoom. It draws what belongs to the pages and not to their contents: the
// paper, the shadow, the frame, the page tab with the page's number and name, and the area
// outside the printable area; and it decides which page a point falls on.
#pragma once

#include "layout/pages/pages.h"
#include "ui/views/container.h"

#include <cstdint>

class CLayoutView;
class IFocus;
class RInk;
struct TRect;
class CPage;
class CPagesSelection;

constexpr uint32_t kCPageViewClassTag = 0x014B7042;
constexpr uint32_t kFeaturePageView = 0x014548E7;
constexpr uint32_t kFeatureContainerHost = 0x01451A07;
// The room between the two pages of a spread, in points at zoom 1.
constexpr double kSpreadGap = 20.0;
// Page tabs: texts of the layout's string list (a page, a named page, the same with a master
// page, a master-page part).
constexpr int32_t kStrTabPage = 5;
constexpr int32_t kStrTabNamedPage = 6;
constexpr int32_t kStrTabMasterOffset = 2;
constexpr int32_t kStrTabMasterPart = 9;
// The side a page tab stands on.
constexpr int16_t kPageTabLeft = 0;
constexpr int16_t kPageTabRight = 1;

// Fills the rectangle with the ink, as the page and layout views draw their sheets and marks.
void FillPageRect(IFocus* focus, const TRect& rect, const RInk& ink);

class CPageView : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Enters the layout view when given.
    explicit CPageView(const CObject* owner, CLayoutView* layoutView = nullptr);
    ~CPageView() override;

    bool HasFeature(uint32_t tag) override;

    // Takes the row's pages from the page list (places from `firstIndex` on).
    void SetRow(const TPageViewLayoutInfo& info, int16_t firstIndex, int16_t column, int16_t row);
    // The row's pages (two places with facing pages): contents views follow the pages.
    void AssignPages(CPage* const* rowPages, int32_t count);
    // The page goes for good: the row shows it no more (the arrangement follows).
    void ForgetPage(CPage* page);
    // The frame follows the zoomed sizes of the pages.
    void UpdateSize();
    // Places the row at its column and row of the layout view (a hidden row stays put).
    void PlaceInLayout();
    // Where the row stands in the layout view, shown or not: as a point (within +-32767
    // points), or exactly, in points (a row far out of sight of a long layout lies beyond).
    TPoint LayoutOrigin();
    void LayoutOriginExact(double* x, double* y);
    // Gives the pages up (true), or keeps them while a selection of the window lies inside
    // and both pages are still in the page list (false).
    bool ReleasePages();
    // The contents view of the page, when this row shows it.
    CView* PageForView(CPage* page);
    // Whether the row shows the object: a page, or a master page one of whose parts it shows.
    bool ShowsPage(CObject* object);
    // The page a point (in this view's coordinates) falls on; null between and beside pages.
    CPage* PageAt(const TPoint& point);

    CPage* LeftPage() const { return left; }
    CPage* RightPage() const { return right; }
    bool Facing() const { return facing; }
    bool SingleCentred() const { return singleCentred; }
    int16_t Column() const { return column; }
    int16_t Row() const { return row; }
    int16_t FirstPageIndex() const { return firstPageIndex; }
    Fixed LeftWidth() const { return leftWidth; }
    Fixed LeftHeight() const { return leftHeight; }
    Fixed RightHeight() const { return rightHeight; }
    // The rectangle of a page of the row (kPageTabLeft or kPageTabRight), in this view's
    // coordinates.
    TRect PageRect(int16_t side) const;

    // ---- page tabs ----
    // The tab's text, and whether the page's master page was chosen explicitly.
    CStr* TabText(int16_t side, CStr* out, bool* explicitMaster);
    Fixed TabWidth(int16_t side);
    // The four corners of the tab, above the page's top.
    void TabOutline(int16_t side, TPoint corners[4]);

    void SizeInfo(int16_t kind, TRect* out) override;
    void TransformForSubViews(IFocus* focus) override;
    void TransformViewAndSubViews(TPoint* points, bool toLocal, int32_t count) override;
    void CatenateMappingForSubViews(TSMatrix* matrix) override;
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    // A click on a page (its tab, or the paper beside its contents) selects it; Shift
    // extends the selection, Ctrl takes the page out.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    // Drags the selection from a selected page: the drag names the page (or, for a part of a
    // master page, what the part stands for). True when a drag took place.
    bool TrackPageDrag(CPagesSelection* selection, CPage* page, int32_t button, const TPoint& where,
                       uint8_t modifiers, uint8_t clicks, TEventData* event);
    // The object a drag from the page names: the page, or for a part of a master page its
    // master page, unless both parts are shown and the modifiers ask for the part alone.
    static CPage* DraggedObject(CPage* page, uint8_t modifiers, uint8_t clicks);
    // Redraws the selection hilite of the page when the row shows it.
    void RedrawPageHilite(bool on, CPage* page);
    // The side whose tab holds the point (in this view), or -1.
    int16_t TabAt(const TPoint& point);

private:
    // A drag of master pages of the list the layout follows, over the page: the page is to
    // follow the dragged master page. True when taken.
    bool AcceptMasterPageDrop(TViewHitTest* test, CPage* page);
    CLayoutView* LayoutView() const;
    Fixed ViewZoom() const;
    CPage* SidePage(int16_t side) const { return side == kPageTabLeft ? left : right; }
    void SetPageView(CPage* page, bool first);
    void DrawTab(IFocus* focus, int16_t side);

    CPage* left = nullptr;     // not counted: the page list holds its pages
    CPage* right = nullptr;    // not counted
    CView* leftView = nullptr; // the contents views, held as sub-views
    CView* rightView = nullptr;
    bool facing = false;
    bool singleCentred = false;
    int16_t column = 0;
    int16_t row = 0;
    int16_t firstPageIndex = 0;
    Fixed leftWidth = 0;
    Fixed tabWidths[2] = {0, 0};
    Fixed leftHeight = 0;
    Fixed rightHeight = 0;
};
