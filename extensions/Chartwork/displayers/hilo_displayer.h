// The high-low and candlestick displayers: stock-price charts. A high-low series draws its
// ordinary values as a line and at every value a bar from the high to the low value, with
// ticks as its style says; a candlestick series draws at every value a body between its open
// and close values, hollow or filled by its direction, with wicks to the high and the low.
// Each exists for category, XY and XYZ charts, on the line displayer of that chart kind; the
// bars and bodies are the per-value extras of the series.
#pragma once

#include "extensions/Chartwork/displayers/line_displayer.h"

constexpr uint32_t kCGHiLoDisplayerClassTag = 0x1775842;
constexpr uint32_t kCGHiLoXYDisplayerClassTag = 0x1776042;
constexpr uint32_t kCGHiLoXYZDisplayerClassTag = 0x1776842;
constexpr uint32_t kCGCandleDisplayerClassTag = 0x1777042;
constexpr uint32_t kCGCandleXYDisplayerClassTag = 0x1777842;
constexpr uint32_t kCGCandleXYZDisplayerClassTag = 0x1778042;

// The series' lists of the high, low, close and open values.
constexpr uint32_t kListTagHigh = 0x177581A;
constexpr uint32_t kListTagLow = 0x177582A;
constexpr uint32_t kListTagClose = 0x177701A;
constexpr uint32_t kListTagOpen = 0x177702A;
// The style property (the candlestick answers the first only; the second is the high-low's
// other name for it) and the candlestick's own.
constexpr uint32_t kPropCgHiLoStyle = 0x177583A;
constexpr uint32_t kPropCgHiLoStyle2 = 0x177584A;
constexpr uint32_t kPropCgCandleStyle = 0x177704A;

// The style codes of a high-low or candlestick series.
constexpr uint16_t kHiLoBar = 0;
constexpr uint16_t kHiLoRightLeft = 1;
constexpr uint16_t kHiLoFullTicks = 2;
constexpr uint16_t kCandleHollow = 3;
constexpr uint16_t kCandleFilled = 4;
constexpr uint16_t kCandleFilledFalling = 5;
constexpr uint16_t kCandleFilledRising = 6;
constexpr uint16_t kHiLoRightLeftMid = 7;
constexpr uint16_t kHiLoBarMid = 8;
constexpr uint16_t kHiLoFullTicksMid = 9;
// The length of a tick in chart units.
constexpr double kHiLoTick = 3.0;

// What a high-low or candlestick series keeps beside its line: the style and the lists (not
// counted: the series holds them).
struct TGHiLoData {
    uint16_t style = kHiLoBar;
    CGValueList* high = nullptr;
    CGValueList* low = nullptr;
    CGValueList* close = nullptr;
    CGValueList* open = nullptr;
};

// The shared behaviour of the six classes, on the line displayer of the chart kind each stands
// on. A candlestick (candle set by its constructor) also reads its close and open values.
template <class TLine>
class CGHiLoOn : public TLine {
public:
    explicit CGHiLoOn(const CObject* owner, CGContents* contents, bool candle);
    CGHiLoOn(const RItem& item, TClassInstanceSize size, bool candle);

    const TGHiLoData& HiLo() const { return data; }
    bool IsCandle() const { return candle; }
    uint16_t Style() const { return data.style; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // A stored series from before symbols were a feature of a line gets them back.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    void RegisterCGSeriesProperties(CGSeries* series, bool leaving) override;
    // The bar or candlestick of one value, inside the chart's clipping region.
    void ShowExtraAtValue(CGFocus* focus, int32_t index, const TGVector& point) override;
    // The value range covers the high and low (and close and open) values too.
    bool GetMinMax(uint32_t listTag, CGScaler* axis, double* min, double* max) override;
    // A high-low series without ordinary values has its line through the middles of high and
    // low; a candlestick's records are the line's.
    void MakeCacheAt(CGFocus* focus, int16_t index, void* record) override;
    void SetDirty(uint32_t listTag, CGScaler* axis) override;
    int16_t NumOfValues(CGScaler* axis) override;

protected:
    // Kind 0 also takes the style and the copies of the lists made in the same pass.
    void CloneHiLo(TClonePB* pb, CObject* made);

private:
    void DrawBar(CGFocus* focus, int32_t index, const TGVector& point, uint16_t style);
    void DrawCandle(CGFocus* focus, int32_t index, const TGVector& point, uint16_t style);
    // The end of a value at the height of the list's number there (the point's without one).
    TGVector EndOf(CGFocus* focus, CGValueList* list, int32_t index, const TGVector& point);
    // The high-low record from the middles of high and low at index.
    void MidRecord(CGFocus* focus, int16_t index, void* record);
    bool candle;

protected:
    TGHiLoData data;
};

class CGHiLoDisplayer : public CGHiLoOn<CGLineDisplayer> {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGHiLoDisplayer(const CObject* owner, CGContents* contents = nullptr,
                             bool candle = false);
    CGHiLoDisplayer(const RItem& item, TClassInstanceSize size, bool candle = false);
    CObject* Clone(TClonePB* pb) override;
};

class CGHiLoXYDisplayer : public CGHiLoOn<CGLineXYDisplayer> {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGHiLoXYDisplayer(const CObject* owner, CGContents* contents = nullptr,
                               bool candle = false);
    CGHiLoXYDisplayer(const RItem& item, TClassInstanceSize size, bool candle = false);
    CObject* Clone(TClonePB* pb) override;
};

class CGHiLoXYZDisplayer : public CGHiLoOn<CGLineXYZDisplayer> {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGHiLoXYZDisplayer(const CObject* owner, CGContents* contents = nullptr,
                                bool candle = false);
    CGHiLoXYZDisplayer(const RItem& item, TClassInstanceSize size, bool candle = false);
    CObject* Clone(TClonePB* pb) override;
};

// The candlesticks: a body per value, no line and no symbols; drawn only where the ordinary
// value is a number.
class CGCandleDisplayer : public CGHiLoDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGCandleDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGCandleDisplayer(const RItem& item, TClassInstanceSize size);
    CObject* Clone(TClonePB* pb) override;
};

class CGCandleXYDisplayer : public CGHiLoXYDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGCandleXYDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGCandleXYDisplayer(const RItem& item, TClassInstanceSize size);
    CObject* Clone(TClonePB* pb) override;
};

class CGCandleXYZDisplayer : public CGHiLoXYZDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGCandleXYZDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGCandleXYZDisplayer(const RItem& item, TClassInstanceSize size);
    CObject* Clone(TClonePB* pb) override;
};

// The four-letter tag of a style code ("HiLO" for any code not in the table) and the code of a
// tag (0 for a tag not in it).
uint32_t CGHiLoStyleTag(uint16_t code);
uint16_t CGHiLoStyleCode(uint32_t tag);
