// CGPolarDisplayer: draws a series of a polar chart, every value a pair of an angle and a
// radius, as the line through its points (the line of the standard 2D displayer).
// CGPolarAreaDisplayer: fills the polygon of the points instead.
#pragma once

#include "extensions/Chartwork/displayers/std_xy2d_displayer.h"

constexpr uint32_t kCGPolarDisplayerClassTag = 0x197E042;
constexpr uint32_t kCGPolarAreaDisplayerClassTag = 0x197E842;
// The series' value lists of the angles and of the radii.
constexpr uint32_t kListTagPolarAngles = 0x197E01A;
constexpr uint32_t kListTagPolarRadii = 0x197E02A;

class CGPolarDisplayer : public CGStdXY2DDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGPolarDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGPolarDisplayer(const RItem& item, TClassInstanceSize size);

    // The formula texts of the angle and radius lists; the plain X and Y values are no
    // properties of a polar series.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    // The angle list becomes the X list; the radii are read from the series' radius list.
    void RegisterCGSeriesProperties(CGSeries* series, bool leaving) override;
    int16_t NumOfValues(CGScaler* axis) override;
    // The point of a value: (0, scaled radius + the chart's radial offset, 0) turned about z
    // by the chart's start angle plus the angle in degrees of the chart's full turn (an angle
    // beyond the full turn reduced into it); x a NaN without angle or radius.
    void MakeCacheAt(CGFocus* focus, int16_t index, void* record) override;

    // The full circle of the angles on a chart that is no polar chart.
    static constexpr double kFullCircle = 360.0;
};

class CGPolarAreaDisplayer : public CGPolarDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGPolarAreaDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGPolarAreaDisplayer(const RItem& item, TClassInstanceSize size);

    CObject* Clone(TClonePB* pb) override;
    // The plain colours of a displayer: the fore colour fills the polygon.
    int16_t GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags) override;
    void SetColor(int16_t colour, uint8_t flags, const TValue* part) override;
    // The polygon of the points first to last, filled and framed; missing points left out.
    void DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) override;
};

// Fills and frames the polygon of the cached points first to last (missing ones left out),
// closed back to its first point when `close`: the area displayers of the round and XY charts.
void CGDrawPointPolygon(CGDisplayer* displayer, CGFocus* focus, int32_t first, int32_t last,
                        bool close);
