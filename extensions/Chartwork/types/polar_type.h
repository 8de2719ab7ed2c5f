// CGPolar: the chart type of a polar chart. Every value of a series is a point at an angle (its
// x value, read through the angle axis) and a distance from the centre (its y value, read
// through the radial axis). The angle axis is drawn as an arc of radius 100 about the centre
// with spokes as its grid; the radial axis runs from the centre outwards with circles as its
// grid. The polar displayers place the points.
//
// CGPolarBaseVario and its three fixed kinds: the scalings of the angle axis, which divide one
// full turn (2π by default, 1, 360 or 400) evenly into sectors and draw the circular axis, its
// ticks and labels, and the polar grid.
#pragma once

#include "extensions/Chartwork/drawing/vectors.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaling.h"

#include <cstdint>
#include <string>

class CGFocus;
class CGPolar;
class CGScaler;

constexpr uint32_t kCGPolarTypeClassTag = 0x197D842;
constexpr uint32_t kCGPolarBaseVarioClassTag = 0x197F042;
constexpr uint32_t kCGPolarBase1ClassTag = 0x197F842;
constexpr uint32_t kCGPolarBase360ClassTag = 0x1980042;
constexpr uint32_t kCGPolarBase400ClassTag = 0x1980842;
// The two axes' keys in the contents' axis dictionary.
constexpr uint32_t kCgAxisKeyPolarAngle = 0x197D81A;
constexpr uint32_t kCgAxisKeyPolarRadial = 0x197D85A;
// The quarters of the turn a polar chart shows (gridFlags): the first to the fourth.
constexpr uint8_t kPolarQuarter1 = 0x1;
constexpr uint8_t kPolarQuarter2 = 0x2;
constexpr uint8_t kPolarQuarter3 = 0x4;
constexpr uint8_t kPolarQuarter4 = 0x8;
constexpr uint8_t kPolarAllQuarters = 0xF;
// The parts of the grid a grid operation draws (none of them: all of it).
constexpr uint8_t kPolarGridMajor = 0x10;
constexpr uint8_t kPolarGridMinor = 0x20;
constexpr uint8_t kPolarGridSpokes = 0x40;
constexpr uint8_t kPolarGridCircles = 0x80;
// The radius of the angle axis and the length of the radial axis (model units).
constexpr double kPolarRadius = 100.0;
// The full turn of the radian base (2π).
constexpr double kPolarRadianTurn = 6.283185307179586;
// The number format kind of labels as multiples of π ('Pi  ').
constexpr uint32_t kPolarPiFormat = 0x50692020;

// An angle in radians as a multiple of π: "0", "π/4", "3π/2", "2π", "−π/6"; a reduced fraction
// with a denominator up to 48, else the factor's decimals ("0.3183π").
std::u16string CgMultipleOfPiText(double radians);

class CGPolarBaseVario : public CGScalingLinear {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CGPolarBaseVario(const CObject* owner, CGContents* contents, CGScaler* axis);
    CGPolarBaseVario(const RItem& item, TClassInstanceSize size);

    double FullTurn() const { return fullTurn; }
    void SetFullTurn(double t) { fullTurn = t; }
    // The direction (degrees clockwise from the radial axis's start) of an angle value.
    double Degrees(double value) const;

    CObject* Clone(TClonePB* pb) override;
    // Divides the full turn into 40, 24, 12, 8, 4 or 2 sectors (the largest the tick limit
    // allows that divides it evenly); never asks for another pass.
    bool CalcTicks(TGViewCache* cache, uint32_t key) override;
    // 'Pi  ' for a turn of exactly 2π, else none.
    uint32_t DesiredPicFormatKind() override;
    uint16_t OwnScalingFlags() const override { return 0; }
    // The arc of radius 100 over the shown range.
    bool DrawAxes(CGFocus* focus) override;
    // The arc, the ticks at the rim and the labels outside it, the title opposite the radial
    // axis.
    bool DrawCompleteAxes(CGFocus* focus, uint32_t key, const TGVector* start, const TGVector* end,
                          uint16_t mode) override;
    void DrawSelHilite(TGShowHilitePB* pb) override;
    void InvalidateSelHilite(TGShowHilitePB* pb) override;

    // The spokes and circles of the chart's grid (flags: the quarters and the parts).
    virtual void DrawGrid(CGFocus* focus, CGPolar* polar, const double& radius, uint8_t flags);
    // The selection marks of the grid: the ends of the spokes, and along the first and last
    // circle.
    virtual void HiliteGrid(CGFocus* focus, CGPolar* polar, const double& radius, uint8_t flags,
                            uint16_t hiliteFlags);
    virtual void InvalidateGridSelHilite(CGFocus* focus, CGPolar* polar, const double& radius,
                                         uint8_t flags, uint16_t hiliteFlags);

    // The range of angles the quarter bits show.
    void ShownRange(uint8_t quarters, double* lower, double* upper) const;

protected:
    CGScaling* MakeFor(CGScaler* axis) const override;
    // Every fixed kind: its full turn and the range of one turn.
    void FixTurn(double turn);

private:
    // The marks of the arc when the part is the axis line (false for another part).
    bool ArcMarks(TGShowHilitePB* pb, bool erase);
    // The grid's spokes and circles drawn, or their marks drawn or invalidated (mark 0, 1, 2).
    void WalkGrid(CGFocus* focus, CGPolar* polar, uint8_t flags, int mark, uint16_t hiliteFlags);

    double fullTurn = kPolarRadianTurn;
    int16_t reserved = 0;
};

class CGPolarBase1 : public CGPolarBaseVario {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CGPolarBase1(const CObject* owner, CGContents* contents, CGScaler* axis);
    CGPolarBase1(const RItem& item, TClassInstanceSize size) : CGPolarBaseVario(item, size) {}

protected:
    CGScaling* MakeFor(CGScaler* axis) const override;
};

class CGPolarBase360 : public CGPolarBaseVario {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CGPolarBase360(const CObject* owner, CGContents* contents, CGScaler* axis);
    CGPolarBase360(const RItem& item, TClassInstanceSize size) : CGPolarBaseVario(item, size) {}

protected:
    CGScaling* MakeFor(CGScaler* axis) const override;
};

class CGPolarBase400 : public CGPolarBaseVario {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CGPolarBase400(const CObject* owner, CGContents* contents, CGScaler* axis);
    CGPolarBase400(const RItem& item, TClassInstanceSize size) : CGPolarBaseVario(item, size) {}

protected:
    CGScaling* MakeFor(CGScaler* axis) const override;
};

class CGPolar : public CGType {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGPolar(CGContents* contents);
    CGPolar(const CObject* owner, CGContents* contents);
    CGPolar(const RItem& item, TClassInstanceSize size);
    ~CGPolar() override;
    CGPolar(const CGPolar&) = delete;
    CGPolar& operator=(const CGPolar&) = delete;

    CGScaler* AngleAxis() const { return Axis(1); }
    CGScaler* RadialAxis() const { return Axis(2); }
    // The angle axis's scaling when it is an angle base, else null.
    CGPolarBaseVario* AngleBase() const;
    // The full turn of the angle values (360 without an angle base).
    double FullTurn() const;
    double RadialAngle() const { return radialAngle; }
    void SetRadialAngle(double degrees) { radialAngle = degrees; }
    double RadialOffset() const { return radialOffset; }
    const TGVector& RadialEnd() const { return radialEnd; }
    uint8_t GridFlags() const { return gridFlags; }
    void SetGridFlags(uint8_t f) { gridFlags = f; }
    bool GridOnTop() const { return gridOnTop; }
    void SetGridOnTop(bool on) { gridOnTop = on; }
    // The point of a value: angle value a and radial position r (already scaled).
    TGVector PointAt(double angle, double r) const;

    void Init() override;
    CObject* Clone(TClonePB* pb) override;
    void RegisterCGTypeProperties(bool store) override;
    TRect GetDispRect(CGFocus* focus) override;
    void KeepProportions(double* scaleX, double* scaleY) override;
    void GetScalerPosition(CGFocus* focus, CGScaler* axis, TGVector* start, TGVector* end,
                           int16_t position, TGVector* side1, TGVector* side2) override;
    int16_t GetForeColor() override { return foreColor; }
    int16_t GetBackColor() override { return backColor; }
    void DisplaySelf(CGFocus* focus) override;
    void DrawGridSelHilite(CGFocus* focus, CGScaler* axis, uint16_t how, int16_t position) override;
    void InvalidateGridSelHilite(CGFocus* focus, CGScaler* axis, uint16_t how,
                                 int16_t position) override;
    void ValidateCache(CGFocus* focus) override;

    virtual void DisplaySelfStart(CGFocus* focus);
    virtual void DisplaySelfEnd(CGFocus* focus);
    virtual void DisplayTicks(CGFocus* focus);
    virtual void DisplayBack(CGFocus* focus);
    void CalcScalerAutomatisms(CGFocus* focus);

private:
    // The grid's flag byte of a highlight of the axis.
    uint8_t GridHiliteByte(CGScaler* axis, uint16_t how) const;
    void DrawSeries(CGFocus* focus, bool backwards);

    int16_t foreColor = 0;
    int16_t backColor = 0;
    bool gridOnTop = false;
    double radialAngle = 0;
    TGVector radialEnd{0, kPolarRadius, 0};
    uint8_t gridFlags = kPolarAllQuarters;
    double radialOffset = 0;
};
