// The root interfaces that every object exposes. The order of the operations is binding:
// objects cross module boundaries through these tables.
#pragma once

#include "core/kernel/guid.h"

#include <cstdint>

class CObject;
class TValue;
namespace Sorvex {
class IItemRecord;
}

class IVLUnknown {
public:
    // Another interface of the same object with a reference added, or null.
    virtual IVLUnknown* AcquireInterface(const TGUID& iid) = 0;
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;

protected:
    ~IVLUnknown() = default;
};

class IVLProperty : public IVLUnknown {
public:
    virtual int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) = 0;
    virtual int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) = 0;

protected:
    ~IVLProperty() = default;
};

class ICObject : public IVLUnknown {
public:
    virtual CObject* BaseObject() = 0;

protected:
    ~ICObject() = default;
};

class IPersistentObject : public IVLUnknown {
public:
    virtual CObject* StorageObject(const CObject* other) = 0;
    virtual Sorvex::IItemRecord* StorageItem(const CObject* other) = 0;

protected:
    ~IPersistentObject() = default;
};

// {00000000-0000-0000-C000-000000000046}
inline constexpr TGUID IID_IVLUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {5A253A2E-43E7-11D6-A983-000A27E132D0}
inline constexpr TGUID IID_IVLProperty = {
    0x5A253A2E, 0x43E7, 0x11D6, {0xA9, 0x83, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {1C5335A8-538E-11D6-B202-000A27D760C8}
inline constexpr TGUID IID_ICObject = {
    0x1C5335A8, 0x538E, 0x11D6, {0xB2, 0x02, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};
// {A19EAB12-8383-11D6-AD41-0003931BAB54}
inline constexpr TGUID IID_IPersistentObject = {
    0xA19EAB12, 0x8383, 0x11D6, {0xAD, 0x41, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};

// Names an interface to the interface templates: each interface declares, beside itself,
// `constexpr const TGUID& InterfaceIdOf(TInterfaceTag<I>)`, found by argument lookup. An
// interface without one cannot be listed, so a derived interface never borrows its base's id.
template <class I>
struct TInterfaceTag {};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IVLUnknown>) {
    return IID_IVLUnknown;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IVLProperty>) {
    return IID_IVLProperty;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ICObject>) {
    return IID_ICObject;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPersistentObject>) {
    return IID_IPersistentObject;
}
