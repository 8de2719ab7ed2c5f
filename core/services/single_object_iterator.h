// An iterator over interfaces, and the one that yields exactly one object.
#pragma once

#include "core/kernel/interfaces.h"

// {12F9E045-546C-11D6-806A-000A27E132D0}
inline constexpr TGUID IID_ISorvexIterateUnknown = {
    0x12F9E045, 0x546C, 0x11D6, {0x80, 0x6A, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

class ISorvexIterateUnknown : public IVLUnknown {
public:
    // Moves to the next object; false when there is none.
    virtual bool Next() = 0;
    // Back before the first object.
    virtual void Reset() = 0;
    // The current object's interface with a reference, or null when not on an object.
    virtual IVLUnknown* AcquireCurrent(const TGUID& iid) = 0;

protected:
    ~ISorvexIterateUnknown() = default;
};
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexIterateUnknown>) {
    return IID_ISorvexIterateUnknown;
}

// An iterator (one reference for the caller) that yields `object` once; it holds the object
// with a reference. A null object throws 0x80041018.
ISorvexIterateUnknown* CreateSingleObjectIterator(IVLUnknown* object);
