// What a view tells the parts plugged into it: a coming change of its visibility and changes
// among its sub-views. Several parts of one view may listen; its aggregate passes every call
// on to each of them.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CView;

namespace Sorvex {

// {FF6B26BC-58BF-11D8-8D0B-000A958A2DE0}
inline constexpr TGUID IID_IViewNotification = {
    0xFF6B26BC, 0x58BF, 0x11D8, {0x8D, 0x0B, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

class IViewNotification : public IVLUnknown {
public:
    virtual void VisibilityWillChange(bool visible) = 0;
    virtual void SubViewNotification(int32_t what, CView* subView) = 0;

protected:
    ~IViewNotification() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IViewNotification>) {
    return IID_IViewNotification;
}

} // namespace Sorvex
