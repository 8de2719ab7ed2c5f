#include "ui/views/controls/value_controls.h"

#include "components/commands/command.h"
#include "core/kernel/value.h"

#include <cmath>

TClass CSlider::sClass(kCSliderClassTag, kCControlClassTag, 0, &CSlider::RegisterClass);

void CSlider::ValueChanged(double v) {
    value = v;
    CCommand* c = Command();
    if (!c) return;
    const auto fixed = static_cast<int32_t>(std::lround(v * 65536.0));
    TValue parameter(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(fixed)));
    c->Perform(this, &parameter, 0, 0);
}
