#include "extensions/Chartwork/displayers/common_properties.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"

#include <cmath>
#include <cstddef>

namespace {

// The stored fields of the record.
constexpr uint32_t kFieldCommonFore = 0x16CC015;
constexpr uint32_t kFieldCommonBack = 0x16CC025;
constexpr uint32_t kFieldCommonExtra = 0x16CC035;
constexpr uint32_t kFieldCommonTextBack = 0x16CC045;
constexpr uint32_t kFieldCommonColourFlags = 0x16CC055;
constexpr uint32_t kFieldCommonLabelLayout = 0x16CC065;
constexpr uint32_t kFieldCommonFirstSeries = 0x16CC075;
constexpr uint32_t kFieldCommonLastSeries = 0x16CC085;
constexpr uint32_t kFieldCommonFlags = 0x16CC095;
constexpr uint32_t kFieldCommonScale = 0x16CC0A5;
constexpr uint32_t kFieldCommonAngle = 0x16CC0B5;

constexpr uint16_t kStructRecord = 1;

TStruct gTCommonPropertiesRecord(kTCommonPropertiesTag, 0, 0, &TCommonProperties::RegisterClass);

} // namespace

void TCommonProperties::RegisterClass() {
    if (!gClassList) return;
    const int32_t c = gClassList->RegisterClass(&gTCommonPropertiesRecord, kStructRecord,
                                                sizeof(TCommonProperties), nullptr);
    const TClassField fields[] = {
        {kFieldCommonFore, kTypeIndex16, offsetof(TCommonProperties, fore)},
        {kFieldCommonBack, kTypeIndex16, offsetof(TCommonProperties, back)},
        {kFieldCommonExtra, kTypeIndex16, offsetof(TCommonProperties, extra)},
        {kFieldCommonTextBack, kTypeIndex16, offsetof(TCommonProperties, textBack)},
        {kFieldCommonColourFlags, kTypeUInt8, offsetof(TCommonProperties, colourFlags)},
        {kFieldCommonLabelLayout, kTypeUInt8, offsetof(TCommonProperties, labelLayout)},
        {kFieldCommonFirstSeries, kTypeUInt8, offsetof(TCommonProperties, firstSeries)},
        {kFieldCommonLastSeries, kTypeUInt8, offsetof(TCommonProperties, lastSeries)},
        {kFieldCommonFlags, kTypeUInt32, offsetof(TCommonProperties, flags)},
        {kFieldCommonScale, kTypeDouble, offsetof(TCommonProperties, scale)},
        {kFieldCommonAngle, kTypeFixed, offsetof(TCommonProperties, angle)},
    };
    gClassList->AddFields(c, fields);
}

void TCommonProperties::Normalise() {
    labelLayout &= 0x3F;
    if (!std::isfinite(scale)) scale = kCommonDefaultScale;
}
