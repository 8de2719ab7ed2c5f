// CGXYZ: the chart type of every cartesian chart. It owns the chart's axes (a main and an
// overlay group, each with an X, a Y and a Z axis) and the six walls of the plot box with their
// line and fill styles, lays the box out for a view, decides which walls the rotation shows,
// and draws the chart: the walls behind the data, the series through their displayers, and what
// lies in front. Used directly it is the three-dimensional XY chart.
#pragma once

#include "extensions/Chartwork/types/chart_type.h"

#include <cstdint>

class CGFocus;
class CGScaler;
struct TGVector;

constexpr uint32_t kCGXYZTypeClassTag = 0x16BB842;

// The stored fields: the six axes, the walls' line and fill styles, the wall option.
constexpr uint32_t kCgFieldXyzOverlayX = 0x16BB865;
constexpr uint32_t kCgFieldXyzOverlayY = 0x16BB875;
constexpr uint32_t kCgFieldXyzOverlayZ = 0x16BB885;
constexpr uint32_t kCgFieldXyzMainX = 0x16BB895;
constexpr uint32_t kCgFieldXyzMainY = 0x16BB8A5;
constexpr uint32_t kCgFieldXyzMainZ = 0x16BB8B5;
constexpr uint32_t kCgFieldXyzWallLines = 0x16BB815;
constexpr uint32_t kCgFieldXyzWallFills = 0x16BB825;
constexpr uint32_t kCgFieldXyzWallOption = 0x16BB8C5;

// The axis kinds (the value lists they measure) and the keys of the overlay axes in the
// contents' axis dictionary (the main ones are kCgAxisTagX, kCgAxisTagY, kCgAxisTagZ).
constexpr uint32_t kCgAxisKindX = 0x16B481A;
constexpr uint32_t kCgAxisKindY = 0x16B482A;
constexpr uint32_t kCgAxisKindZ = 0x16B483A;

// The walls by number (the index into the style arrays plus one), and their side bits.
constexpr int kCgWallBack = 1;
constexpr int kCgWallBottom = 2;
constexpr int kCgWallLeft = 3;
constexpr int kCgWallRight = 4;
constexpr int kCgWallTop = 5;
constexpr int kCgWallFront = 6;
constexpr int kCgWallCount = 6;
constexpr uint8_t kCgSideFront = 0x01;
constexpr uint8_t kCgSideBack = 0x02;
constexpr uint8_t kCgSideLeft = 0x04;
constexpr uint8_t kCgSideRight = 0x08;
constexpr uint8_t kCgSideTop = 0x10;
constexpr uint8_t kCgSideBottom = 0x20;

// Where the values of a group drop to: the bottom (y0) or top (y1) side or the X axis line
// (moving y), the left (x0) or right (x1) side or the Y axis line (moving x), the back (z0) or
// front (z1) side.
constexpr uint8_t kCgDropBottom = 0x01;
constexpr uint8_t kCgDropTop = 0x02;
constexpr uint8_t kCgDropXAxis = 0x04;
constexpr uint8_t kCgDropLeft = 0x08;
constexpr uint8_t kCgDropRight = 0x10;
constexpr uint8_t kCgDropYAxis = 0x20;
constexpr uint8_t kCgDropBack = 0x40;
constexpr uint8_t kCgDropFront = 0x80;
// What a wall drawing draws: the wall, its grid.
constexpr uint16_t kCgWallDrawFill = 0x1;
constexpr uint16_t kCgWallDrawGrid = 0x2;
// The wall option: the top wall is dropped and at most three walls show; the top is dropped;
// every wall may show. The low three bits hold it.
constexpr uint8_t kCgWallOption3 = 1;
constexpr uint8_t kCgWallOptionTopless = 2;
constexpr uint8_t kCgWallOptionAll = 4;
constexpr uint8_t kCgWallOptionBits = 0x07;
// The view-cache flag that enables the back and end parts (the layout's request bit).
constexpr uint16_t kCacheLayoutRequestA = 0x02;
constexpr uint16_t kCacheLayoutRequestB = 0x04;
// The flag of an axis whose unit step sets the box's step.
constexpr uint32_t kScalerStepsBox = 0x4;

class CGXYZ : public CGType {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGXYZ(CGContents* contents);
    CGXYZ(const CObject* owner, CGContents* contents);
    CGXYZ(const RItem& item, TClassInstanceSize size);
    ~CGXYZ() override;
    // A copy takes its walls' looks (styles valid in the copy's document) and the copies of its
    // axes in the copy's chart.
    CObject* Clone(TClonePB* pb) override;
    CGXYZ(const CGXYZ&) = delete;
    CGXYZ& operator=(const CGXYZ&) = delete;

    // The overlay flag, wall option 1 and the walls' default styles (only the back wall's in
    // flat 2D).
    void Init() override;
    // Takes (or, with `store`, leaves) the walls' option and the main axes through the
    // contents' dictionaries; taking makes the missing axes and points the type's axis slots
    // at the main ones.
    void RegisterCGTypeProperties(bool store) override;
    // Points the type's axis slots at the main (true) or overlay group; false when that group
    // is not shown. With a focus the box and its step are set up afresh.
    bool PrepareForOverlayUnderlay(bool main, CGFocus* focus) override;
    // The axes take the ranges of the data, then the box is laid out for the focus's view.
    void ValidateCache(CGFocus* focus) override;
    // The walls behind the data, the series, what lies in front.
    void DisplaySelf(CGFocus* focus) override;
    // After reading: the walls' styles are the document's again (outside data: an index naming
    // no style is dropped). Leaving the document (phase 11) gives the walls' styles back.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // The rectangle the projected box covers (the focus's, or while the box is laid out the
    // layout's): the bounds of its eight corners, y upwards.
    TRect GetDispRect(CGFocus* focus) override;
    // The box is reset and its unit step set from the X and Z axes.
    virtual void RecalcFC(CGFocus* focus);
    // The layout of the box for the focus's view: the ticks, the walls shown, the fit.
    virtual void DisplaySelfStart(CGFocus* focus);
    virtual void DisplaySelfEnd(CGFocus* focus);
    // The series of both groups.
    virtual void DisplaySelfPartMiddle(CGFocus* focus);
    virtual void DisplaySelfPartMiddleTool(CGFocus* focus, uint16_t group);
    // Where the group's first value lies and the step from one value to the next.
    virtual void GetStartAndIteratorForMiddle(CGFocus* focus, TGVector* start, TGVector* step,
                                              TGVector* stepZ, uint16_t group);
    // The walls the rotation shows, as side bits; then the axes' automatic places and the
    // sides the values drop to.
    void CalcWhatSidesToDisplay(CGFocus* focus);
    // The walls a turned box shows (false without contents or a view cache).
    bool ChooseShownWalls(CGFocus* focus);
    // The sides and axis lines each group's values drop to (kCgDrop* bits), from the walls
    // shown and the box edges at which the axes are drawn.
    void BuildDropCache(CGFocus* focus);
    // A value's drop: to the bottom or top side or the X axis line (Drop2X, which moves y),
    // to the left or right side or the Y axis line (Drop2Y, x), to the back or front (Drop2Z,
    // z), as the group's drop bits say; drawn as the drop word asks.
    void Drop2X(CGFocus* focus, const TGVector& p, uint32_t how, CGDisplayer* d) override;
    void Drop2Y(CGFocus* focus, const TGVector& p, uint32_t how, CGDisplayer* d) override;
    void Drop2Z(CGFocus* focus, const TGVector& p, uint32_t how, CGDisplayer* d) override;
    uint8_t MainDropMask() const { return mainDropMask; }
    uint8_t OverlayDropMask() const { return overlayDropMask; }
    // The box edge of each axis with automatic text layout and the side its texts lie on.
    void CalcScalerAutomatisms(CGFocus* focus);
    // The axis line of a position: a box edge, in 2D moved to where the other axis crosses;
    // the further vectors move labels and title to the box's edge.
    void GetScalerPosition(CGFocus* focus, CGScaler* axis, TGVector* start, TGVector* end,
                           int16_t position, TGVector* side1, TGVector* side2) override;
    // The current group's axes drawn (part: the drawing mode of the axes); an axis whose
    // texts do not fit gets at most five ticks.
    virtual void DisplayTicks(CGFocus* focus, uint16_t part);
    // The grid lines of a wall: the lines bytes ask for the major (0x20) and minor (0x10)
    // lines of the axis and place their ends, the positions name the axis positions whose
    // grid flags count; mode 0x100 draws, the others mark the selected grid.
    void DrawWallGrid(CGFocus* focus, uint8_t xLines, uint8_t yLines, uint8_t zLines,
                      int16_t xPosition, int16_t yPosition, int16_t zPosition, uint16_t mode);
    // A selected wall (part code kPartCgWall with the wall's number) is marked at its four
    // corners.
    void DrawSelHilite(TGShowHilitePB* pb) override;
    void InvalidateSelHilite(TGShowHilitePB* pb) override;
    void DrawGridSelHilite(CGFocus* focus, CGScaler* axis, uint16_t how, int16_t position) override;
    void InvalidateGridSelHilite(CGFocus* focus, CGScaler* axis, uint16_t how,
                                 int16_t position) override;
    // The shown walls behind the data.
    void DisplaySelfPartBack(CGFocus* focus);
    void DisplayBack(CGFocus* focus, uint16_t what);
    void DisplayBottom(CGFocus* focus, uint16_t what);
    void DisplayLSide(CGFocus* focus, uint16_t what);
    void DisplayRSide(CGFocus* focus, uint16_t what);
    void DisplayTop(CGFocus* focus, uint16_t what);
    void DisplayFront(CGFocus* focus, uint16_t what);

    // The overlay group shows: overlay flag, not in full 3D, and the display-flags test.
    bool OverlayShown() const;
    // The overlay group's axes are drawn: it is shown and has series.
    bool OverlayAxesShown() const;
    CGScaler* MainAxis(int i) const { return i >= 0 && i < 3 ? mainAxes[i] : nullptr; }
    CGScaler* OverlayAxis(int i) const { return i >= 0 && i < 3 ? overlayAxes[i] : nullptr; }
    int16_t WallLine(int wall) const { return InWalls(wall) ? wallLines[wall - 1] : 0; }
    int16_t WallFill(int wall) const { return InWalls(wall) ? wallFills[wall - 1] : 0; }
    // The wall's fill and line styles (0 keeps the wall's own): the wall takes a use of each new
    // style and gives the old one back.
    void SetWallLook(int wall, int16_t fill, int16_t line);
    uint8_t WallOption() const { return wallOption & kCgWallOptionBits; }
    void SetWallOption(uint8_t option) {
        wallOption =
            static_cast<uint8_t>((wallOption & ~kCgWallOptionBits) | (option & kCgWallOptionBits));
    }
    uint8_t ShownWalls() const { return shownWalls; }

protected:
    // The axis takes the range of the values of its kind over the group's first count series
    // (its automatic range when they have none).
    void TakeDataRange(CGScaler* axis, uint32_t kind, int16_t count, uint16_t group,
                       TGViewCache* cache);
    // The key and the kind of the X axes in the contents' axis dictionary: the x values here,
    // the categories of a category chart.
    virtual uint32_t XAxisKey(bool overlay) const;
    virtual uint32_t XAxisKind() const { return kCgAxisKindX; }
    // The axis under the key (made when missing: kind and key), held by the slot.
    void TakeAxis(CGScaler** slot, uint32_t key, uint32_t kind, bool second);
    // For the kinds built on the XYZ chart: their own class tag.
    CGXYZ(const CObject* owner, CGContents* contents, uint32_t kindTag);
    CGXYZ(const RItem& item, TClassInstanceSize size, uint32_t kindTag);

private:
    static bool InWalls(int wall) { return wall >= 1 && wall <= kCgWallCount; }
    // A wall of the number: its fill as a box face with its line as frame (`what` bit 1), its
    // grid (bit 2).
    void DisplayWall(CGFocus* focus, int wall, uint16_t what);
    void WallGrid(CGFocus* focus, int wall, uint16_t mode, uint8_t onlyAxis, uint8_t gridBits);
    // The axis positions of the table, and the flags of a value axis, on an axis of the type
    // (a category axis has its own position 0).
    void PlaceAxis(CGScaler* axis, int which, bool overlay, bool categories);
    // The X axis of a chart whose series have no x values counts the values: a tick at the
    // middle of each value's slot.
    void CountValuesOnX(CGScaler* axis, int32_t values, TGViewCache* cache);
    // Whether the chart has category names for its X axis to show.
    bool HasCategoryNames();
    void UnmarkCategoryAxis(CGScaler* axis);
    // The Z axis of a chart whose series have no z values counts the series, one row each.
    void CountSeriesOnZ(CGScaler* axis, int16_t count, TGViewCache* cache);
    // The layout passes: the box's margins grow until the axes' texts fit.
    void FitAxesTexts(CGFocus* focus);
    // Gives back every wall style.
    void ReleaseWallStyles();

    // The axes: X, Y, Z of each group (one reference each).
    CGScaler* overlayAxes[3] = {};
    CGScaler* mainAxes[3] = {};
    int16_t wallLines[kCgWallCount] = {};
    int16_t wallFills[kCgWallCount] = {};
    uint8_t wallOption = kCgWallOption3;
    uint8_t shownWalls = 0;
    CGFocus* layoutFocus = nullptr; // while the box is fitted into a view
    uint8_t mainDropMask = 0;
    uint8_t overlayDropMask = 0;

    // The drop bits of the group whose axis the type's slot currently names (the overlay's
    // when it is the overlay group's axis of the direction).
    uint8_t DropMaskFor(int slot, int axis) const;
    // One drop from p to the dropped point, as the drop word asks; the symbol lies in the
    // plane.
    void DrawDropTo(CGFocus* focus, const TGVector& p, const TGVector& to, uint32_t how,
                    uint16_t plane, CGDisplayer* displayer);
    // A drop of Drop2X (along y) or Drop2Y (along x): to the low or high side of the box, or to
    // the axis line where the axis of `cutSlot` cuts the other, as the group's drop bits of the
    // type's `slot` and `axis` say; a dropped symbol lies in `plane`.
    struct TDropSides {
        int slot, axis;
        double TGVector::*along;
        uint8_t lowBit, highBit, axisBit;
        int cutSlot;
        uint16_t plane;
    };
    void DropToSides(CGFocus* focus, const TGVector& p, uint32_t how, CGDisplayer* displayer,
                     const TDropSides& sides);
};
