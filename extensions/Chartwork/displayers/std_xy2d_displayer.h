// CGStdXY2DDisplayer: the base of the displayers that draw a series as one connected figure in
// their own 2D coordinates (polar, spider, ternary and their area kinds). Its cache record is
// the value's point, which each kind computes; a series with the line flag is drawn as one
// line through the points, missing ones breaking it. It answers the symbol and line properties
// of such series.
#pragma once

#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/prop_readers.h"

#include <cstdint>

class TGText;

constexpr uint32_t kCGStdXY2DDisplayerClassTag = 0x16D0042;

// The properties of the line and the data-point symbols.
constexpr uint32_t kPropCgLineSeries = 0x16AC1BA;

class CGStdXY2DDisplayer : public CGDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGStdXY2DDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGStdXY2DDisplayer(const RItem& item, TClassInstanceSize size);

    CGValueList* XValueList() const { return xValueList; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    void RegisterCGSeriesProperties(CGSeries* series, bool leaving) override;
    // The figure's two colours the other way round: the fore colour fills, the back colour
    // draws the line.
    int16_t GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags) override;
    void SetColor(int16_t colour, uint8_t flags, const TValue* part) override;
    void DisplaySelf(CGFocus* focus, TValue* part) override;
    // A line series: one line through the points first to last (missing ones make gaps).
    void DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) override;
    void DisplayValueCaller(CGFocus*, int32_t, int32_t) override {}
    // The labels of the values first to last at their points (what 1), or the spider legs from
    // the points to their labels (what 2).
    void DrawLabelAt(CGFocus* focus, int32_t first, int32_t last, uint8_t hiliteKind, uint32_t what,
                     RShape* shape) override;
    void InvalidateLabelAt(CGFocus* focus, int32_t first, int32_t last, uint32_t what,
                           RShape* shape) override;
    // Draws (or erases) the label of value index at the point, as the standard displayer does
    // without z.
    virtual bool DrawText(TGText* text, int32_t index, const TGVector& at, double* y, double* x);
    virtual bool InvalidateText(TGText* text, int32_t index, const TGVector& at, double* y,
                                double* x);

    // The symbol number of a symbol and its size bits: 4 (symbol - 1) + k + 1, k from the size
    // (0 for 6 points, 1 for 8, 2 for 10, 3 for 12); and back, false for n below 1.
    static int32_t SymbolNumber(int32_t symbol, uint16_t size);
    static bool SymbolOfNumber(int32_t n, int32_t* symbol, uint16_t* size);

protected:
    // Sets the X list the kind reads its first coordinate from.
    void SetXValueList(CGValueList* list) { xValueList = list; }

private:
    // The label pass shared by drawing and erasing: the labels (what 0x1) or the spider legs
    // that lead to them (what 0x2, drawn only).
    void Labels(CGFocus* focus, int32_t first, int32_t last, uint8_t hiliteKind, RShape* shape,
                bool erase, uint32_t what);

    CGValueList* xValueList = nullptr; // not counted: the series holds its lists
};
