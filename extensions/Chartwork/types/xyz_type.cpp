/*
 * Sets up, measures and draws the box of a cartesian chart: its six walls, the axes of a main and
 * an overlay group, the grids, the drop lines and the rows of series. ValidateCache comes first:
 * it gives each axis its range and then runs the layout, which fits the axis texts in repeated
 * measuring passes and sets the flag the drawing of walls and axes waits for. DisplaySelf then
 * draws walls and grids, the series, and last the axes that must lie in front. The methods share
 * the view cache of the focus, which holds the box, margins and state bits, and the three current
 * axes. PrepareForOverlayUnderlay switches those axes between the groups, so code that reads
 * Axis(1) to Axis(3) depends on the last switch, and the drawing steps end by making the main
 * group current again.
 */
#include "extensions/Chartwork/types/xyz_type.h"

#include "components/styles/draw_style_list.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/persistence/cluster.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"
#include "graphics/focus/focus_interfaces.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

TClass CGXYZ::sClass(kCGXYZTypeClassTag, kCGTypeClassTag, 0, &CGXYZ::RegisterClass);

namespace {

// The label kinds of an X axis: the names of the categories, or the numbers of its scale.
constexpr uint32_t kCategoryLabels = kScalerCategoryAxis | kScalerTextLabels;
// The label bits that are cleared together before a new label kind is set, as UnmarkCategoryAxis
// and CountValuesOnX do, so that an axis does not end up with two kinds at once.
constexpr uint32_t kLabelKinds = kCategoryLabels | kScalerLabelsBetween | kScalerNumberLabels;

constexpr uint32_t kTypeScalerRefXyz = kCGScalerClassTag | 0x10;
// The series groups: the main one, the overlay one (a count of both is kind 3).
constexpr uint16_t kXyzGroupMain = 1;
// PrepareForOverlayUnderlay has to make the matching axes current before series of either group
// are measured or drawn, since the group number picks series and not axes.
constexpr uint16_t kXyzGroupOverlay = 2;
// The line style the walls frame with: thin.
constexpr uint8_t kWallLineFlags = 8;
// Draw3DBox's arguments for a wall: fill, shade, the four edges, frame, cull; a lone face.
constexpr uint32_t kWallDrawFlags = 0xBF;
constexpr uint16_t kWallBoxFlags = 16;
// The overlay keys and the scaling class of a new overlay axis.
constexpr uint32_t kOverlayScalingClass = 0x16AB042;

// The corners of each wall (bits of the box corners), by wall number.
constexpr uint8_t kWallCorners[kCgWallCount][4] = {
    {64, 16, 32, 128}, // back
    {4, 64, 128, 8},   // bottom
    {4, 1, 16, 64},    // left
    {128, 32, 2, 8},   // right
    {2, 32, 16, 1},    // top
    {8, 2, 1, 4},      // front
};
// Wall number w uses entry w - 1 here, in kWallCorners and in kWallGrids, so the three tables must
// keep one order. The corner bits can be read from kWallCorners: 4 stands in the rows bottom, left
// and front, so it is the bottom left front corner, and 32, found in back, right and top, is the
// one diagonally opposite.
constexpr uint8_t kWallSide[kCgWallCount] = {kCgSideBack,  kCgSideBottom, kCgSideLeft,
                                             kCgSideRight, kCgSideTop,    kCgSideFront};

// The axis positions: start corner, end corner, first wall, second wall; by axis (X, Y, Z)
// and position 0 to 4, the main group's, and the overlay group's position 0.
constexpr uint8_t kAxisPositions[3][5][4] = {
    {{4, 8, 6, 2}, {64, 128, 2, 1}, {16, 32, 1, 5}, {1, 2, 5, 6}, {4, 8, 6, 2}},
    {{4, 1, 3, 6}, {64, 16, 1, 3}, {4, 1, 3, 6}, {8, 2, 6, 4}, {128, 32, 4, 1}},
    {{0, 0, 1, 1}, {64, 4, 3, 2}, {128, 8, 2, 4}, {32, 2, 4, 5}, {16, 1, 5, 3}},
};
// The overlay X runs from corner 16 to 32, the top back edge, and the overlay Y from 128 to 32,
// the right back edge, so both lie across the box from the main axes. There is no row for Z, and
// PlaceAxis therefore reads this table just for axis numbers below 2.
constexpr uint8_t kOverlayPosition0[2][4] = {{16, 32, 5, 1}, {128, 32, 4, 1}};
// A main category axis lies on position 0 between the back and the bottom wall.
constexpr uint8_t kCategoryPosition0[4] = {4, 8, 1, 2};
// The flags a value axis of the type keeps and gets (X and Z; Y includes zero), and the
// collision bit of each axis.
constexpr uint32_t kAxisFlagsKeep = 0x23BFFFFF;
// kAxisFlagsKeep clears both 0x40000000 and 0x400000 before one of these two values is added. An
// axis placed as X or Z thus loses the 0x400000 bit that belongs to Y, whatever it held before.
constexpr uint32_t kAxisFlagsXZ = 0x40000000;
constexpr uint32_t kAxisFlagsY = 0x40400000;
// Indexed X, Y, Z. PlaceAxis hands each axis its bit, and FitAxesTexts looks for the same bit in
// the layout word to learn which axis collided. kCollisionAll is their sum, 0x4 + 0x400 + 0x40000
// = 0x40404, and must change with them, or old collisions would stay in the word from pass to
// pass.
constexpr uint32_t kCollisionBits[3] = {0x4, 0x400, 0x40000};
// A new Y axis shows its major grid: on the back wall in 2D, at the edges in 3D.
constexpr uint32_t kNewYGrid2D = 0x18000;
// DrawWallGrid asks for exactly these bits before it draws a major grid: 0x18000 at position 0 in
// a flat view, 0x8000 at positions 1 to 4 in 3D. If the values here and there drift apart, new
// charts lose their Y grid.
constexpr uint32_t kNewYGrid3D = 0x8000;
// The type's own bit on position 0 in 2D: the labels lie on the far side of the axis.
constexpr uint32_t kPosFarSide = 0x4000000;
// Set in the label and title formats of a position. GetScalerPosition compares format & 0x6 with
// this value, so the bit counts as the far side just while 0x2 is off.
constexpr uint16_t kFormatFarSide = 0x4;
// The grids of each wall: X, Y and Z lines bytes and the positions whose grid flags count.
struct TWallGrid {
    // One byte for each axis. 0x20 and 0x10 allow major and minor lines, and the low four bits
    // place the two ends: 0x4 and 0x1 put the first and second end on the back face, 0x8 and 0x2
    // on the high side. For X on the back wall, 0x37 gives both line kinds, first end back and
    // low, second end back and high: an upright line. For Z lines, 0x4 and 0x1 choose the height
    // instead, as depth is where those lines are spaced.
    uint8_t lines[3];
    // Zero means the wall carries no grid of that axis, and DrawWallGrid skips it. In 3D the
    // number is the axis position whose flags are read; in a flat view position 0 is read instead,
    // and the number merely has to be nonzero.
    int16_t positions[3];
};
constexpr TWallGrid kWallGrids[kCgWallCount] = {
    {{0x37, 0x37, 0}, {1, 4, 0}}, // back
    {{0x31, 0, 0x32}, {4, 0, 1}}, // bottom
    {{0, 0x31, 0x31}, {0, 1, 4}}, // left
    {{0, 0x3B, 0x3B}, {0, 3, 2}}, // right
    {{0x3B, 0, 0x37}, {2, 0, 3}}, // top
    {{0x32, 0x32, 0}, {3, 2, 0}}, // front
};
constexpr uint8_t kGridMajor = 0x20;
constexpr uint8_t kGridMinor = 0x10;
constexpr uint16_t kGridDraw = 0x100;
// These two arrive in the mode word of a selected grid. DrawGridSelHilite turns them into
// kGridMajor and kGridMinor, which are the bits the lines bytes of the walls use; the two sets
// have different values and cannot be exchanged.
constexpr uint16_t kGridHiliteMajor = 0x4000;
constexpr uint16_t kGridHiliteMinor = 0x8000;
// The most layout passes, and the most grid lines an axis draws.
constexpr int kMostLayoutPasses = 20;
constexpr int32_t kMostGridLines = 4000;
// An axis whose texts do not fit draws at most this many ticks.
constexpr int16_t kTicksWhenCrowded = 5;
constexpr uint32_t kCollisionAll = 0x40404;

CObject* MakeStoredXyz(const RItem& item, TClassInstanceSize size) {
    return new CGXYZ(item, size);
}

// An axis that is missing or has no scaling leaves the value as it is, so callers can place points
// without testing for either case.
double ScaleOnAxis(CGScaler* axis, double value, uint32_t key) {
    return axis && axis->Scaling() ? axis->Scaling()->Scale(value, key) : value;
}

// Style 0 stands for no style, and the test for a positive number comes before the list is asked.
// The wall slots rely on this: a slot of 0 is never given back to the style list.
bool ValidStyle(CDrawStyleList* styles, int16_t style) {
    return styles && style > 0 && styles->Elements() && styles->Elements()->ElementValid(style);
}

} // namespace

// Stores the axis references, the wall styles and the wall option. The walls shown and the drop
// masks are left out because CalcWhatSidesToDisplay works them out again in the first pass of a
// layout.
void CGXYZ::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGXYZ), &MakeStoredXyz);
    const TClassField fields[] = {
        {kCgFieldXyzOverlayX, kTypeScalerRefXyz, VL_FIELD_OFFSET(CGXYZ, overlayAxes[0])},
        {kCgFieldXyzOverlayY, kTypeScalerRefXyz, VL_FIELD_OFFSET(CGXYZ, overlayAxes[1])},
        {kCgFieldXyzOverlayZ, kTypeScalerRefXyz, VL_FIELD_OFFSET(CGXYZ, overlayAxes[2])},
        {kCgFieldXyzMainX, kTypeScalerRefXyz, VL_FIELD_OFFSET(CGXYZ, mainAxes[0])},
        {kCgFieldXyzMainY, kTypeScalerRefXyz, VL_FIELD_OFFSET(CGXYZ, mainAxes[1])},
        {kCgFieldXyzMainZ, kTypeScalerRefXyz, VL_FIELD_OFFSET(CGXYZ, mainAxes[2])},
        {kCgFieldXyzWallLines, kTypeIndex16, VL_FIELD_OFFSET(CGXYZ, wallLines), kCgWallCount},
        {kCgFieldXyzWallFills, kTypeIndex16, VL_FIELD_OFFSET(CGXYZ, wallFills), kCgWallCount},
        {kCgFieldXyzWallOption, kTypeUInt8, VL_FIELD_OFFSET(CGXYZ, wallOption)},
    };
    gClassList->AddFields(c, fields);
}

CGXYZ::CGXYZ(CGContents* contents) : CGType(contents, kCGXYZTypeClassTag) {}

CGXYZ::CGXYZ(const CObject* owner, CGContents* contents)
    : CGType(owner, contents, kCGXYZTypeClassTag) {}

CGXYZ::CGXYZ(const RItem& item, TClassInstanceSize size) : CGType(item, size, kCGXYZTypeClassTag) {}

// For kinds derived from this one, which pass their own class tag. Without an owner the contents
// take that role, unlike in the public constructor, which hands on the owner as it is.
CGXYZ::CGXYZ(const CObject* owner, CGContents* contents, uint32_t kindTag)
    : CGType(owner ? owner : contents, contents, kindTag) {}

CGXYZ::CGXYZ(const RItem& item, TClassInstanceSize size, uint32_t kindTag)
    : CGType(item, size, kindTag) {}

// Each filled slot holds one reference, either added when TakeAxis or Clone found the axis in the
// chart's dictionary or kept from its creation. It is given back here, once for each slot.
CGXYZ::~CGXYZ() {
    for (CGScaler*& a : mainAxes)
        if (a) a->Release(), a = nullptr;
    for (CGScaler*& a : overlayAxes)
        if (a) a->Release(), a = nullptr;
}

// Three conditions must hold: the type allows an overlay, the chart is not in full 3D, and
// TestDisplayFlags agrees. It does not ask whether the overlay has series, so the overlay axes can
// be prepared and fitted even while the group is empty.
bool CGXYZ::OverlayShown() const {
    CGContents* contents = Contents();
    return (Options() & kTypeOverlayPossible) && contents &&
           !(contents->DisplayFlags() & kDisplay3D) && TestDisplayFlags();
}

// Adds the condition that the overlay group has a series; without one its axes are not drawn.
// OverlayShown runs first and has already ruled out null contents, which is why the pointer is
// used here without a test.
bool CGXYZ::OverlayAxesShown() const {
    CGContents* contents = Contents();
    return OverlayShown() && contents->CountSeries(kXyzGroupOverlay) > 0;
}

// ---- settings ----

void CGXYZ::Init() {
    // The base runs first, so that the overlay bit is added to the options it leaves rather than
    // overwritten by them.
    CGType::Init();
    SetOptions(static_cast<uint16_t>(Options() | kTypeOverlayPossible));
    wallOption = kCgWallOption3;
    CGContents* contents = Contents();
    CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
    if (!contents || !styles) return;
    // A fill in the first slot shows that the type was set up before. Its styles are then given
    // back before new ones go into the slots, or their uses would never be returned.
    const bool again = wallFills[0] != 0;
    if (again) ReleaseWallStyles();
    // A first setup in 2D styles the back wall alone, the one wall that mode shows; the other
    // slots stay 0. A repeated setup styles all six walls, whatever the mode.
    const bool flat = !again && (contents->DisplayFlags() & kDisplay2D);
    const int walls = flat ? 1 : kCgWallCount;
    for (int w = 0; w < walls; ++w) {
        wallFills[w] = contents->DefaultFill();
        wallLines[w] = contents->DefaultLine(kWallLineFlags);
    }
}

CObject* CGXYZ::Clone(TClonePB* pb) {
    // A derived kind can put its own object into the block before calling this method; a plain
    // CGXYZ is made just when the result is still empty.
    if (pb && pb->phase == kClonePassMake && !pb->result) {
        auto* target = dynamic_cast<CGContents*>(pb->destination);
        pb->result = new CGXYZ(target ? target : Contents());
    }
    CObject* made = CGType::Clone(pb);
    auto* copy = dynamic_cast<CGXYZ*>(made);
    // The members are copied in the pass that makes the object. In other passes, or when the
    // result is not of this class or is this very object, the base's answer goes back as it came.
    if (!pb || pb->phase != kClonePassMake || !copy || copy == this) return made;
    copy->wallOption = wallOption;
    copy->shownWalls = shownWalls;
    copy->mainDropMask = mainDropMask;
    copy->overlayDropMask = overlayDropMask;
    CGContents* from = Contents();
    CGContents* into = copy->Contents();
    if (!into) return made;
    CDrawStyleList* fromStyles = from ? from->DrawStyles() : nullptr;
    CDrawStyleList* toStyles = into->DrawStyles();
    // Styles the copy already holds are returned first, because the loop below overwrites the
    // slots. The numbers cannot be taken over as they stand: each belongs to the style list of its
    // own chart, so CGStyleInto translates it from one list to the other.
    copy->ReleaseWallStyles();
    for (int w = 0; w < kCgWallCount && toStyles; ++w) {
        copy->wallFills[w] = CGStyleInto(fromStyles, toStyles, wallFills[w]);
        copy->wallLines[w] = CGStyleInto(fromStyles, toStyles, wallLines[w]);
    }
    // The copy's chart holds the copies of the axes under the same keys.
    CObjectDict* dict = into->ScalerDict();
    for (int i = 0; i < 3; ++i) {
        for (auto [mine, theirs] : {std::pair{mainAxes[i], &copy->mainAxes[i]},
                                    std::pair{overlayAxes[i], &copy->overlayAxes[i]}}) {
            // A slot the copy has already filled is left alone, as replacing it would lose its
            // reference. If the copy's chart has no axis under the key, the slot stays empty and
            // TakeAxis can fill it when the axes are next prepared.
            if (!mine || *theirs) continue;
            if (auto* axis = dynamic_cast<CGScaler*>(dict->LookupObj(mine->AxisKey()))) {
                axis->AddRef();
                *theirs = axis;
            }
        }
    }
    return made;
}

// Walls are numbered from 1. A fill or line that is zero, negative or not in the style list leaves
// that half of the look unchanged, so a caller can set one of the two by passing 0 for the other.
void CGXYZ::SetWallLook(int wall, int16_t fill, int16_t line) {
    CGContents* contents = Contents();
    CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
    if (!InWalls(wall) || !styles) return;
    for (auto [slot, style] :
         {std::pair{&wallFills[wall - 1], fill}, {&wallLines[wall - 1], line}}) {
        if (style <= 0 || !ValidStyle(styles, style)) continue;
        // The new style is taken into use before the old one is freed. When both are the same
        // style, the opposite order could let its use count fall to nothing between the two calls.
        styles->UseFreeAt(style, true);
        if (ValidStyle(styles, *slot)) styles->UseFreeAt(*slot, false);
        *slot = style;
    }
}

// Each slot becomes 0 even if there is no style list or the number is no longer valid. A second
// call therefore finds nothing to free, and no use is returned twice.
void CGXYZ::ReleaseWallStyles() {
    CGContents* contents = Contents();
    CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
    for (int w = 0; w < kCgWallCount; ++w) {
        for (int16_t* s : {&wallFills[w], &wallLines[w]}) {
            if (ValidStyle(styles, *s)) styles->UseFreeAt(*s, false);
            *s = 0;
        }
    }
}

// Fills an empty slot and leaves a filled one untouched. The axis comes from the chart's
// dictionary if one exists under the key, which lets chart types share axes and keep their
// settings; otherwise it is created, initialised and entered there. An axis from the dictionary
// gets an added reference for the slot, while a new one gives the slot the reference of its
// creation.
void CGXYZ::TakeAxis(CGScaler** slot, uint32_t key, uint32_t kind, bool second) {
    if (*slot) return;
    CGContents* contents = Contents();
    if (!contents) return;
    CObjectDict* dict = contents->ScalerDict();
    auto* axis = dynamic_cast<CGScaler*>(dict->LookupObj(key));
    if (axis) {
        axis->AddRef();
    } else {
        axis = new CGScaler(this, contents, kind, key);
        if (second)
            axis->ScalerInit(kOverlayScalingClass, true);
        else
            axis->Init();
        dict->Set(key, axis, nullptr);
    }
    *slot = axis;
    // The key tells which direction the axis has: the four X keys, two of them for categories,
    // give 0, the two Y keys give 1, and any other key counts as Z. A new X or Y key must be added
    // here, or its axis would be placed along the depth.
    const bool categories = key == kCgAxisTagX3 || key == kCgAxisTagX4;
    const int which = key == kCgAxisTagX || key == kCgAxisTagX2 || categories ? 0
                      : key == kCgAxisTagY || key == kCgAxisTagY2             ? 1
                                                                              : 2;
    // An axis that already has its full set of positions is not placed again, so that the flags
    // and formats it carries survive a change of chart type or a reload.
    if (axis->PositionCount() < kScalerMaxPositions) PlaceAxis(axis, which, second, categories);
}

// Both the main and the overlay setup get their X key here, so the axis is looked up and stored
// under the same name. TakeAxis must know each key that is answered.
uint32_t CGXYZ::XAxisKey(bool overlay) const {
    return overlay ? kCgAxisTagX2 : kCgAxisTagX;
}

void CGXYZ::PlaceAxis(CGScaler* axis, int which, bool overlay, bool categories) {
    if (!axis || which < 0 || which > 2) return;
    // Read before PrepareScalerForPositions, which sets up the positions; afterwards a new axis
    // could no longer be told from an old one.
    const bool fresh = axis->PositionCount() == 0;
    axis->SetFlags((axis->Flags() & kAxisFlagsKeep) | (which == 1 ? kAxisFlagsY : kAxisFlagsXZ));
    axis->PrepareScalerForPositions(kScalerMaxPositions, kCollisionBits[which]);
    // Z starts at position 1, since its row 0 in the table names no corners. For position 0 of the
    // others the overlay row is tried first, then the category row, so an overlay category axis
    // still goes to the top edge. Positions 1 to 4 are the same for both groups.
    for (uint16_t p = which == 2 ? 1 : 0; p < kScalerMaxPositions; ++p) {
        const uint8_t* t = (overlay && p == 0 && which < 2) ? kOverlayPosition0[which]
                           : (categories && p == 0)         ? kCategoryPosition0
                                                            : kAxisPositions[which][p];
        axis->PreparePositions(t[0], t[1], t[2], t[3], p);
    }
    // Just a main Y axis without earlier positions gets grids by default. An axis that had some
    // keeps its grid flags, including a grid that was switched off.
    if (fresh && which == 1 && !overlay) {
        axis->Position(0).flags |= kNewYGrid2D;
        for (int p = 1; p < kScalerMaxPositions; ++p)
            axis->Position(p).flags |= kNewYGrid3D;
    }
}

void CGXYZ::RegisterCGTypeProperties(bool store) {
    CGType::RegisterCGTypeProperties(store);
    CGContents* contents = Contents();
    if (!contents) return;
    // Storing writes the three main axes under their keys and stops. Loading runs the other way:
    // it fills the slots from the dictionary, creating what is missing, and then makes the main
    // axes current. Keys and kinds are listed in the order of the slots, X, Y, Z.
    const uint32_t keys[3] = {XAxisKey(false), kCgAxisTagY, kCgAxisTagZ};
    const uint32_t kinds[3] = {XAxisKind(), kCgAxisKindY, kCgAxisKindZ};
    if (store) {
        for (int i = 0; i < 3; ++i)
            if (mainAxes[i]) contents->ScalerDict()->Set(keys[i], mainAxes[i], nullptr);
        return;
    }
    for (int i = 0; i < 3; ++i)
        TakeAxis(&mainAxes[i], keys[i], kinds[i], false);
    for (int i = 0; i < 3; ++i)
        SetAxis(i + 1, mainAxes[i]);
}

bool CGXYZ::PrepareForOverlayUnderlay(bool main, CGFocus* focus) {
    // Returns false, with the current axes unchanged, when the overlay is not shown; callers must
    // test the result before they draw, or they would draw the main group again. Just the overlay
    // X and Y are fetched, so Axis(3) can be null afterwards. Slots 1 to 3 of SetAxis match
    // indices 0 to 2 of the arrays.
    if (!main) {
        if (!OverlayShown()) return false;
        const uint32_t keys[3] = {XAxisKey(true), kCgAxisTagY2, kCgAxisTagZ2};
        const uint32_t kinds[3] = {XAxisKind(), kCgAxisKindY, kCgAxisKindZ};
        for (int i = 0; i < 2; ++i)
            TakeAxis(&overlayAxes[i], keys[i], kinds[i], true);
        for (int i = 0; i < 3; ++i)
            SetAxis(i + 1, overlayAxes[i]);
    } else {
        if (!mainAxes[0] || !mainAxes[1]) RegisterCGTypeProperties(false);
        for (int i = 0; i < 3; ++i)
            SetAxis(i + 1, mainAxes[i]);
    }
    // The box depends on the current axes, so a caller that goes on to place points passes its
    // focus. A null focus switches the axes and leaves the box as it is, which the layout and the
    // axis drawing want.
    if (focus) RecalcFC(focus);
    return true;
}

// ---- the layout ----

void CGXYZ::RecalcFC(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache) return;
    const uint32_t k = cache->ViewKey();
    TGQuader& box = cache->box;
    // The vectors are derived from the box, so they are calculated after the reset and before its
    // edges are read.
    box.Reset(true);
    box.CalcTGVectors();
    CGScaler* x = Axis(1);
    CGScaler* z = Axis(3);
    auto upper = [k](CGScaler* a) { return a ? a->GetUpper(k) : 0.0; };
    auto steps = [](CGScaler* a) { return a && (a->Flags() & kScalerStepsBox); };
    // The unit step is the length on the box that one unit of an axis takes. At most one of the
    // two blocks runs: if both axes step the box, the first does when Z's upper end is not above
    // X's, the second when it is. With a width of 130, an offset of 10 and an X upper end of 6,
    // the step is 120 / 6 = 20. An upper end of 0 is skipped, as it would be divided by; the step
    // then keeps its old value.
    if (steps(z) && (upper(z) <= upper(x) || !steps(x)) && upper(x) != 0) {
        const double s = (box.X1() - box.X0() - box.OffsetX()) / upper(x);
        cache->unitStep.y = cache->unitStep.z = s;
    }
    if (steps(x) && (upper(x) < upper(z) || !steps(z)) && upper(z) != 0) {
        const double s = (box.Z1() - box.Z0()) / upper(z);
        cache->unitStep.y = cache->unitStep.z = s;
    }
}

void CGXYZ::ValidateCache(CGFocus* focus) {
    CGContents* contents = Contents();
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!contents || !cache) return;
    // Makes sure the main axes exist before the loop clears their ticks and stacking. No focus is
    // passed because the box is calculated below, group by group.
    PrepareForOverlayUnderlay(true, nullptr);
    for (CGScaler* axis : mainAxes)
        if (axis) axis->ClearTicksAndTextCache(), axis->SetStack(kXyzGroupMain, false);
    const uint32_t kinds[3] = {kCgAxisKindX, kCgAxisKindY, kCgAxisKindZ};
    // Each group's series count decides its own axes' ranges. The calls below first make the group
    // current, since the range methods can look at the current axes as well as at the one they are
    // given.
    auto ranges = [&](CGScaler* const* axes, uint16_t group) {
        const auto n = static_cast<int16_t>(contents->SeriesList()->CountSeries(group));
        for (int i = 0; i < 3; ++i)
            TakeDataRange(axes[i], kinds[i], n, group, cache);
    };
    if (PrepareForOverlayUnderlay(true, focus)) ranges(mainAxes, kXyzGroupMain);
    if (PrepareForOverlayUnderlay(false, focus)) ranges(overlayAxes, kXyzGroupOverlay);
    // The layout has to follow the ranges, because the ticks and the texts it measures are made
    // from them.
    DisplaySelfStart(focus);
}

void CGXYZ::TakeDataRange(CGScaler* axis, uint32_t kind, int16_t count, uint16_t group,
                          TGViewCache* cache) {
    if (!axis) return;
    double lo = 0, hi = 0;
    // The order of the cases sets their rank. Named categories win over any x values. Then comes
    // the range found in the data, then one slot for each value on X, then one row for each series
    // on Z, and last the plain reset. XY kinds have no slots and no counted rows, so without data
    // their axes are simply reset.
    const bool slots = kind == kCgAxisKindX && !IsXY() && count > 0;
    if (slots && HasCategoryNames()) {
        // Named categories: one slot for each, whatever x values the series have.
        CountValuesOnX(axis, MaxNumOfSeriesValues(count, group), cache);
        return;
    }
    // An X axis that carried names in an earlier run has to be turned back before its numeric
    // range is set; otherwise the fixed slot range and the name labels would stay on it.
    if (kind == kCgAxisKindX) UnmarkCategoryAxis(axis);
    if (CheckMinMaxValue(&lo, &hi, count, kind, axis, group))
        axis->SetIdealLowerUpper(lo, hi, cache, 0);
    else if (slots)
        CountValuesOnX(axis, MaxNumOfSeriesValues(count, group), cache);
    else if (kind == kCgAxisKindZ && !IsXY() && count > 0)
        CountSeriesOnZ(axis, count, cache);
    else
        axis->ResetUpperLower(cache, 0);
}

// Missing contents, a missing list and an empty list all count as no names, so a chart whose last
// name was deleted goes back to numbers.
bool CGXYZ::HasCategoryNames() {
    CGContents* contents = Contents();
    CGValueList* names = contents ? contents->GetValueList(kListTagCategories, 0) : nullptr;
    return names && names->Count() > 0;
}

void CGXYZ::UnmarkCategoryAxis(CGScaler* axis) {
    // An axis that named its categories shows its numbers again, its range its own.
    if ((axis->Flags() & kCategoryLabels) != kCategoryLabels) return;
    // Both category bits must be set for the axis to get here, so a plain number axis keeps its
    // own fixed range and steps. The four auto bits come back on because CountValuesOnX had
    // switched them off.
    const uint32_t auto_ = kScalerMaxAuto | kScalerMinAuto | kScalerStepAuto | kScalerMinorAuto;
    axis->SetFlags(
        ((axis->Flags() & ~(kLabelKinds | kScalerRangeFixed)) | kScalerNumberLabels | auto_));
}

void CGXYZ::CountSeriesOnZ(CGScaler* axis, int16_t count, TGViewCache* cache) {
    // One row a series, its name between the ticks.
    constexpr uint32_t kKeep = 0x27FFFFFF;
    constexpr uint32_t kSeriesAxis = 0x98000000;
    // The bits outside kKeep are cleared before the series axis bits go in, so marks of an earlier
    // use do not mix with them.
    axis->SetFlags((axis->Flags() & kKeep) | kSeriesAxis);
    const uint32_t k = cache ? cache->ViewKey() : 0;
    // Rows need one tick more than there are series, to close the last one: 3 series give the
    // range 0 to 3 with ticks at 0, 1, 2 and 3.
    axis->SetMaxNumOfTicks(k, static_cast<int16_t>(count + 1));
    axis->SetIdealLowerUpper(0, count, cache, 0);
}

void CGXYZ::CountValuesOnX(CGScaler* axis, int32_t values, TGViewCache* cache) {
    // The values stand in slots across the box: value i in the middle of slot i, so the axis
    // runs from a half before the first to a half after the last, a tick at each value.
    const uint32_t auto_ = kScalerMaxAuto | kScalerMinAuto | kScalerStepAuto | kScalerMinorAuto;
    // With category names the axis labels each slot with its name; without, with its number.
    const bool named = HasCategoryNames();
    // Both branches switch the four auto bits off and mark the range as fixed, since bounds and
    // steps come from the count below. In the second branch UnmarkCategoryAxis must run first: it
    // turns the auto bits on, and the next call takes them off again.
    if (named)
        axis->SetFlags((axis->Flags() & ~(auto_ | kLabelKinds)) | kScalerRangeFixed |
                       kCategoryLabels);
    else
        UnmarkCategoryAxis(axis), axis->SetFlags((axis->Flags() & ~auto_) | kScalerRangeFixed);
    CGContents* contents = Contents();
    CGValueList* names = named ? contents->GetValueList(kListTagCategories, 0) : nullptr;
    const uint32_t k = cache ? cache->ViewKey() : 0;
    TGScaler& s = axis->StateFor(k);
    s.majorStep = 1;
    s.minorPerMajor = 1;
    // The slots follow the names when there are more names than values.
    const double n = std::max<int32_t>({values, named ? names->Count() : 0, 1});
    // Five values give the range 0.5 to 5.5, which puts value 1 half a unit inside the left edge.
    // Three values with five names also give 0.5 to 5.5, leaving two empty slots, and a chart
    // without values still gets one slot, 0.5 to 1.5.
    if (CGScaling* scaling = axis->Scaling()) {
        scaling->SetLower(0.5, cache, k);
        scaling->SetUpper(n + 0.5, cache, k);
    }
}

void CGXYZ::DisplaySelfStart(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache) return;
    PrepareForOverlayUnderlay(true, nullptr);
    cache->halfStep = TGVector{0, cache->unitStep.y * 0.5, 0};
    // Both requests must be on before FitAxesTexts runs, as its loop ends at once when either is
    // off. The first also stays as the sign that a layout was made; DisplaySelfPartBack and
    // DisplaySelfEnd draw nothing without it.
    cache->SetStateFlags(kCacheLayoutRequestA | kCacheLayoutRequestB, true);
    // First ticks for the axes, so that the measuring starts from a count that suits the size. The
    // overlay axes take part as soon as an overlay is possible, even if it has no series yet.
    for (CGScaler* axis : mainAxes)
        if (axis) axis->CalcOptimalMaxNumOfTicks(cache), axis->CalcTicks(cache, 0);
    if (OverlayShown())
        for (CGScaler* axis : overlayAxes)
            if (axis) axis->CalcOptimalMaxNumOfTicks(cache), axis->CalcTicks(cache, 0);
    PrepareForOverlayUnderlay(true, focus);
    // Remembered so that GetDispRect can work when it is called without a focus during the layout.
    // It must be null again afterwards, since the focus belongs to the caller and may be gone by
    // the next call.
    layoutFocus = focus;
    try {
        FitAxesTexts(focus);
    } catch (...) {
        // A failure in the middle of a pass would leave the focus measuring and this object
        // pointing at it. Both are put back before the exception goes on, or later drawing would
        // go through a focus that still only measures.
        layoutFocus = nullptr;
        keepLayoutExtras = false;
        if (focus->InTryState()) focus->SetTryState(false);
        throw;
    }
    layoutFocus = nullptr;
}

void CGXYZ::FitAxesTexts(CGFocus* focus) {
    TGViewCache* cache = focus->ViewCache();
    CGContents* contents = Contents();
    const bool fixedPlace = contents && contents->FreePlacement();
    const bool wasTrying = focus->InTryState();
    const uint32_t k = cache->ViewKey();
    // Adds one point, 0x10000 in fixed numbers, to each margin beyond which the texts reached, and
    // returns the sides so that the caller knows another pass is needed. With free placement the
    // margins stay and 0 is returned; otherwise the loop would run on for an overflow it cannot
    // cure.
    auto grow = [&](uint32_t bits) {
        if (fixedPlace) return uint32_t(0);
        TGLayoutExtras& e = cache->extras;
        constexpr Fixed kPoint = 0x10000;
        if (bits & kCacheOverflowTop) e.extraTop += kPoint;
        if (bits & kCacheOverflowBottom) e.extraBottom += kPoint;
        if (bits & kCacheOverflowLeft) e.extraLeft += kPoint;
        if (bits & kCacheOverflowRight) e.extraRight += kPoint;
        return bits & kCacheOverflowSides;
    };
    // Each pass lays out the box, measures the axis texts without drawing, and widens margins or
    // thins ticks where they did not fit. A label that needs about three points more on the left
    // takes about three passes. The loop ends when a pass changes nothing, or after twenty passes.
    for (int pass = 0; pass < kMostLayoutPasses; ++pass) {
        const uint16_t state = cache->StateFlags();
        if (!(state & kCacheLayoutRequestA) || !(state & kCacheLayoutRequestB)) break;
        bool recalc = false;
        for (CGScaler* axis : mainAxes)
            if (axis && axis->CalcTicks(cache, 0)) recalc = true;
        if (OverlayShown())
            for (CGScaler* axis : overlayAxes)
                if (axis && axis->CalcTicks(cache, 0)) recalc = true;
        // The walls are chosen in the first pass alone. Choosing them again as the size changes
        // could move an axis to another edge and keep the layout from settling.
        if (pass == 0) CalcWhatSidesToDisplay(focus);
        // On for the call of CalcDisplaySize from the second pass on, when the margins already
        // hold what earlier passes added. The first pass starts without that mark.
        keepLayoutExtras = pass > 0;
        CalcDisplaySize(focus, recalc);
        keepLayoutExtras = false;
        GetDisplaySize(focus, false);
        // Measuring: nothing is drawn, the reach beyond the view grows the margins.
        focus->SetTryState(true);
        // The overflow and collision bits are cleared so that the word shows this pass and not the
        // one before. They are cleared again after each group, which keeps the overlay's result
        // out of the main group's.
        cache->layoutWord &= ~(kCacheOverflowSides | kCollisionAll);
        uint32_t result = 0;
        auto measure = [&](bool main) {
            if (!PrepareForOverlayUnderlay(main, nullptr)) return;
            DisplayTicks(focus, 0);
            focus->CalcTryState();
            const uint32_t word = cache->layoutWord;
            for (int i = 0; i < 3; ++i) {
                CGScaler* axis = Axis(i + 1);
                // A collision is answered with fewer ticks just when the axis chooses its own
                // step; a step set by hand is kept, even if its labels overlap. If the count
                // cannot go lower, no change is reported, so the axis does not ask for another
                // pass.
                if (!axis || !(word & kCollisionBits[i])) continue;
                if ((axis->Flags() & kScalerStepAuto) && axis->DecrementMaxNumOfTicks(k, 2)) {
                    axis->CalcTicks(cache, 0);
                    result |= kCollisionBits[i];
                }
            }
            result |= grow(word);
            cache->layoutWord &= ~(kCacheOverflowSides | kCollisionAll);
        };
        // The overlay is measured first, which leaves the main axes current for the next pass.
        if (OverlayAxesShown()) measure(false);
        measure(true);
        focus->SetTryState(wasTrying);
        // The last pass withdraws the second request even if texts still do not fit, so the layout
        // ends with what it has.
        if (pass == kMostLayoutPasses - 1) cache->SetStateFlags(kCacheLayoutRequestB, false);
        if (result == 0) break;
    }
    PrepareForOverlayUnderlay(true, focus);
    GetDisplaySize(focus, false);
}

TRect CGXYZ::GetDispRect(CGFocus* focus) {
    CGFocus* f = focus ? focus : layoutFocus;
    TGViewCache* cache = f ? f->ViewCache() : nullptr;
    if (!cache) return CGType::GetDispRect(focus);
    // With a focus of its own the caller gets a newly calculated box. Without one the call comes
    // from a running layout, whose box must not be reset under it.
    if (focus) PrepareForOverlayUnderlay(true, focus);
    TGQuader& box = cache->box;
    box.CalcTGVectors();
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    // Goes through the eight corners by their bits, 1, 2, 4 up to 128. The next shift gives 256,
    // which the cast to eight bits turns into 0, and that ends the loop.
    for (uint8_t corner = 1; corner != 0; corner = static_cast<uint8_t>(corner << 1)) {
        TGVector v = box.Get(corner);
        f->TransformDot(&v);
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    auto fixed = [](double v) { return static_cast<Fixed>(std::trunc(v * 65536.0 + 0.5)); };
    // A corner that cannot be projected gives infinity or no number, which must not be cast to a
    // fixed number; the base's rectangle is used instead. In the result y changes its sign and the
    // upper bound comes first, because the box counts y upwards and the rectangle downwards.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return CGType::GetDispRect(focus);
    return TRect(fixed(x0), -fixed(y1), fixed(x1), -fixed(y0));
}

void CGXYZ::CalcWhatSidesToDisplay(CGFocus* focus) {
    // The order matters: the placing of the axes depends on the walls shown, and the drop masks
    // depend on both the walls and the position flags that the placing sets.
    if (!ChooseShownWalls(focus)) return;
    CalcScalerAutomatisms(focus);
    BuildDropCache(focus);
}

bool CGXYZ::ChooseShownWalls(CGFocus* focus) {
    CGContents* contents = Contents();
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!contents || !cache) return false;
    const uint16_t mode = contents->DisplayFlags();
    // The flat modes have a fixed set of walls and do not ask the view. They also return before
    // the edge flags and the wall option are looked at, which concern 3D alone.
    if (mode & kDisplay2D) {
        shownWalls = kCgSideBack;
        return true;
    }
    if (mode & kDisplay2DDepth) {
        shownWalls = kCgSideBack | kCgSideLeft | kCgSideBottom;
        return true;
    }
    TGQuader& box = cache->box;
    box.CalcTGVectors();
    // Each triple keeps the turning order its wall has in kWallCorners; for the top, 16, 1, 2 is a
    // run of 2, 32, 16, 1 read in a circle. A triple in the opposite order would describe the wall
    // as seen from its other side.
    auto shows = [&](uint8_t a, uint8_t b, uint8_t c) {
        return focus->CanDisp(box.Get(a), box.Get(b), box.Get(c));
    };
    shownWalls = 0;
    if (shows(4, 64, 128)) shownWalls |= kCgSideBottom;
    if (shows(8, 2, 1)) shownWalls |= kCgSideFront;
    if (shows(64, 16, 32)) shownWalls |= kCgSideBack;
    if (shows(4, 1, 16)) shownWalls |= kCgSideLeft;
    if (shows(128, 32, 2)) shownWalls |= kCgSideRight;
    if (shows(16, 1, 2)) shownWalls |= kCgSideTop;
    // The axis edges that lie on no shown wall.
    {
        // The two walls that meet at each axis edge, by axis and position. They must agree with
        // the corners in kAxisPositions: X position 1 runs from 64 to 128, the edge of the back
        // and the bottom wall. Entry 0 is a filler, as the loop starts at position 1.
        static constexpr uint8_t kEdgeWalls[3][5] = {
            {0, kCgSideBack | kCgSideBottom, kCgSideBack | kCgSideTop, kCgSideFront | kCgSideTop,
             kCgSideFront | kCgSideBottom},
            {0, kCgSideBack | kCgSideLeft, kCgSideFront | kCgSideLeft, kCgSideFront | kCgSideRight,
             kCgSideBack | kCgSideRight},
            {0, kCgSideLeft | kCgSideBottom, kCgSideRight | kCgSideBottom,
             kCgSideRight | kCgSideTop, kCgSideLeft | kCgSideTop},
        };
        for (CGScaler* const* group : {mainAxes, overlayAxes})
            for (int i = 0; i < 3; ++i) {
                CGScaler* axis = group[i];
                if (!axis || axis->PositionCount() < kScalerMaxPositions) continue;
                for (int p = 1; p < kScalerMaxPositions; ++p) {
                    uint32_t& f = axis->Position(p).flags;
                    f = (shownWalls & kEdgeWalls[i][p]) ? (f & ~kPosNoWall) : (f | kPosNoWall);
                }
            }
    }
    // The edge flags above come from all walls that face the viewer. Taking walls away from here
    // on does not change them.
    const uint8_t option = WallOption();
    if (option == kCgWallOption3 || option == kCgWallOptionTopless) shownWalls &= ~kCgSideTop;
    if (option != kCgWallOption3) {
        return true;
    }
    const uint8_t sides = kCgSideFront | kCgSideBack | kCgSideLeft | kCgSideRight;
    int count = 0;
    // Counts the walls left and looks for the case where four or more remain with exactly one
    // upright side missing; missing & (missing - 1) is nonzero when two or more are. With bottom,
    // back, left and right shown, only the front is missing, so one of left and right has to go to
    // leave three walls.
    for (uint8_t bit : kWallSide)
        count += (shownWalls & bit) != 0;
    const uint8_t missing = static_cast<uint8_t>(sides & ~shownWalls);
    if (count <= 3 || (missing & (missing - 1)) != 0 || missing == 0) {
        return true;
    }
    // Two opposite walls are both shown, so one is dropped by asking how a plane halfway would
    // look: the left wall's corners moved to x = 0. If that plane can be seen, the left wall stays
    // and the right one goes, otherwise the reverse. The other branch does the same for front and
    // back with the front wall moved to z = 0.
    if (missing & (kCgSideFront | kCgSideBack)) {
        TGVector a = box.Get(4), b = box.Get(1), c = box.Get(16);
        a.x = b.x = c.x = 0;
        shownWalls &= focus->CanDisp(&a, &b, &c) ? ~kCgSideRight : ~kCgSideLeft;
    } else {
        TGVector a = box.Get(8), b = box.Get(2), c = box.Get(1);
        a.z = b.z = c.z = 0;
        shownWalls &= focus->CanDisp(&a, &b, &c) ? ~kCgSideBack : ~kCgSideFront;
    }
    return true;
}

// ---- drop lines ----

namespace {

// Whether the axis is drawn at its position (its axis line).
bool DrawnAt(const CGScaler* axis, int16_t position) {
    // A position the axis does not have counts as not drawn, so axes whose positions were never
    // prepared can be asked as well as null ones.
    return axis && position < axis->PositionCount() &&
           (axis->Position(position).flags & kPosAxisLine);
}

bool DrawnAtEither(const CGScaler* axis, int16_t a, int16_t b) {
    return DrawnAt(axis, a) || DrawnAt(axis, b);
}

// The coordinate of a side for the drop word's depth: the front face, midway to the back face
// (the offset of a flat chart with depth), the back face, or the point's own.
double AtDepth(double side, double offset, double own, uint32_t how) {
    // With a side at 10 and an offset of 4, the front gives 10, the middle 12 and the back 14. Any
    // other depth word gives back the point's own coordinate.
    switch (how & kDropDepthMask) {
    case kDropDepthFront:
        return side;
    case kDropDepthMiddle:
        return (side + (side + offset)) * 0.5;
    case kDropDepthBack:
        return side + offset;
    default:
        return own;
    }
}

} // namespace

void CGXYZ::BuildDropCache(CGFocus* focus) {
    mainDropMask = 0;
    overlayDropMask = 0;
    if (!focus) return;
    enum { kX, kY, kZ };
    const CGScaler* main[3] = {mainAxes[kX], mainAxes[kY], mainAxes[kZ]};
    const CGScaler* overlay[3] = {overlayAxes[kX], overlayAxes[kY], overlayAxes[kZ]};
    // Each group's bits from where its axis of the direction is drawn; the overlay group's
    // only when it has that axis.
    auto byAxis = [&](int axis, int16_t a1, int16_t a2, uint8_t bitA, int16_t b1, int16_t b2,
                      uint8_t bitB) {
        // The first pair of positions decides the first bit and the second pair the other. For X,
        // positions 1 and 4 are the bottom edges and 2 and 3 the top ones, so the drop lines go to
        // the side where the axis line is really drawn. Both bits can be set if the axis is drawn
        // on both sides.
        if (DrawnAtEither(main[axis], a1, a2)) mainDropMask |= bitA;
        if (DrawnAtEither(main[axis], b1, b2)) mainDropMask |= bitB;
        if (overlay[axis]) {
            if (DrawnAtEither(overlay[axis], a1, a2)) overlayDropMask |= bitA;
            if (DrawnAtEither(overlay[axis], b1, b2)) overlayDropMask |= bitB;
        }
    };
    auto both = [&](uint8_t bits) {
        mainDropMask |= bits;
        overlayDropMask |= bits;
    };
    // A flat view has no choice of walls: points drop to the axis lines themselves, and just where
    // the axis is drawn at position 0.
    if (!focus->Is3D()) {
        if (DrawnAt(main[kX], 0)) mainDropMask |= kCgDropXAxis;
        if (DrawnAt(main[kY], 0)) mainDropMask |= kCgDropYAxis;
        if (DrawnAt(overlay[kX], 0)) overlayDropMask |= kCgDropXAxis;
        if (DrawnAt(overlay[kY], 0)) overlayDropMask |= kCgDropYAxis;
        return;
    }
    // The axis is asked just when both opposite walls are shown. With one of them the lines go
    // there; with neither, they go to the bottom. The pairs below likewise fall back to left and
    // to back.
    const bool top = shownWalls & kCgSideTop, bottom = shownWalls & kCgSideBottom;
    if (top && bottom)
        byAxis(kX, 1, 4, kCgDropBottom, 2, 3, kCgDropTop);
    else
        both(top ? kCgDropTop : kCgDropBottom);
    if (!(shownWalls & kCgSideRight))
        both(kCgDropLeft);
    else if (shownWalls & kCgSideLeft)
        byAxis(kY, 1, 2, kCgDropLeft, 3, 4, kCgDropRight);
    else
        both(kCgDropRight);
    const bool front = shownWalls & kCgSideFront, back = shownWalls & kCgSideBack;
    if (!front || !back)
        both(front ? kCgDropFront : kCgDropBack);
    else
        byAxis(kZ, 1, 2, kCgDropBack, 3, 4, kCgDropFront);
}

void CGXYZ::DrawDropTo(CGFocus* focus, const TGVector& p, const TGVector& to, uint32_t how,
                       uint16_t plane, CGDisplayer* displayer) {
    // A line runs from the point to its foot, while a dot or a symbol is drawn at the foot alone.
    // Symbols take their look from the displayer's series and are left out when there is none.
    switch (how & kDropHowMask) {
    case kDropHowDot: {
        // The dot's shape takes the style attributes of a held style.
        TGFocusHold held(focus);
        focus->Draw3DDot(to);
        break;
    }
    case kDropHowLine:
        focus->Draw3DLine(p, to);
        break;
    case kDropHowSymbol:
        if (CGSeries* series = displayer ? displayer->Series() : nullptr)
            gSymbol.DrawSeriesSymbols(focus, series, plane, &to, 1);
        break;
    default:
        break;
    }
}

// The group is recognised by comparing the current axis with the overlay slot, so the axes of the
// series being drawn must be current. The slot counts from 1 and the axis from 0. In the case of a
// null axis the main mask is used.
uint8_t CGXYZ::DropMaskFor(int slot, int axis) const {
    const CGScaler* current = Axis(slot);
    return current && current == overlayAxes[axis] ? overlayDropMask : mainDropMask;
}

void CGXYZ::DropToSides(CGFocus* focus, const TGVector& p, uint32_t how, CGDisplayer* d,
                        const TDropSides& sides) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache) return;
    const uint8_t mask = DropMaskFor(sides.slot, sides.axis);
    const TGQuader& box = cache->box;
    // The member pointer names the coordinate that changes: y for drops to the X axis and the
    // bottom and top walls, x for drops to the Y axis and the side walls. The rest of the point is
    // kept.
    const bool alongY = sides.along == &TGVector::y;
    const double low = alongY ? box.Y0() : box.X0();
    const double high = alongY ? box.Y1() : box.X1();
    const double offset = alongY ? box.OffsetY() : box.OffsetX();
    const double own = p.*sides.along;
    auto drop = [&](double at) {
        TGVector to = p;
        to.*sides.along = at;
        DrawDropTo(focus, p, to, how, sides.plane, d);
    };
    if (mask & sides.lowBit) drop(AtDepth(low, offset, own, how));
    if (mask & sides.highBit) drop(AtDepth(high, offset, own, how));
    // The axis line lies where the other axis is cut, not always at the edge of the box. If that
    // axis starts at 10 and is cut at 30, the foot is 20 above the low side; without the other
    // axis it is on the low side itself.
    if (mask & sides.axisBit) {
        const uint32_t k = cache->ViewKey();
        CGScaler* other = Axis(sides.cutSlot);
        const double cut = other ? other->OtherScalerCutsAt(k) - other->ScaleLower(k) : 0.0;
        drop(AtDepth(low, offset, own, how) + cut);
    }
}

void CGXYZ::Drop2X(CGFocus* focus, const TGVector& p, uint32_t how, CGDisplayer* d) {
    DropToSides(focus, p, how, d,
                {1, 0, &TGVector::y, kCgDropBottom, kCgDropTop, kCgDropXAxis, 2, kCgSymPlaneXZ});
}

void CGXYZ::Drop2Y(CGFocus* focus, const TGVector& p, uint32_t how, CGDisplayer* d) {
    DropToSides(focus, p, how, d,
                {2, 1, &TGVector::x, kCgDropLeft, kCgDropRight, kCgDropYAxis, 1, kCgSymPlaneYZ});
}

void CGXYZ::Drop2Z(CGFocus* focus, const TGVector& p, uint32_t how, CGDisplayer* d) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache) return;
    const uint8_t mask = DropMaskFor(3, 2);
    const TGQuader& box = cache->box;
    auto drop = [&](double z) {
        TGVector to = p;
        to.z = z;
        DrawDropTo(focus, p, to, how, kCgSymPlaneXY, d);
    };
    // Depth has just the two faces as targets, Z1 in front and Z0 at the back, so the depth bits
    // of the drop word play no part here.
    if (mask & kCgDropFront) drop(box.Z1());
    if (mask & kCgDropBack) drop(box.Z0());
}

// ---- drawing ----

void CGXYZ::DisplaySelf(CGFocus* focus) {
    if (!focus) return;
    if (focus->HitTesting()) {
        // Front to back: what lies nearest is hit first.
        DisplaySelfEnd(focus);
        DisplaySelfPartMiddle(focus);
        DisplaySelfPartBack(focus);
        return;
    }
    DisplaySelfPartBack(focus);
    DisplaySelfPartMiddle(focus);
    // Outside full 3D the series' extras (per-value figures such as high-low bars, drop lines,
    // labels) follow all series, so that no series covers another's.
    if (Contents() && (Contents()->DisplayFlags() & kDisplayDimensions) != kDisplay3D)
        DisplayText(focus);
    DisplaySelfEnd(focus);
}

void CGXYZ::DisplaySelfPartBack(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    if (!cache || !contents || !(cache->StateFlags() & kCacheLayoutRequestA)) return;
    PrepareForOverlayUnderlay(true, nullptr);
    const bool flat = (contents->DisplayFlags() & kDisplay2D) != 0;
    // All fills come before all grids. Drawn wall by wall, the fill of a later wall could cover
    // grid lines of an earlier one along their common edge.
    for (uint16_t what : {kCgWallDrawFill, kCgWallDrawGrid}) {
        if (shownWalls & kCgSideBack) DisplayBack(focus, what);
        if (flat) continue;
        if (shownWalls & kCgSideFront) DisplayFront(focus, what);
        if (shownWalls & kCgSideRight) DisplayRSide(focus, what);
        if (shownWalls & kCgSideLeft) DisplayLSide(focus, what);
        if (shownWalls & kCgSideBottom) DisplayBottom(focus, what);
        if (shownWalls & kCgSideTop) DisplayTop(focus, what);
    }
    // In 3D the axes that lie on a wall are drawn before the series, which may cover them;
    // DisplaySelfEnd adds the others on top. In a flat view all axes wait for DisplaySelfEnd.
    if (focus->Is3D()) DisplayTicks(focus, kAxesOnWall);
    // The overlay's grids go over the walls without a second fill, which would hide the main
    // grids.
    if (!flat && OverlayAxesShown() && PrepareForOverlayUnderlay(false, nullptr)) {
        for (int w = 1; w <= kCgWallCount; ++w)
            if (shownWalls & kWallSide[w - 1]) DisplayWall(focus, w, kCgWallDrawGrid);
        if (focus->Is3D()) DisplayTicks(focus, kAxesOnWall);
    }
    PrepareForOverlayUnderlay(true, nullptr);
}

void CGXYZ::DisplaySelfEnd(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache || !(cache->StateFlags() & kCacheLayoutRequestA)) return;
    if (focus->Is3D()) {
        PrepareForOverlayUnderlay(true, nullptr);
        DisplayTicks(focus, kAxesOnNoWall);
        return;
    }
    // The overlay's axes follow the main ones and so lie above them. The last call puts the main
    // axes back for whatever runs next.
    if (PrepareForOverlayUnderlay(true, nullptr)) DisplayTicks(focus, 0);
    if (OverlayAxesShown() && PrepareForOverlayUnderlay(false, nullptr)) DisplayTicks(focus, 0);
    PrepareForOverlayUnderlay(true, nullptr);
}

void CGXYZ::DisplaySelfPartMiddle(CGFocus* focus) {
    // The focus is passed here because each group's start and steps are measured from the box,
    // which has to fit that group's axes. If the overlay is not shown, its call returns false and
    // its series are not drawn.
    if (PrepareForOverlayUnderlay(true, focus)) DisplaySelfPartMiddleTool(focus, kXyzGroupMain);
    if (PrepareForOverlayUnderlay(false, focus)) DisplaySelfPartMiddleTool(focus, kXyzGroupOverlay);
    PrepareForOverlayUnderlay(true, nullptr);
}

void CGXYZ::DisplaySelfPartMiddleTool(CGFocus* focus, uint16_t group) {
    CGContents* contents = Contents();
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!contents || !cache) return;
    CGSeriesList* list = contents->SeriesList();
    const int16_t n = list->CountSeries(group);
    if (n < 1) return;
    TGVector start, step, stepZ;
    GetStartAndIteratorForMiddle(focus, &start, &step, &stepZ, group);
    const uint32_t k = cache->ViewKey();
    const bool hits = focus->HitTesting();
    // Drawn from the back row to the front one; a hit test goes the other way.
    for (int16_t j = 1; j <= n; ++j) {
        // With three series, drawing takes 3, 2, 1 and a hit test 1, 2, 3. The place in depth does
        // not depend on the order: series 3 stands at the start, the back row, and series 1 two
        // steps nearer.
        const int16_t i = hits ? j : static_cast<int16_t>(n - j + 1);
        CGSeries* series = list->QuickGetCGSeries(i, group);
        if (!series) continue;
        // Each series has its own row in depth, the first at the front.
        TGVector at = start;
        at.z += stepZ.z * (n - i);
        series->SetDrawVectors(k, at, step, stepZ);
        series->SetClusterPlace(1, 1);
        series->DisplaySelf(focus);
    }
}

void CGXYZ::GetStartAndIteratorForMiddle(CGFocus* focus, TGVector* start, TGVector* step,
                                         TGVector* stepZ, uint16_t group) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    if (!cache || !contents || !start || !step) return;
    const uint32_t k = cache->ViewKey();
    const TGQuader& box = cache->box;
    CGScaler* x = Axis(1);
    CGScaler* y = Axis(2);
    CGScaler* z = Axis(3);
    auto lower = [k](CGScaler* a) { return a ? a->GetLower(k) : 0.0; };
    *start =
        TGVector{box.X0() - ScaleOnAxis(x, lower(x), k), box.Y0() - ScaleOnAxis(y, lower(y), k),
                 box.Z0() - ScaleOnAxis(z, lower(z), k)};
    // A series of n values steps across the box's width, each value in the middle of its slot.
    const auto n = static_cast<int16_t>(contents->SeriesList()->CountSeries(group));
    const int32_t values = std::max<int32_t>(MaxNumOfSeriesValues(n, group), 1);
    const double slot = (box.X1() - box.X0()) / values;
    *step = TGVector{slot, 0, 0};
    start->x = box.X0() + slot * 0.5;
    // The lower end of the axis is taken off in advance, so that a scaled value can be added to
    // the start directly: with a lower end of 10, a value of 30 lands 20 above the bottom of the
    // box.
    start->y = box.Y0() - ScaleOnAxis(y, lower(y), k);
    if (stepZ) {
        // Rows share the depth as slots share the width: a depth of 90 with 3 series gives rows of
        // 30, centred at 15, 45 and 75 from the back.
        const double row = (box.Z1() - box.Z0()) / std::max<int16_t>(n, 1);
        *stepZ = TGVector{0, 0, row};
        start->z = box.Z0() + row * 0.5;
    }
}

void CGXYZ::DisplayWall(CGFocus* focus, int wall, uint16_t what) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache || !InWalls(wall)) return;
    if (what & kCgWallDrawGrid) WallGrid(focus, wall, kGridDraw, 0, kGridMajor | kGridMinor);
    if (!(what & kCgWallDrawFill)) return;
    TGQuader& box = cache->box;
    box.CalcTGVectors();
    const uint8_t* c = kWallCorners[wall - 1];
    // The frame needs the wall's own line style, so the focus's current one is kept and put back;
    // otherwise what is drawn next would take the style of the wall.
    const int16_t line = focus->LineColor();
    focus->SetLineColor(wallLines[wall - 1]);
    focus->Draw3DBox(wallFills[wall - 1], kWallDrawFlags, box.Get(c[0]), box.Get(c[1]),
                     box.Get(c[2]), box.Get(c[3]), kWallBoxFlags, nullptr);
    focus->SetLineColor(line);
}

namespace {

// The wall a selection's part code names, 0 for none.
int SelectedWall(const TGShowHilitePB* pb) {
    // Answers 0 for a missing focus, for a part that is no wall and for an index out of range. The
    // two callers go on just with a nonzero wall, which lets them use wall - 1 as an index.
    TGSel sel;
    if (!pb || !pb->chartFocus || !TGSel::From(pb->part, &sel) || sel.part != kPartCgWall) return 0;
    return sel.index >= 1 && sel.index <= kCgWallCount ? sel.index : 0;
}

} // namespace

void CGXYZ::DrawSelHilite(TGShowHilitePB* pb) {
    const int wall = SelectedWall(pb);
    TGViewCache* cache = wall ? pb->chartFocus->ViewCache() : nullptr;
    if (!cache) return;
    TGQuader& box = cache->box;
    box.CalcTGVectors();
    const uint8_t* c = kWallCorners[wall - 1];
    pb->chartFocus->DisplayHiliteSymbolsForRect(pb->hiliteKind, box.Get(c[0]), box.Get(c[1]),
                                                box.Get(c[2]), box.Get(c[3]));
}

void CGXYZ::InvalidateSelHilite(TGShowHilitePB* pb) {
    const int wall = SelectedWall(pb);
    TGViewCache* cache = wall ? pb->chartFocus->ViewCache() : nullptr;
    if (!cache) return;
    TGQuader& box = cache->box;
    box.CalcTGVectors();
    const uint8_t* c = kWallCorners[wall - 1];
    // The corners must be the same, in the same order, as those DrawSelHilite uses, so that the
    // area invalidated is the one where the marks were drawn.
    pb->chartFocus->InvalidateHiliteSymbolsForRect(box.Get(c[0]), box.Get(c[1]), box.Get(c[2]),
                                                   box.Get(c[3]));
}

void CGXYZ::DisplayBack(CGFocus* focus, uint16_t what) {
    DisplayWall(focus, kCgWallBack, what);
}
void CGXYZ::DisplayBottom(CGFocus* focus, uint16_t what) {
    DisplayWall(focus, kCgWallBottom, what);
}
void CGXYZ::DisplayLSide(CGFocus* focus, uint16_t what) {
    DisplayWall(focus, kCgWallLeft, what);
}
void CGXYZ::DisplayRSide(CGFocus* focus, uint16_t what) {
    DisplayWall(focus, kCgWallRight, what);
}
void CGXYZ::DisplayTop(CGFocus* focus, uint16_t what) {
    DisplayWall(focus, kCgWallTop, what);
}
void CGXYZ::DisplayFront(CGFocus* focus, uint16_t what) {
    DisplayWall(focus, kCgWallFront, what);
}

// ---- storing ----

void CGXYZ::FlattenExtra(int16_t phase, void* parameterBlock) {
    CGType::FlattenExtra(phase, parameterBlock);
    // References read from a file may point to something other than an axis. They are sorted out
    // as soon as the fields are read, before the slots are used as axes.
    if (phase == kFlattenReadExtra) {
        DropStoredNonAxes(mainAxes, 3);
        DropStoredNonAxes(overlayAxes, 3);
    }
    if (phase == kFlattenClusterRead) {
        CGContents* contents = Contents();
        CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
        // A stored style number the list does not know becomes 0, the mark for no style. It is not
        // freed, since this chart holds no use of it.
        if (styles)
            for (int w = 0; w < kCgWallCount; ++w)
                for (int16_t* s : {&wallFills[w], &wallLines[w]})
                    if (*s != 0 && !ValidStyle(styles, *s)) *s = 0;
    }
    if (phase == kFlattenTakenOut) ReleaseWallStyles();
}

// ---- the axes: their places, drawing and grids ----

void CGXYZ::CalcScalerAutomatisms(CGFocus* focus) {
    CGContents* contents = Contents();
    if (!focus || !contents) return;
    const bool flatModes = (contents->DisplayFlags() & (kDisplay2D | kDisplay2DDepth)) != 0;
    const uint32_t layoutBit = flatModes ? kScalerAutoLayout2D : kScalerAutoLayout3D;
    // Axes are moved automatically just while they carry the layout bit of the present mode. The
    // two bits are separate, so an axis placed by hand in 3D can still be laid out in 2D.
    auto laidOut = [&](CGScaler* a) {
        return a && a->PositionCount() >= kScalerMaxPositions && (a->Flags() & layoutBit);
    };
    if (!focus->Is3D()) {
        // Position 0: an axis along the bottom (labels below) or along the left (labels to
        // its left); the overlay axes on the far sides.
        auto place = [&](CGScaler* a, bool alongX) {
            if (!a || a->PositionCount() < 1) return;
            uint32_t& f = a->Position(0).flags;
            // An axis that is not laid out keeps its place and ticks; just the side of its labels
            // is set, to match its direction.
            if (!laidOut(a)) {
                f = alongX ? (f & ~kPosFarSide) : (f | kPosFarSide);
                return;
            }
            const bool minorAcross = (f & 0x4000) != 0;
            if (alongX) {
                f = (f & ~0x678u) | 0x107u;
                if (minorAcross) f = (f & ~0x6000u) | 0x1000u;
            } else {
                f = (f & ~0x578u) | 0x4000207u;
                if (minorAcross) f = (f & ~0x5000u) | 0x2000u;
            }
            // The label and title formats repeat the side held in the position's flags.
            // GetScalerPosition reads the formats, so they must be brought into line each time the
            // flags change.
            TGScalerPos& p = a->Position(0);
            const bool far = (f & kPosFarSide) != 0;
            p.labelFormat = static_cast<uint16_t>(far ? p.labelFormat | kFormatFarSide
                                                      : p.labelFormat & ~kFormatFarSide);
            p.titleFormat = static_cast<uint16_t>(far ? p.titleFormat | kFormatFarSide
                                                      : p.titleFormat & ~kFormatFarSide);
            if (f & 0x4000) f = (f & ~0x7000u) | ((f & kPosFarSide) ? 0x2000u : 0x1000u);
        };
        place(mainAxes[0], true);
        place(mainAxes[1], false);
        if (OverlayAxesShown()) {
            // The directions are swapped on purpose of the flag sets: the overlay X at the top
            // needs its labels on the far side, as the main Y does, and the overlay Y on the right
            // needs them on the near side, as the main X does.
            place(overlayAxes[0], false);
            place(overlayAxes[1], true);
        }
        return;
    }
    // In 3D: the edge of each axis by the walls shown, and the wall its texts lie with.
    TGViewCache* cache = focus->ViewCache();
    CGView3DParam* view = focus->ViewParam();
    double length[kCgWallCount + 1] = {};
    // Measures how far each wall's normal leans out of the line of sight, as a squared length.
    // Before the viewpoint is applied, a wall seen face on gives about 0 and one seen edge on
    // about 1. Entry 0 stays 0 for positions that name no wall.
    for (int w = 1; w <= kCgWallCount; ++w) {
        TGVector n;
        GetPlaneVector(&n, static_cast<uint8_t>(w));
        n.SetLength(1.0);
        focus->RotateDot(&n);
        if (view) n.Convert(view->Viewpoint());
        length[w] = n.x * n.x + n.y * n.y;
    }
    auto shown = [&](uint8_t side) { return (shownWalls & side) != 0; };
    auto wallShown = [&](uint8_t wall) {
        return wall >= 1 && wall <= kCgWallCount && shown(kWallSide[wall - 1]);
    };
    for (CGScaler* const* group : {mainAxes, overlayAxes})
        for (int i = 0; i < 3; ++i) {
            CGScaler* a = group[i];
            if (!a || a->PositionCount() < kScalerMaxPositions) continue;
            for (int p = 1; p < kScalerMaxPositions; ++p) {
                TGScalerPos& pos = a->Position(p);
                if (!(pos.flags & 0x80000)) continue;
                pos.flags &= ~0x300000u;
                const uint8_t w1 = pos.direction[0], w2 = pos.direction[1];
                const double la = length[std::min<int>(w1, kCgWallCount)];
                const double lb = length[std::min<int>(w2, kCgWallCount)];
                const bool s1 = wallShown(w1), s2 = wallShown(w2);
                // Chooses which of the edge's two walls the texts lie with. If both or neither are
                // shown, the one facing the viewer more squarely wins. A shown wall beats a hidden
                // one up to four times its figure: against 0.2, a shown first wall wins at 0.5 but
                // loses at 0.9, as the limit is 0.8. Since the figures are squares, four here is a
                // factor of two in length.
                bool first;
                if (s1 == s2)
                    first = la <= lb;
                else if (s1)
                    first = la <= 4 * lb;
                else
                    first = !(4 * la >= lb);
                pos.flags |= first ? 0x100000u : 0x200000u;
            }
        }
    const bool front = shown(kCgSideFront), back = shown(kCgSideBack), left = shown(kCgSideLeft),
               right = shown(kCgSideRight), top = shown(kCgSideTop), bottom = shown(kCgSideBottom);
    // Takes the first edge of which exactly one of the two walls is shown, that is, an edge on the
    // outline of the box, where texts do not run over a wall. The four positions are cleared
    // first, so the axis is drawn at one edge at most, and at none if no rule fits.
    auto choose = [&](CGScaler* a, const bool rules[4][2], const int places[4]) {
        if (!laidOut(a)) return;
        for (int p = 1; p < kScalerMaxPositions; ++p)
            a->Position(p).flags &= ~0x47Fu;
        for (int r = 0; r < 4; ++r)
            if (rules[r][0] != rules[r][1]) {
                a->Position(places[r]).flags |= 0x407u;
                return;
            }
    };
    // Marks each of the four positions separately, and also on axes that are not laid out
    // automatically. Entry 0 of the sets is a filler.
    auto other = [&](CGScaler* a, const bool sets[5]) {
        if (!a || a->PositionCount() < kScalerMaxPositions) return;
        for (int p = 1; p < kScalerMaxPositions; ++p) {
            uint32_t& f = a->Position(p).flags;
            f = sets[p] ? (f | kPosOffsetsOther) : (f & ~kPosOffsetsOther);
        }
    };
    if (CGScaler* z = mainAxes[2]) {
        // The order of the rules is the order of preference. With bottom, back and left shown,
        // bottom and right already differ, so Z goes to position 2, the bottom right edge.
        const bool rules[4][2] = {{bottom, right}, {bottom, left}, {right, top}, {left, top}};
        const int places[4] = {2, 1, 3, 4};
        choose(z, rules, places);
        const bool sets[5] = {false, !bottom, bottom, !top, top};
        other(z, sets);
    }
    {
        // Y tries the left edges first, the front one before the back one, and then the right
        // ones. With back, left and bottom shown it stands at position 2, the front left edge.
        const bool rules[4][2] = {{front, left}, {left, back}, {front, right}, {back, right}};
        const int places[4] = {2, 1, 3, 4};
        choose(mainAxes[1], rules, places);
        const bool sets[5] = {false, back, !front, front, !back};
        other(mainAxes[1], sets);
    }
    {
        // X tries the bottom edges first and the top ones after them. With back, left and bottom
        // shown it gets position 4, the bottom front edge.
        const bool rules[4][2] = {{bottom, front}, {bottom, back}, {front, top}, {back, top}};
        const int places[4] = {4, 1, 3, 2};
        choose(mainAxes[0], rules, places);
        const bool sets[5] = {false, bottom, !bottom, bottom, !bottom};
        other(mainAxes[0], sets);
    }
    (void)cache;
}

void CGXYZ::GetScalerPosition(CGFocus* focus, CGScaler* axis, TGVector* start, TGVector* end,
                              int16_t n, TGVector* side1, TGVector* side2) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache || !axis || n < 0 || n >= kScalerMaxPositions || !start || !end) return;
    const uint32_t k = cache->ViewKey();
    TGQuader& box = cache->box;
    box.CalcTGVectors();
    const TGScalerPos& pos = axis->Position(n);
    // A position without stored corners falls back to 4 and 8, the bottom front edge.
    const uint8_t c0 = pos.geometry[0] ? pos.geometry[0] : 4;
    const uint8_t c1 = pos.geometry[1] ? pos.geometry[1] : 8;
    uint8_t reference = c0;
    const bool isX = axis == mainAxes[0] || axis == overlayAxes[0];
    const bool isY = axis == mainAxes[1] || axis == overlayAxes[1];
    const bool overlay = axis == overlayAxes[0] || axis == overlayAxes[1];
    if (focus->Is3D() || n != 0) {
        *start = box.Get(c0);
        *end = box.Get(c1);
    } else {
        reference = 4;
        *start = box.GetFront(c0);
        *end = box.GetFront(c1);
        // Onto the line where the other axis crosses it.
        CGScaler* y = overlay ? overlayAxes[1] : mainAxes[1];
        CGScaler* x = overlay ? overlayAxes[0] : mainAxes[0];
        // Position 0 of a flat chart follows the crossing point: with a box from 0, a Y axis
        // starting at 10 and a cut at 30, the X axis lies at height 20. Each group uses its own
        // partner axis, so the overlay axes cross each other and not the main ones.
        if (isX && y) start->y = end->y = box.Y0() - y->ScaleLower(k) + y->OtherScalerCutsAt(k);
        if (isY && x) start->x = end->x = box.X0() - x->ScaleLower(k) + x->OtherScalerCutsAt(k);
    }
    CGContents* contents = Contents();
    const bool flatModes = contents && (contents->DisplayFlags() & (kDisplay2D | kDisplay2DDepth));
    auto side = [&](TGVector* out, uint16_t format) {
        if (!out) return;
        if (flatModes && n == 0) {
            // The axis line may lie inside the box while its texts stay at the edge. The vector
            // leads from the line back to the corner, so texts do not wander into the chart when
            // the axes cross in the middle.
            out->Dif(box.Get(reference), *start);
            // The overlay axes' texts lie on the far side of the box.
            if (overlay && (format & 0x6) == kFormatFarSide) {
                if (isX) out->y += box.Y1() - box.Y0();
                if (isY) out->x += box.X1() - box.X0();
            }
        } else {
            out->Dif(box.Get(c0), *start);
        }
    };
    side(side1, pos.labelFormat);
    if (side2) {
        // Labels and title on the same side share one vector; the title's is worked out separately
        // just when its side bits differ.
        if (side1 && (pos.labelFormat & 0x6) == (pos.titleFormat & 0x6))
            *side2 = *side1;
        else
            side(side2, pos.titleFormat);
    }
}

void CGXYZ::DisplayTicks(CGFocus* focus, uint16_t part) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache) return;
    const uint32_t k = cache->ViewKey();
    for (int i = 1; i <= 3; ++i) {
        CGScaler* axis = Axis(i);
        if (!axis || axis->PositionCount() < 1) continue;
        if (!focus->Is3D()) focus->ForgetLastText();
        if (axis->DrawCompleteAxes(focus, 0, nullptr, nullptr, part)) continue;
        // An axis that made no layout: its texts do not fit, fewer ticks next time (not on a
        // category axis along x or z).
        if (i != 2 && (axis->Flags() & kScalerTextLabels)) continue;
        // Takes effect in the next layout, not in this drawing. The smaller of the two counts is
        // kept, so an axis that already has fewer than five ticks does not gain any.
        if (axis->Position(0).flags & kPosBesideLine)
            axis->SetMaxNumOfTicks(k, std::min(axis->MaxNumOfTicks(k), kTicksWhenCrowded));
    }
}

void CGXYZ::WallGrid(CGFocus* focus, int wall, uint16_t mode, uint8_t onlyAxis, uint8_t gridBits) {
    if (!InWalls(wall)) return;
    const TWallGrid& g = kWallGrids[wall - 1];
    uint8_t lines[3];
    for (int i = 0; i < 3; ++i) {
        // The bits that place the line ends are kept and just the major and minor bits are
        // filtered: 0x37 with major lines alone becomes 0x27. An axis number of 0 stands for all
        // three axes; any other blanks the lines of the rest.
        lines[i] = static_cast<uint8_t>((g.lines[i] & ~(kGridMajor | kGridMinor)) |
                                        (g.lines[i] & gridBits));
        if (onlyAxis && onlyAxis != i + 1) lines[i] = 0;
    }
    DrawWallGrid(focus, lines[0], lines[1], lines[2], g.positions[0], g.positions[1],
                 g.positions[2], mode);
}

void CGXYZ::DrawWallGrid(CGFocus* focus, uint8_t xLines, uint8_t yLines, uint8_t zLines,
                         int16_t xPosition, int16_t yPosition, int16_t zPosition, uint16_t mode) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache) return;
    const uint32_t k = cache->ViewKey();
    TGQuader& box = cache->box;
    box.CalcTGVectors();
    const double x0 = box.X0(), x1 = box.X1(), y0 = box.Y0(), y1 = box.Y1(), z0 = box.Z0(),
                 z1 = box.Z1(), ox = box.OffsetX(), oy = box.OffsetY();
    const bool threeD = focus->Is3D();
    // Gives the two ends of the grid line at distance t along its axis. Ends on the back face get
    // the box's offset, which draws the depth of a flat chart; Z lines have none, since they are
    // skipped outside 3D.
    auto ends = [&](int axis, uint8_t b, double t, TGVector* e1, TGVector* e2) {
        if (axis == 0) {
            *e1 = (b & 0x4) ? TGVector{x0 + ox + t, ((b & 0x8) ? y1 : y0) + oy, z0}
                            : TGVector{x0 + t, (b & 0x8) ? y1 : y0, z1};
            *e2 = (b & 0x1) ? TGVector{x0 + ox + t, ((b & 0x2) ? y1 : y0) + oy, z0}
                            : TGVector{x0 + t, (b & 0x2) ? y1 : y0, z1};
        } else if (axis == 1) {
            *e1 = (b & 0x4) ? TGVector{((b & 0x8) ? x1 : x0) + ox, y0 + oy + t, z0}
                            : TGVector{(b & 0x8) ? x1 : x0, y0 + t, z1};
            *e2 = (b & 0x1) ? TGVector{((b & 0x2) ? x1 : x0) + ox, y0 + oy + t, z0}
                            : TGVector{(b & 0x2) ? x1 : x0, y0 + t, z1};
        } else {
            *e1 = TGVector{(b & 0x8) ? x1 : x0, (b & 0x4) ? y1 : y0, z0 + t};
            *e2 = TGVector{(b & 0x2) ? x1 : x0, (b & 0x1) ? y1 : y0, z0 + t};
        }
    };
    const uint8_t lines[3] = {xLines, yLines, zLines};
    const int16_t places[3] = {xPosition, yPosition, zPosition};
    // Counts just when kGridDraw is off. Kind 2 invalidates the selection marks instead of drawing
    // them, and it is what remains when neither 0x200 nor 0x400 is set.
    const uint8_t kind = (mode & 0x200) ? 8 : (mode & 0x400) ? 4 : 2;
    // Minor lines come first, so that the major ones lie over them where both fall on the same
    // place.
    for (const bool major : {false, true}) {
        for (int i = 0; i < 3; ++i) {
            CGScaler* axis = Axis(i + 1);
            const uint8_t want = major ? kGridMajor : kGridMinor;
            if (!axis || !axis->Scaling() || !(lines[i] & want) || places[i] == 0) continue;
            if (i == 2 && !threeD) continue;
            if (axis->PositionCount() <= (threeD ? places[i] : 0)) continue;
            const uint32_t f = axis->Position(threeD ? places[i] : 0).flags;
            const uint32_t need =
                threeD ? (major ? 0x8000u : 0x20000u) : (major ? 0x18000u : 0x60000u);
            if ((f & need) != need) continue;
            CGScaling* scaling = axis->Scaling();
            int32_t first = 0, last = 0;
            if (major)
                scaling->GetMajorStartEnd(&first, &last, k);
            else
                scaling->GetMinorStartEnd(&first, &last, k);
            // The lines drawn next are tied to this axis and grid kind, so a hit on one of them
            // selects that grid. Once something has been hit the target is left alone, or a later
            // grid would take over the earlier hit.
            if (focus->HitTesting() && focus->UnderlyingFocus()) {
                TempRef<Sorvex::IFocusHitTest> hits;
                if (hits.AcquireFrom(focus->UnderlyingFocus(), Sorvex::kIID_IFocusHitTest) &&
                    !hits->HasHit()) {
                    const TGSel sel{major ? kAxisPartMajorGrid : kAxisPartMinorGrid, 0,
                                    static_cast<int16_t>(threeD ? places[i] : 0), 0};
                    TValue* code = sel.NewValue();
                    TToken token(axis, code);
                    // The reference from NewValue is given back once the token has been built with
                    // the code.
                    code->Release();
                    hits->SetHitTarget(&token, 1, 1);
                }
            }
            const int16_t style = major ? axis->MajorGridStyle() : axis->MinorGridStyle();
            double t = 0;
            // The scaling ends the loop by answering false; the count stops it at 4000 lines if a
            // tiny step would produce far more.
            for (int32_t n = first, count = 0; count < kMostGridLines; ++n, ++count) {
                const bool more = major ? scaling->CalcMajorGridStep(&t, n, k)
                                        : scaling->CalcMinorGridStep(&t, n, k);
                if (!more) break;
                TGVector e1, e2;
                ends(i, lines[i], t, &e1, &e2);
                if (mode & kGridDraw) {
                    focus->Draw3DLine(style, e1, e2);
                } else if (n == first + 1 || n == last - 1) {
                    if (kind == 2)
                        focus->InvalidateHiliteSymbolsForLine(e1, e2, 15);
                    else
                        focus->DisplayHiliteSymbolsForLine(kind, e1, e2, 15);
                }
            }
            // The target is taken back after the last line, so that whatever is drawn next is not
            // reported as this grid.
            if (focus->HitTesting() && focus->UnderlyingFocus()) {
                TempRef<Sorvex::IFocusHitTest> hits;
                if (hits.AcquireFrom(focus->UnderlyingFocus(), Sorvex::kIID_IFocusHitTest) &&
                    !hits->HasHit())
                    hits->SetHitTarget(nullptr, 0, 0);
            }
        }
    }
}

void CGXYZ::DrawGridSelHilite(CGFocus* focus, CGScaler* axis, uint16_t how, int16_t position) {
    if (!focus || !axis || position < 0 || position >= axis->PositionCount()) return;
    const int which = axis == mainAxes[0] || axis == overlayAxes[0]   ? 1
                      : axis == mainAxes[1] || axis == overlayAxes[1] ? 2
                      : axis == mainAxes[2] || axis == overlayAxes[2] ? 3
                                                                      : 0;
    if (which == 0) return;
    // WallGrid draws with the current axes, so the given axis has to take its slot for the call,
    // as it may belong to the other group. The old axis gets a reference of its own meanwhile, in
    // case the slot held the last one.
    CGScaler* saved = Axis(which);
    if (saved) saved->AddRef();
    SetAxis(which, axis);
    const uint8_t bits = static_cast<uint8_t>(((how & kGridHiliteMajor) ? kGridMajor : 0) |
                                              ((how & kGridHiliteMinor) ? kGridMinor : 0));
    // In the flat modes the grids lie on the back wall.
    const int wall = focus->Is3D() ? axis->Position(position).direction[1] : kCgWallBack;
    try {
        WallGrid(focus, wall, how, static_cast<uint8_t>(which), bits);
    } catch (...) {
        // The slot is restored on failure too; otherwise the rest of the drawing would go on with
        // an axis of the wrong group.
        SetAxis(which, saved);
        if (saved) saved->Release();
        throw;
    }
    SetAxis(which, saved);
    if (saved) saved->Release();
}

void CGXYZ::InvalidateGridSelHilite(CGFocus* focus, CGScaler* axis, uint16_t how,
                                    int16_t position) {
    // Clearing 0x100, 0x200 and 0x400 leaves neither drawing nor a mark kind, so DrawWallGrid
    // falls to kind 2 and invalidates. The major and minor bits remain, and the same lines are
    // visited as when the marks were drawn.
    DrawGridSelHilite(focus, axis, static_cast<uint16_t>(how & ~0x700u), position);
}
