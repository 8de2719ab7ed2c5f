// An object's own part of a window's stored state (for a component window its zoom and its
// rulers), saved into and read back from the window's block of tagged elements.
#pragma once

#include "core/kernel/interfaces.h"

namespace Sorvex {
class ITaggedAccess;
}

class ISorvexFlattenState : public IVLUnknown {
public:
    virtual void StoreState(Sorvex::ITaggedAccess* block) = 0;
    virtual void RestoreState(Sorvex::ITaggedAccess* block) = 0;

protected:
    ~ISorvexFlattenState() = default;
};

// {C3A1D0E6-7B4E-4F7A-9D35-6E2B9A1F0C41}
inline constexpr TGUID IID_ISorvexFlattenState = {
    0xC3A1D0E6, 0x7B4E, 0x4F7A, {0x9D, 0x35, 0x6E, 0x2B, 0x9A, 0x1F, 0x0C, 0x41}};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexFlattenState>) {
    return IID_ISorvexFlattenState;
}
