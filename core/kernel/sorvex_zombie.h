// ISorvexZombie: an object handed to another party (a list provider, a scroll bar) that may
// outlive its owner answers through it whether the owner is gone; once it is, the object
// forwards nothing.
#pragma once

#include "core/kernel/interfaces.h"

namespace Sorvex {

// {34343E9E-FB32-11D6-BFA5-000A27E132D0}
inline constexpr TGUID IID_ISorvexZombie = {
    0x34343E9E, 0xFB32, 0x11D6, {0xBF, 0xA5, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

class ISorvexZombie : public IVLUnknown {
public:
    // True once the owner is gone.
    virtual bool IsZombie() = 0;

protected:
    ~ISorvexZombie() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexZombie>) {
    return IID_ISorvexZombie;
}

} // namespace Sorvex
