// TGTicksAndText: what one drawing position of an axis needs to draw its ticks, labels and
// title: the tick mark vectors (in points, drawn without the view's scales), the label offset
// and the side the labels lie on, the title's anchor and direction, and the two further
// vectors by which the chart type moves labels and title off the axis line. An axis builds one
// on demand for a position and keeps it (CGScaler::MakeTicksAndText); callers share it by its
// use count.
#pragma once

#include "extensions/Chartwork/types/chart_text.h"

#include <cstdint>
#include <optional>

class CGScaler;
class CStr;
class RTransform;

class TGTicksAndText : public TGText {
public:
    // The layout of the axis's position for the focus, on the axis line from start to end
    // (the axis's own line of the position when not given).
    TGTicksAndText(CGFocus* focus, CGScaler* axis, int16_t position, const TGVector* start,
                   const TGVector* end);

    // One more use; giving one back destroys the layout with the last.
    void Use() { ++useCount; }
    void GiveBack();
    int16_t UseCount() const { return useCount; }
    int16_t Position() const { return position; }
    CGScaler* Axis() const { return axis; }
    // The layout is aimed at another focus of the same view.
    void Retarget(CGFocus* f) { focus = f; }

    // A major tick mark at the point (unless text only) and, given a value, its number moved by
    // the first further vector; false when the label could not be placed (the collision bit
    // is then set in the view's cache).
    bool DrawMajorTick(const TGVector& point, const double* value, uint32_t collision,
                       bool textOnly);
    // A label text (or a small-text part), with the tick marks when asked for.
    bool DrawMajorTickString(const TGVector& point, CStr* text, bool withTicks, uint32_t collision);
    bool DrawMajorTickString(const TGVector& point, int32_t part, bool withTicks,
                             uint32_t collision);
    void DrawMinorTick(const TGVector& point);
    // The area of a label (or a label text) at the tick point made to be drawn again.
    bool InvalidateMajorTick(const TGVector& point, const double* value);
    bool InvalidateMajorTickString(const TGVector& point, CStr* text);
    bool InvalidateMajorTickString(const TGVector& point, int32_t part);

    // The width labels wrap at: with labels centred on their ticks, the projected length of
    // the axis line (the given one, else the position's) that one label interval takes; else
    // a third of the view's width. The projected length is also the title's wrap width.
    void CalcGoodTextWidth(const TGVector* start, const TGVector* end);
    // The tick marks and the label offset turned to point along the direction (chart space).
    void SetTickDir(const TGVector& direction);
    // The same, the labels (or the title) then lying on the side the direction points to.
    void SetTickTextDir(const TGVector& direction);
    void SetTitleTextDir(const TGVector& direction);
    // Where a small-text part lands as the label at the point (or as the title): the mapping
    // of its bounds (into box) onto the view; false when it cannot be placed.
    bool GetAxisLabelTransform(RTransform* out, const TGVector& point, int32_t part, TRect* box);
    bool GetAxisTitleTransform(RTransform* out, int32_t part, TRect* box);
    // The title's rotation centre for a text of size (w, h) in points, as GetRotCenter.
    void GetTitleRotCenter(const double& w, const double& h, double* cx, double* cy) const;
    const TGVector& TitleDirection() const { return titleDirection; }
    const std::optional<TGVector>& MajorTick(int which) const {
        return which == 0 ? majorA : which == 1 ? majorB : majorC;
    }
    const std::optional<TGVector>& MinorTick(int which) const {
        return which == 0 ? minorA : which == 1 ? minorB : minorC;
    }
    // The axis title (a small-text part) at the middle of the axis, beyond the labels.
    bool DrawAxisTitle(int32_t part, uint32_t collision);
    bool InvalidateAxisTitle(int32_t part);

    const TGVector& Start() const { return start; }
    const TGVector& End() const { return end; }
    const TGVector& ExtraA() const { return extraA; }
    // How far the labels reach from the axis, in chart units (the offset and the measured
    // extent of the widest label; labels not drawn through this layout reach as far as the
    // axis remembers them reaching in the focus's view).
    TGVector LabelReach() const;
    // The extent of the widest label drawn through this layout (none drawn: zero).
    const TGVector& MeasuredReach() const { return longest; }
    bool HasMajorTicks() const { return majorA || majorB || majorC; }

private:
    ~TGTicksAndText() override = default;
    // A vector of the length in points along a chart-space direction, in chart units.
    TGVector ChartLength(const TGVector& direction, double points) const;
    // A text's distance from its anchor. A flat chart places its texts' offsets on the
    // device unscaled (as the labels' measured reach is), so there it is so many points; in 3D
    // it is the chart length.
    TGVector TextLength(const TGVector& direction, double points) const;
    // The centre factors of a text lying on the side the offset points to.
    void CentreFor(const TGVector& direction, Fixed* cx, Fixed* cy) const;
    bool Collided(bool placed, uint32_t collision);
    // The title's state (flags, centre, angle, matrix) while it is drawn or measured.
    class TTitleMode;
    // The chart type's tick lengths and label gap, in points.
    void TickLengths(double* major, double* minor, double* gap) const;
    void DrawMarks(const TGVector& point);

    CGScaler* axis;
    int16_t position;
    int16_t useCount = 1;
    TGVector start, end;
    TGVector extraA{}, extraB{};
    std::optional<TGVector> majorA, majorB, majorC, minorA, minorB, minorC;
    TGVector titleAnchor{}, titleDirection{};
    Fixed titleCentreX = 0x8000, titleCentreY = -0x8000;
    TGVector longest{};
};
