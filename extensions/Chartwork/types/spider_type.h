// CGSpider: the chart type of a spider (radar) chart. The values of every series are spread
// over a star of legs, value n of every series on leg n, and a series is drawn as the polygon
// through its points. All legs show the one value axis, but each is laid out and drawn under a
// view key of its own (the leg number in the key's high half), so that its ticks and labels
// may differ from the other legs'.
#pragma once

#include "extensions/Chartwork/drawing/vectors.h"
#include "extensions/Chartwork/types/chart_type.h"

#include <cstdint>

class CGFocus;
class CGScaler;

constexpr uint32_t kCGSpiderTypeClassTag = 0x1996842;
// The spider's axis in the contents' axis dictionary.
constexpr uint32_t kCgAxisKeySpider = 0x199681A;
// The length of a leg (model units).
constexpr double kSpiderLegLength = 100.0;

class CGSpider : public CGType {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGSpider(CGContents* contents);
    CGSpider(const CObject* owner, CGContents* contents);
    CGSpider(const RItem& item, TClassInstanceSize size);
    ~CGSpider() override;
    CGSpider(const CGSpider&) = delete;
    CGSpider& operator=(const CGSpider&) = delete;

    CGScaler* ValueAxis() const { return Axis(2); }
    int16_t LegCount() const { return legCount; }
    void SetLegCount(int16_t n) { legCount = n; }
    const TGVector& Origin() const { return origin; }
    // The view key of leg k under the cache's key.
    static uint32_t LegKey(uint32_t viewKey, int32_t leg);
    // The point on leg `leg` at the distance from the centre.
    void GetBorderVector(TGVector* out, int32_t leg, const double& radius) const;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool forUndo) override;
    void Init() override;
    CObject* Clone(TClonePB* pb) override;
    void RegisterCGTypeProperties(bool store) override;
    TRect GetDispRect(CGFocus* focus) override;
    void KeepProportions(double* scaleX, double* scaleY) override;
    void GetScalerPosition(CGFocus* focus, CGScaler* axis, TGVector* start, TGVector* end,
                           int16_t position, TGVector* side1, TGVector* side2) override;
    int16_t GetForeColor() override { return foreColor; }
    int16_t GetBackColor() override { return 0; }
    void DisplaySelf(CGFocus* focus) override;
    void ValidateCache(CGFocus* focus) override;

    // One leg with its axis, or every leg.
    virtual void DisplayTicks(CGFocus* focus, int32_t leg);
    virtual void DisplayTicks(CGFocus* focus);
    virtual void DisplaySelfStart(CGFocus* focus);
    virtual void DisplaySelfEnd(CGFocus*) {}
    virtual void DisplayBack(CGFocus* focus);
    void CalcScalerAutomatisms(CGFocus* focus);

private:
    // Whether the legs are placed among the series by their displayers' drawing order.
    bool OrdersLegs() const;

    int16_t foreColor = 0;
    TGVector origin{};
    TGVector legEnd{};
    int16_t legCount = 0;
    // The leg being laid out or drawn (0: none).
    int32_t currentLeg = 0;
};
