// CGPie: the chart type of a pie chart. It shows one series of the chart (the shown series),
// each of whose values is a segment of the circle sized by its share of the series' sum; it
// keeps which series is shown and where the first segment starts, fits the circle into its
// view and has the shown series' displayer draw the segments and their labels.
#pragma once

#include "extensions/Chartwork/types/chart_type.h"

#include <cstdint>

class CGFocus;
class CGScaler;

// The stored fields, the properties and the dictionary keys of the pie.
constexpr uint32_t kCgFieldPieSeriesIndex = 0x16B6855;
constexpr uint32_t kCgFieldPieStartAngle = 0x16B6865;
constexpr uint32_t kPropCgPieStartAngle = 0x14EA01A;
constexpr uint32_t kPropCgPieShownSeries = 0x16B686A;
constexpr uint32_t kPropCgPieRotation[3] = {0x16B681A, 0x16B682A, 0x16B683A};
// The pie's own axis: its key in the contents' axis dictionary.
constexpr uint32_t kCgAxisKeyPie = 0x16B684A;
// The start angle a new pie holds: a quarter turn back, so the first segment starts at twelve
// o'clock (property value 0).
constexpr Fixed kCgPieNewStartAngle = -0x4000;
constexpr Fixed kCgPieQuarterTurn = 0x4000;
// The value type of an angle property (16.16 turns).
constexpr uint32_t kTypeCgAngle = 0x1495800;
// A pie's values are read as their absolute amounts, without filled-in values.
constexpr uint16_t kCgPieAcceptance = 0x3400;
// The radius of a pie and the farthest a segment is pulled out of it.
constexpr double kCgPieRadius = 100.0;
constexpr double kCgPieMaxPullOut = 200.0;
// The room left around the pie (model units).
constexpr double kCgPieMargin = 3.0;

// The focus flags of a pie's drawing: scaled and rotated, without clipping against the box.
void CGPieFocusFlags(CGFocus* focus);

class CGPie : public CGType {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGPie(CGContents* contents);
    CGPie(const CObject* owner, CGContents* contents);
    CGPie(const RItem& item, TClassInstanceSize size);
    ~CGPie() override;
    CGPie(const CGPie&) = delete;
    CGPie& operator=(const CGPie&) = delete;

    int16_t SeriesIndex() const { return seriesIndex; }
    void SetSeriesIndex(int16_t i) { seriesIndex = i; }
    // The stored start angle (16.16 turns; the property value less a quarter turn).
    Fixed StartAngle() const { return startAngle; }
    void SetStartAngle(Fixed a) { startAngle = a; }
    // The start angle in degrees.
    double StartDegrees() const { return startAngle * 360.0 / 65536.0; }
    // The shown series, or null.
    CGSeries* ShownSeries();
    // The pie's axis (through which the segments' values are read), or null.
    CGScaler* PieAxis() const { return Axis(2); }

    // The first segment at twelve o'clock, the first series shown, walls never chosen.
    void Init() override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool forUndo) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    // The shown series and the start angle travel through the dictionaries; taking makes the
    // pie's axis when the dictionary has none.
    void RegisterCGTypeProperties(bool store) override;
    // The circle (radius plus the farthest pull-out) with room around it.
    TRect GetDispRect(CGFocus* focus) override;
    // A pie stays round: both scales the smaller (in the flat mode with depth, x three times y).
    void KeepProportions(double* scaleX, double* scaleY) override;
    int16_t NumOfCatsInLegend() override;
    bool IsSeriesShownInGraph(int16_t n) override { return n == seriesIndex; }
    bool IsSeriesInDisplay(CGSeries* series) override;
    void ValidateCache(CGFocus* focus) override;
    // The segments, then their labels (a hit test the labels first).
    void DisplaySelf(CGFocus* focus) override;
    void NewSeriesCreated(CGSelection* selection, CGSeries* series, bool select) override;
    // A press on a selected segment of the shown series, near its outer point, pulls the
    // selected segments out (or pushes them back) while the mouse moves.
    bool WantToTrack(CView* view, IFocus* focus, TToken* hit, const TPoint& point,
                     CGContents* contents, uint8_t modifiers, int16_t clicks, int32_t* result,
                     TToken* clicked, uint32_t eventWord, uint8_t buttons) override;

    void DisplaySelfStart(CGFocus* focus);
    void DisplayBack(CGFocus* focus);
    void DisplayTicks(CGFocus* focus);
    void DisplaySelfEnd(CGFocus* focus) { DisplayTicks(focus); }

private:
    // seriesIndex within 1 .. the number of series (when there are any).
    void ClampSeriesIndex();

    int16_t seriesIndex = 1;
    Fixed startAngle = kCgPieNewStartAngle;
};
