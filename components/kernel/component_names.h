// IVLComponentNames: the names a component gives parts of itself by number (a sheet's named
// ranges, a drawing's named objects), offered through the component's AcquireInterface. A
// text that takes a named part as a page reference asks it for the part's name.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class CStr;

// {534880CA-C9D7-11D8-9CAA-0003931BAB54}
inline constexpr TGUID IID_IVLComponentNames = {
    0x534880CA, 0xC9D7, 0x11D8, {0x9C, 0xAA, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};

class IVLComponentNames : public IVLUnknown {
public:
    // Whether the part of that number has a name.
    virtual bool HasNameAt(int32_t number) = 0;
    // The part's name into `name` (emptied when it has none).
    virtual void NameAt(int32_t number, CStr* name) = 0;

protected:
    ~IVLComponentNames() = default;
};
