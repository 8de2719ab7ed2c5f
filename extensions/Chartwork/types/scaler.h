// CGScaler: an axis of a chart, a selectable chart object. Only what the value lists ask of an
// axis is here yet: the kind of values it measures, its flags (value or category axis, second
// axis, stacking), its number acceptance, the flags of its scaling (time points, time ranges)
// and the stack totals per value index; its key in the contents' axis dictionary and whether a
// chart type shows it.
#pragma once

#include "extensions/Chartwork/model/sel_object.h"

#include <cstdint>
#include <vector>

class CGContents;

constexpr uint32_t kCGScalerClassTag = 0x16AA842;

// Axis flags.
constexpr uint32_t kScalerStacked = 0x20;
constexpr uint32_t kScalerStacked100 = 0x40;
constexpr uint32_t kScalerPercent = 0x1000;
constexpr uint32_t kScalerSecondAxis = 0x800000;
constexpr uint32_t kScalerValueAxis = 0x2000000;
constexpr uint32_t kScalerCategoryAxis = 0x4000000;

// Scaling flags.
constexpr uint16_t kScalingTimeRanges = 0x0400;
constexpr uint16_t kScalingTimePoints = 0x0800;

class CGScaler : public CGSelObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // An axis of the values of a kind (0x16B482A the y values, 0x16B601A the categories, ...).
    CGScaler(CGContents* contents, uint32_t axisKind, uint32_t flags, uint16_t acceptance);

    uint32_t AxisKind() const { return axisKind; }
    uint32_t Flags() const { return flags; }
    void SetFlags(uint32_t f) { flags = f; }
    uint16_t Acceptance() const { return acceptance; }
    void SetAcceptance(uint16_t a) { acceptance = a; }
    uint16_t ScalingFlags() const { return scalingFlags; }
    void SetScalingFlags(uint16_t f) { scalingFlags = f; }

    // A value axis with stacked values, outside the full three-dimensional display mode.
    bool Stacks() const;
    bool Stacks100() const;
    bool IsSecondAxis() const { return (flags & kScalerSecondAxis) != 0; }
    bool IsCategoryAxis() const { return (flags & kScalerCategoryAxis) != 0; }

    // The stack totals: the sum of the accepted values of the group's series at each index.
    bool HasStack() const { return stackMade; }
    void SetStack(int group, bool force);
    // The total at j (1-based), 0 past the end.
    double GetSumValue(int32_t j) const;

    // The key under which the contents' axis dictionary holds the axis (0 until it is put
    // there).
    uint32_t AxisKey() const { return axisKey; }
    void SetAxisKey(uint32_t key) { axisKey = key; }
    // Something besides the axis dictionary holds the axis: a chart type shows it.
    bool CurrentlyUsed() const { return RefCount() > 1; }

    // The other axis of the chart type, when it has one (null until the types come).
    CGScaler* GetOtherAxis() const { return otherAxis; }
    void SetOtherAxis(CGScaler* other) { otherAxis = other; }

private:
    uint32_t axisKind;
    uint32_t flags;
    uint16_t acceptance;
    uint16_t scalingFlags = 0;
    uint32_t axisKey = 0;
    bool stackMade = false;
    std::vector<double> totals;
    CGScaler* otherAxis = nullptr;
};
