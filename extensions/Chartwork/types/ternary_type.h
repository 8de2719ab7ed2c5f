// CGTernary: the chart type of a ternary (triangle) chart. Every value of a series is a triple
// of shares, shown as a point inside an equilateral triangle whose corners stand for the three
// pure components. Each of the three axes runs along an edge from 0 at one corner to 1 at the
// next and has a grid of lines parallel to another edge. The ternary displayers place the
// points.
#pragma once

#include "extensions/Chartwork/drawing/vectors.h"
#include "extensions/Chartwork/types/chart_type.h"

#include <cstdint>

class CGFocus;
class CGScaler;

constexpr uint32_t kCGTernaryTypeClassTag = 0x1965042;
// The axes: their keys in the axis dictionary and the kinds of values they read (the first,
// second and third share).
constexpr uint32_t kCgAxisKeyTernary[3] = {0x16B596A, 0x16B597A, 0x16B598A};
constexpr uint32_t kCgAxisKindTernary[3] = {0x196504A, 0x196505A, 0x196506A};
// The corners' codes in an axis position's geometry bytes: x, y and z start.
constexpr uint8_t kTernaryCornerX = 1;
constexpr uint8_t kTernaryCornerY = 2;
constexpr uint8_t kTernaryCornerZ = 4;
// Half the side and the half height of the triangle (√3/4 of the side 100), and the plane it
// lies in.
constexpr double kTernaryHalfSide = 50.0;
constexpr double kTernaryHalfHeight = 100.0 * 0.4330127018922193;

class CGTernary : public CGType {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGTernary(CGContents* contents);
    CGTernary(const CObject* owner, CGContents* contents);
    CGTernary(const RItem& item, TClassInstanceSize size);
    ~CGTernary() override;
    CGTernary(const CGTernary&) = delete;
    CGTernary& operator=(const CGTernary&) = delete;

    const TGVector* GetXStart() const { return &xStart; }
    const TGVector* GetYStart() const { return &yStart; }
    const TGVector* GetZStart() const { return &zStart; }
    // The corner of a geometry code (null for another code).
    const TGVector* Corner(uint8_t code) const;
    // The point of the shares a, b, c: a weights the y start, b the z start, c the x start;
    // false (and no point) when they sum to 0.
    bool PointOf(double a, double b, double c, TGVector* out) const;
    uint16_t SpareWord() const { return spareWord; }

    void Init() override;
    CObject* Clone(TClonePB* pb) override;
    void RegisterCGTypeProperties(bool store) override;
    TRect GetDispRect(CGFocus* focus) override;
    void KeepProportions(double* scaleX, double* scaleY) override;
    void GetScalerPosition(CGFocus* focus, CGScaler* axis, TGVector* start, TGVector* end,
                           int16_t position, TGVector* side1, TGVector* side2) override;
    // The turn (degrees, clockwise as the texts turn) that lays the title of an axis position
    // along its edge of the triangle: 0 for the base, 60 and 300 for the sides. With the axis's
    // automatic text layout that orientation is stored at the position; without it the stored
    // one is taken.
    double AxisTitleTurn(CGFocus* focus, CGScaler* axis, int16_t position);
    // A title's matrix (flags 0x08) turns it along its edge; labels as every chart type.
    void MakeAxisTextMatrix(CGFocus* focus, TGMatrix* m, CGScaler* axis, int16_t position,
                            uint8_t plane, uint8_t orientation, TGVector* offset, TPoint* anchor,
                            uint16_t flags) override;
    // Drop lines from a point to the first, second and third edge (the feet on the edges'
    // lines, not limited to the edges).
    void Drop2X(CGFocus* focus, const TGVector& p, uint32_t how, CGDisplayer* d) override;
    void Drop2Y(CGFocus* focus, const TGVector& p, uint32_t how, CGDisplayer* d) override;
    void Drop2Z(CGFocus* focus, const TGVector& p, uint32_t how, CGDisplayer* d) override;
    int16_t GetForeColor() override { return foreColor; }
    int16_t GetBackColor() override { return backColor; }
    void DisplaySelf(CGFocus* focus) override;
    void DrawGridSelHilite(CGFocus* focus, CGScaler* axis, uint16_t how, int16_t position) override;
    void InvalidateGridSelHilite(CGFocus* focus, CGScaler* axis, uint16_t how,
                                 int16_t position) override;
    void ValidateCache(CGFocus* focus) override;

    virtual void DisplaySelfStart(CGFocus* focus);
    virtual void DisplaySelfEnd(CGFocus*) {}
    virtual void DisplayTicks(CGFocus* focus);
    virtual void DisplayBack(CGFocus*) {}
    // The grid of the first, second and third axis: drawn (flags null or with 0x100), or its
    // selection marks drawn or invalidated.
    virtual void DrawXGrid(CGFocus* focus, uint16_t* flags);
    virtual void InvalidateXGridSelHilite(CGFocus* focus, uint16_t* flags);
    virtual void DrawYGrid(CGFocus* focus, uint16_t* flags);
    virtual void InvalidateYGridSelHilite(CGFocus* focus, uint16_t* flags);
    virtual void DrawZGrid(CGFocus* focus, uint16_t* flags);
    virtual void InvalidateZGridSelHilite(CGFocus* focus, uint16_t* flags);
    void CalcScalerAutomatisms(CGFocus* focus);

private:
    // The grid of axis i (0 to 2): drawn, marked (1) or its marks invalidated (2).
    void Grid(CGFocus* focus, int i, uint16_t* flags, bool invalidate);
    void Drop(CGFocus* focus, const TGVector& p, uint32_t how, const TGVector& a, const TGVector& b,
              CGDisplayer* displayer);

    int16_t foreColor = 0;
    int16_t backColor = 0;
    TGVector yStart{kTernaryHalfSide, -kTernaryHalfHeight, kTernaryHalfHeight};
    TGVector xStart{-kTernaryHalfSide, -kTernaryHalfHeight, kTernaryHalfHeight};
    TGVector zStart{0.0, kTernaryHalfHeight, kTernaryHalfHeight};
    uint16_t spareWord = 0;
};
