// CGDisplayer: what draws one data series (bars, lines, areas, a pie, ...). Each kind of
// displayer turns the series' values into chart-space geometry, one small record of vectors per
// value, kept per view in the vectors cache so that every pass over the series (drawing, labels,
// symbols, drop lines, selection marks) computes it once; it draws the values through the chart
// focus, draws the series' extras, answers the series' colours by part code and its display
// properties by tag, and takes pasted cells. This base holds the state and the algorithms every
// kind shares and leaves the drawing of a value to the kinds.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class CCellDataInterface;
class CFixedList;
class CGContainer;
class CGContents;
class CGFocus;
class CGScaler;
class CGSeries;
class CGValueList;
class RShape;
class TGText;
class TToken;
struct TGVector;
struct TPoint;
namespace Sorvex {
class IHiliteService;
}

constexpr uint32_t kCGDisplayerClassTag = 0x16AC042;

// The label properties of a displayer: where the labels lie and what they show (four-letter
// enumerations).
constexpr uint32_t kPropCgLabelPlacement = 0x16AC14A;
constexpr uint32_t kPropCgLabelContent = 0x16AC16A;
constexpr uint32_t kCgLabelOver = 0x4F766572;    // 'Over'
constexpr uint32_t kCgLabelFormula = 0x666F726D; // 'form'
// The label number style of the series (and of the chart type's new series).
constexpr uint32_t kPropCgLabelNumberStyle = 0x16B5A5A;

// Feature bits of a displayer (`features`).
constexpr uint32_t kDispClusterSpacing = 0x00000002;
constexpr uint32_t kDispDropX = 0x00000004;
constexpr uint32_t kDispDropY = 0x00000008;
constexpr uint32_t kDispDropZ = 0x00000010;
constexpr uint32_t kDispDropLines = kDispDropX | kDispDropY | kDispDropZ;
constexpr uint32_t kDispSymbols = 0x00000080;
// The displayer draws its series from the left edge of its category: a chart whose series all do
// may shift the category axis left.
constexpr uint32_t kDispCanShiftLeft = 0x00000200;
constexpr uint32_t kDispExtraAtValue = 0x00000400;
constexpr uint32_t kDispLineSeries = 0x00000800;
constexpr uint32_t kDispKeepInInvalidate = 0x00001000;
// The geometry kind: a three-bit number.
constexpr uint32_t kDispGeometryKindBits = 0x0000E000;
constexpr int kDispGeometryKindShift = 13;
constexpr uint32_t kDispOption1 = 0x00010000;
constexpr uint32_t kDispOption2 = 0x00020000;
constexpr uint32_t kDispOption3 = 0x00040000;
constexpr uint32_t kDispOption4 = 0x00080000;
constexpr uint32_t kLabelOver = 0x00100000;
constexpr uint32_t kLabelAt = 0x00200000;
constexpr uint32_t kLabelUnder = 0x00400000;
constexpr uint32_t kLabelMiddle = 0x00800000;
constexpr uint32_t kLabelNearAxis = 0x01000000;
constexpr uint32_t kDispLabelBits = 0x01F00000;
// The features of a new displayer: display options 2 and 4.
constexpr uint32_t kDispNewFeatures = 0x000A0000;

// What the series' extras are drawn for: everything, everything but the labels, the labels only.
constexpr uint16_t kDisplayerExtrasAll = 0;
constexpr uint16_t kDisplayerExtrasNoLabels = 1;
constexpr uint16_t kDisplayerExtrasLabelsOnly = 2;
// Old names of the chart type's two calls: a flat or one-layer chart, and full 3D.
constexpr uint16_t kDisplayerExtrasFlat = kDisplayerExtrasAll;
constexpr uint16_t kDisplayerExtrasFull3D = kDisplayerExtrasLabelsOnly;

// Chart part codes the displayers answer: a value of the series and a value's label; the sub-parts
// of the two colours of a figure, the extra colour, the label background and the label text.
constexpr uint32_t kCgPartValue = 0x16B491A;
constexpr uint32_t kCgPartLabel = 0x16B492A;
constexpr uint32_t kCgSubPartBack = 0x145C87A;
constexpr uint32_t kCgSubPartFore = 0x145C88A;
constexpr uint32_t kCgSubPartExtra = 0x16A8A6A;
constexpr uint32_t kCgSubPartTextBack = 0x16A8A8A;
constexpr uint32_t kCgSubPartTextBack2 = 0x16A8AAA;
constexpr uint32_t kCgSubPartLabelText = 0x57840;

// The view-cache id of a displayer without a vectors cache.
constexpr uint32_t kDispNoCache = 0xFFFFFFFF;
// The most selection marks a whole series shows.
constexpr int32_t kDispMaxSeriesMarks = 5;
// The half width of chart space in the 3D display modes and in the others.
constexpr double kDispClip3D = 100.0;
constexpr double kDispClipFlat = 150.0;
// Side bits of the clipping operations: x below, x above, y below, y above, z below, z above;
// and the answer of PerformManualClipping when nothing crosses.
constexpr uint8_t kDispSideXLow = 0x01;
constexpr uint8_t kDispSideXHigh = 0x02;
constexpr uint8_t kDispSideYLow = 0x04;
constexpr uint8_t kDispSideYHigh = 0x08;
constexpr uint8_t kDispSideZLow = 0x10;
constexpr uint8_t kDispSideZHigh = 0x20;
constexpr uint8_t kDispAllSides = 0x3F;
constexpr uint8_t kDispNothingCrosses = 0x80;
// What TokenAccessor answers: nothing is addressable below a displayer.
constexpr int32_t kDispNoTokenAccess = static_cast<int32_t>(0x8007D018);

class CGDisplayer : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new displayer for the chart: no series, no cache, the new features.
    explicit CGDisplayer(const CObject* owner, CGContents* contents = nullptr);
    // A displayer read from a document: its persistent fields come from the cluster.
    CGDisplayer(const RItem& item, TClassInstanceSize size, int16_t recordSize);
    ~CGDisplayer() override;
    CGDisplayer(const CGDisplayer&) = delete;
    CGDisplayer& operator=(const CGDisplayer&) = delete;

    // A displayer of the class for the chart, made through the constructor registry (its
    // owner and its chart the contents; the message goes to target); null when the class has
    // no constructor or makes no displayer.
    static CGDisplayer* Construct(uint32_t displayerClass, CGContents* contents, CObject* target);

    uint32_t Features() const { return features; }
    void SetFeatures(uint32_t f) { features = f; }
    int GeometryKind() const {
        return static_cast<int>((features & kDispGeometryKindBits) >> kDispGeometryKindShift);
    }
    CGSeries* Series() const { return series; }
    CGValueList* ValueList() const { return valueList; }
    int16_t CacheRecordSize() const { return cacheRecordSize; }
    uint32_t CacheViewId() const { return cacheViewId; }
    // The number of records in the vectors cache (0 without one).
    int32_t CachedCount() const;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Kind 0 fills a clone made by the kind (its features, record size, series and value list,
    // no cache); kind 3 is answered here once the purpose is checked (0x80050818 for any other
    // than a plain clone or a piece).
    CObject* Clone(TClonePB* pb) override;
    // A displayer read from a document is bound to no series until its series binds it (the
    // stored back links are not taken: a damaged cluster may name any object there, or one
    // that does not outlive the read).
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // ---- the operations each kind may override, in their order ----
    // Binds the displayer to the series it draws (leaving: it is being replaced): the series
    // and its main value list. Each kind of displayer then fetches its further lists.
    virtual void RegisterCGSeriesProperties(CGSeries* series, bool leaving);
    // The draw-style index of a colour of the series by part code; *where (when given) gets the
    // colour's field, *ioFlags (when given) the colour flags.
    virtual int16_t GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags);
    virtual void SetColor(int16_t colour, uint8_t flags, const TValue* part);
    virtual bool SelTokenForNext(int, TValue*, TToken*) { return false; }
    // Appends the token of the whole series to the list.
    virtual void AddFullSeriesToken(TToken* list);
    // Fills the series' value lists from pasted cells (see the .cpp); without cells the number
    // of lists it would take.
    virtual int16_t ReceiveCellPaste(CCellDataInterface* cells, bool byColumns, int16_t* row,
                                     int16_t* column, int16_t* lastRow, int16_t* lastColumn);
    // Redraws the series (or its labels) in hit mode for the service.
    virtual void HitHilite(Sorvex::IHiliteService* service, CGContainer* container, TValue* part,
                           CGFocus* focus);
    // Draws the series, or the one value the part names.
    virtual void DisplaySelf(CGFocus* focus, TValue* part) = 0;
    // Draws the values first to last as one pass (from last down in a reversed stacked flat
    // category chart).
    virtual void DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last);
    virtual bool GetPartStartEnd(CGFocus*, int32_t, int32_t, TGVector*, TGVector*) { return false; }
    // Draws one value.
    virtual void DisplayValueCaller(CGFocus* focus, int32_t index, int32_t last) = 0;
    // Draws or erases the selection marks of the part (a value, labels, or the whole series).
    virtual void DisplaySelectionHilite(CGFocus* focus, uint8_t hiliteKind, TValue* part);
    virtual void InvalidateSelectionHilite(CGFocus* focus, TValue* part);
    // Drop lines, per-value extras, symbols, spider legs and labels of all values (mode: all,
    // no labels, labels only).
    virtual void DrawAllExtrasForSeries(CGFocus* focus, uint16_t mode);
    virtual void ShowExtraAtValue(CGFocus*, int32_t, const TGVector&) {}
    // Labels (what 1) and spider legs (what 2) of the values first to last: each kind's.
    virtual void DrawLabelAt(CGFocus*, int32_t, int32_t, uint8_t, uint32_t, RShape*) {}
    virtual void InvalidateLabelAt(CGFocus*, int32_t, int32_t, uint32_t, RShape*) {}
    // The drop lines of one value.
    virtual void DrawDrop(CGFocus* focus, const TGVector& at, int32_t index);
    // The leader line (spider leg) of value index from its anchor, moved on the screen by the
    // leg offset, to where the line towards the centre of the text's outline (grown by the
    // text style's descent) meets that outline; drawn in the value's extra colour. No leg
    // without an outline or when the line meets none of its edges.
    void DrawSpiderLegToLabel(CGFocus* focus, TGText* text, TGVector& anchor, TGVector& legOffset,
                              int32_t index);
    // Whether the series' drop lines are drawn: the series asks for some its displayer can
    // draw, or values of the chart have drop lines of their own.
    bool DropsWanted() const;
    // The series' data-point symbols at the values first to last that lie inside the chart on
    // all six sides (nothing while the focus only measures).
    void DrawSymbols(CGFocus* focus, int32_t first, int32_t last);
    virtual int32_t TokenAccessor(int, void*) { return kDispNoTokenAccess; }
    // Where a grid line at the height passes the series at a position: 0 no figure there, 1
    // through it, 2 below it, 4 above it.
    virtual uint8_t CutTGVarGrid(CGFocus*, int32_t, const double&) { return 0; }
    // Where a value's label goes from its point: straight up here.
    virtual void GetLabelOffsetDirection(CGFocus*, int32_t index, TPoint* direction,
                                         uint32_t* below);
    // The extreme values of the series' list of the tag for the axis; false without the list.
    virtual bool GetMinMax(uint32_t listTag, CGScaler* axis, double* min, double* max);
    // Computes the cache record of one value (index from 1): each kind's.
    virtual void MakeCacheAt(CGFocus*, int16_t, void*) {}
    // (Re)builds the vectors cache for the focus's view; nothing when it is that view's.
    virtual void BuildVectorsCache(CGFocus* focus);
    // Fits the series to the displayer once it is attached (nothing here).
    virtual void AdaptSeriesToDisplayer() {}
    // Marks the list of the tag dirty (readied for the axis first), or every list for tag 0.
    virtual void SetDirty(uint32_t listTag, CGScaler* axis);
    // The number of values along the axis: the main list's count.
    virtual int16_t NumOfValues(CGScaler* axis);

    // ---- shared operations ----
    // The cache record of a value, or its first vector: from the cache when it is the focus's
    // view's, else computed. False when the value is not drawn (a NaN first x) and, without
    // computing, when the index lies beyond a cache.
    bool GetCacheAt(CGFocus* focus, int32_t index, void* record);
    bool GetFirstVectorAt(CGFocus* focus, int32_t index, TGVector* first);
    // Releases the vectors cache.
    void InvalidateVectorsCache();
    bool CanDisplay() const { return true; }
    // The displayer that draws the series with the chart's current type and display mode, a
    // reference taken: this one when it fits, a new one of the alternative class, or null.
    virtual CGDisplayer* CanWithType(CGSeries* series);

    // ---- clipping against chart space ----
    double GetClippingLimit(uint8_t side) const;
    double GetClippingLimitForVectorPart(const double& v) const;
    bool VectorInChart(const TGVector& v, const uint8_t& sides, bool = false) const;
    bool VectorsInChart(const TGVector& a, const TGVector& b, const uint8_t& sides,
                        bool = false) const;
    bool VectorPartsCrossSameLimit(const double& a, const double& b) const;
    bool CalcIntersectionPoint(const TGVector& a, const TGVector& b, const uint8_t& side,
                               const double& limit, TGVector* out) const;
    // Which sides of the axis ranges of the view the series' values cross (0x80: none).
    uint8_t PerformManualClipping(CGFocus* focus, uint32_t viewId);

protected:
    void SetCacheRecordSize(int16_t size) { cacheRecordSize = size; }
    // Kinds whose values are not the series' ordinary y values (a polar chart's radii, a ternary
    // chart's second shares) name the list their labels and ranges read.
    void SetValueList(CGValueList* list) { valueList = list; }
    // Draws or erases the marks of a part (the two selection-mark passes share it).
    void SelectionMarks(CGFocus* focus, uint8_t hiliteKind, TValue* part, bool erase);
    // The 3D display modes clip at 100, the others at 150.
    bool ChartIs3D() const;

private:
    CGSeries* series = nullptr; // not counted: the series holds the displayer
    uint32_t features = kDispNewFeatures;
    CGValueList* valueList = nullptr;   // not counted: the series holds its lists
    CFixedList* vectorsCache = nullptr; // owned; null when not built
    uint32_t cacheViewId = kDispNoCache;
    int32_t cacheDirtyCount = 0; // the chart's count of series-wide changes the cache was built at
    int16_t cacheRecordSize = 0;
    // Whether the cache holds the positions for the focus's view as the chart stands now: a
    // change that marks every series dirty (an axis's range, its scaling) moves every value.
    bool CacheCurrentFor(CGFocus* focus) const;
};
