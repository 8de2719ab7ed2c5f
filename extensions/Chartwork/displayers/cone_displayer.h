// CGConeDisplayer: draws each value of a category chart as a cone from the value's base (its
// broad end, an elliptic ring) to the value (its point), pointing up for a positive value and
// down for a negative one. Everything but the drawing of a value is the tube's: the facet
// count, places, widths, clusters and colours.
#pragma once

#include "extensions/Chartwork/displayers/tube_displayer.h"

constexpr uint32_t kCGConeDisplayerClassTag = 0x1771042;

class CGConeDisplayer : public CGTubeDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGConeDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGConeDisplayer(const RItem& item, TClassInstanceSize size);

    CObject* Clone(TClonePB* pb) override;
    // The cone of one value, its broad end always closed; cut where it leaves the plot box,
    // with a cap on the cut.
    void DisplayValue(CGFocus* focus, const TGVector& base, const TGVector& valuePoint,
                      const uint8_t& faceFlags, int32_t index) override;
};
