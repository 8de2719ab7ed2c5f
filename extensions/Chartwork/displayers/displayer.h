// CGDisplayer: what draws one data series (bars, lines, areas, a pie, ...) and keeps the
// series' label settings. Only what the series' label-text list asks of it is here yet: it
// takes the label content and placement as properties, which each kind of displayer answers.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

constexpr uint32_t kCGDisplayerClassTag = 0x16AC042;

// The label properties of a displayer: where the labels lie and what they show (four-letter
// enumerations).
constexpr uint32_t kPropCgLabelPlacement = 0x16AC14A;
constexpr uint32_t kPropCgLabelContent = 0x16AC16A;
constexpr uint32_t kCgLabelOver = 0x4F766572;    // 'Over'
constexpr uint32_t kCgLabelFormula = 0x666F726D; // 'form'

class CGDisplayer : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGDisplayer(const CObject* owner) : CObject(owner) {}
};
