// CGTernaryDisplayer: draws a series of a ternary chart, every value a triple of shares, as
// the line through its points inside the chart's triangle, each point labelled with up to
// three numbers. CGTernaryAreaDisplayer fills the closed polygon of the points instead.
#pragma once

#include "core/numeric/fixed_point.h"
#include "extensions/Chartwork/displayers/std_xy2d_displayer.h"

#include <cstdint>

constexpr uint32_t kCGTernaryDisplayerClassTag = 0x1964842;
constexpr uint32_t kCGTernaryAreaDisplayerClassTag = 0x1965842;
// The series' value lists of the first, second and third share.
constexpr uint32_t kListTagTernaryFirst = 0x196504A;
constexpr uint32_t kListTagTernarySecond = 0x196505A;
constexpr uint32_t kListTagTernaryThird = 0x196506A;

class CGTernaryDisplayer : public CGStdXY2DDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGTernaryDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGTernaryDisplayer(const RItem& item, TClassInstanceSize size);

    Fixed Setting() const { return setting; }
    CGValueList* ThirdValueList() const { return thirdValues; }

    // The formula texts of the share lists; the plain X, Y and Z values are no properties of a
    // ternary series.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // Binds the series and its three share lists (made when absent); the setting becomes 2.0.
    void RegisterCGSeriesProperties(CGSeries* series, bool leaving) override;
    int16_t NumOfValues(CGScaler* axis) override;
    // The point of the shares (a, b, c) of a value: the weighted sum of the triangle's corners;
    // x a NaN when they sum to 0 (a missing share counts 0).
    void MakeCacheAt(CGFocus* focus, int16_t index, void* record) override;
    // Labels lie to the right of their points.
    void GetLabelOffsetDirection(CGFocus* focus, int32_t index, TPoint* direction,
                                 uint32_t* kind) override;
    // The label of a value: its numbers are the shown shares (the first and the third only when
    // their axes are shown), other contents as every label.
    bool DrawText(TGText* text, int32_t index, const TGVector& at, double* y, double* x) override;
    bool InvalidateText(TGText* text, int32_t index, const TGVector& at, double* y,
                        double* x) override;
    virtual bool DrawTextTernary(TGText* text, int32_t index, const TGVector& point, double* second,
                                 double* first, double* third);
    virtual bool InvalidateTextTernary(TGText* text, int32_t index, const TGVector& point,
                                       double* second, double* first, double* third);

private:
    // The shares of value i shown in its label (null for one not shown).
    void LabelShares(int32_t index, double* first, double* third, bool* hasFirst, bool* hasThird);
    // The label of value i through the ternary text operations.
    bool LabelOf(TGText* text, int32_t index, const TGVector& at, double* y, bool erase);
    bool TernaryText(TGText* text, int32_t index, const TGVector& point, double* second,
                     double* first, double* third, bool erase);

    Fixed setting = 0x20000;
    CGValueList* thirdValues = nullptr; // not counted: the series holds its lists
};

class CGTernaryAreaDisplayer : public CGTernaryDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGTernaryAreaDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGTernaryAreaDisplayer(const RItem& item, TClassInstanceSize size);

    CObject* Clone(TClonePB* pb) override;
    int16_t GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags) override;
    void SetColor(int16_t colour, uint8_t flags, const TValue* part) override;
    // The closed polygon of the points, filled and framed.
    void DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) override;
};
