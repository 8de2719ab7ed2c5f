// CGSeries: a data series. Here yet: its value lists by tag, its empty-value handling, its
// displayer's class, its object and display-state words, its axis group, its label kind and
// placement, its displayer, its text style, its look (the four draw styles, colour flags, label
// layout and drop lines) and the per-value overrides of that look, its label offset, leader
// line and own placement, and its conversion to older document formats.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "extensions/Chartwork/displayers/common_properties.h"
#include "extensions/Chartwork/drawing/vectors.h"
#include "extensions/Chartwork/model/sel_object.h"

#include <cstdint>
#include <map>
#include <unordered_set>
#include <string>

class CGContents;
class CGDisplayer;
class CGFocus;
class CGScaler;
class CGSeriesXDataList;
class CGType;
class CGValueList;
class CView;
class IFocus;
struct TLayoutPB;
class CList32;
class CObjectList;
class CStr;
class TGValue;

constexpr uint32_t kCGSeriesClassTag = 0x16B4842;

// Empty-value handling.
constexpr uint16_t kEmptyAxisValue = 0x0001;   // "axVl"
constexpr uint16_t kEmptyInterpolate = 0x0002; // "Intr"
constexpr uint16_t kEmptyContinue = 0x0004;    // "Cont"

// The label placement bits (20 to 24) and the label kind (28 to 31) of the common flag word.
constexpr uint32_t kSeriesLabelPlacementBits = kCommonLabelPlacementBits;
constexpr uint32_t kSeriesLabelKindBits = kCommonLabelKindBits;

// Drop lines X, Y, Z in the common flag word (bits 2 to 4).
// The switches of a series or of one of its values (booleans): its drop lines to the X, Y and
// Z sides (only those its displayer draws) and its labels' leader line.
constexpr uint32_t kPropCgDropLineX = 0x16AC17A;
constexpr uint32_t kPropCgDropLineY = 0x16AC18A;
constexpr uint32_t kPropCgDropLineZ = 0x16AC19A;
constexpr uint32_t kPropCgLeaderLine = 0x16B493A;
// How the series' drop lines end (an enumeration): "Dots" a dot at the foot, "Line" a line in
// the extra colour, "Symb" the series' symbol at the foot.
constexpr uint32_t kPropCgDropLineStyle = 0x16AC1AA;
constexpr uint32_t kSeriesDropStyleBits = 0x60;
constexpr uint32_t kSeriesDropStyleLine = 0x20;
constexpr uint32_t kSeriesDropStyleSymbol = 0x40;
// The drop-line styles as the series' property names them.
constexpr uint32_t kDropStyleDotsTag = 0x446F7473;   // 'Dots'
constexpr uint32_t kDropStyleLineTag = 0x4C696E65;   // 'Line'
constexpr uint32_t kDropStyleSymbolTag = 0x53796D62; // 'Symb'
// The answer to a drop-line style that is none of the three.
constexpr int32_t kStatusCgUnknownDropStyle = static_cast<int32_t>(0x8007D118);
constexpr uint32_t kSeriesDropLineX = 0x04;
constexpr uint32_t kSeriesDropLineY = 0x08;
constexpr uint32_t kSeriesDropLineZ = 0x10;
constexpr uint32_t kSeriesDropLines = kCommonDropLineBits; // with their style, bits 5 and 6

// Display state: the displayer was matched against the chart's current state.
constexpr uint16_t kSeriesDisplayerMatched = 0x8000;
// Colour flags: the automatic colour is to be renewed.
constexpr uint8_t kSeriesRenewColour = 0x40;

// Display state: the series is drawn on the overlay group.
constexpr uint16_t kSeriesOverlay = 0x0100;
// Colour flag: the automatic colour is to be taken again when the series is next handed out.
constexpr uint8_t kSeriesColourRenew = 0x40;

// The tag of the series' name among its formulas.
constexpr uint32_t kSeriesNameTag = 0x7D01A;
// The answer of a formula result taken as the name.
constexpr int32_t kSeriesNameTaken = 0x16A8848;
// The module's series texts: the default name (^0 the order number), the separator's name.
constexpr int16_t kCgSeriesStrings = 6001;
constexpr int16_t kCgSeriesDefaultName = 1;

// The shape counter a chart piece is reported to a hit test with (a hit counts only with one
// that is not 0), and the hit test's keep-looking flag while a series draws (a later hit
// replaces an earlier one).
constexpr int32_t kCgHitCounter = 1;
constexpr uint8_t kCgHitKeepLooking = 1;

class CGSeries : public CGSelObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGSeries(CGContents* contents);
    // A series kept in the storage of `home` (the contents' by default).
    CGSeries(const CObject* home, CGContents* contents);
    // A series read from a document: its contents link is made when the series list hands it
    // out (or the contents relinks its series once the chart is read).
    CGSeries(const RItem& item, TClassInstanceSize size);
    ~CGSeries() override;
    CGSeries(const CGSeries&) = delete;
    CGSeries& operator=(const CGSeries&) = delete;

    // The list of a tag, or null; the series keeps one reference on each list it holds.
    CGValueList* ValueList(uint32_t tag) const;
    // The list of a kind (an outside value-list tag) when the series has one; never made.
    CGValueList* KindList(uint32_t tag) const;
    void AddValueList(CGValueList* list);
    // The list of the values the axis measures, readied for it.
    CGValueList* GetValueList(CGScaler* axis);
    // The list of a kind (an outside value-list tag), made on demand for the chart that holds
    // the data; with fixKind an existing list takes the kind the tag now has.
    CGValueList* GetValueList(uint32_t tag, bool fixKind);
    // Forwarders to the list of a kind.
    void GetValueFrom(uint32_t tag, int32_t n, TGValue* out);
    int32_t InsertValueInOrder(uint32_t tag, const TGValue* value);
    bool GetNumAt(uint32_t tag, int32_t n, double* out, CGScaler* axis);
    bool GetSum(uint32_t tag, CGScaler* axis, double* sum);
    // The values the series shows along the axis: the main list's count for it.
    int16_t NumOfValues(uint32_t special, CGScaler* axis);
    void SetAllDirty();

    // The formula of the name (tag 0x7D01A) or of a value list, which the formula service
    // names; 0 drops it (and the link's uses).
    int32_t GetFormula(uint32_t listTag) override;
    void SetFormula(uint32_t listTag, int32_t formula) override;
    // Recalculates the name's and the lists' formulas (tag 0: all of them).
    void CalcFormula(uint32_t listTag) override;
    // A formula's result becomes the name text or the values of the list of the tag.
    int32_t SetFormulaValue(uint32_t listTag, const TValue* value, TCalcValueInfo* info) override;
    // The name formula goes.
    void DeleteFormula();
    // "Series <order number>" from the module's texts (a new string; null without them).
    CStr* CreateDefaultName();
    // The name as text (empty without a name part), and setting it from a text value.
    std::u16string NameText() const;
    bool SetNameText(const TValue* text);
    // The owner (the contents) goes: the series' lists forget it.
    void ListsOwnerGone(const CObject* owner);

    uint16_t EmptyValueHandling() const { return emptyHandling; }
    void SetEmptyValueHandling(uint16_t h) { emptyHandling = h; }
    uint32_t DisplayerClass() const { return displayerClass; }
    void SetDisplayerClass(uint32_t c) { displayerClass = c; }
    uint16_t DisplayState() const { return displayState; }
    void SetDisplayState(uint16_t s) { displayState = s; }
    bool OnSecondAxis() const { return secondAxis; }
    void SetSecondAxis(bool s) { secondAxis = s; }
    // Bits 28 to 31 of the common flag word.
    uint32_t LabelKind() const { return common.seriesFlags & kSeriesLabelKindBits; }
    void SetLabelKind(uint32_t k) {
        common.seriesFlags =
            (common.seriesFlags & ~kSeriesLabelKindBits) | (k & kSeriesLabelKindBits);
    }
    // The common flag word's label placement (its bits 20 to 24, in place; 0: none chosen).
    uint32_t LabelPlacement() const { return common.seriesFlags & kSeriesLabelPlacementBits; }
    void SetLabelPlacement(uint32_t bits) {
        common.seriesFlags =
            (common.seriesFlags & ~kSeriesLabelPlacementBits) | (bits & kSeriesLabelPlacementBits);
    }
    // The displayer that draws the series, matched first against the chart's type and display
    // flags (made when the series has none yet: from the chart's default displayer group);
    // null when none can be had. The series holds it.
    CGDisplayer* Displayer();
    // The displayer as it is, unmatched (null until the series has one).
    CGDisplayer* CurrentDisplayer() const { return displayer; }
    void SetDisplayer(CGDisplayer* d);
    // Changes the displayer (the series takes a reference of its own); with `preferred` it is
    // also the user's choice. Moving to a displayer with the line look turns a black outline
    // into the default thin round line of the default fill's colour, moving away a white one
    // into the plain thin round line; the chart type sorts the series again.
    void SetDisplay(CGDisplayer* d, bool preferred);
    void SetPreferedDisplayer(CGDisplayer* d);
    // The series' displayer (property 0x16B48CA, as the gallery sets it): a displayer class, or
    // a displayer group whose displayer for the chart's type is taken; it becomes the preferred
    // one and every series is drawn again. The same group as now changes nothing; a class or
    // group that gives no displayer is refused.
    int32_t ApplyProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The properties of one value, named by the value's part code as the parameter (none or
    // index 0: the series' own): its pull-out (a double, within none and twice a pie's
    // radius), its label's offset as distance (a length) and angle (16.16 turns), its drop
    // lines and its leader line. A change lays the chart out again: the segment or label may
    // reach beyond where the chart was.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    static bool IsValueProperty(uint32_t tag);
    // The label place, content and leader-line place and the data-point symbol's shape,
    // placement and size, which the displayer answers and sets.
    static bool IsLabelProperty(uint32_t tag);
    int32_t ApplyValueProperty(uint32_t tag, const TValue* value, const TValue* parameter);
    // The label offset of value n as a device vector (x right, y down), and back: the mouse
    // moves a label by adding to this vector. Rounded to whole 16.16 units.
    TPoint GetLabelOffsetVector(int32_t n) const;
    void SetLabelOffsetVector(int32_t n, const TPoint& offset);
    // Starts dragging the labels of the selected values of this series.
    bool WantToTrack(CView* view, IFocus* focus, TToken* hit, const TPoint& point,
                     CGContents* contents, uint8_t modifiers, int16_t clicks, int32_t* result,
                     TToken* clicked, uint32_t eventWord, uint8_t buttons) override;
    CGDisplayer* PreferedDisplayer() const { return preferredDisplayer; }
    // After reading: the displayers read with the series are bound to it.
    void AdoptStoredDisplayers();
    // Draws the series through its displayer as one object group of the focus. A measuring
    // pass first drops the displayer's vectors cache and draws only a series whose labels the
    // displayer places (or whose displayer takes part in every pass). Before drawing, the bar
    // width becomes the value step across the X axis's gap (the standard displayers replace
    // it for side-by-side clusters). In a hit-testing pass the series is the hit target while
    // its displayer draws, so that a hit names the series; later hits inside the series
    // replace earlier ones, so that of the values the displayer draws from back to front the
    // nearest one is named; once something is hit the series is not drawn. A hit-testing
    // focus without a device focus throws kStatusMissing, one without the hit-test interface
    // the missing-interface error.
    void DisplaySelf(CGFocus* focus);
    // The series' legend entry: its symbol in its colour and its name. The size it wants for
    // the layout's width; drawing it into the rectangle of the legend view.
    void DesiredSizeForLegend(TLayoutPB* layout);
    void DrawLegendPart(IFocus* focus, CView* legend, const TRect& rect);
    // In a hit-testing pass: what is drawn next belongs to value `index` (the value part code
    // 0x16B491A), or to the label of value `index` (the label part code 0x16B492A), on the
    // current hit target; a part code of that kind is made when the target has none. Nothing
    // outside a hit-testing pass.
    static void SetGFocusValueIndex(CGFocus* focus, int32_t index);
    static void SetGFocusSeriesIndex(CGFocus* focus, int32_t index);
    // Selection moves: 1 next and 2 previous value or series, 10
    // the whole series, 11 always, 12 what a dropped style applies to, 13 the object itself,
    // 20 whether a single value is named.
    bool SelTokenForNext(int direction, TValue* partCode, TToken* token) override;
    // Hiding takes the series out of the chart's series list, showing puts it back (so that
    // undoing a paste or a deletion changes what the chart shows); mode 2 changes nothing.
    void Hide(int mode) override;
    // The selection marks of the block's part in the chart (blocks for all sections or the
    // graph, through the block's chart focus): the displayer's marks; InvalidateSelHilite
    // makes the device redraw where they are. The legend entry has no marks yet.
    void DrawSelHilite(TGShowHilitePB* pb) override;
    void InvalidateSelHilite(TGShowHilitePB* pb) override;
    // The hover hilite of the part in the chart, drawn by the series' displayer through the
    // chart focus it is given.
    void HitHilite(Sorvex::IHiliteService* service, CGContainer* view, TValue* partCode,
                   CGFocus* focus) override;

    // The look of value n (1-based; 0 or below: the series' own). A value answers its own
    // override when it has one, else the series' look; the segments of a pie answer from the
    // chart type's records. Draw and text styles are indexes of the document's lists; whoever
    // holds one holds a use of it.
    int16_t GetForeColor(int32_t n, bool zeroForSeries = false) const;
    int16_t GetBackColor(int32_t n) const;
    int16_t GetExtraColor(int32_t n) const;
    int16_t GetTextBackColor(int32_t n) const;
    uint8_t GetColorFlags(int32_t n) const;
    int16_t GetTextStyle(int32_t n, bool ownOnly = false) const;
    // The leader line, the label placement bits (the flag: the series' own placement only) and
    // the drop lines, which only a displayer that draws them answers true.
    bool GetSpiderLegs(int32_t n) const;
    uint32_t GetSpiderLegsPos(int32_t n, bool ownOnly = false) const;
    bool GetDropLineX(int32_t n) const;
    bool GetDropLineY(int32_t n) const;
    bool GetDropLineZ(int32_t n) const;
    // The label offset as distance and angle (16.16; the angle in turns): a value's own offset
    // is read back absolute, the series' added to it.
    void GetLabelOffset(int32_t n, int32_t* distance, int32_t* angle) const;
    // The text of a value label of `count` numbers (the caller owns it): each number formatted
    // with list min(i, listCount - 1) of `lists` (a list of times or dates as such, else as a
    // number, through the focus's format list), set into the module's label patterns by the
    // label-layout byte. For one number, `extraA` and `extraB` receive the text style and colour
    // its number format names (0 otherwise). Null when nothing could be formatted.
    static constexpr int kMaxLabelValues = 3;
    CStr* MakeValueLabel(CGFocus* focus, int count, const double* values, int listCount,
                         CGValueList* const* lists, int32_t* extraA = nullptr,
                         int32_t* extraB = nullptr) const;

    // Setters for value n (0 or below: the series' own look, which also removes the values'
    // overrides of that attribute); -1 (a negative style) removes a value's override.
    void SetForeColor(int32_t n, int16_t style);
    void SetForeColor(int32_t n, int16_t style, uint8_t colourFlags);
    void SetBackColor(int32_t n, int16_t style);
    void SetExtraColor(int32_t n, int16_t style);
    void SetTextBackColor(int32_t n, int16_t style);
    void SetTextStyle(int32_t n, int16_t style);
    void SetSpiderLegs(int32_t n, int v);
    void SetSpiderLegsPos(int32_t n, uint32_t v);
    void SetDropLineX(int32_t n, int v);
    void SetDropLineY(int32_t n, int v);
    void SetDropLineZ(int32_t n, int v);
    void SetLabelOffset(int32_t n, int32_t distance, int32_t angle);

    // Whether some value of some series of the chart overrides an attribute of the mask.
    bool UsesSingleData(uint32_t mask) const;
    // Removes this series' overrides of the mask (and the mask from the chart's union).
    void UnsetUsesSingleData(uint32_t mask);
    // n >= 0: the chart's override list exists; n >= 1: the index list holds n entries. n < 0:
    // an index list of zeros only goes.
    void CheckXDataLists(int32_t n);
    // The style is the series' text style or the override of one of its values.
    bool TextStyleInUse(int16_t style) const;
    // The element number of value n's overrides (0: none).
    int32_t XDataEntry(int32_t n) const;
    const CList32* IndexList() const { return indexList; }

    // Label offsets as vectors: distance and angle to a vector (turned by a reference angle,
    // in 1/65536 turns) and back (relative to the angle of a reference vector, when given).
    static TPoint OffsetToVector(Fixed distance, Fixed angle, int32_t reference = 0);
    static void VectorToOffset(TPoint v, Fixed* distance, Fixed* angle,
                               const TPoint* reference = nullptr);

    // Converting the document to a format before per-value data (code 100) drops every
    // override and the series bits. Reading (series_store.cpp): what was read is checked and
    // the value lists come back by tag; after an old cluster a zero label layout is taken from
    // the chart type. Leaving the document (code 11) gives back the styles' uses.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // A copy for a chart contents (or for the copy of this series' chart made in the same
    // operation); only a plain copy or a piece of a chart can be cloned.
    CObject* Clone(TClonePB* pb) override;
    // A series set up for its contents: the default styles (one use each), the legend's text
    // style, one slice; the contents numbers it and puts it into its list.
    void Init() override;
    // After reading: the value lists come back by tag (a stored list that holds anything but
    // distinct value lists is refused as a bad cluster).
    void AdoptStoredLists();
    // The series now belongs to the contents (after reading, or when a list hands it out):
    // its contents link and its value lists' owner follow.
    void ChangeLinkToContents(CGContents* contents);
    // Index-list entries that name no element in use of the chart's override list (a damaged
    // or foreign document) become 0: the values keep the series' own look. Answers how many.
    int32_t DropStaleXDataEntries();
    // The name's part in the module document's small text and its formula (0: none).
    int32_t NamePart() const { return namePart; }
    void SetNamePart(int32_t part) { namePart = part; }
    int32_t NameFormula() const { return nameFormula; }
    void SetNameFormula(int32_t formula) { nameFormula = formula; }
    // The stored record of the look shared with the displayer.
    const TCommonProperties& CommonProperties() const { return common; }
    TCommonProperties& CommonProperties() { return common; }

    // The series' own look: the four draw styles, the colour flags that say what of the fore
    // style is automatic (and the position it was last taken for), the label layout and the
    // drop lines of the common flag word, the label offset and the series bits (leader line,
    // own placement).
    int16_t ForeStyle() const { return common.foreColor; }
    int16_t BackStyle() const { return common.backColor; }
    int16_t ExtraStyle() const { return common.extraColor; }
    int16_t TextBackStyle() const { return common.textBackColor; }
    uint8_t LabelLayout() const { return common.labelFormat; }
    void SetLabelLayout(uint8_t layout) { common.labelFormat = layout & 0x3F; }
    uint32_t CommonFlags() const { return common.seriesFlags; }
    uint32_t SeriesBits() const { return seriesBits; }
    Fixed LabelDistance() const { return labelDistance; }
    Fixed LabelAngle() const { return labelAngle; }
    uint8_t ColourFlags() const { return common.autoStyle; }
    void SetColourFlags(uint8_t flags) { common.autoStyle = flags; }
    int16_t AutoColourPosition() const { return autoColourPosition; }
    // A series read or copied already carries the automatic look of its place: the list only
    // notes the place, so that handing the series out there keeps that look.
    void KeepAutoColourPosition(int16_t position) { autoColourPosition = position; }
    // The fore style takes the automatic colour (and pattern) of the position again.
    void ActualiseForeColor(int16_t position);

    // The series' place in the display order (0: none given yet); SetFirstOrderNr takes the
    // next number of the contents' series counter.
    int32_t OrderNr() const { return orderNr; }
    void SetOrderNr(int32_t n) { orderNr = n; }
    // With `name`, the series is also given its default name.
    void SetFirstOrderNr(bool name);
    // Whether the series is drawn on the overlay group.
    bool IsOverlay() const { return (displayState & kSeriesOverlay) != 0; }
    void SetOverlay(bool on);
    // The value lists that hold values, and whether the list of a tag does.
    int32_t CountValueLists() const;
    // Adds the series' value lists to the set.
    void AddValueListsTo(std::unordered_set<const CObject*>* out) const;
    bool ValueListExists(uint32_t tag) const;

    // ---- the geometry the chart type hands over before the series is drawn ----
    // The start point, the step from one value to the next and the depth step for the view of
    // a view-cache id (zero vectors for a view they were not set for).
    const TGVector& GetStart(uint32_t viewId) const { return DrawVectorsFor(viewId).start; }
    const TGVector& GetIterator(uint32_t viewId) const { return DrawVectorsFor(viewId).step; }
    const TGVector& GetIteratorZ(uint32_t viewId) const { return DrawVectorsFor(viewId).depth; }
    // The depth step always points to the back (negative z), whichever way the chart type
    // steps from row to row: the displayers' front faces lie at -depth.
    void SetDrawVectors(uint32_t viewId, const TGVector& start, const TGVector& step,
                        const TGVector& depth);
    // The series' slice in its category field, handed out by the chart type before drawing:
    // its slice group, the number of series sharing the group's slots and its own slot (from
    // 1; 0 for none).
    int16_t SliceGroup() const { return sliceGroup; }
    int16_t ClusterCount() const { return sliceCount; }
    int16_t ClusterPlace() const { return slicePosition; }
    void SetSliceGroup(int16_t group) { sliceGroup = group; }
    void SetClusterPlace(int16_t count, int16_t place) {
        sliceCount = count;
        slicePosition = place;
    }

private:
    std::map<uint32_t, CGValueList*> lists;
    uint16_t emptyHandling = 0;
    uint32_t displayerClass = 0;
    uint16_t displayState = 0;
    bool secondAxis = false;
    CGDisplayer* displayer = nullptr;
    CGDisplayer* preferredDisplayer = nullptr; // held
    const CGType* typeLink = nullptr;          // the chart type the displayer was matched against
    // A displayer of the class made for the chart through the constructor registry (null when
    // none is registered).
    CGDisplayer* MakeDisplayer(uint32_t displayerClass);
    CGSeriesXDataList* XData() const;
    // The two passes of a clone (series_store.cpp).
    void CopyInto(CGSeries* copy, TClonePB* pb);
    void TransferFrom(CGSeries* source, TClonePB* pb);
    // The value's override element when the chart's union has the bit.
    int32_t OverrideOf(int32_t n, uint32_t bit) const;
    // Runs a setter of the override list for value n and keeps its answer.
    template <class Set>
    void SetPerValue(int32_t n, Set set);
    void SetDropLine(int32_t n, int v, uint32_t bit, uint32_t mask);

    // The bar width of the value step for the focus's view (nothing for another view's).
    void TakeBarWidth(CGFocus* focus);
    struct TDrawVectors {
        uint32_t viewId = 0xFFFFFFFF;
        TGVector start, step, depth;
    };
    const TDrawVectors& DrawVectorsFor(uint32_t viewId) const {
        static const TDrawVectors kNone;
        return drawVectors.viewId == viewId ? drawVectors : kNone;
    }
    TDrawVectors drawVectors;

    int32_t namePart = 0;
    int32_t nameFormula = 0;
    TCommonProperties common{this};
    int16_t textStyle = 0;
    int16_t autoColourPosition = 0;
    int16_t sliceGroup = 0;
    int16_t sliceCount = 1;
    int16_t slicePosition = 1;
    CObjectList* storedLists = nullptr; // the value lists as they are stored, one reference each
    CList32* indexList = nullptr;       // owned; only while a value has overrides
    Fixed labelDistance = 0;
    Fixed labelAngle = 0;
    uint32_t seriesBits = 0;
    int32_t orderNr = 0;
};
