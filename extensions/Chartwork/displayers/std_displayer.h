// CGStdDisplayer: the base of the displayers whose values are figures standing on a base point
// (areas, bars, tubes, bubbles, lines and their XY, high-low and pyramid kinds). It works out
// the standard cache record of a value (its top and base point in chart space with the edge
// marks of the figure) for category and value axes, stacked and clustered values, draws the
// values of a series back to front in 3D, draws a value's extras in 3D, gives colours per value
// and answers the option and label properties. Each kind draws a value in DisplayValue.
#pragma once

#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/drawing/vectors.h"

#include <cstdint>

class CGType;
class TGText;

constexpr uint32_t kCGStdDisplayerClassTag = 0x16AC842;
// The area displayer drawn as bars, known here by its class alone: it clips values beyond the
// axis range at the chart's own sides.
constexpr uint32_t kCGBarAreaDisplayerClassTag = 0x16AD842;

// The display options (at most one of the first three is on) and the fourth, set alone.
constexpr uint32_t kPropCgDispOption1 = 0x16AC10A;
constexpr uint32_t kPropCgDispOption2 = 0x16AC11A;
constexpr uint32_t kPropCgDispOption3 = 0x16AC12A;
constexpr uint32_t kPropCgDispOption4 = 0x16AC13A;
// The spider-leg position of a value (or of the series).
constexpr uint32_t kPropCgSpiderLegPlacement = 0x16B496A;
// The answer for a property a displayer does not offer.
constexpr int32_t kCgNotOffered = static_cast<int32_t>(0x816C2018);

// Edge marks of a standard record: first value, last value, the two ends of the figure.
constexpr uint8_t kStdEdgeFirst = 0x05;
constexpr uint8_t kStdEdgeLast = 0x0A;
constexpr uint8_t kStdEdgeLow = 0x10;
constexpr uint8_t kStdEdgeHigh = 0x20;
constexpr uint8_t kStdEdgeEnds = kStdEdgeLow | kStdEdgeHigh;

// The record of one value: where it ends (x a NaN when it is not drawn) and where it stands.
struct TGStdDisplayerCache {
    TGVector top;
    TGVector base;
    uint8_t edges = 0;
};

class CGStdDisplayer : public CGDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGStdDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGStdDisplayer(const RItem& item, TClassInstanceSize size);

    CGValueList* XValueList() const { return xValueList; }
    CGValueList* ZValueList() const { return zValueList; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Makes the copy of its own class when the pass has none (a plain copy or a piece only),
    // then the base's part, and maps the X and Z lists to their copies of the same pass.
    CObject* Clone(TClonePB* pb) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    void RegisterCGSeriesProperties(CGSeries* series, bool leaving) override;
    // A part code naming a value answers that value's colours.
    int16_t GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags) override;
    void SetColor(int16_t colour, uint8_t flags, const TValue* part) override;
    void DisplaySelf(CGFocus* focus, TValue* part) override;
    bool GetPartStartEnd(CGFocus* focus, int32_t index, int32_t, TGVector* start,
                         TGVector* end) override;
    void DisplayValueCaller(CGFocus* focus, int32_t index, int32_t last) override;
    void DisplaySelectionHilite(CGFocus* focus, uint8_t hiliteKind, TValue* part) override;
    void InvalidateSelectionHilite(CGFocus* focus, TValue* part) override;
    void MakeCacheAt(CGFocus* focus, int16_t index, void* record) override;
    // Sets the series' bar width for a clustered chart, then builds the cache.
    void BuildVectorsCache(CGFocus* focus) override;
    // The labels of the values first to last (what 1), each at its figure's label point on the
    // face of the series' depth that faces the viewer; spider legs (what 2) are not drawn yet.
    void DrawLabelAt(CGFocus* focus, int32_t first, int32_t last, uint8_t hiliteKind, uint32_t what,
                     RShape* shape) override;
    void InvalidateLabelAt(CGFocus* focus, int32_t first, int32_t last, uint32_t what,
                           RShape* shape) override;
    // From the value's base towards its top on the device (below 1 when the top lies below the
    // base); without a record straight up.
    void GetLabelOffsetDirection(CGFocus* focus, int32_t index, TPoint* direction,
                                 uint32_t* below) override;
    // Half the depth step the figures take: 0.5 / (1 + depth gap), in 16.16 steps (0 for a
    // gap of -1).
    static double HalfDepthFactor(int32_t depthGap);
    // The depth step a figure takes whole: 1 / (1 + depth gap) to the nearest 16.16 step (-1
    // step for a gap of -1).
    static double DepthFactor(int32_t depthGap);

    // ---- the operations each kind may override ----
    // The drop lines, per-value extra, symbol, spider leg and label of one value (3D drawing).
    virtual void Draw1ExtraForSeries(CGFocus* focus, int32_t index, CGValueList*, CGValueList*);
    // Draws one value from its base to its top: each kind's (nothing here).
    virtual void DisplayValue(CGFocus*, const TGVector&, const TGVector&, const uint8_t&, int32_t) {
    }
    // Draws (or erases) the label of value index at the point: what the series' label content
    // names, the numbers given (a null pointer: that coordinate is not shown). True when
    // shown; false when the focus refused it.
    virtual bool DrawText(TGText* text, int32_t index, const TGVector& at, double* y, double* x,
                          double* z);
    virtual bool InvalidateText(TGText* text, int32_t index, const TGVector& at, double* y,
                                double* x, double* z);

    // Pulls a value beyond the Y axis's range back onto the chart's limit: 0xFFFF without a
    // value, 0 within the range, else 1 (record.top moved when the segment meets the limit).
    uint16_t ClipVectorsIfNeeded(CGFocus* focus, uint32_t viewId, int16_t index, uint8_t sides,
                                 TGStdDisplayerCache* record);
    // The visible categories of a category X axis for the view (lo < index <= hi is shown);
    // false for another X axis.
    bool VisibleCategories(uint32_t viewId, int32_t* lo, int32_t* hi) const;

private:
    void Marks(CGFocus* focus, uint8_t hiliteKind, TValue* part, bool erase);
    // The label pass shared by drawing and erasing: the labels (what 0x1) or the spider legs
    // that lead to them (what 0x2, drawn only).
    void Labels(CGFocus* focus, int32_t first, int32_t last, uint8_t hiliteKind, RShape* shape,
                bool erase, uint32_t what);

    CGValueList* xValueList = nullptr; // not counted: the series holds its lists
    CGValueList* zValueList = nullptr;
};

// The label properties both standard bases answer alike: the label position and content, the
// spider-leg position and the formula texts of the lists of the tags given. *handled says
// whether the tag was one of them.
int32_t CGStdGetLabelProperty(CGDisplayer* displayer, uint32_t tag, TValue* out,
                              const TValue* parameter, bool flag, bool* handled);
int32_t CGStdSetLabelProperty(CGDisplayer* displayer, uint32_t tag, const TValue* value,
                              const TValue* parameter, bool* handled);
// The formula text of the series' list of the tag (get), or a new formula for it (set).
int32_t CGStdGetListFormula(CGDisplayer* displayer, uint32_t listTag, TValue* out,
                            const TValue* parameter);
int32_t CGStdSetListFormula(CGDisplayer* displayer, uint32_t listTag, const TValue* value,
                            const TValue* parameter);
// True when a clone pass must first make the clone object (it has none yet): only a plain copy
// or a piece is made (else 0x80050818); *contents gets the target's contents.
bool CGStdCloneToMake(TClonePB* pb, CGContents** contents);
// The copy of a list made in the same clone pass, or null.
CGValueList* CGStdClonedList(TClonePB* pb, CGValueList* list);
