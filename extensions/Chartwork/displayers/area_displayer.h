// The area displayers: a series drawn as a filled area. CGAreaDisplayer fills a category chart
// between the line through the values and the zero level (or the top of the stack below);
// CGBarAreaDisplayer draws each value as a plateau across its whole category, neighbouring
// plateaus joined by risers (a step area); CGAreaXYDisplayer fills the polygon through the points
// of an XY series in their order. In the flat modes a series is one figure; in 3D it is drawn
// segment by segment, back to front. A hit on an area names the series as a whole.
#pragma once

#include "extensions/Chartwork/displayers/line_displayer.h"
#include "extensions/Chartwork/displayers/std_displayer.h"

constexpr uint32_t kCGAreaDisplayerClassTag = 0x16AF842;
constexpr uint32_t kCGAreaXYDisplayerClassTag = 0x177A842;
// kCGBarAreaDisplayerClassTag is the standard displayer's (it clips by the class).

// The end marks of an area segment: the left or right end of a run (its edge framed and its
// side face drawn), the bottom and the top face wanted.
constexpr uint8_t kAreaLeftEnd = 0x04;
constexpr uint8_t kAreaRightEnd = 0x08;
constexpr uint8_t kAreaBottomFace = 0x10;
constexpr uint8_t kAreaTopFace = 0x20;
constexpr uint8_t kAreaFaces = kAreaBottomFace | kAreaTopFace;
// What CutTGVarGrid answers: no figure there, the grid line passes through it, below it, above it.
constexpr uint8_t kAreaGridNone = 0;
constexpr uint8_t kAreaGridThrough = 1;
constexpr uint8_t kAreaGridBelow = 2;
constexpr uint8_t kAreaGridAbove = 4;

class CGAreaDisplayer : public CGStdDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGAreaDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGAreaDisplayer(const RItem& item, TClassInstanceSize size);

    CObject* Clone(TClonePB* pb) override;
    // The whole series as one polygon (the flat modes), ending at the first missing value.
    void DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) override;
    // The segment from value a to a + 1 (nothing when a is the last).
    void DisplayValueCaller(CGFocus* focus, int32_t a, int32_t last) override;
    uint8_t CutTGVarGrid(CGFocus* focus, int32_t index, const double& level) override;

    // One segment: the base and top of the left value (p1, p2) and of the right one (p3, p4),
    // split where the tops cross the zero level, the farther half first.
    virtual void DisplayValue2D2DD(CGFocus* focus, TGVector* p1, TGVector* p2, TGVector* p3,
                                   TGVector* p4, uint8_t ends, int32_t index);
    virtual void DisplayValue3D(CGFocus* focus, TGVector* p1, TGVector* p2, TGVector* p3,
                                TGVector* p4, uint8_t ends, int32_t index);

private:
    // The split of a segment whose tops lie on both sides of the zero level (the left half
    // stands on the zero level); false when they do not.
    bool SplitAtZero(CGFocus* focus, TGVector* p1, TGVector* p2, TGVector* p3, TGVector* p4,
                     uint8_t ends, int32_t index, bool in3D);
};

class CGBarAreaDisplayer : public CGStdDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGBarAreaDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGBarAreaDisplayer(const RItem& item, TClassInstanceSize size);

    CObject* Clone(TClonePB* pb) override;
    // The plateaus as polygons (the flat modes): a missing value starts a new one.
    void DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) override;
    // The plateau of value a with its risers to the neighbours.
    void DisplayValueCaller(CGFocus* focus, int32_t a, int32_t last) override;

    // One plateau from its base to its top, the risers up or down to the left and right ends.
    virtual void DisplayValue2D2DD(CGFocus* focus, const TGVector& base, const TGVector& top,
                                   const TGVector& left, const TGVector& right);
    virtual void DisplayValue3D(CGFocus* focus, const TGVector& base, const TGVector& top,
                                const TGVector& left, const TGVector& right);
};

class CGAreaXYDisplayer : public CGLineXYDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGAreaXYDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGAreaXYDisplayer(const RItem& item, TClassInstanceSize size);

    CObject* Clone(TClonePB* pb) override;
    // A filled figure: the colours of a figure, not of a line.
    int16_t GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags) override;
    void SetColor(int16_t colour, uint8_t flags, const TValue* part) override;
    void DisplaySelf(CGFocus* focus, TValue* part) override;
    // The closed polygon through the points in the order of the values.
    void DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) override;
};
