// CDockingView: one of the four docking bars of the application frame (left, top, right,
// bottom), the container that holds the palettes docked along that edge. It arranges its docked
// views in rows from the bar's outer edge inward (a resizable palette alone in a row of its own,
// with a splitter gap on the row's inner side; fixed-size tool groups sharing rows), moves a
// docked view to another row or place while the user drags it, resizes a row from its splitter,
// and keeps each docked view's place in its palette's stored state so that it comes back there.
// The mouse tracking itself belongs to the bar's window; the bar offers the steps.
#pragma once

#include "ui/views/container.h"

#include <cstdint>
#include <vector>

class CWindow;
namespace Sorvex {
class IMutableDictionary;
}

constexpr uint32_t kCDockingViewClassTag = 0x348842;

// The sides, as the frame indexes its docking bars.
constexpr int32_t kDockSideLeft = 0;
constexpr int32_t kDockSideTop = 1;
constexpr int32_t kDockSideRight = 2;
constexpr int32_t kDockSideBottom = 3;
constexpr int32_t kDockSideCount = 4;

// The keys of a palette's stored state that the bars read and write, and the names of the four
// sides as "DockSite" holds them.
inline constexpr char kDockKeyDocked[] = "IsDocked";
inline constexpr char kDockKeySite[] = "DockSite";
inline constexpr char kDockKeyRow[] = "DockRow";
inline constexpr char kDockKeyOrder[] = "DockCol";
inline constexpr char kDockKeyNewRow[] = "DockInsertRow";
inline constexpr char kDockKeyOffset[] = "DockPos";
inline constexpr char kDockKeyWidth[] = "DockWidth";
inline constexpr char kDockKeyHeight[] = "DockHeight";
inline constexpr char kDockKeyDate[] = "DockDate";
inline constexpr const char* kDockSiteNames[kDockSideCount] = {"left", "top", "right", "bottom"};

// The docked view's property of its dock flags, and the flags.
constexpr uint32_t kDockFlagsProperty = 0x1B201A;
constexpr uint8_t kDockFlagFixed = 0x01;   // a tool group: keeps its size, shares rows
constexpr uint8_t kDockFlagStretch = 0x02; // with kDockFlagFixed: reaches the row's end
// The splitter gap of a row of a resizable palette, and how near its edge a point hits it
// (points).
constexpr int16_t kDockSplitterGap = 5;
constexpr int16_t kDockSplitterReach = 3;
// How far across an empty bar still takes a drop, and how far beyond its edge a dragged view
// stays in the bar (points).
constexpr int16_t kDockDropMargin = 5;
// Where a docked view is placed the first time, in its row.
constexpr int16_t kDockFirstOrder = 1000;
// FinishDrag kinds: the view leaves the bar; its stored place comes back; its new place is
// stored.
constexpr int32_t kDockFinishUndock = 0;
constexpr int32_t kDockFinishRestore = 1;
constexpr int32_t kDockFinishStore = 2;

// The palette side of a docked view as a bar needs it: where the palette keeps its state, and
// the notice that its view was docked.
class IDockPalette {
public:
    // The palette's stored state (not counted), or null: then nothing is read or written.
    virtual Sorvex::IMutableDictionary* DockDictionary() = 0;
    // `view` was docked in a bar that runs vertically or not: it takes its docked frame.
    virtual void Docked(CView* view, bool vertical) = 0;

protected:
    ~IDockPalette() = default;
};

// One docked view, and its place.
struct TDockEntry {
    CView* view = nullptr;           // one reference
    IDockPalette* palette = nullptr; // not counted: the palette service holds its palettes
    double time = 0;                 // when it was placed; entries are arranged by it
    int16_t row = 0;
    int16_t order = 0;  // its position in its row
    int16_t offset = 0; // its wanted start along the row
    int16_t along = 0;  // measured sizes, in whole points (outer frame)
    int16_t across = 0; // also the user size of a splitter drag
    int16_t docked = 0; // its size across as it came into the bar, until a size is stored
    uint8_t flags = 0;
    bool newRow = false;      // it begins a row of its own before row `row`
    bool userSizeSet = false; // a splitter drag is running: `across` is the user's
};

struct TDockItem {
    size_t entry = 0; // index into the entries
    int16_t start = 0;
    int16_t end = 0;
};

struct TDockRow {
    int16_t thickness = 0; // across, splitter gap included
    bool splitter = false; // the row holds a resizable palette
    std::vector<TDockItem> items;
};

class CDockingView : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A bar along `side` (0 to 3; another side throws 0x8003B018) of the frame `frame` (its
    // owner); a given parent takes the bar in at once.
    CDockingView(CWindow* frame, CView* parent, int32_t side);
    ~CDockingView() override;

    int32_t Side() const { return side; }
    // The left and right bars run vertically.
    bool IsVertical() const { return side == kDockSideLeft || side == kDockSideRight; }
    // The view tag of a side's bar (0 for a side outside 0..3).
    static uint32_t ViewTagOfSide(int32_t side);

    // The bar's size across for a length along: the rows of its docked views, and every other
    // shown sub-view a row of its own at its present size; 0 without any.
    Fixed Thickness(Fixed along);
    // Measures the bar: along is taken as asked, across is the thickness.
    void DesiredSizeSelf(TLayoutPB* request) override;
    // A new size places the rows again.
    void ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) override;
    // A docked view taken out loses its entry first.
    void RemoveSubView(CView* view, uint16_t flags) override;

    // ---- Docking ----
    // Docks `view` (it takes a reference) for `palette`: the palette is told, the view's place
    // comes from the palette's stored state and the view joins the bar.
    void AddDockedView(CView* view, IDockPalette* palette);
    // Whether the point (in the superview's coordinates) lies in the bar; an empty bar takes
    // kDockDropMargin points on each side across.
    bool AcceptsPoint(const TPoint& point);
    // Docks a floating palette's view where it was dropped (the superview's coordinates) and
    // keeps a drag state for it, so that the drag may go on as a move in the bar.
    void DockAt(CView* view, IDockPalette* palette, const TPoint& point);
    // The entry of a docked view, or null.
    const TDockEntry* EntryOf(const CView* view) const;
    size_t EntryCount() const { return entries.size(); }
    // The rows of the last arrangement.
    const std::vector<TDockRow>& Rows() const { return rows; }

    // ---- Moving a docked view (the bar's coordinates) ----
    // Begins a move of the docked view grabbed at `point`; false when it is no docked view
    // here. A move already begun (by DockAt) is kept.
    bool BeginMove(CView* view, const TPoint& point);
    // The pointer moved: within the bar (grown by kDockDropMargin across) and without Control
    // the dragged view takes the place under the pointer and true is answered; otherwise false:
    // the view should leave the bar.
    bool MoveTo(const TPoint& point, bool controlDown);
    bool IsMoving() const { return drag != nullptr; }
    // Ends the move: undock, restore or store (kDockFinish...); nothing without one.
    void FinishDrag(int32_t kind);

    // ---- Resizing a row from its splitter (the bar's coordinates) ----
    // The index of the row whose splitter gap lies under the point, or -1.
    int32_t SplitterRowAt(const TPoint& point);
    // The user's size across of a row's resizable palette while the splitter is dragged.
    void SetRowUserSize(int32_t row, int16_t across);
    // Ends a splitter drag: cancelled, the stored size comes back; else it is stored.
    void EndRowResize(int32_t row, bool cancelled);

    // Arranges the entries in rows for a length along (negative: unlimited), leaving out the
    // entry `leaveOut` (or none, SIZE_MAX); measures first.
    std::vector<TDockRow> Arrange(int32_t length, size_t leaveOut = SIZE_MAX);
    // Arranges for the bar's present length and gives each docked view its frame.
    void PlaceRows();

private:
    struct TDragState;
    void Measure(TDockEntry& entry, int32_t length);
    void RestorePlacement(TDockEntry& entry);
    void StorePlacement(const TDockEntry& entry);
    size_t IndexOf(const CView* view) const;
    void DropPosition(const TPoint& point);
    int16_t Along(const TPoint& p) const;
    int16_t Across(const TPoint& p) const;
    int16_t DefaultOffset() const { return IsVertical() ? 1 : -1; }

    int32_t side;
    std::vector<TDockEntry> entries;
    std::vector<TDockRow> rows;
    TDragState* drag = nullptr; // owned
};
