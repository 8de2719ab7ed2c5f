// CStdDrawStyleService: what the program's own module tells of the draw-style properties that
// components keep as defaults: which of them are colours or line properties, the default of a
// colour, and the value forms in which they are kept.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class TSimpleValue;
class TValue;

constexpr uint32_t kCStdDrawStyleServiceClassTag = 0x145D842;
// What PropertyInfo answers: a colour property, a line property, neither.
constexpr int16_t kDrawServiceColorProperty = 3;
constexpr int16_t kDrawServiceLineProperty = 2;
constexpr int16_t kDrawServiceOtherProperty = 0;

class CStdDrawStyleService : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    CStdDrawStyleService() : CObject(nullptr) {}

    // The kind of the property; for the colour its default (no colour) is added to `defaults`
    // when given.
    int16_t PropertyInfo(uint32_t tag, TSimpleValue* defaults);
    // Turns the value of a colour into a direct colour and that of a line width into a fixed
    // number, in place; other values stay. Answers 0.
    int32_t ConvertValue(CObject* context, uint32_t tag, TValue* value);
};
