// CGScalingDate: the scaling of an axis of dates (day numbers from 1 January 1904 with the
// time of day as the fraction). Values map linearly, but the major ticks fall on calendar
// boundaries (seconds to years) chosen from the span of the dates, the minor ticks on smaller
// units, and the labels take a date format of the unit. Weeks start on Sunday, or on Monday
// with the Monday bit of the unit.
#pragma once

#include "extensions/Chartwork/types/scaling_time.h"

// The date units (low byte of a unit word) and the Monday bit.
constexpr uint16_t kDateUnitSecond = 1;
constexpr uint16_t kDateUnitMinute = 2;
constexpr uint16_t kDateUnitHour = 4;
constexpr uint16_t kDateUnitDay = 8;
constexpr uint16_t kDateUnitWeek = 16;
constexpr uint16_t kDateUnitMonth = 32;
constexpr uint16_t kDateUnitQuarter = 64;
constexpr uint16_t kDateUnitYear = 128;
constexpr uint16_t kDateUnitMonday = 0x1000;

class CGScalingDate : public CGScalingTime {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CGScalingDate(const CObject* owner, CGContents* contents, CGScaler* axis);
    CGScalingDate(const RItem& item, TClassInstanceSize size);

    // The bounds and crossing value as points in time, the units and their counts; the step
    // properties of the other scalings are refused.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;

    // After a view's state is loaded the steps are made again for it (the bounds stay).
    bool CallAfterValidate() override;
    // Always false. Without a cache only the steps are computed.
    bool CalcTicks(TGViewCache* cache, uint32_t key) override;
    bool CalcMinorGridStep(double* position, int32_t index, uint32_t key) override;
    bool CalcMajorGridStep(double* position, double* value, int32_t index, uint32_t key) override;
    bool CalcMajorGridStep(double* position, int32_t index, uint32_t key) override;
    void GetMinorStartEnd(int32_t* first, int32_t* last, uint32_t key) override;
    // "dSec" ... "dYea" by the major unit.
    uint32_t DesiredPicFormatKind() override;
    // Points in time on a category axis.
    uint16_t OwnScalingFlags() const override { return 0x0A00; }

    // The date of major tick i.
    double CalcGridStep(int32_t index, uint32_t key);
    // The date of minor tick i (from the first minor date).
    double MinorDate(int32_t index) const;

    uint16_t DateUnit() const { return dateUnit; }
    uint16_t MinorDateUnit() const { return minorDateUnit; }
    uint16_t DateUnitCount() const { return dateUnitCount; }
    uint16_t MinorDateUnitCount() const { return minorDateUnitCount; }
    double FirstMinorDate() const { return firstMinorDate; }

protected:
    CGScaling* MakeFor(CGScaler* axis) const override;

private:
    bool MondayStart() const { return (dateUnit & kDateUnitMonday) != 0; }
    // The date moved back (forward) to the start of its unit, in multiples of count.
    double UnitFloor(double date, uint16_t unit, uint16_t count) const;
    double UnitCeil(double date, uint16_t unit, uint16_t count) const;
    void ChooseUnit(double min, double max);
    void ChooseMinorUnit();
    // The steps of the major unit and the tick numbers of the calendar units.
    void MakeSteps(double min, double max);
    int32_t CountMajor() const;
    void GrowCount();
    void MakeMinorSteps();
    bool HasMinorStep() const;

    uint16_t dateUnit = 0;
    uint16_t minorDateUnit = 0;
    uint16_t dateUnitCount = 1;
    uint16_t minorDateUnitCount = 1;
    int32_t stepYears = 0;
    int32_t stepMonths = 0;
    int32_t stepDays = 0;
    int32_t minorStepYears = 0;
    int32_t minorStepMonths = 0;
    int32_t minorStepDays = 0;
    double minorStepSeconds = 0;
    double firstMinorDate = 0;
    bool calculating = false;
};
