// CGPyramidDisplayer: draws each value of a category chart as a pyramid from the value's base
// (its broad end, on a rectangle, square-sectioned in depth) to the value (its point), pointing
// up for a positive value and down for a negative one. Everything but the drawing of a value
// is the bar's: places, widths, clusters, colours.
#pragma once

#include "extensions/Chartwork/displayers/bar_displayer.h"

constexpr uint32_t kCGPyramidDisplayerClassTag = 0x1770842;

class CGPyramidDisplayer : public CGBarDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGPyramidDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGPyramidDisplayer(const RItem& item, TClassInstanceSize size);

    CObject* Clone(TClonePB* pb) override;
    // The pyramid of one value, its broad end always closed; cut where it leaves the plot box.
    void DisplayValue(CGFocus* focus, const TGVector& base, const TGVector& valuePoint,
                      const uint8_t& faceFlags, int32_t index) override;

private:
    // Cuts the flat figure a (lower left), b (upper left), c (upper right), d (lower right),
    // two of which are the apex, at the chart's y limit it crosses: it becomes a trapezoid.
    void Pyramid2DCategoryClipping(TGVector* a, TGVector* b, TGVector* c, TGVector* d,
                                   const uint8_t& sides, int32_t index);
};
