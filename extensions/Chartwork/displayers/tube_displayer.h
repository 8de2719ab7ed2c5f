// CGTubeDisplayer: draws each value of a category chart as a tube from its base to its top, a
// prism of a settable number of facets round an elliptic cross-section, with flat caps. Places,
// widths and clusters are the standard displayer's, as for bars; the values are drawn one by
// one, back to front, and a hit on a tube names its value.
#pragma once

#include "extensions/Chartwork/displayers/std_displayer.h"

constexpr uint32_t kCGTubeDisplayerClassTag = 0x16AF042;
// The number of facets round a tube: the property, its bounds and a new tube's count.
constexpr uint32_t kPropCgTubeFacets = 0x16AF01A;
constexpr int16_t kTubeFacetsMin = 3;
constexpr int16_t kTubeFacetsMax = 100;
constexpr int16_t kTubeFacetsNew = 10;

class CGTubeDisplayer : public CGStdDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGTubeDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGTubeDisplayer(const RItem& item, TClassInstanceSize size);

    int16_t FacetCount() const { return facets; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    // The facets, then the caps (or the rims where no cap shows).
    void DisplayValue(CGFocus* focus, const TGVector& base, const TGVector& top,
                      const uint8_t& edges, int32_t index) override;

protected:
    // How the solid of one value is drawn between its lower and upper end: each end's centre
    // (and that of its cap, where the end is cut at the plot box), the share of the
    // cross-section it keeps (1 a full ring, 0 a point), its colour, whether a cap is wanted
    // there and in which colour the rim is drawn where no cap shows (none: -1).
    struct TSolidEnd {
        TGVector centre;
        TGVector capCentre;
        double ring = 1.0;
        int16_t colour = 0;
        bool cap = false;
        int16_t rimColour = -1;
    };
    // The facets round the axis from lower to upper, the cross-section's half axes rx and rz;
    // with `limit` the slanted edges are cut at the plot box. The cone draws through it too.
    void DrawSolid(CGFocus* focus, const TSolidEnd& lower, const TSolidEnd& upper, double rx,
                   double rz, bool limit, uint32_t facetFlags, int16_t fore);
    // The half axes of the cross-section: half the bar width, and in the 3D modes with a depth
    // axis half the depth the figures take (of the same sign).
    void Radii(CGFocus* focus, double* rx, double* rz);

private:
    int16_t facets = kTubeFacetsNew;
};
