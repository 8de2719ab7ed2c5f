// The line displayers: a series drawn as one line through its values. CGLineDisplayer serves
// category charts (the values evenly spaced along the categories), CGLineXYDisplayer XY charts
// (x and y from the series' lists) and CGLineXYZDisplayer XYZ charts (x, y and z). Each keeps
// one standard record per value, draws the whole series as one 3D line clipped to the chart
// box, broken at missing values, and leaves symbols, drop lines and labels to the base.
#pragma once

#include "extensions/Chartwork/displayers/std_displayer.h"
// The line and symbol properties the 2D line displayers answer too.
#include "extensions/Chartwork/displayers/std_xy2d_displayer.h"

constexpr uint32_t kCGLineDisplayerClassTag = 0x16B2842;
constexpr uint32_t kCGLineXYDisplayerClassTag = 0x16B3842;
constexpr uint32_t kCGLineXYZDisplayerClassTag = 0x16B4042;

// Bit 0x40 of DisplayValue2's flags: the segment is the one point a.
constexpr uint8_t kLineSegmentPoint = 0x40;
// The edge marks of a line's record: first and last value, next to a gap before and after,
// the two ends of a stacked value.
constexpr uint8_t kLineEdgeFirst = 0x01;
constexpr uint8_t kLineEdgeLast = 0x02;
constexpr uint8_t kLineEdgeAfterGap = 0x04;
constexpr uint8_t kLineEdgeBeforeGap = 0x08;
constexpr uint8_t kLineEdgeStackLow = 0x10;
constexpr uint8_t kLineEdgeStackHigh = 0x20;
// The series' empty-value handling bit by which its line joins across missing values.
constexpr uint16_t kLineJoinsGaps = 0x0004;

class CGLineDisplayer : public CGStdDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGLineDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGLineDisplayer(const RItem& item, TClassInstanceSize size);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    // For a line the figure's first sub-part is its fore colour.
    int16_t GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags) override;
    void SetColor(int16_t colour, uint8_t flags, const TValue* part) override;
    void DisplaySelf(CGFocus* focus, TValue* part) override;
    // The line through the values first..last, clipped to the chart box.
    void DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) override;
    // The category record of value index (from 1).
    void MakeCacheAt(CGFocus* focus, int16_t index, void* record) override;
    // Labels in the middle or near the axis go over the value.
    void AdaptSeriesToDisplayer() override;
    // One segment from a to b (the point a alone with kLineSegmentPoint).
    virtual void DisplayValue2(CGFocus* focus, const TGVector& a, const TGVector& b,
                               const uint8_t& flags);

    // Whether the series draws its connecting line.
    bool DrawsLine() const;

protected:
    // The edge marks of value index of n: first, last and next to a gap (gapAt(i) says whether
    // value i is missing).
    template <class TGap>
    static uint8_t EdgesOf(int32_t i, int32_t n, TGap gapAt) {
        uint8_t edges = 0;
        if (i == 1)
            edges |= kLineEdgeFirst | kLineEdgeAfterGap;
        else if (gapAt(i - 1))
            edges |= kLineEdgeAfterGap;
        if (i == n - 1 || i == n)
            edges |= kLineEdgeLast | kLineEdgeBeforeGap;
        else if (i < n - 1 && gapAt(i + 2))
            edges |= kLineEdgeBeforeGap;
        return edges;
    }
};

class CGLineXYDisplayer : public CGLineDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGLineXYDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGLineXYDisplayer(const RItem& item, TClassInstanceSize size);

    // The formula of the X values, beside the line's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    // Each value at its own x and y.
    void MakeCacheAt(CGFocus* focus, int16_t index, void* record) override;
    // No bar widths: the plain cache of the base.
    void BuildVectorsCache(CGFocus* focus) override;
    // As the line's, and outside a category chart the label shows no category or percent.
    void AdaptSeriesToDisplayer() override;
};

class CGLineXYZDisplayer : public CGLineXYDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGLineXYZDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGLineXYZDisplayer(const RItem& item, TClassInstanceSize size);

    // The formula of the Z values, beside the XY line's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    // Each value at its own x, y and z.
    void MakeCacheAt(CGFocus* focus, int16_t index, void* record) override;
};
