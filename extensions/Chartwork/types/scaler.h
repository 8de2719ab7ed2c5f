// CGScaler: an axis of a chart, a selectable chart object. It owns its scaling (CGScaling),
// keeps the user's settings (fixed or automatic range and steps, tick marks, label and title
// placement, styles, number format), up to five drawing positions, and a computed state
// (TGScaler) per view that shows the chart. The value lists also ask it what kind of values it
// measures, its number acceptance and the stack totals per value index.
#pragma once

#include "extensions/Chartwork/model/sel_object.h"

#include <cstdint>
#include <map>
#include <vector>

class CGContainer;
class CGContents;
class CGFocus;
class CGScaling;
class CGValueList;
class TGTicksAndText;
class TGViewCache;
struct TGVector;

constexpr uint32_t kCGScalerClassTag = 0x16AA842;
constexpr uint32_t kTGScalerTag = 0x16CE840;
constexpr uint32_t kTGScalerPosTag = 0x16D0840;

// Axis flags.
constexpr uint32_t kScalerMaxAuto = 0x1;
constexpr uint32_t kScalerMinAuto = 0x2;
constexpr uint32_t kScalerStepAuto = 0x8;
constexpr uint32_t kScalerMinorAuto = 0x10;
constexpr uint32_t kScalerStacked = 0x20;
constexpr uint32_t kScalerStacked100 = 0x40;
constexpr uint32_t kScalerReversed = 0x80;
constexpr uint32_t kScalerFormatAuto = 0x100;
constexpr uint32_t kScalerFormatInOut = 0x200;
constexpr uint32_t kScalerZeroBaseCrossing = 0x400;
constexpr uint32_t kScalerPercent = 0x1000;
constexpr uint32_t kScalerClusterStacked = 0x100000;
constexpr uint32_t kScalerIncludeZero = 0x400000;
constexpr uint32_t kScalerSecondAxis = 0x800000;
constexpr uint32_t kScalerValueAxis = 0x2000000;
constexpr uint32_t kScalerCategoryAxis = 0x4000000;
constexpr uint32_t kScalerLabelsBetween = 0x8000000;
constexpr uint32_t kScalerSeriesNames = 0x10000000;
constexpr uint32_t kScalerNumberLabels = 0x40000000;
constexpr uint32_t kScalerTextLabels = 0x80000000;
constexpr uint32_t kScalerAutoLayout2D = 0x1000000;
constexpr uint32_t kScalerAutoLayout3D = 0x20000000;
constexpr uint32_t kScalerRangeFixed = 0x8000;
constexpr uint32_t kScalerCrossingModes = 0xF0000;
constexpr uint32_t kScalerCrossAtZero = 0x10000;
constexpr uint32_t kScalerCrossAtMinimum = 0x20000;
constexpr uint32_t kScalerCrossAtMaximum = 0x40000;
constexpr uint32_t kScalerCrossAtValue = 0x80000;
// What SetScaling turns on: automatic step, minor ticks and number format.
constexpr uint32_t kScalerNewScalingFlags = 0x118;
// The flags a new axis starts with (a second, overlay, axis with its own).
constexpr uint32_t kScalerInitFlags = 0x2141041F;
constexpr uint32_t kScalerInitSecondFlags = 0x21C1001F;

// Scaling flags.
constexpr uint16_t kScalingTimeRanges = 0x0400;
constexpr uint16_t kScalingTimePoints = 0x0800;

// The axis's refusals: the property needs another kind of axis or chart; no scaling may be
// chosen; a bound would cross the other, fixed one; a tag no converter knows; the chart type
// fixes the range.
constexpr int32_t kStatusAxisNotHere = static_cast<int32_t>(0x816C2018);
constexpr int32_t kStatusAxisNoScaling = static_cast<int32_t>(0x816C2028);
constexpr int32_t kStatusAxisRangeCrossed = static_cast<int32_t>(0x816AA818);
constexpr int32_t kStatusAxisUnknownTag = static_cast<int32_t>(0x8007D118);
constexpr int32_t kStatusAxisFixedRange = static_cast<int32_t>(0x8003C078);

// The axis properties.
constexpr uint32_t kPropAxisStepAuto = 0x16AA81A;
constexpr uint32_t kPropAxisStep = 0x16AA82A;
constexpr uint32_t kPropAxisMinorAuto = 0x16AA83A;
constexpr uint32_t kPropAxisMinorCount = 0x16AA84A;
constexpr uint32_t kPropAxisMinAuto = 0x16AA85A;
constexpr uint32_t kPropAxisMaxAuto = 0x16AA86A;
constexpr uint32_t kPropAxisMinimum = 0x16AA87A;
constexpr uint32_t kPropAxisMaximum = 0x16AA88A;
constexpr uint32_t kPropAxisMinorGrid = 0x16AA96A;
constexpr uint32_t kPropAxisMajorGrid = 0x16AA97A;
constexpr uint32_t kPropAxisStacked = 0x16AA98A;
constexpr uint32_t kPropAxisStacked100 = 0x16AA9BA;
// The column spacing of a category axis: the gap between clusters of columns and the overlap
// of neighbouring columns, relative values (1.0 = a column's width).
constexpr uint32_t kPropAxisClusterGap = 0x16AA99A;
constexpr uint32_t kPropAxisColumnOverlap = 0x16AA9AA;
constexpr uint32_t kTypeCgRelative = 0xB6000;
constexpr int32_t kCgMaxClusterGap = 0x20000;
constexpr int32_t kCgMaxColumnOverlap = 0x10000;
// Axes that space their columns.
constexpr uint32_t kScalerSpacesColumns = 0x94000000;
constexpr uint32_t kPropAxisCrossing = 0x16AA9CA;
constexpr uint32_t kPropAxisCrossingValue = 0x16AA9DA;
constexpr uint32_t kPropAxisLabelPlace = 0x16AA9EA;
constexpr uint32_t kPropAxisTitlePlace = 0x16AA9FA;
constexpr uint32_t kPropAxisAxisShown = 0x16AAA0A;
// Outside the flat modes: the labels and the title of a position are shown.
constexpr uint32_t kPropAxisLabelsShown = 0x16AAA1A;
constexpr uint32_t kPropAxisTitleShown = 0x16AAA2A;
constexpr uint32_t kPropAxisMajorTicksA = 0x16AAA5A;
constexpr uint32_t kPropAxisMajorTicksB = 0x16AAA6A;
constexpr uint32_t kPropAxisMinorTicksA = 0x16AAA9A;
constexpr uint32_t kPropAxisMinorTicksB = 0x16AAAAA;
constexpr uint32_t kPropAxisLabelInterval = 0x16AAB2A;
constexpr uint32_t kPropAxisReversed = 0x16AAB3A;
constexpr uint32_t kPropAxisAutoLayout = 0x16AAB4A;
constexpr uint32_t kPropAxisScaling = 0x16B59DA;
constexpr uint32_t kPropAxisScalingToo = 0x16B59EA;
constexpr uint32_t kPropAxisClassTag = 0x16C188A;
constexpr uint32_t kPropAxisMajorUnit = 0x16D301A;
constexpr uint32_t kPropAxisMinorUnit = 0x16D302A;
constexpr uint32_t kPropAxisMajorCount = 0x16D303A;
constexpr uint32_t kPropAxisMinorUnitCount = 0x16D304A;
// On flat category charts: the zero base of the value axis is its crossing point (two tags).
constexpr uint32_t kPropAxisZeroBaseCrossing = 0x16AACBA;
constexpr uint32_t kPropAxisZeroBaseCrossingToo = 0x16AACDA;

// Position flags.
constexpr uint32_t kPosAxisLine = 0x1;
constexpr uint32_t kPosLabelsShown = 0x2;
constexpr uint32_t kPosTitleShown = 0x4;
constexpr uint32_t kPosOffsetsOther = 0x8;
constexpr uint32_t kPosSuppress = 0x10;
constexpr uint32_t kPosNoFirstLabel = 0x20;
constexpr uint32_t kPosNoLastLabel = 0x40;
constexpr uint32_t kPosNoWall = 0x80;
constexpr uint32_t kPosMajorTicks = 0x700;
constexpr uint32_t kPosMinorTicks = 0x7000;
constexpr uint32_t kPosMajorGrid = 0x18000;
constexpr uint32_t kPosMinorGrid = 0x60000;
// Anything at all drawn at a position, and anything beside its line.
constexpr uint32_t kPosDrawn = 0x7707;
constexpr uint32_t kPosBesideLine = 0x7706;

// Axis part codes.
constexpr uint32_t kAxisPartText = 0x16A808A;
constexpr uint32_t kAxisPartLine = 0x16AAB9A;
constexpr uint32_t kAxisPartMajorGrid = 0x16AAB6A;
constexpr uint32_t kAxisPartMinorGrid = 0x16AAB8A;
// Sub-indexes of the text part: all labels, the title.
constexpr int16_t kAxisSubLabels = -3;
constexpr int16_t kAxisSubTitle = -4;

// Drawing modes of DrawCompleteAxes: positions on no shown wall only, or on one only; no
// axis line; labels or title suppressed in a hit or highlight pass.
constexpr uint16_t kAxesOnNoWall = 0x10;
constexpr uint16_t kAxesOnWall = 0x20;
constexpr uint16_t kAxesNoLine = 0x04;
constexpr uint16_t kAxesNoLabels = 0x02;
constexpr uint16_t kAxesNoTitle = 0x01;

// The number of drawing positions an axis has room for.
constexpr int16_t kScalerMaxPositions = 5;

// The computed (or user-fixed) state of an axis for one view: 74 bytes as stored.
struct TGScaler {
    double lower = 0.0;
    double upper = 1.0;
    double scale = 1.0;
    double majorStep = 1.0;
    int32_t firstMajor = 0;
    int32_t lastMajor = 0;
    int32_t firstMinor = 0;
    int32_t lastMinor = 0;
    int16_t minorPerMajor = 1;
    int16_t majorLimit = 25;
    int16_t minorLimit = 250;
    uint16_t labelOrientation[kScalerMaxPositions] = {};
    uint16_t titleOrientation[kScalerMaxPositions] = {};

    static void RegisterClass();
    void SetLabelOrientation(int index, int32_t angle);
    void SetTitleOrientation(int index, int32_t angle);
};

// One drawing position of an axis: 12 bytes as stored.
struct TGScalerPos {
    uint8_t geometry[2] = {};
    uint8_t direction[2] = {};
    uint32_t flags = 0;
    uint16_t labelFormat = 0;
    uint16_t titleFormat = 0;

    static void RegisterClass();
};

class CGScaler : public CGSelObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // An axis of the values of a kind (0x16B482A the y values, 0x16B601A the categories, ...)
    // under its key in the contents' axis dictionary (0x16B581A the main x axis, ...).
    CGScaler(const CObject* owner, CGContents* contents, uint32_t axisKind, uint32_t axisKey);
    // An axis with its flags and acceptance given, not yet set up (no scaling).
    CGScaler(CGContents* contents, uint32_t axisKind, uint32_t flags, uint16_t acceptance);
    CGScaler(const RItem& item, TClassInstanceSize size);
    ~CGScaler() override;

    // A linear scaling on a first axis.
    void Init() override;
    // The settings of a new axis with a scaling of the class; `second` for an overlay axis.
    virtual void ScalerInit(uint32_t scalingClass, bool second);
    // Switches to a scaling of the class (nothing when it already has one): automatic step,
    // minor ticks and number format again. A class without a constructor throws 0x80050818.
    void SetScaling(uint32_t scalingClass);
    // Makes the scaling fit the kind of values the axis shows (numbers, dates, times).
    void ValidateScaling();
    CGScaling* Scaling() const { return scaling; }

    uint32_t AxisKind() const { return axisKind; }
    void SetAxisKind(uint32_t kind) { axisKind = kind; }
    uint32_t Flags() const { return flags; }
    void SetFlags(uint32_t f) { flags = f; }
    uint16_t Acceptance() const { return acceptance; }
    void SetAcceptance(uint16_t a) { acceptance = a; }
    // Sets the high byte of the acceptance and keeps the low one.
    void SetNumAccept(uint16_t a);
    uint16_t ScalingFlags() const;
    void SetScalingFlags(uint16_t f);

    // A value axis with stacked values, outside the full three-dimensional display mode.
    bool Stacks() const;
    bool Stacks100() const;
    bool IsSecondAxis() const { return (flags & kScalerSecondAxis) != 0; }
    bool IsCategoryAxis() const { return (flags & kScalerCategoryAxis) != 0; }
    bool IsReversed() const { return (flags & kScalerReversed) != 0; }

    // The stack totals: the sum of the accepted values of the group's series at each index.
    bool HasStack() const { return stackMade; }
    void SetStack(int group, bool force);
    // The total at j (1-based), 0 past the end.
    double GetSumValue(int32_t j) const;

    // The key under which the contents' axis dictionary holds the axis.
    uint32_t AxisKey() const { return axisKey; }
    void SetAxisKey(uint32_t key) { axisKey = key; }
    // Something besides the axis dictionary holds the axis: a chart type shows it.
    bool CurrentlyUsed() const { return RefCount() > 1; }

    // The other axis of the chart type, when it has one.
    CGScaler* GetOtherAxis() const { return otherAxis; }
    void SetOtherAxis(CGScaler* other) { otherAxis = other; }

    // ---- settings ----
    int32_t ClusterGap() const { return clusterGap; }
    int32_t ColumnOverlap() const { return columnOverlap; }
    // Both 16.16 fractions of a bar width.
    void SetClusterGap(int32_t gap) { clusterGap = gap; }
    void SetColumnOverlap(int32_t overlap) { columnOverlap = overlap; }
    int16_t LabelInterval() const { return labelInterval; }
    int32_t TitlePart() const { return titlePart; }
    int32_t TitleFormula() const { return titleFormula; }
    int16_t TextStyle() const { return textStyle; }
    // Takes a use of the new text style of the labels and title (one of the chart's document),
    // then gives the old one back.
    void SetTextStyle(int16_t style);
    int16_t NumberFormat() const { return numberFormat; }
    // A number format of the user's: the format is no longer the automatic one.
    void SetNumberFormat(int16_t format) {
        numberFormat = format;
        flags &= ~kScalerFormatAuto;
    }
    int16_t AxisStyle() const { return axisStyle; }
    int16_t MajorGridStyle() const { return majorGridStyle; }
    int16_t MinorGridStyle() const { return minorGridStyle; }
    int16_t LabelBackStyle() const { return labelBackStyle; }
    int16_t TitleBackStyle() const { return titleBackStyle; }
    double IdealUpper() const { return idealUpper; }
    double IdealLower() const { return idealLower; }
    double CrossingValue() const { return crossingValue; }
    uint32_t CollisionBit() const { return collisionBit; }
    // Each takes a use of the new draw style before it gives back that of the old.
    void SetAxisColor(int16_t style);
    void SetMajorGridColor(int16_t style);
    void SetMinorGridColor(int16_t style);
    void SetTextBackColor(int16_t style);
    void SetTitleBackColor(int16_t style);

    // The style of a part (line colours, label or title background) with its slot.
    int16_t GetColor(const TValue* partCode, int16_t** slot, uint8_t* colourFlags) override;
    void SetColor(int16_t style, uint8_t colourFlags, const TValue* partCode) override;

    // The category names of a category axis (the second list on an overlay axis), else null.
    CGValueList* GetCategoryValueList();
    // The number format kind the labels want: percent on an axis stacked to 100 %.
    uint32_t DesiredPicFormatKind() const;

    // The title formula (tag 0x7D01A) and, on a category axis, the formulas of the category
    // lists (0x16B601A, 0x16B603A), which the lists keep. Setting formula 0 gives the link's
    // reference entry back (and empties a category list).
    int32_t GetFormula(uint32_t tag) override;
    void SetFormula(uint32_t tag, int32_t formula) override;
    // A formula's result: the title's text (made when there is none; an error or a list shows
    // as its error text), or a category list's values.
    int32_t SetFormulaValue(uint32_t tag, const TValue* value, TCalcValueInfo* info) override;
    // Removes the title formula from the chart's formula links.
    void DeleteFormula();

    // ---- drawing positions ----
    int16_t PositionCount() const { return positionCount; }
    const TGScalerPos& Position(int index) const { return positions[index]; }
    TGScalerPos& Position(int index) { return positions[index]; }
    // Uses `count` positions (at most five; new ones start as an axis's positions do).
    void PrepareScalerForPositions(uint16_t count, uint32_t collision);
    void PreparePositions(uint8_t g0, uint8_t g1, uint8_t d2, uint8_t d3, uint16_t position);

    // ---- the computed state per view ----
    TGScaler& State() { return state; }
    const TGScaler& State() const { return state; }
    uint32_t CurrentViewKey() const { return currentKey; }
    // Makes the key's state current (the user-fixed parts stay as they are).
    bool ValidateForCache(uint32_t key);
    // The state of the key, made current first.
    TGScaler& StateFor(uint32_t key);
    double GetLower(uint32_t key);
    double GetUpper(uint32_t key);
    double GetScale(uint32_t key);
    double GetGridStep(uint32_t key);
    int16_t GetNumOfMinorTicks(uint32_t key);
    int16_t MaxNumOfTicks(uint32_t key);
    // Major tick limit = max(n, 2); answers what it stored.
    int16_t SetMaxNumOfTicks(uint32_t key, int16_t n);
    double ScaleLower(uint32_t key);
    double ScaleUpper(uint32_t key);
    // Where the value axis's base line lies for the view: the coordinate of 0, or of the bound
    // nearest to 0 when 0 lies outside the range.
    double GetScalerZeroBase(uint32_t key);
    // Whether the values of several series stand side by side in a category: always when they
    // are not stacked, stacked ones only with the cluster flag in the flat and depth modes.
    bool UseClusterColumnSpacing(bool stacked) const;
    // Hands the data's extremes to the automatic ends and mends an inverted range.
    void SetIdealLowerUpper(const double& lower, const double& upper, TGViewCache* cache,
                            uint32_t key);
    void ResetUpperLower(TGViewCache* cache, uint32_t key);
    // The scaling computes the view's ticks; true when the axis changed.
    bool CalcTicks(TGViewCache* cache, uint32_t key);
    // The length of the view's chart box along the axis (0 without a cache).
    virtual double GetScalerLen(TGViewCache* cache, uint32_t key);
    // The key a cache gives (0 without one), and the clearing of its state flags.
    static uint32_t CacheKey(TGViewCache* cache);
    static void ClearCacheState(TGViewCache* cache, uint16_t stateFlags);

    // Where the other axis crosses this one (as a length along this axis), by the crossing
    // mode; the crossing value is stored for the modes other than at a value.
    double OtherScalerCutsAt(uint32_t key);
    void SetCrossingValue(double v) { crossingValue = v; }
    // Lowers the major tick limit by one while it is above the minimum (at or above it when
    // the range does not span zero); true when it lowered it.
    bool DecrementMaxNumOfTicks(uint32_t key, int16_t minimum);
    // The tick limits from the room the labels have in the cache's rectangle.
    void CalcOptimalMaxNumOfTicks(TGViewCache* cache);

    // ---- drawing, selection and properties ----
    // The axis line of the position, from the chart type; the two further vectors move the
    // labels and the title off the line (dropped where the formats keep them on it).
    virtual void GetScalerPosition(CGFocus* focus, TGVector* start, TGVector* end,
                                   uint16_t position, TGVector* side1, TGVector* side2);
    // The whole axis (line, ticks, labels, title) of every position, as one object group.
    bool DrawCompleteAxes(CGFocus* focus, uint32_t key, const TGVector* start, const TGVector* end,
                          uint16_t mode);
    // The tick-and-label layout of the position for the focus, with one use for the caller
    // (TGTicksAndText::GiveBack); null when the position shows nothing.
    TGTicksAndText* MakeTicksAndText(CGFocus* focus, int16_t position, uint32_t key,
                                     const TGVector* start, const TGVector* end);
    void ClearTicksAndTextCache();
    // How far the position's labels reached beyond the axis when the view of the key last drew
    // them, so that a title drawn without its labels (its selection marks, its edit field)
    // stands beyond them all the same; false when that view has drawn none.
    void RememberLabelReach(int16_t position, uint32_t key, const TGVector& reach);
    bool RememberedLabelReach(int16_t position, uint32_t key, TGVector* reach) const;
    void DrawSelHilite(TGShowHilitePB* pb) override;
    void InvalidateSelHilite(TGShowHilitePB* pb) override;
    void HitHilite(Sorvex::IHiliteService* service, CGContainer* container, TValue* part,
                   CGFocus* focus) override;
    // Edits the axis's title in place, where the chart's plot area draws it.
    void StartEditSession(CView* view, TValue* partCode, IFocus* focus) override;
    // The axis's properties: its scaling's first, then range, steps, ticks, grids, crossing,
    // placement, reversal, the kind of scaling, then its styles and format.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool forUndo) override;
    int32_t ApplyProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Text placement of a position's labels (or title): kind 1 none, 3 to 7 the placements.
    void SetPropAidTextPos(uint8_t kind, uint16_t position, bool labels);
    // The placement kind a position's labels (or title) have.
    uint8_t GetPropAidTextPos(uint16_t position, bool labels) const;

    // ---- storing and copying ----
    CObject* Clone(TClonePB* pb) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

private:
    void CopyInto(CGScaler* copy, TClonePB* pb) const;
    void TransferFrom(CGScaler* source);
    void ExchangeStyle(int16_t* slot, int16_t style);
    // Checks what a read gave: position count, the scaling and its links.
    void CheckStored();

    uint32_t axisKind = 0;
    uint32_t axisKey = 0;
    double stackMin = 0.0;
    double stackMax = 1.0;
    uint32_t flags = 0;
    int32_t clusterGap = 0x8000;
    int32_t columnOverlap = 0;
    int16_t labelInterval = 1;
    int32_t titlePart = 0;
    int32_t titleFormula = 0;
    int16_t textStyle = 0;
    int16_t numberFormat = 0;
    int16_t labelBackStyle = 0;
    int16_t titleBackStyle = 0;
    CGScaling* scaling = nullptr;
    int16_t majorGridStyle = 0;
    int16_t minorGridStyle = 0;
    int16_t axisStyle = 0;
    int16_t positionCount = 0;
    TGScalerPos positions[kScalerMaxPositions];
    double idealUpper = 1.0;
    double idealLower = 0.0;
    double crossingValue = 0.0;
    uint32_t collisionBit = 0;
    TGScaler state;
    uint32_t currentKey = 0;
    uint16_t acceptance = 0;
    // Scaling flags of an axis without a scaling.
    uint16_t scalingFlags = 0;
    // The states of the other views by key (not stored).
    std::map<uint32_t, TGScaler> viewStates;
    bool stackMade = false;
    std::vector<double> totals;
    CGScaler* otherAxis = nullptr;
    TGTicksAndText* ticksAndText = nullptr;
    // The labels' reach at each position, in chart units, for the view that measured it last
    // (not stored).
    struct TLabelReach {
        uint32_t key = 0;
        bool known = false;
        double x = 0, y = 0, z = 0;
    };
    TLabelReach labelReach[kScalerMaxPositions];

    friend class CGScalingLinear;
};

// Marks what the focus draws next as the part of the axis at the position and sub-index, so that
// a hit test names it; and ends the mark when nothing was hit.
void MarkAxisPart(CGFocus* focus, CGScaler* axis, uint32_t part, int16_t position, int16_t sub);
void EndAxisPart(CGFocus* focus);

// Linked category names arrive for the category list `tag` (the main or the overlay one): the
// list (made when missing and `make`) takes them in the text style of the category axis it
// labels, and the series are redrawn. kCgChanged when the list took them, else 0; any other
// tag: 0.
int32_t SetCategoryNames(CGContents* contents, uint32_t tag, const TValue* value, bool make);
