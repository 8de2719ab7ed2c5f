// CLayoutView: the view that shows the pages of a layout (a page list, or a master-page list)
// in a document window. It arranges the pages in rows from top to bottom, one page a row, or a
// spread of a left and a right page a row with facing pages, and keeps for each visible row one
// page view (CPageView) as a sub-view; the page views hold the contents views of the pages.
// It keeps the zoom, the scroll offsets and the edges of the rows and columns from which every
// position follows. Positions are doubles in points, at the zoom already applied, so that
// zooming back and forth does not gather rounding.
#pragma once

#include "layout/pages/pages.h"
#include "ui/views/container.h"
#include "ui/views/hit_hilite_interfaces.h"
#include "ui/zoom/magnifying_glass.h"

#include <cstdint>
#include <vector>

class CLayoutRuler;
class CPage;
class CPagesSelection;
class CPageView;
class ISorvexScrollBitsDelegate;
class IVLUnknown;
class RInk;
class TValue;
class XLayoutScrollSynchronizer;
class XLayoutViewController;

constexpr uint32_t kCLayoutViewClassTag = 0x014B6842;
// The zoom limits, 16.16: about 10 % and 1000 %.
constexpr Fixed kLayoutMinZoom = 0x1999;
constexpr Fixed kLayoutMaxZoom = 0xA0000;
constexpr Fixed kLayoutFullZoom = 0x10000;
// Handed on to the first page's contents view (which makes the window's first selection).
constexpr uint32_t kMsgToFirstContents = 0x01451970;
// The answer of a layout view asked for a selection that it leaves to its pages' contents.
constexpr int32_t kLayoutViewSelectionAnswer = 40;
// Its properties: the zoom, the contents view of a page (by page reference) and the token of
// the page list.
constexpr uint32_t kPropZoom = 0x0010581A;
constexpr uint32_t kPropPageViewOfPage = 0x0146B81A;
constexpr uint32_t kPropLayoutPagesToken = 0x0146B82A;
constexpr uint32_t kTypeFixedZoom = 0x000B6000;
// The answer of a set that changed the zoom.
constexpr int32_t kStatusZoomChanged = 0x0003C028;
// The layout flags the view's container is made with.
constexpr uint16_t kLayoutViewFlags = 0x411A;
// Margins of the arrangement in points: left of the first column, and right of the pages; a
// row whose places hold no page is this high; the arrangement stops growing at 10000 points.
constexpr double kArrangementLeft = 16.0;
constexpr double kArrangementRight = 20.0;
constexpr double kEmptyRowHeight = 50.0;
constexpr double kArrangementMargin = 16.0;
constexpr Fixed kLargestDesiredSide = 0x27100000;
// The user-interface text style of the page tabs.
constexpr int32_t kPageTabTextStyle = 23;
// Where a page drop or the insertion mark stands by its page: before, after, and beside a
// single centred page (added to the other two).
constexpr int16_t kInsertBefore = 0x01;
constexpr int16_t kInsertAfter = 0x02;
constexpr int16_t kInsertBeside = 0x04;
// Not between pages but onto the page itself.
constexpr int16_t kDropOnPage = 0;
// The value of a drop position between pages; it lives only while the program runs.
constexpr uint32_t kPageDropPositionType = 0x014C3040;
struct TPageDropPosition {
    CPage* page = nullptr;
    int16_t code = 0;
};
// The width of the marks beside a page and between the pages of a spread, in points.
constexpr double kInsertBarWidth = 20.0;
// A reveal's flag that scrolls even when the points are in sight.
constexpr uint16_t kRevealAlways = 1;
// The hilite level that draws the page selection in grey (a window behind); at
// kHiliteLevelNone and below none is drawn.
constexpr int32_t kHiliteLevelGrey = 4;
// The mouse buttons the layout's views answer.
constexpr uint8_t kLayoutMouseMask = 0x47;

class CLayoutView : public CContainer,
                    public IPagesView,
                    public ISorvexZoomableView,
                    public Sorvex::IAcquireHitHiliter {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Registers with the page list; unless `noInitialLayout`, arranges the pages at once (an
    // overview starts at the smallest zoom). The controller, when given, is held and the view
    // registers with it when it is a layout window's (it then takes the window's zoom).
    CLayoutView(const CObject* owner, CPages* pages, IVLUnknown* controller, bool masterPages,
                bool overview, bool noInitialLayout);
    ~CLayoutView() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return CContainer::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CContainer::AddRef(); }
    int32_t Release() override { return CContainer::Release(); }

    // ISorvexZoomableView: the zoom is set through the window's controller for all its layout
    // views, the centre of `focus` (when given) kept in place.
    int32_t GetZoom() override { return zoom; }
    void SetZoom(int32_t newZoom, const TRect* focus) override;
    void GetZoomLimits(int32_t* minimum, int32_t* maximum) override;
    // IAcquireHitHiliter: the insertion mark of a page drop position, else none.
    Sorvex::IHitHiliter* AcquireHitHiliter(Sorvex::IHiliteService* service,
                                           const TValue* hit) override;

    bool HasFeature(uint32_t tag) override;
    // With kAquireSelMake the first page's contents view makes the selection; otherwise, and
    // without a page or a contents view, the view only answers that it could.
    int32_t AquireSel(uint16_t how) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    CPages* Pages() const { return pages; }
    bool ShowsMasterPages() const { return masterPages; }
    bool IsOverview() const { return overview; }

    // ---- zoom ----
    Fixed Zoom() const { return zoom; }
    // Stores a different zoom, announces the size change and redraws.
    void SetZoomValue(Fixed newZoom);
    // Changes the zoom keeping the centre of the visible area in place, along each direction
    // whose synchroniser exists and is not `keepH` or `keepV` (those stay where they are).
    void ZoomAround(Fixed newZoom, XLayoutScrollSynchronizer* keepH = nullptr,
                    XLayoutScrollSynchronizer* keepV = nullptr);
    // The zoom at which the page of the first visible row fits the view: its width alone, or
    // (`wholePage`) its width and its height. Limited to 0.1 .. 10.0.
    Fixed FitZoom(bool wholePage) const;
    // The window's view controller, when the view is a layout window's.
    XLayoutViewController* Controller() const { return controller; }

    // ---- arrangement ----
    // The edges of the columns and rows for the zoom; with `refreshExtents` the scroll bars
    // learn the new extent, and unless `keepPageViews` the page views are laid out again.
    void RecalcArrangement(Fixed atZoom, bool refreshExtents, bool keepPageViews);
    // Makes, reuses and gives up page views so that exactly the visible rows have one.
    void LayoutPageViews();
    const std::vector<double>& ColumnEdges() const { return columnEdges; }
    const std::vector<double>& RowEdges() const { return rowEdges; }
    int16_t FirstVisibleRow() const { return firstRow; }
    int16_t LastVisibleRow() const { return lastRow; } // exclusive
    int16_t FirstVisibleColumn() const { return firstColumn; }
    int16_t LastVisibleColumn() const { return lastColumn; } // exclusive
    // The page view that shows the page, made (hidden) when none does; the contents view of
    // the page within it and whether it was made. Null when the page has no place.
    CPageView* FindPageView(CPage* page, CView** contents, bool* created);
    // The visible page view that shows the page, or null.
    CPageView* FindPageViewOf(CPage* page);

    // ---- scrolling and positions ----
    // Direction 0 horizontal, 1 vertical, in device pixels; false when it did not change. The
    // page views are laid out again and the screen bits moved by the difference.
    bool SetScrollOffset(int direction, int32_t offset);
    int32_t ScrollOffset(int direction) const { return direction ? vertical : horizontal; }
    // Scrolls through the window's synchroniser of the direction when there is one (so that
    // the bar, the other panes and the rulers follow), else the view alone; in pixels.
    bool ScrollToOffset(int direction, int32_t offset);
    // The synchronisers of the window's scroll bars (not counted); set by them.
    XLayoutScrollSynchronizer* Synchronizer(int direction) const {
        return synchronizers[direction ? 1 : 0];
    }
    void SetSynchronizer(int direction, XLayoutScrollSynchronizer* synchronizer) {
        synchronizers[direction ? 1 : 0] = synchronizer;
    }
    // Device pixels a point along the direction.
    static double PointToPixel(int direction);
    // The edges less the scroll offset, in points: 16.16 clamped to +-32767 points, or exact.
    Fixed ColumnLeft(int16_t index) const;
    Fixed RowTop(int16_t index) const;
    double ColumnLeftExact(int16_t index) const;
    double RowTopExact(int16_t index) const;
    // A position along one direction into an index and an offset at zoom 1 (16.16), and back.
    // The fixed-point forms reach +-32767 points; the exact ones take and give positions in
    // points as doubles, for places far down a long layout.
    void ViewToArrangement(Fixed position, int direction, int16_t* index, Fixed* offset) const;
    Fixed ArrangementToView(int16_t index, Fixed offset, int direction) const;
    void ViewToArrangementExact(double position, int direction, int16_t* index,
                                Fixed* offset) const;
    double ArrangementToViewExact(int16_t index, Fixed offset, int direction) const;
    // The page view in the centre of the visible area: the first row wholly in sight, else
    // the row across the middle; and the number of its page (0: none).
    CPageView* CentralPageView();
    int16_t CentralPage();
    // The top of the page's row in this view, in points; false when the page has no row.
    bool PageTop(CPage* page, double* top);

    // The height of a page tab, and the gap between rows that holds the tabs (1.5 tabs).
    static Fixed LabelHeight();
    static void ForgetLabelHeight();
    Fixed RowGap() const;

    // ---- view ----
    void DesiredSizeSelf(TLayoutPB* request) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    void ClipInside(IFocus* focus) override;
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    // Entering a view tree (a window) takes the enclosing view's scroll-bits delegate and
    // gives the visible rows their page views; the first time the view stands in a window,
    // the window opens on the first page.
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    // Where a new window of the layout first shows: the horizontal offset in pixels that
    // brings the first page into sight with room beside it; 0 when the first page lies at
    // the arrangement's left already (or there is none).
    int32_t FirstPageScrollStart();
    // The window's hilite level changed: the marks and the selected pages are drawn anew; the
    // view of the active pane becomes its controller's current view.
    bool StateChange(int32_t state) override;
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

    // ---- what the page list asks ----
    void PageChanged(CPage* page) override;
    void RecalcGrid(CPage* page) override;
    bool RevealPage(CPage* page, uint16_t how) override;
    void PageHiliteChanged(bool on, CPage* page, int32_t flags) override;
    void PageGoing(CPage* page) override;

    // ---- insertion marks and drops (layout_view_marks.cpp) ----
    // The hilite level of the view's window (fetched on first use).
    int32_t HiliteLevel();
    // The ink of selected pages and of the insertion mark at a hilite level.
    static RInk HiliteInk(int32_t level);
    // The page-list selection of the view's window, made when `make` and there is none.
    CPagesSelection* PagesSelection(bool make);
    // The place between pages that the point (in this view) designates: the page and the
    // position code; for a drag of pages the selection and whether a single page is dragged.
    bool LocateInsertion(CPagesSelection* selection, const TPoint& point, bool pageDrag,
                         CPage** page, int16_t* position);
    // The rectangle of the selection's insertion mark; false when the page is not in sight.
    bool InsertionMarkRect(CPage* page, int16_t position, TRect* out);
    // The rectangles of a drop's feedback (one or two); the count, 0 when not in sight.
    int32_t DropFeedbackRects(CPage* page, int16_t position, TRect out[2]);
    void DrawInsertionMark(CPage* page, int16_t position, IFocus* focus);
    void InvalidateInsertionMark(CPage* page, int16_t position, IFocus* focus);
    // Draws (and, drawn again, removes) the feedback of a drop position value.
    void DrawDropFeedback(const TValue& value, IFocus* focus);
    // A drop position value, and what one holds (false for values of another type).
    static void MakeDropPosition(CPage* page, int16_t code, TValue* out);
    static bool ReadDropPosition(const TValue& value, TPageDropPosition* out);
    // The token of the place a drop position value names: the page list with the reference
    // the page makes with the position's before and after flags (in a master-page view the
    // master page of a part, unless a part's side is asked for). Refused for a value of another
    // type or a page of another list.
    int32_t MakePageToken(const TValue* hit, TToken* token);

    // ---- points of pages (layout_view_points.cpp) ----
    // The page a page token of this view's page list names, or null.
    CPage* PageOfToken(const TValue* token);
    // Scrolls so that the points come into sight: points of the page's contents view, or
    // without a page points of this view; flags 1 scroll even when they are in sight. True
    // when the view scrolled.
    bool RevealPoints(const TPoint* points, int32_t count, uint16_t flags, CPage* page);
    // The page's points (16.16, unzoomed) in this view's coordinates, or with `arrangement`
    // in the whole arrangement's, as pairs of doubles in `out`.
    void TransformPagePoints(CPage* page, bool arrangement, const TPoint* points, int32_t count,
                             double* out);

    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // A click between pages sets the insertion mark; elsewhere it drops the page selection.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;

    // The synchronisers' top-page check (the page buttons and the rulers follow).
    void CheckPageButtons();

private:
    static void RegisterPointMessages();
    static void RegisterDropMessages();
    // The layout of the visible range along one direction.
    void VisibleRange(const std::vector<double>& edges, double from, double extent, int16_t* first,
                      int16_t* last) const;
    void ReleasePageView(CPageView* view);
    // A row in sight leaves its hidden state: shown, with what it holds, inside a shown view.
    void ShowRow(CPageView* row);
    // Both synchronisers measure the arrangement again.
    void RefreshExtents();
    void TakeDelegate(CView* superView);
    // The visible page view of the row and column, or null.
    CPageView* PageViewAt(int16_t column, int16_t row);
    // The visible column whose edges enclose x, or -1.
    int16_t ColumnAt(double x) const;
    // A mark's rectangle at a page: the page view's frame in this view, or false.
    bool MarkBase(CPage* page, CPageView** view, double* left, double* top, double* right,
                  double* bottom);
    int32_t hiliteLevel = 0;     // 0 until first asked
    bool firstPageShown = false; // the window's scroller has been set to the first page

    const CObject* home = nullptr;               // where the page views are made
    IVLUnknown* heldController = nullptr;        // counted
    XLayoutViewController* controller = nullptr; // the same, when it is a layout window's
    XLayoutScrollSynchronizer* synchronizers[2] = {nullptr, nullptr}; // not counted
    ISorvexScrollBitsDelegate* delegate = nullptr;                    // counted
    int32_t horizontal = 0; // scroll offsets in device pixels
    int32_t vertical = 0;
    Fixed zoom = kLayoutFullZoom;
    CPages* pages = nullptr; // not counted: the page list outlives its views
    bool masterPages = false;
    bool overview = false;
    bool frozen = false;
    std::vector<double> columnEdges;
    std::vector<double> rowEdges;
    int16_t firstColumn = 0, lastColumn = 0;
    int16_t firstRow = 0, lastRow = 0;
};
