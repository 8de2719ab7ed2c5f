// The geometry a chart computes for one of its views, and the machinery that computes it again
// after a change. TGQuader is the 3D plot box: six bounds in the chart's ±100 space, a
// reference copy of them, an oblique offset that gives flat charts their depth, and the eight
// corners derived from them. TGViewCache keeps, per view, the rectangles the chart is drawn in,
// the margins that the layout of the chart types grows, the box and the two step vectors; it
// recomputes the chart at once or 200 ms after the last change (one recalculation for a burst
// of changes) and resizes the view's graph container.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "extensions/Chartwork/model/prop_readers.h"

#include <cstdint>

class CGContents;
class CGFocus;
class CGType;
class CSemaphore;
class CTimedAction;
class CView;
class TLayoutGroup;
class TStruct;

constexpr uint32_t kTypeGQuader = 0x16C7840;
constexpr uint32_t kTypeGViewCache = 0x16CE040;

// Corners of the box: 0x01 to 0x08 on the front face (z1), 0x10 to 0x80 on the back face (z0),
// which the oblique offset moves.
constexpr uint8_t kCornerFrontTopLeft = 0x01;
constexpr uint8_t kCornerFrontTopRight = 0x02;
constexpr uint8_t kCornerFrontBottomLeft = 0x04;
constexpr uint8_t kCornerFrontBottomRight = 0x08;
constexpr uint8_t kCornerBackTopLeft = 0x10;
constexpr uint8_t kCornerBackTopRight = 0x20;
constexpr uint8_t kCornerBackBottomLeft = 0x40;
constexpr uint8_t kCornerBackBottomRight = 0x80;

// The axis tags whose length GetLength answers: along x, y and z.
constexpr uint32_t kCgAxisTagX = 0x16B581A;
constexpr uint32_t kCgAxisTagX2 = 0x16BB88A;
constexpr uint32_t kCgAxisTagX3 = 0x16BBA5A;
constexpr uint32_t kCgAxisTagX4 = 0x16BBA6A;
constexpr uint32_t kCgAxisTagY = 0x16B582A;
constexpr uint32_t kCgAxisTagY2 = 0x16BB89A;
constexpr uint32_t kCgAxisTagZ = 0x16B583A;
constexpr uint32_t kCgAxisTagZ2 = 0x16BB8AA;
// The length of the box along any other axis.
constexpr double kCgDefaultAxisLength = 100.0;

// The half extent of the chart's geometry space on each axis.
constexpr double kCgBoxExtent = 100.0;

class TGQuader {
public:
    static TStruct sStruct;
    static void RegisterClass();

    // Current and reference bounds -100 / 100 on every axis, no offset.
    TGQuader();

    // Current and reference bounds; the offset goes.
    void Set(const double& x0, const double& x1, const double& y0, const double& y1,
             const double& z0, const double& z1);
    // True: as constructed; false: the current bounds go back to the reference bounds (the
    // offset stays).
    void Reset(bool toDefault);
    // Scales the current bounds per axis.
    void Size(double sx, double sy, double sz);
    void Size(double s) { Size(s, s, s); }
    // Stores the oblique offset (true when it differs from the stored one); in every case the
    // box becomes flat (z0, z1 and their references 0), the offset giving its depth.
    bool SetOffset(double dx, double dy);
    // The six reference bounds x0, x1, y0, y1, z0, z1.
    void Get(double* x0, double* x1, double* y0, double* y1, double* z0, double* z1) const;
    // The corner of the bit; any other value gives corner 0x01.
    TGVector& Get(uint8_t corner);
    // The front-face corner at the same screen position as the corner (0x20 gives 0x02, 0x40
    // gives 0x04, 0x80 gives 0x08), corner 0x01 for anything else.
    TGVector& GetFront(uint8_t corner);
    // The box's length along the axis of the tag (100 for a tag of no axis), also into *out.
    double& GetLength(double* out, uint32_t axisTag) const;

    // The current bounds and the offset.
    double X0() const { return bounds[0]; }
    double X1() const { return bounds[1]; }
    double Y0() const { return bounds[2]; }
    double Y1() const { return bounds[3]; }
    double Z0() const { return bounds[4]; }
    double Z1() const { return bounds[5]; }
    double OffsetX() const { return offsetX; }
    double OffsetY() const { return offsetY; }

    // The corners from the current bounds and the offset; after every change.
    void CalcTGVectors();

private:
    double bounds[6];     // x0, x1, y0, y1, z0, z1
    double reference[6];  // the same, as last set
    TGVector corners[8];  // by bit: 0x01 first
    double offsetX = 0.0; // 0: none
    double offsetY = 0.0;
};

// The margins of the drawing rectangle and the extra spaces the layout adds to a measured
// overshoot, per side (16.16 fixed); cleared together before a display size is computed.
struct TGLayoutExtras {
    Fixed marginTop = 0;
    Fixed marginBottom = 0;
    Fixed marginLeft = 0;
    Fixed marginRight = 0;
    Fixed extraTop = 0;
    Fixed extraBottom = 0;
    Fixed extraLeft = 0;
    Fixed extraRight = 0;
};

// State flags of the cache: the chart drew into the drawing rectangle (a chart type that leaves
// the graph container as it is clears it); set with it at each recalculation; the cache is
// valid; the layout group was opened by MarkViewLayoutDirty; a recalculation is pending or runs.
constexpr uint16_t kCacheDrew = 0x02;
constexpr uint16_t kCacheRecalculated = 0x04;
constexpr uint16_t kCacheValid = 0x10;
constexpr uint16_t kCacheLayoutGroupOpened = 0x20;
constexpr uint16_t kCacheRecalcPending = 0x40;
constexpr uint16_t kCacheInitialFlags = kCacheDrew | kCacheRecalculated;

// Bits of the layout word: the sides whose drawing reached beyond the drawing rectangle in a
// measuring pass.
constexpr uint32_t kCacheOverflowTop = 0x1000000;
constexpr uint32_t kCacheOverflowBottom = 0x2000000;
constexpr uint32_t kCacheOverflowLeft = 0x4000000;
constexpr uint32_t kCacheOverflowRight = 0x8000000;
constexpr uint32_t kCacheOverflowSides = 0xF000000;

// The delay between the last change and the recalculation (ticks are milliseconds).
constexpr uint32_t kCacheRecalcDelay = 200;
// The chart counts its series for the recalculation in this mode (main and overlay).
constexpr int kCacheSeriesCountMode = 3;

class TGViewCache {
public:
    static TStruct sStruct;
    static void RegisterClass();

    // The cache of the view with the key, with a semaphore of its own.
    explicit TGViewCache(uint16_t viewKey = 0);
    // A copy for a trial computation: the same geometry, a semaphore of its own, no pending
    // recalculation and no layout group.
    TGViewCache(const TGViewCache& other);
    TGViewCache& operator=(const TGViewCache&) = delete;
    // The layout group goes with its views forgotten; a pending recalculation is killed and
    // the hold it had on its view given back.
    ~TGViewCache();

    // Zeroes the margins and the extra spaces.
    void ClearLayoutExtras() { extras = TGLayoutExtras(); }
    // The graph rectangle: the contents' chart-area rectangle when the chart is placed by hand,
    // else this view's automatic graph rectangle.
    void GetGraphRect(CGContents* contents, TRect* out) const;
    void SetGraphRect(CGContents* contents, const TRect* rect);
    // That rectangle moved to the origin; setting keeps its top-left corner and takes width and
    // height from the given rectangle.
    void GetGraphSize(CGContents* contents, TRect* out) const;
    void SetGraphSize(CGContents* contents, const TRect& rect);

    // Opens the layout group for the view (when none is open) and marks its layout dirty.
    void MarkViewLayoutDirty(CView* view);
    // Ends the layout group; a view whose layout is still dirty is laid out now.
    void EndLayoutGroup(CView* view);
    // The chart of the view is to be computed again: now, or 200 ms after the last of a burst
    // of calls (a pending recalculation is moved, never duplicated).
    void ScheduleRecalc(CView* view, bool now);
    // Computes the chart of the container view through the chart type: the given focus, or one
    // made for the run; then resizes the view's graph container.
    void Recalculate(CView* container, CGType* type, CGFocus* focus);
    // The callback of the pending recalculation; `data` is the view.
    static void TimedRecalc(CTimedAction* action, uintptr_t data);

    uint32_t ViewKey() const { return viewKey; }
    uint16_t StateFlags() const { return stateFlags; }
    void SetStateFlags(uint16_t bits, bool on) {
        stateFlags = on ? uint16_t(stateFlags | bits) : uint16_t(stateFlags & ~bits);
    }
    bool IsValid() const { return stateFlags & kCacheValid; }
    TLayoutGroup* LayoutGroup() const { return layoutGroup; }
    CTimedAction* PendingRecalc() const { return pendingRecalc; }
    CSemaphore* Semaphore() const { return semaphore; }

    // The rectangle the graph container gets when no recalculation applies (16.16).
    TRect graphContainerRect;
    // The chart's logical range.
    TRect logicalRange{IntToFixed(-100), IntToFixed(-100), IntToFixed(100), IntToFixed(100)};
    // Where the chart is drawn inside the graph container, margins included.
    TRect drawRect;
    // The graph container's rectangle while the chart is laid out automatically.
    TRect autoGraphRect{0, 0, IntToFixed(100), IntToFixed(100)};
    // The layout word of the chart types: the overflow bits of a measuring pass (high byte) and
    // the axes' collision bits.
    uint32_t layoutWord = 0;
    TGLayoutExtras extras;
    // The unit step of the chart types' layout.
    TGVector unitStep;
    TGQuader box;
    // The half step of the chart types' layout.
    TGVector halfStep;
    // The largest depth a measuring pass of the chart focus met (it starts at 100).
    double largestDepth = 100.0;

private:
    // Makes the layout group for the view when there is none.
    void OpenLayoutGroup(CView* view);
    // Drops the layout group without laying out what it collected.
    void DropLayoutGroup();
    // The recalculation of the timer or of the immediate path: the layout group ends and,
    // unless the cache is valid, the chart is computed again and the view drawn again.
    void RecalcAndInvalidate(CView* view);
    // Gives back the hold on the view of the pending recalculation.
    void ReleaseRecalcView();

    TLayoutGroup* layoutGroup = nullptr; // owned; null when none
    uint32_t viewKey;
    uint16_t stateFlags = kCacheInitialFlags;
    CTimedAction* pendingRecalc = nullptr; // the loom's; null when none
    CSemaphore* semaphore = nullptr;       // one reference
    // The view the pending recalculation is for, zombie-held until the action ran or went.
    CView* recalcView = nullptr;
};
