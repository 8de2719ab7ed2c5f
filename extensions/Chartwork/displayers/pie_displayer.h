// CGPieDisplayer: draws the series of a pie chart. Each value is a segment of the circle whose
// angle is its share of the series' sum, in the colour the chart type keeps for its category;
// a segment may be pulled out of the circle by a distance of its own. In the modes with depth
// the pie is a flat cylinder whose faces and sides are drawn back to front. Hit tests name the
// segment under the point.
#pragma once

#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/vectors.h"

#include <cstdint>

constexpr uint32_t kCGPieDisplayerClassTag = 0x16B3042;

// The geometry of one segment, for the pie's tracker: the depth (from the first face to the
// second), the angles (degrees), the pull-out and the radius; the tracker keeps in it the
// offsets of the pulled segment's two faces and the turn to the segment's middle.
struct TGPieSegment {
    TGVector depth;
    double startAngle = 0;
    double endAngle = 0;
    double pullOut = 0;
    double radius = 0;
    TGVector bottomOffset;
    TGVector topOffset;
    TGMatrix rotation;
};

struct TGPieTemp;
class CGValueList;

// The pull-out distance of segment index in the list: the number given to it, at most twice
// the radius; 0 without one.
double CgPullOutOf(CGValueList* list, int32_t index);

class CGPieDisplayer : public CGDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGPieDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGPieDisplayer(const RItem& item, TClassInstanceSize size);

    CGValueList* PullOutList() const { return pullOutList; }

    CObject* Clone(TClonePB* pb) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // The base's binding, then the series' pull-out list (made when missing).
    void RegisterCGSeriesProperties(CGSeries* series, bool leaving) override;
    // The segments in one pass when flat (or for a focus that sorts), else a back pass that
    // draws the far faces and collects the side faces and a front pass over them.
    void DisplaySelf(CGFocus* focus, TValue* part) override;
    // Values are never drawn one by one through the base.
    void DisplayValueCaller(CGFocus*, int32_t, int32_t) override {}
    // The outer point of the middle of segment index on its first face.
    void MakeCacheAt(CGFocus* focus, int16_t index, void* record) override;

    // The labels' place, content (the pie also offers the category name with the value or with
    // its share), spider legs and the formulas of the series' lists; the rest as the base.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The value labels around the segments (what & 0x1) and the spider legs to them (0x2).
    void DrawLabelAt(CGFocus* focus, int32_t first, int32_t last, uint8_t hiliteKind, uint32_t what,
                     RShape* shape) override;
    void InvalidateLabelAt(CGFocus* focus, int32_t first, int32_t last, uint32_t what,
                           RShape* shape) override;
    // A label leaves its value outwards from the centre (upwards for the whole series).
    void GetLabelOffsetDirection(CGFocus* focus, int32_t index, TPoint* direction,
                                 uint32_t* below) override;

    // The geometry of segment index (its angles unset when the series has no sum).
    void GetSegment(int32_t index, TGPieSegment* out);
    // The pull-out of segment index becomes the distance (the cached points are dropped).
    void SetDrawOut(int32_t index, double* distance);
    // The depth vector of the cylinder (zero in the flat mode).
    TGVector DepthVector() const;
    // The start and end angles of every segment as drawn (values below the least slice take
    // it), shifted by the chart's start angle; false when the series has no sum. A value
    // that is not a number gets no segment (NaN angles).
    bool SegmentAngles(double* starts, double* ends, int32_t count);

    // Makes the chart type's colour records cover every value (done before each drawing).
    void CoverColours();

private:
    // One segment of the pass: the far face and side faces (back pass) or the near faces.
    void DisplayValue(CGFocus* focus, TGPieTemp* temp, int16_t colour, const double& a0,
                      const double& a1, const double& pullOut, bool front);
    // The angles at which the rims of the two faces are seen edge-on.
    void CalcCriticalPoints(CGFocus* focus, TGPieTemp* temp, const TGVector& first,
                            const TGVector& second);
    // The pull-out of value index, at most twice the radius; 0 without one.
    double PullOutAt(int32_t index);
    // Draws or erases the labels of the values first .. last, or the legs to them.
    void Labels(CGFocus* focus, int32_t first, int32_t last, uint8_t hiliteKind, RShape* shape,
                bool erase, uint32_t what);
    // Where a label of the place sits for the value whose cache point is given.
    TGVector LabelPoint(CGFocus* focus, const TGVector& cached, int32_t index, uint32_t place,
                        TGText* text);

    CGValueList* pullOutList = nullptr; // not counted: the series holds its lists
};
