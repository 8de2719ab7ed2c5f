// COpenSpView: the sheet view that fills a pane of a window of the sheet's own. It draws cells as
// every sheet view does and adds what a window needs: a zoom factor, scrolling by whole columns
// and rows through the two scroll synchronisers of its pane (an offset inside a column only
// when the column is wider than the pane), and the view controller that the panes of the window
// share. The same class renders a range of cells as a picture (the conversion mode), without a
// controller and without scrolling.
#pragma once

#include "extensions/Spreadsheet/views/sp_page_breaks.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "ui/zoom/magnifying_glass.h"

#include <cstdint>
#include <vector>

class CSpContents;
class XSpScrollSynchronizer;
class XSpViewController;

constexpr uint32_t kCOpenSpViewClassTag = 0x01646842;
// The zoom property and the type it answers in.
constexpr uint32_t kPropSpZoom = 0x10581A;
constexpr uint32_t kTypeSpZoom = 0xB6000;
// The zoom's limits (about 0.1 and 10.0) and its start.
constexpr Fixed kSpZoomMin = 0x1999;
constexpr Fixed kSpZoomMax = 0xA0000;
constexpr Fixed kSpZoomOne = 0x10000;
// Mode bits: the view renders cells as a picture.
constexpr uint16_t kOpenSpPictConversion = 0x1;
// The least scroll range: columns and rows the bars always cover.
constexpr int16_t kSpScrollLeastColumns = 18;
constexpr int16_t kSpScrollLeastRows = 60;
// The view flags of a window view (as the component scroller's: the frame of its superview).
constexpr uint16_t kOpenSpViewFlags = 0x11A;

class COpenSpView : public CSpView, public ISorvexZoomableView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A window view of the sheet in `home`, registered with the controller (which gives it its
    // zoom); the controller is counted, null for the print and picture views.
    COpenSpView(const CObject* home, CSpContents* sheet, XSpViewController* controller,
                uint16_t mode);
    ~COpenSpView() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return CSpView::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CSpView::AddRef(); }
    int32_t Release() override { return CSpView::Release(); }
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

    // The zoom property: a factor within the limits, or the codes that step in and out and fit.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    bool HasFeature(uint32_t feature) override;
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    void DesiredSizeSelf(TLayoutPB* request) override;
    void ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    // A point beyond the zoomed cells is no hit of the view.
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;

    void ZoomPoint(TPoint* point, bool divide) const override;
    TPoint SheetExtent() override;
    void SizeChangedAt(int16_t index, bool rows) override;

    // ISorvexZoomableView: the set operation goes through the controller (nothing without one).
    int32_t GetZoom() override { return zoom; }
    void SetZoom(int32_t zoom, const TRect* focus) override;
    void GetZoomLimits(int32_t* minimum, int32_t* maximum) override;

    // ---- scrolling ----
    // Shows the cells from the first column and row on, each scrolled by its offset inside the
    // first line; called by the synchronisers.
    void ScrollTo(int16_t firstCol, int16_t firstRow, Fixed xOffset, Fixed yOffset);
    // Hands the position to the synchroniser of the axis (nothing without one).
    void ScrollAxisTo(int32_t axis, int16_t index, Fixed offset);
    // The scroll-into-view message: the edit cell of the view's selection is revealed on each
    // axis where it is not fully seen, a third of the pane's extent before it. Answers 0.
    int32_t ScrollIntoView(int16_t options);
    // Reveals the cell: each axis on which it is not fully seen scrolls (an index of 0 leaves
    // its axis alone).
    void RevealCell(int16_t col, int16_t row);
    // The largest first column (row) offered for scrolling: the last lines still fill the view.
    int16_t MaxFirstIndex(int32_t axis);
    // The last column (row) the scroll bars cover: the used cells, at least 18 columns and 60
    // rows.
    int16_t ScrollLimit(int32_t axis);
    // The position of the scroll limit's line from the sheet's origin, cached until reset.
    int64_t UsedEndPosition(int32_t axis);
    void ResetUsedEnd(int32_t axis);
    // The sheet's used area changed (the sheet's own flags of what changed).
    // The used area of the sheet changed for the codes (kMaxUse bits): the scrolled extent and
    // the page-boundary marks follow what they cover.
    void MaxUsedChanged(uint32_t codes);
    // The last cell the window scrolls over: content, and the backgrounds and borders shown.
    T3DCoords UsedCell();
    // Both synchronisers measure their scroll range again.
    void UpdateScrollers();
    XSpScrollSynchronizer* Synchronizer(int32_t axis) const { return synchronizers[axis ? 1 : 0]; }
    // Set by the synchroniser that takes the view (null: it let go).
    void SetSynchronizer(int32_t axis, XSpScrollSynchronizer* synchronizer);

    // ---- page breaks ----
    // Computes the page starts of the printed area: with the printable area of the sheet's
    // print handler, else as one page.
    void CalcPageBreaks();
    // The page starts (computed when there are none): the column-page and row-page counts, and
    // the entries (the column starts, then the row starts; null before they are computed).
    const TPageBreak* GetPageBreaks(int16_t* columnPages, int16_t* rowPages);
    // The dotted lines of the page breaks, on the screen while page borders are shown.
    void DrawPageBoundaries(IFocus* focus);
    // The page breaks computed again and the lines that moved drawn again; nothing when they
    // were never computed, and dropped while page borders are not shown.
    void UpdatePageBoundaries();
    // Marks the strip of one break line for drawing again (rows: a row break).
    void InvalidatePageBreakLine(const TPageBreak& entry, bool rows);
    bool PageBreaksMade() const { return pageBreaksMade; }
    // A cell changed: the breaks follow a used area that grew past them.
    void CellChanged(const T3DCoords& cell);

    // ---- zoom, panes ----
    Fixed Zoom() const { return zoom; }
    // The controller's zoom: applied when it differs.
    void SetZoomFromController(Fixed factor);
    // The factor at which the used cells fill the view, within the limits.
    Fixed FitZoom();
    // A further pane of the window shows the plane of an existing one.
    void TakePlaneFrom(COpenSpView* other);
    XSpViewController* Controller() const { return controller; }
    uint16_t Mode() const { return mode; }
    bool PictConversion() const { return mode & kOpenSpPictConversion; }

private:
    void ApplyZoom(Fixed factor);
    // The view's size changed: what it shows and the scroll ranges are measured again.
    void SizeNoticed();

    XSpViewController* controller = nullptr;                      // counted
    XSpScrollSynchronizer* synchronizers[2] = {nullptr, nullptr}; // not counted
    Fixed zoom = kSpZoomOne;
    uint16_t mode = 0;
    int64_t usedEnd[2] = {0, 0}; // 0: not computed
    TPoint measured;             // the size the view last measured itself at
    // The page starts: column entries (columnPages + 1), then row entries (rowPages + 1).
    std::vector<TPageBreak> pageBreaks;
    int16_t columnPages = 0;
    int16_t rowPages = 0;
    bool pageBreaksMade = false;
};
