// CSplitPanesContainer: divides a document window's content area into panes in rows and
// columns with separator strips of 8 units between them. It keeps the separators' positions
// per axis as edges, lays the panes out in a grid, keeps one pane active, and splits and joins
// panes through the panes' own ISplitPane as the user drags the split box or a separator. Its
// layout is stored in the window's state as a pane-state record.
#pragma once

#include "ui/panes/split_pane_interfaces.h"
#include "ui/scrolling/scroll_zoom_controller.h"
#include "ui/views/container.h"

#include <cstdint>
#include <vector>

class TScrlPaneState;

constexpr uint32_t kCSplitPanesContainerClassTag = 0x11F042;
// The separator thickness, in view units.
constexpr float kPaneSeparatorThickness = 8.0f;
// Cursors over a separator: between columns, between rows, and when releasing joins panes.
constexpr uint32_t kCursorSplitColumns = 0x11F017;
constexpr uint32_t kCursorSplitRows = 0x11F067;
constexpr uint32_t kCursorJoinPanes = 0x11F027;
// The smallest pane when the panes tell none, in units.
constexpr int16_t kDefaultPaneMinimum = 48;
// A split-box double click in a pane too small to halve.
constexpr int32_t kStatusPaneTooSmall = static_cast<int32_t>(0x80111818);

class CSplitPanesContainer : public CContainer,
                             public Sorvex::ISplitPanesContainer,
                             public ISorvexPaneSeparatorEvents,
                             public ISorvexScrollZoomController {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSplitPanesContainer(const CObject* owner, uint16_t options = 0);
    ~CSplitPanesContainer() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override { return CView::AcquireInterface(iid); }
    int32_t AddRef() override { return CView::AddRef(); }
    int32_t Release() override { return CView::Release(); }
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    bool HasFeature(uint32_t feature) override;

    // A pane must answer Sorvex::ISplitPane (null: kStatusMissing; without it the
    // missing-interface error); the first one becomes active.
    void AddSubView(CView* view, CView* before, uint16_t flags) override;
    void RemoveSubView(CView* view, uint16_t flags) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // A point on a separator belongs to the container: the panes are not searched, a cursor
    // test answers the separator's cursor and a mouse down hits the container.
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // A left click on a separator: a double click joins the panes beside it, a press drags it
    // with the mouse (Escape keeps it where it was dragged). Anywhere else: 0, not handled.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    // Before the panes: the separator strips in the button face with a light line along their
    // first side and a dark one along their second, broken where separators cross.
    void Draw(IFocus* focus, uint16_t pass) override;

    // The creator's options, kept for it.
    uint16_t Options() const { return options; }
    int32_t Columns() const { return static_cast<int32_t>(edges[0].size()) - 1; }
    int32_t Rows() const { return static_cast<int32_t>(edges[1].size()) - 1; }
    // The edges of an axis (0 columns, 1 rows): pane k covers [e(k-1), e(k) - 8].
    const std::vector<float>& Edges(int32_t axis) const { return edges[axis]; }
    // The pane in row r and column c, both from 1; borrowed, null outside.
    CView* PaneAt(int32_t row, int32_t column) const;
    // The column (axis 0) or row (axis 1) of a pane from 1; 0 for a view that is no pane.
    int32_t PaneIndex(const CView* view, int32_t axis) const;
    CView* ActivePane() const { return activePane; }
    void SetActivePane(CView* view) override;
    // A bar view (the zoom control is bar view 0) shown by one pane: the bottom pane of the
    // widest column.
    void SetBarView(CView* view, int32_t index) override;
    CView* BarView(int32_t index) const { return barViews[index & 1]; }
    CView* BarHolder(int32_t index) const { return barHolders[index & 1]; }

    // The active pane answers for the panes.
    IVLUnknown* AcquireControllerInterface(const TGUID& iid) override;
    IVLUnknown* AcquireContentInterface(const TGUID& iid) override;

    // A press on a split box: a double click halves its pane, a drag shows the new separator
    // as a line across the panes and splits where it is let go (or Escape is pressed).
    void TrackSplitBox(CView* box, int32_t axis, int32_t buttons, const TPoint* point,
                       uint32_t time, uint32_t modifiers, int32_t clickCount) override;
    // The cursor shown while a separator is dragged (0 when none is).
    uint32_t DragCursor() const { return drag.cursor; }
    // The split line a split-box drag shows, in units along its axis; -1 while none shows.
    float SplitFeedbackPosition() const { return box.possible ? box.position : -1.0f; }

    // The preferred size: the panes of the first row side by side and of the first column one
    // below the other, with their separators; measured for the minimum, the last pane's.
    void DesiredSizeSelf(TLayoutPB* request) override;
    // Writes the pane layout into the window's state (positions 0, the zoom kept) and reads it
    // back; a stored record that does not make one is left alone.
    void FlattenExtra(int16_t code, void* data) override;

    // The number of the pane after the separator under x (column) and y (row), 0 for none.
    void HitSeparator(float x, float y, int32_t* column, int32_t* row) const;
    // The smallest pane, in units; learnt from the last pane's minimum (rounded up) when not
    // set, kDefaultPaneMinimum on an axis where the pane tells none.
    void SetMinimumPaneSize(int16_t width, int16_t height);
    int16_t MinimumPaneSize(int32_t axis);

    // Splits pane k of an axis at `position`; the new pane continues the content where the
    // first part ends.
    void AddSeparator(int32_t axis, int32_t k, float position);
    // Removes the separator between two neighbouring panes; `stays` absorbs `goes`.
    void RemoveSeparator(int32_t axis, int32_t stays, int32_t goes);

    // Lays the panes out in the container's size: fractions are scaled, a resize shares the
    // new size in proportion, and panes below the minimum are joined to a neighbour.
    // In a layout pass the pass's size is given and the panes' frames go through its layouter.
    void LayoutPanes(const TPoint* size = nullptr, TLayouter* layouter = nullptr);

    // Dragging a separator: the pane after it is k. Each move answers the cursor; releasing
    // (not cancelled) with a pane below two thirds of the minimum joins it to its neighbour.
    void BeginSeparatorDrag(int32_t axis, int32_t k, float coordinate);
    uint32_t DragSeparatorTo(float coordinate);
    void EndSeparatorDrag(bool cancelled);
    // A double click on separator k: joins the panes beside it, keeping the active one.
    void JoinAtSeparator(int32_t axis, int32_t k);

    // Where a split-box drag over v would split: the pane q and the position, or false.
    bool SplitBoxPosition(int32_t axis, float v, int32_t* q, float* position);
    // A split-box drag of `axis`: each move says whether a split is possible there; the end
    // (released or cancelled alike) splits where the last move allowed it.
    void BeginSplitBoxDrag(int32_t axis);
    bool MoveSplitBox(float v);
    void EndSplitBoxDrag();
    // A double click on the split box of pane p: halves it, or kStatusPaneTooSmall.
    void SplitBoxDoubleClick(int32_t axis, int32_t p);

    // The stored layout: separators as fractions, zoom 1.0, positions left to the panes.
    TScrlPaneState SaveState() const;
    // Adds the stored separators through the panes' own splits; the next layout scales them.
    void RestoreState(const TScrlPaneState& state);

private:
    void RequestLayout();
    void MoveSeparator(int32_t axis, int32_t k, float position);
    void PlaceBarViews();

    uint16_t options;
    bool inLayout = false;
    bool fractions = false;
    std::vector<float> edges[2];
    int16_t minimum[2] = {0, 0};
    CView* activePane = nullptr;               // not counted
    CView* barViews[2] = {nullptr, nullptr};   // counted
    CView* barHolders[2] = {nullptr, nullptr}; // not counted

    struct TSeparatorDrag {
        int32_t axis = -1, k = 0;
        float start = 0, before = 0, after = 0;
        bool removal = false, beforeVanishes = false;
        uint32_t cursor = 0;
    } drag;
    struct TSplitBoxDrag {
        int32_t axis = -1, q = 0;
        float position = 0;
        bool possible = false;
    } box;
};

// The split-panes container of a document window, entered into `superView` when given.
CSplitPanesContainer* CreateSplitPanesContainer(const CObject* owner, CView* superView,
                                                uint16_t options);
