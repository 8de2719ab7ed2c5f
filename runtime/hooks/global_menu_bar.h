// The part of the menu service that keeps the application's menu bar: the application tells it
// when the milieu changes, so that the menus of the new context show. The platform's menu
// handler implements it and registers it as the menu service.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

namespace Sorvex {

// {3E3A4AA2-4ADC-11D6-A4D3-000A27D760C8}
inline constexpr TGUID IID_ISorvexGlobalMenuBar = {
    0x3E3A4AA2, 0x4ADC, 0x11D6, {0xA4, 0xD3, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};

class ISorvexGlobalMenuBar : public IVLUnknown {
public:
    virtual void BuildMenubar() = 0;
    // The menu bar's interface `iid` (one reference), or null without a menu bar.
    virtual IVLUnknown* AcquireMenubar(const TGUID& iid) = 0;
    // The milieu (up to four tags, ending with 0) changed.
    virtual void MilieuChanged(const uint32_t* milieu) = 0;

protected:
    ~ISorvexGlobalMenuBar() = default;
};

} // namespace Sorvex
