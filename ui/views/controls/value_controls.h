// The framework's scroll bar and slider in their least form: controls that show a value inside
// a range through their implementation (IScrollbarImpl, ISliderImpl) and hear the value the
// user sets.
#pragma once

#include "ui/views/controls/controls.h"

#include <cstdint>

constexpr uint32_t kCScrollbarClassTag = 0x103842;
constexpr uint32_t kCSliderClassTag = 0x1A9042;

class CScrollbar : public CControl {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Direction 0 horizontal, 1 vertical.
    explicit CScrollbar(const CObject* owner = nullptr, int32_t direction = 0)
        : CControl(owner), direction(direction) {}
    int32_t Direction() const { return direction; }

private:
    int32_t direction;
};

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
