// The two value types that typed field input lands in besides plain numbers and lengths: the
// percentage (a 16.16 fraction, 0x10000 = 100 %) and the measure value, an amount that is given
// absolutely (in a length or other type), as a percentage, or as automatic. Their managers take
// changes from typed text (TText2ValueReg::ChangeValue), compare, step and show them.
#pragma once

#include "components/values/text_to_value.h"

#include <cstdint>

// A measure value (value type 0xB2040): an amount given absolutely (in a length or other type),
// as a percentage, or as automatic, with the modes it allows.
constexpr uint32_t kTypeMeasureValue = 0xB2040;
// A measure relative to a reference (the second accepted type of absolute input that a new
// measure value gets).
constexpr uint32_t kTypeRelativeMeasure = 0xB3800;

// Modes of a measure value, and the bits of the modes it allows (the kind's low byte).
constexpr int16_t kMeasureAbsolute = 0;
constexpr int16_t kMeasureRelative = 1;
constexpr int16_t kMeasureAutomatic = 2;
constexpr int16_t kMeasureAllowsAbsolute = 0x1;
constexpr int16_t kMeasureAllowsRelative = 0x2;
constexpr int16_t kMeasureAllowsAutomatic = 0x4;
// Absolute and relative, the modes a length with a percentage takes.
constexpr int16_t kMeasureKind = 3;
constexpr int16_t kMeasureAllowsAll = 7;

// One step of a percentage-mode scaled value: an eighth of 100 %.
constexpr int32_t kScaledPercentStep = 0x2000;

// Text of a percentage (list 700): "^0%" with the percentage.
constexpr int32_t kTextPercentPattern = 20;

// Refusals of a change.
constexpr int32_t kStatusAbsoluteNotAllowed = static_cast<int32_t>(0x800B2018);
constexpr int32_t kStatusPercentNotAllowed = static_cast<int32_t>(0x800B2028);
constexpr int32_t kStatusAutomaticNotAllowed = static_cast<int32_t>(0x800B2038);
constexpr int32_t kStatusNotAScaledValue = static_cast<int32_t>(0x800B2048);
constexpr int32_t kStatusPercentNotFixed = static_cast<int32_t>(0x800B2838);
// An input of a kind the value cannot take.
constexpr int32_t kStatusUnusableInput = static_cast<int32_t>(0x800B2828);
constexpr int32_t kStatusMeasureUnreadable = static_cast<int32_t>(0x800B2818);

// The stored record (20 bytes, held out of line).
struct TMeasureValue {
    int32_t absolute = 0;      // absolute amount, 16.16
    uint32_t absoluteType = 0; // the type of the amount
    uint32_t relativeType = kTypeRelativeMeasure;
    int32_t relative = 0x10000; // 16.16, 0x10000 = 100 %
    int16_t choice = kMeasureAbsolute;
    int16_t kind = kMeasureKind; // low byte: the modes allowed
};
static_assert(sizeof(TMeasureValue) == 20, "measure values keep their stored width");

// A new measure value of the absolute type into `out`: {0, type, 0xB3800, 0, absolute, all
// modes} (the type manager's make operation).
void MakeMeasureValue(TValue* out, uint32_t absoluteType);
// The record of a measure value; false when the value is none (or has no data).
bool ReadMeasureValue(const TSimpleValue& value, TMeasureValue* out);

// The 16.16 product of two 16.16 numbers, rounded.
int32_t FixedProduct(int32_t a, int32_t b);
