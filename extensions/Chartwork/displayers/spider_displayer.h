// CGSpiderDisplayer: draws a series of a spider chart as the closed line through the points
// where its values lie on the chart's legs, value n on leg n. CGSpiderAreaDisplayer fills the
// closed polygon of those points instead.
#pragma once

#include "core/numeric/fixed_point.h"
#include "extensions/Chartwork/displayers/std_xy2d_displayer.h"

#include <cstdint>

constexpr uint32_t kCGSpiderDisplayerClassTag = 0x1997042;
constexpr uint32_t kCGSpiderAreaDisplayerClassTag = 0x1997842;

class CGSpiderDisplayer : public CGStdXY2DDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGSpiderDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGSpiderDisplayer(const RItem& item, TClassInstanceSize size);

    // The setting the series' registration resets (16.16).
    Fixed Setting() const { return setting; }

    // A spider series has no x values.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    CObject* Clone(TClonePB* pb) override;
    // Binds the series and its values (no x list), and resets the setting to 2.0.
    void RegisterCGSeriesProperties(CGSeries* series, bool leaving) override;
    // The closed line through the points, when the series is drawn with its line.
    void DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) override;
    // The point of a value on its leg: its distance from the leg's inner end as the leg's own
    // view scales it; x a NaN without a value.
    void MakeCacheAt(CGFocus* focus, int16_t index, void* record) override;

private:
    Fixed setting = 0x20000;
};

class CGSpiderAreaDisplayer : public CGSpiderDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGSpiderAreaDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGSpiderAreaDisplayer(const RItem& item, TClassInstanceSize size);

    CObject* Clone(TClonePB* pb) override;
    int16_t GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags) override;
    void SetColor(int16_t colour, uint8_t flags, const TValue* part) override;
    // The closed polygon of the points, filled and framed, whatever the line flag says.
    void DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) override;
};
