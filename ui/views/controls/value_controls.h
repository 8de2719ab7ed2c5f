// The framework's slider in its least form: a control that shows a value inside a range
// through its implementation (ISliderImpl) and hears the value the user sets.
#pragma once

#include "ui/views/controls/controls.h"

#include <cstdint>

constexpr uint32_t kCSliderClassTag = 0x1A9042;

class CSlider : public CControl {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSlider(const CObject* owner = nullptr) : CControl(owner) {}
    // The value the user set: kept, and the slider's command is performed with it as a 16.16
    // number.
    virtual void ValueChanged(double value);
    double Value() const { return value; }

private:
    double value = 0.0;
};
