// CGHorBarDisplayer: the ribbon. A category series drawn as a solid band: between each value
// and the next a slab of a set thickness runs from one value point to the other, extruded in
// depth by the series' depth step. Plain segments end in vertical cuts (the band looks thinner
// where it slopes); segments of equal thickness are mitred at their joints so that the band
// keeps its thickness across bends. It also tells the value grid whether a grid line passes
// below, through or above the band, so that grid lines can be hidden behind it.
#pragma once

#include "extensions/Chartwork/displayers/std_displayer.h"

constexpr uint32_t kCGHorBarDisplayerClassTag = 0x16AE042;
// The properties: equal thickness (mitred joints), and the band's thickness as a fraction of
// the category step (16.16).
constexpr uint32_t kPropCgRibbonEqualThickness = 0x16AE01A;
constexpr uint32_t kPropCgRibbonThickness = 0x16AC06A;
// The shape flag of equal thickness.
constexpr uint16_t kRibbonEqualThickness = 0x0001;
// The answers of the grid test.
constexpr uint8_t kRibbonNoBand = 0;
constexpr uint8_t kRibbonGridThrough = 1;
constexpr uint8_t kRibbonGridBelow = 2;
constexpr uint8_t kRibbonGridAbove = 4;

class CGHorBarDisplayer : public CGStdDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGHorBarDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGHorBarDisplayer(const RItem& item, TClassInstanceSize size);

    uint16_t ShapeFlags() const { return shapeFlags; }
    void SetShapeFlags(uint16_t f) { shapeFlags = f; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    // The segment from the value at index to the next, and (in full 3D) the extras of both.
    void DisplayValueCaller(CGFocus* focus, int32_t index, int32_t last) override;
    uint8_t CutTGVarGrid(CGFocus* focus, int32_t position, const double& gridY) override;
    // Labels in the middle or near the axis go over the value.
    void AdaptSeriesToDisplayer() override;

    // One plain segment from P to Q (flags: the record flags of P: 0x01 first, 0x02 last, 0x04
    // gap before, 0x08 gap after).
    virtual void DisplayValueNEqT(CGFocus* focus, TGVector* from, TGVector* to, uint8_t flags,
                                  int32_t index);
    // One mitred segment from P to Q with their neighbours B before and N after.
    virtual void DisplayValueEqT(CGFocus* focus, TGVector* before, TGVector* from, TGVector* to,
                                 TGVector* after, uint8_t flags, int32_t index);

    // The joint vector at P between the directions to B and to Q, of length h / cos(w / 2)
    // (w the bend), never pointing down.
    static TGVector JointVector(const TGVector& b, const TGVector& p, const TGVector& q, double h);

private:
    // The value point of value k and whether it has one.
    bool ValuePoint(CGFocus* focus, int32_t k, TGVector* point);
    // Half the band's thickness, the depth step the slab is extruded by and its front offset.
    double HalfThickness(CGFocus* focus);
    TGVector DepthStep(CGFocus* focus);
    void DrawSlab(CGFocus* focus, const TGVector corners[4], uint8_t flags, int32_t index);

    uint16_t shapeFlags = 0;
};
