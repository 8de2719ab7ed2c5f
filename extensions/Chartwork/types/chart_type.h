// CGType: the chart type a contents holds (the kind of chart), a selectable chart object and the
// base of every kind. It keeps the type-level settings (tick lengths, label gap, depth shift, the
// option word), the axis slots the kinds fill and the per-category colours; it carries its
// settings across a change of kind through the contents' dictionaries, fits the chart into its
// view as a plain rectangle, answers the value range of an axis over the series, opens the paste
// dialog and gives scripts the chart's series.
//
// TGColorsAndMore: the colours of one category (text style, draw style, colour flags), kept in
// the type's category colour list.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/sel_object.h"

#include <cstdint>

class CDrawStyleList;
class CGDisplayer;
class CGSelection;
class IDropTypes;
struct TActaDropTestResult;
class CFixedList;
class CGScaler;
class CGSeries;
class CGTextValueList;
class CTextStyles;
class CStr;
class CView;
class IFocus;
struct TLayoutPB;
class TGViewCache;

constexpr uint32_t kCGTypeClassTag = 0x16B5842;
constexpr uint32_t kCGCategoryTypeClassTag = 0x16B6042;
constexpr uint32_t kCGPieTypeClassTag = 0x16B6842;
constexpr uint32_t kCGXYTypeClassTag = 0x16BB042;

// The option word. Fills apart: series are told apart by their fill (else by their line).
// Overlay possible: the chart may show an overlay group. Sort in 3D: the series are sorted in
// full 3D too. No sorting: the series keep their order (set while a gallery entry is applied).
// Frozen: the series' formulas are not recalculated; it also asks the axis scalings offered to
// agree in their kind bits. Swapped axes: an XY chart drawn with its axes swapped. The high byte
// is the setting byte, whose low six bits are the label layout of series read from older
// clusters.
constexpr uint16_t kTypeFillsApart = 0x0001;
constexpr uint16_t kTypeOverlayPossible = 0x0002;
constexpr uint16_t kTypeReversedSeries = 0x0008;
constexpr uint16_t kTypeKeptOwn = 0x0010;
constexpr uint16_t kTypeSort3D = 0x0020;
constexpr uint16_t kTypeApplyingGallery = 0x0040;
constexpr uint16_t kTypeFrozen = 0x0080;
constexpr uint16_t kTypeScalingsByKind = kTypeFrozen;
constexpr uint16_t kTypeSwappedAxes = 0x8000;
constexpr uint16_t kTypeDefaultOptions = 0x0100;
// The bits a type keeps as its own when the kind changes.
constexpr uint16_t kTypeOwnOnKindChange = kTypeOverlayPossible | kTypeKeptOwn;

// frameFlags: walls may be chosen.
constexpr uint16_t kTypeFrameWalls = 0x0001;

// Properties of the chart type.
constexpr uint32_t kPropCgTypeFillsApart = 0x16B5B5A;
constexpr uint32_t kDocuPropCgFillsApart = 0x16A88E7;
constexpr uint32_t kPropCgTypeFrozen = 0x14548DA;
constexpr uint32_t kPropCgTypeMajorTick = 0x16AA90A;
constexpr uint32_t kPropCgTypeMinorTick = 0x16AA91A;
constexpr uint32_t kPropCgTypeMinorRatio = 0x16AA93A;
constexpr uint32_t kPropCgTypeLabelGap = 0x16AAC6A;
constexpr uint32_t kPropCgTypeReversed = 0x16B59BA;
constexpr uint32_t kPropCgTypeSort3D = 0x16B59CA;
constexpr uint32_t kPropCgTypeMoveX = 0x16B5A2A;
constexpr uint32_t kPropCgTypeMoveY = 0x16B5A3A;
constexpr uint32_t kPropCgTypeSwapped = 0x16B5ABA;
constexpr uint32_t kPropCgTypeOverlayShown = 0x16B5BFA;
// What a script may take from the chart (a series where one is addressed), the classes it is
// of, and whether the axes may be shifted by a half category (no value).
constexpr uint32_t kPropCgTypeTransferTypes = 0x7D0FA;
constexpr uint32_t kPropCgTypeClassTags = 0x7D14A;
constexpr uint32_t kPropCgTypeAxesShiftable = 0x16AACCA;
// The chart's kind (its class tag) and its display mode tag: the contents changes them.
constexpr uint32_t kPropCgTypeKind = 0x16A883A;
constexpr uint32_t kPropCgTypeDisplayMode = 0x16B5A4A;
// The classes of the elements a script finds in the chart, and the chart's default view.
constexpr uint32_t kPropCgTypeElementClasses = 0x7D15A;
constexpr uint32_t kPropCgTypeDefaultView = 0x16A8FA4;
// The options travel through the dictionary under the reversed-order property.
constexpr uint32_t kDictCgTypeOptions = kPropCgTypeReversed;

// The contents' display flag that forces the full fit of the chart into its view.
constexpr uint16_t kDisplayForceFit = 0x0002;

// The paste dialog: full and short dialog, and their two boolean parameters; step 5 asks
// whether a tag is one of them.
constexpr uint32_t kCgPasteDialogFull = 0x16B5817;
constexpr uint32_t kCgPasteDialogShort = 0x16B5827;
constexpr uint32_t kElemCgPasteFirst = 0x16B5837;
constexpr uint32_t kElemCgPasteSecond = 0x16B5847;
constexpr uint32_t kCgPasteShort = 0x0002;
constexpr uint32_t kCgPasteFirstFlag = 0x0100;
constexpr uint32_t kCgPasteSecondFlag = 0x0200;
constexpr uint32_t kCgPasteKeepA = 0x0020;
constexpr uint32_t kCgPasteKeepB = 0x0400;
// Category and pie charts' question whether the cells hold category names, and its option.
constexpr uint32_t kElemCgPasteCategoryNames = 0x16B5857;
constexpr uint32_t kCgPasteCategoryNamesFlag = 0x0400;

// How a chart fits into its view: the display scale on each axis and the display offsets
// (16.16) that take design units to the view.
struct TGDisplayFit {
    double scaleX = 1.0;
    double scaleY = 1.0;
    Fixed offsetX = 0;
    Fixed offsetY = 0;
};

// A registered structure of the category colour list: 16-bit text style and draw style, and the
// colour flags. It holds one use of each style (of the draw style when it is not negative).
constexpr uint32_t kTGColorsAndMoreTag = 0x16CD840;
struct TGColorsAndMore {
    int16_t textStyle = 0;
    int16_t colour = 0;
    uint16_t flags = 0;

    static void RegisterClass();
    // The colours of a new category of the chart: the series' own colour for the category's
    // value when it has one, else the chart's default line in the automatic colour of the
    // category's place; the series' text style for that value. The record holds one use of each.
    static TGColorsAndMore Make(CGContents* contents, int16_t category, const CGSeries* series);
    int16_t GetColor() const { return colour; }
    // Takes a use of the new draw style, then gives the old one back.
    void SetColor(CDrawStyleList* styles, int16_t style);
    // Takes a use of the new text style, then gives the old one back.
    void SetTextStyle(CTextStyles* styles, int16_t style);
};
static_assert(sizeof(TGColorsAndMore) == 6, "a category's colours are six bytes");
// The colour-flag bits of a category's automatic colour.
constexpr uint16_t kSegmentAutoBits = 0x0C;

// The word a displayer hands to a drop: its low bits draw a dot, a line from the point or the
// series' symbol at the dropped point; in a flat chart with depth its depth bits put the dropped
// point on the front face, midway or on the back face (any other value keeps the point's own).
constexpr uint32_t kDropHowMask = 0x3;
constexpr uint32_t kDropHowDot = 0;
constexpr uint32_t kDropHowLine = 1;
constexpr uint32_t kDropHowSymbol = 2;
constexpr uint32_t kDropDepthMask = 0x30000;
constexpr uint32_t kDropDepthFront = 0;
constexpr uint32_t kDropDepthMiddle = 0x10000;
constexpr uint32_t kDropDepthBack = 0x20000;

// MakeAxisTextMatrix's flag for the title of an axis position (not its labels).
constexpr uint16_t kAxisTextForTitle = 0x08;

class CGType : public CGSelObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A chart type of the kind (its class tag; 0x16B6042 a category chart) on the contents. The
    // kinds pass their own class tag.
    CGType(CGContents* contents, uint32_t kindTag);
    // A chart type on another owner (a cluster's head before it has a contents).
    CGType(const CObject* owner, CGContents* contents, uint32_t kindTag);
    // For reading: the kind makes it by class id and names its tag.
    CGType(const RItem& item, TClassInstanceSize size, uint32_t kindTag);
    ~CGType() override;
    CGType(const CGType&) = delete;
    CGType& operator=(const CGType&) = delete;

    uint32_t KindTag() const { return kindTag; }
    bool IsCategoryChart() const { return kindTag == kCGCategoryTypeClassTag; }
    // Whether the chart type's kind is the class or derives from it (every kind is a CGType).
    bool KindIsA(uint32_t classTag) const;
    bool IsPie() const { return KindIsA(kCGPieTypeClassTag); }
    bool IsXY() const { return KindIsA(kCGXYTypeClassTag); }
    // An XY chart drawn flat whose values stand on a plain base (option 0x8000): a label
    // leaves a value without extent sideways.
    bool IsPlainBaseKind() const;

    uint16_t Options() const { return options; }
    void SetOptions(uint16_t o) { options = o; }
    // The setting byte (the option word's high byte).
    uint8_t SettingByte() const { return static_cast<uint8_t>(options >> 8); }
    // The layout word: bit 0x0002 (0x0001 outside flat 2D) with both bits of 0x0300 lays the
    // clusters out split, the overlay series beside the main ones.
    uint16_t LayoutWord() const { return layoutWord; }
    void SetLayoutWord(uint16_t w) { layoutWord = w; }
    // Option 0x0002 outside full 3D; a category chart besides has overlay series or mode bit
    // 0x8000.
    bool TestDisplayFlags() const;
    void SetSettingByte(uint8_t b) { options = static_cast<uint16_t>((options & 0xFF) | b << 8); }
    Fixed MajorTickLength() const { return majorTickLength; }
    Fixed MinorTickLength() const { return minorTickLength; }
    Fixed MinorTickRatio() const { return minorTickRatio; }
    Fixed LabelGap() const { return labelGap; }
    // How far a pie's value labels stand from their segments: a major tick and the gap after
    // it, as the axes' labels stand from their axes (points).
    Fixed PieLabelDistance() const { return majorTickLength + labelGap; }
    // Makes `name` the label of a category name with its value (or share): the module's
    // pattern 4 of the label patterns, the name for ^0 and the value for ^1.
    static void AddValueLabelName(CStr* name, const CStr* value);
    Fixed MoveX() const { return moveX; }
    Fixed MoveY() const { return moveY; }
    void SetMoves(Fixed x, Fixed y) { moveX = x, moveY = y; }
    int16_t Rotation(int i) const { return i >= 0 && i < 3 ? rotation[i] : 0; }
    // The stored rotation angles (degrees) the chart's 3D view takes when it is read back.
    void SetRotation(int i, int16_t degrees) {
        if (i >= 0 && i < 3) rotation[i] = degrees;
    }
    uint16_t FrameFlags() const { return frameFlags; }
    int16_t ExtraWord() const { return extraWord; }
    // The category-chart stand-in: true while the chart draws its series by category.
    bool DrawsByCategory() const { return drawsByCategory; }
    void SetDrawsByCategory(bool b) { drawsByCategory = b; }

    // Axis slot i (1 to 4), held by the type; setting one takes a reference to it.
    CGScaler* Axis(int slot) const;
    void SetAxis(int slot, CGScaler* axis);
    // The X axes of the main and the overlay group of the category kind (not held).
    CGScaler* mainXAxis = nullptr;
    CGScaler* overlayXAxis = nullptr;

    // The category colours (1-based; null, or a list of TGColorsAndMore).
    CFixedList* CategoryColours() const { return categoryColours; }
    // Takes the list over (the caller's reference); the one held before is given to *old (or
    // released without a place for it).
    void ExchangeCategoryColours(CFixedList* list, CFixedList** old);
    int32_t CountCategoryColours() const;
    bool GetCategoryColour(int32_t category, TGColorsAndMore* out) const;
    void ReplaceCategoryColour(int32_t category, const TGColorsAndMore& colours);
    // Appends one category's colours (the list is made on first need); its index.
    int32_t AddCategoryColour(const TGColorsAndMore& colours);

    // Readies a chart type linked into its contents: default options and settings, and whether
    // series are told apart by their fill as the document's default says.
    void Init() override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool forUndo) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t TokenAccessor(int32_t request, void* params) override;
    // Copying pass: value fields, the category colours and axis slots 1 to 3; the fix-up pass
    // after a copy into another document moves the colours' styles into its lists. Any purpose
    // but a plain copy or a piece of a chart throws 0x80050818.
    CObject* Clone(TClonePB* pb) override;
    // Before writing: the colour list's element type is made known and walls may be chosen;
    // after reading: a colour list that is not of colour elements, or colours naming no style
    // of the document, refuse the cluster; leaving the document gives the colours' styles back.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // Empties the stored axis slots that name no axis.
    static void DropStoredNonAxes(CGScaler** slots, int count);
    // Throws kStatusBadCluster when the category colour list read is not one of colours.
    void CheckStoredColours();
    void HitHilite(Sorvex::IHiliteService*, CGContainer*, TValue*, CGFocus*) override {}

    // A displayer or a data series dragged onto the chart: the first of the drag's types that
    // is one is taken (action 18).
    int32_t DropTest(IDropTypes* drag, TActaDropTestResult* result);

    // Carries the settings across a change of kind: with store into the contents'
    // dictionaries, else taken from them (a value already there wins). Kinds add their own.
    virtual void RegisterCGTypeProperties(bool store);
    // The paste dialog for cells pasted into the chart (steps 1 to 5); whether a dialog is
    // shown (step 5: whether the tag is one of its parameters).
    virtual bool CGOpenPasteDialog(TMessage* message, uint32_t* pasteFlags, int16_t step,
                                   uint32_t tag);
    // The chart's design rectangle in model units (each kind's own; the base: ±100 square).
    virtual TRect GetDispRect(CGFocus* focus);
    // Fits the chart into the view of the cache: the drawing rectangle becomes the graph
    // container's, the margins are cleared, the logical range becomes the design rectangle, and
    // the display scale and offsets fit it into the plot rectangle; unless the contents keeps
    // its plot rectangle the scaled range becomes the graph rectangle.
    virtual void CalcDisplaySize(TGViewCache* cache, TGDisplayFit* fit, bool force);
    // The same fit in the view cache the focus works in (the fit answered when asked for).
    void CalcDisplaySize(CGFocus* focus, bool force, TGDisplayFit* fit = nullptr);
    // Once the view's layout is known (its cache valid), sets the scales and offsets of the
    // focus's view parameters that fit the logical range into the graph rectangle, raising the
    // viewing distance for a deep chart; a special legend view (specialLegend) takes the
    // legend scale of the chart view two levels above it for both axes and no offsets.
    virtual void GetDisplaySize(CGFocus* focus, bool specialLegend);
    // The scale of a special legend view in the chart view `container` (by its size and the
    // most values a series shows; 1 series value is assumed when none has values).
    void CalcBestSpecialLegendViewScale(CView* container, double* scale);
    // In the modes "3DoL" and "3D  " both become the smaller of the two.
    virtual void KeepProportions(double* scaleX, double* scaleY);
    virtual int16_t CountValidSeries(uint16_t set);
    // True for the main group; false for the overlay group.
    virtual bool PrepareForOverlayUnderlay(bool main, CGFocus* focus);
    virtual int16_t NumOfCatsInLegend();
    // A category's legend entry: a symbol in the category's colour, then the category's name
    // (its part of the list) as the legend shows its texts. The size it wants for the layout's
    // width; drawing it into the rectangle. What the small text throws is swallowed (the size
    // then stays as the layout held it).
    virtual void DesiredSizeForCategoryNameInLegend(int16_t category, CGTextValueList* list,
                                                    TLayoutPB* layout);
    virtual void DrawLegendPartForCategoryName(IFocus* focus, int16_t category,
                                               CGTextValueList* list, const TRect& rect);
    virtual bool IsSeriesShownInGraph(int16_t n);
    // The normal of a wall plane (2 bottom, 3 left, 4 right, 5 top, 6 front; else back).
    virtual void GetPlaneVector(TGVector* normal, uint8_t plane);
    // The matrix that lays a text into a wall plane (0: the screen's) in one of its
    // orientations.
    virtual void RotateText2Plane(TGMatrix* m, uint8_t plane, uint8_t orientation);
    // The rotation (into m) of the labels (flags 0x08: the title) of an axis position, on the
    // plane, and the point of their box (16.16 factors of width and height) that lies on their
    // anchor; flags 0x01 turns the texts along the axis, 0x02/0x04 give the side (0x02 the
    // right), 0x10 reads the stored orientation relative to the axis. With the axis's
    // automatic text layout the orientation found is stored at the position.
    virtual void MakeAxisTextMatrix(CGFocus* focus, TGMatrix* m, CGScaler* axis, int16_t position,
                                    uint8_t plane, uint8_t orientation, TGVector* offset,
                                    TPoint* anchor, uint16_t flags);
    // The anchor factors of a text box turned by the angle, on the right or left of its axis.
    static void TextAnchor(int32_t angle, bool right, TPoint* anchor);
    // The axis line of an axis position (nothing in the base) and the two further vectors
    // that move its labels and title off the line.
    virtual void GetScalerPosition(CGFocus*, CGScaler*, TGVector* /*start*/, TGVector* /*end*/,
                                   int16_t /*position*/, TGVector* /*side1*/, TGVector* /*side2*/) {
    }
    // The selection marks of an axis's grid at a position (how: the highlight kind).
    virtual void DrawGridSelHilite(CGFocus*, CGScaler*, uint16_t /*how*/, int16_t /*position*/) {}
    virtual void InvalidateGridSelHilite(CGFocus*, CGScaler*, uint16_t /*how*/,
                                         int16_t /*position*/) {}
    virtual int16_t GetForeColor() { return 0; }
    virtual int16_t GetBackColor() { return 0; }
    // Draws the chart and brings the kind's caches up to date: each kind's own.
    virtual void DisplaySelf(CGFocus*) {}
    // Brings the kind's computed layout for the focus's view up to date (the per-view cache's
    // recalculation asks it).
    virtual void ValidateCache(CGFocus*) {}
    virtual bool IsSeriesInDisplay(CGSeries*) { return true; }
    // Selects a series just made: a token for it is handed to the selection.
    virtual void NewSeriesCreated(CGSelection* selection, CGSeries* series, bool);
    virtual bool DataPointInChart(CGFocus*, CGSeries*, int32_t) { return true; }

    // The value range of an axis over the series 1..count of the set (1 main, 2 overlay, 3 all):
    // false when no series had values (min +inf, max -inf).
    bool CheckMinMaxValue(double* min, double* max, int16_t count, uint32_t kind, CGScaler* axis,
                          uint16_t set);
    // The plot rectangle of the view cache (the contents' own when it keeps it; a square of 6.0
    // around its centre when narrower or lower) and the scale factors that fit the design
    // rectangle into it.
    void CalcScalings(TGViewCache* cache, const TRect& design, TRect* plot, double* scaleX,
                      double* scaleY);
    // The overlay group applies (option 0x0002 outside full 3D) / is in use.
    bool OverlayApplies() const;
    bool OverlayInUse() const;
    // The depth shift of "2DDe" in model units: moveX and moveY × 200.
    double GetXMove() const;
    double GetYMove() const;
    // (x move, y move, 0).
    void GetXYMove(TGVector* out) const;
    // The most values a series 1..count of the set shows (0 when count < 1); with set 3 the
    // series are taken by index from the list and relinked to the contents first.
    int16_t MaxNumOfSeriesValues(int16_t count, uint16_t set);
    // Whether every series 1..count of the set is drawn by a displayer that may shift left
    // (with the overlay group in use, every series of the chart is asked).
    bool CheckCanShiftLeft(int16_t count, uint16_t set);
    // Draws the texts of every series: the main group, then the overlay group when it is
    // drawn (in full 3D only the main group, as the 3D texts).
    void DisplayText(CGFocus* focus);
    // Draws the series' extras (value labels, legs, drops, symbols); in a hit test the series is
    // the target meanwhile, so that a hit on a label names the series and the label.
    static void DrawSeriesExtras(CGFocus* focus, CGSeries* series, uint16_t how);
    // The default displayer of this kind from the chart module, made for the contents (a
    // reference the caller holds); null when the module names none or it cannot be made.
    CGDisplayer* GetValidDisplayer();
    // Drop lines from a point of a series to the X, Y or Z side (the drop word, kDropHow*
    // and kDropDepth*); the kinds with those sides draw them.
    virtual void Drop2X(CGFocus*, const TGVector&, uint32_t, CGDisplayer*) {}
    virtual void Drop2Y(CGFocus*, const TGVector&, uint32_t, CGDisplayer*) {}
    virtual void Drop2Z(CGFocus*, const TGVector&, uint32_t, CGDisplayer*) {}
    // The series list sorts its series again; nothing while no sorting (0x0040) is set.
    void SmartSort();
    // The axis of the key from the contents' axis dictionary, held in *axis (whatever *axis
    // held before is given back); false when the dictionary has none.
    bool GetScaler(uint32_t key, CGScaler** axis);
    // Puts the axis into the contents' axis dictionary under its key.
    void PutScaler(CGScaler* axis);

    // The settings in the contents' type-property dictionary: written when the dictionary is
    // new, with store or when it has no entry for the tag; else the entry is taken.
    void FixedProperty2Dict(uint32_t tag, Fixed* member, bool store);
    void UInt16Property2Dict(uint32_t tag, uint16_t* member, bool store);
    void Int16Property2Dict(uint32_t tag, int16_t* member, bool store);
    void BooleanProperty2Dict(uint32_t tag, bool* member, bool store);
    bool IsPropInDict(uint32_t tag);
    // A draw style in the contents' colour dictionary, its uses kept balanced: each holder (the
    // entry and *style) owns one use of its style.
    void Property2ColorDict(uint32_t tag, int16_t* style, bool store);

protected:
    // While the layout passes measure the axes' texts, the fit keeps the margins they grew.
    bool keepLayoutExtras = false;
    void SetFrameFlags(uint16_t f) { frameFlags = f; }
    // Gives every category colour's styles back and frees the list.
    void DropCategoryColours(bool releaseStyles);
    // Copies the value fields, the category colours and axis slots 1 to 3 into a clone.
    void CopyInto(CGType* copy, TClonePB* pb);

private:
    template <class T>
    void Property2Dict(uint32_t tag, T* member, uint32_t type, bool store);
    // The kind or the display mode is the contents' to change (an undo record sets both).
    int32_t SetKindOrMode(uint32_t tag, const TValue* value, const TValue* parameter);
    // The colour-mode switch: every series and category colour follows option 0x0001.
    void SwitchColourMode();
    bool AppliesInMode(uint32_t tag) const;
    // Whether the axes may be shifted by a half category: series exist and no used axis has
    // tick marks where the shift would move them.
    bool AxesShiftable() const;

    // Stored fields, in their stored order.
    CGScaler* axes[4] = {};
    Fixed majorTickLength = 5 << 16;
    Fixed minorTickLength = 3 << 16;
    Fixed minorTickRatio = 0x8000;
    Fixed labelGap = 6 << 16;
    int16_t rotation[3] = {};
    uint16_t frameFlags = kTypeFrameWalls;
    Fixed moveX = 0x4000;
    Fixed moveY = 0x2000;
    uint16_t options = kTypeDefaultOptions;
    uint16_t layoutWord = 0;
    int16_t extraWord = 0x0E07;
    CFixedList* categoryColours = nullptr;

    uint32_t kindTag;
    bool drawsByCategory = true;
};
