// CGScalingTime: the scaling of an axis of times in days (a time of day or a duration as a
// fraction of a day). Values map linearly, but the major step is a whole number of seconds,
// minutes, hours or days chosen from the length of the range, the minor ticks follow the next
// smaller unit, and the labels take a time format of the step's unit.
#pragma once

#include "extensions/Chartwork/types/scaling.h"

class CGScalingTime : public CGScalingLinear {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CGScalingTime(const CObject* owner, CGContents* contents, CGScaler* axis);
    CGScalingTime(const RItem& item, TClassInstanceSize size);

    // The major step, the bounds and the crossing value as time spans.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Always false.
    bool CalcTicks(TGViewCache* cache, uint32_t key) override;
    // "tSec", "tMin", "tHou" or "tDay" by the major step.
    uint32_t DesiredPicFormatKind() override;
    // Time spans on a category axis.
    uint16_t OwnScalingFlags() const override { return 0x0600; }

protected:
    CGScaling* MakeFor(CGScaler* axis) const override;
    // The bounds and the crossing value read by the reader of the kind (time spans here,
    // points in time for the date scaling).
    int32_t SetBound(uint32_t tag, const TValue* value, bool points);
    int32_t GetBound(uint32_t tag, TValue* out, bool points);
};

// The time units of the tick calculations: their codes and lengths in days.
constexpr uint16_t kTimeUnitSecond = 1;
constexpr uint16_t kTimeUnitMinute = 2;
constexpr uint16_t kTimeUnitHour = 4;
constexpr uint16_t kTimeUnitDay = 8;
double TimeUnitLength(uint16_t unit);
// The next count of a unit when the step must grow: seconds and minutes 1, 2, 5, 10, 15, then
// doubling; hours 1, 2, 6, 12, then doubling; days doubling.
uint16_t NextTimeCount(uint16_t unit, uint16_t count);
