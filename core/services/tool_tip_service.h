// The tool-tip service: shows the tool tips of views. A view that wants a tip is added as a
// tool; the platform's window behaviours take care of the rest. Found in the service registry
// under kToolTipServiceId; the platform provides it.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CView;

namespace Sorvex {

class IToolTipService : public IVLUnknown {
public:
    // Makes the view a tool of the program's tip control; the values are not used here.
    virtual void AddToolTip(CView* view, int32_t unused1, int32_t unused2) = 0;
    virtual void RemoveToolTip(CView* view, int32_t unused) = 0;
    // Does nothing here.
    virtual void Unused(int32_t, int32_t, int32_t) = 0;

protected:
    ~IToolTipService() = default;
};

} // namespace Sorvex

// {E82735A7-C0E0-4B89-A97B-B7665D7E16C9}: the service's class factory.
inline constexpr TGUID kToolTipServiceId = {
    0xE82735A7, 0xC0E0, 0x4B89, {0xA9, 0x7B, 0xB7, 0x66, 0x5D, 0x7E, 0x16, 0xC9}};
// {45286876-A3A7-4446-B215-0655E75C0002}
inline constexpr TGUID IID_IToolTipService = {
    0x45286876, 0xA3A7, 0x4446, {0xB2, 0x15, 0x06, 0x55, 0xE7, 0x5C, 0x00, 0x02}};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IToolTipService>) {
    return IID_IToolTipService;
}
