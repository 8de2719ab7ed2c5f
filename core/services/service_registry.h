// The program-wide service registry: services are found by GUID, not by global variables. Per
// service it keeps the provider of now and the providers that one covers; a service asked for
// and not registered yet is made by its class factory and registered.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CDomain;
class ISorvexFactoryService;

// {104ECC34-486D-11D6-B261-000A27D760C8}
inline constexpr TGUID IID_ISorvexServiceRegistry = {
    0x104ECC34, 0x486D, 0x11D6, {0xB2, 0x61, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};
// {2DFC7521-3F71-11D7-9D17-000A27E132D0}: the class-factory service.
inline constexpr TGUID kClassFactoryServiceId = {
    0x2DFC7521, 0x3F71, 0x11D7, {0x9D, 0x17, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {3525829E-3F71-11D7-BFB8-000A27E132D0}
inline constexpr TGUID IID_ISorvexFactoryService = {
    0x3525829E, 0x3F71, 0x11D7, {0xBF, 0xB8, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {3F2F7F71-3F71-11D7-9688-000A27E132D0}
inline constexpr TGUID IID_ISorvexClassFactory = {
    0x3F2F7F71, 0x3F71, 0x11D7, {0x96, 0x88, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {0F844312-4AF4-11D6-8ADE-000A27D760C8}: the menu service.
inline constexpr TGUID kMenuServiceId = {
    0x0F844312, 0x4AF4, 0x11D6, {0x8A, 0xDE, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};

class ISorvexServiceRegistry : public IVLUnknown {
public:
    // The current provider's interface `iid` (one reference), or null. A service that is not
    // registered is made through the class-factory service and registered first.
    virtual IVLUnknown* AcquireService(const TGUID& service, const TGUID& iid) = 0;
    virtual bool IsServiceRegistered(const TGUID& service) = 0;
    // The provider becomes current (one reference kept) and covers the one before it.
    virtual void RegisterService(const TGUID& service, IVLUnknown* provider) = 0;
    // Withdraws the provider, current or covered; the provider it covered comes back. False
    // when it was neither.
    virtual bool UnregisterService(const TGUID& service, IVLUnknown* provider) = 0;
    virtual int32_t Reserved(uint32_t, uint32_t, uint32_t) = 0; // answers 0

protected:
    ~ISorvexServiceRegistry() = default;
};

// Makes objects by class GUID.
class ISorvexClassFactory : public IVLUnknown {
public:
    // A new object's interface `iid` (one reference), or null. With an outer object the new
    // object is made as a member of that aggregate and its inner unknown is answered.
    virtual IVLUnknown* CreateInstance(IVLUnknown* outer, const TGUID& iid) = 0;

protected:
    ~ISorvexClassFactory() = default;
};

// The class factories of all modules by class GUID.
class ISorvexFactoryService : public IVLUnknown {
public:
    // The first registration of a class GUID stays; later ones are not stored.
    virtual void RegisterFactory(const TGUID& classId, ISorvexClassFactory* factory,
                                 CDomain* domain) = 0;
    virtual int32_t UnregisterFactory(const TGUID& classId) = 0; // factories removed (0 or 1)
    virtual IVLUnknown* CreateInstance(const TGUID& classId, IVLUnknown* outer,
                                       const TGUID& iid) = 0;
    // An aggregate of one new member per class GUID that has a factory, asked for `iid`.
    virtual IVLUnknown* CreateAggregate(const TGUID* classIds, int32_t count, const TGUID& iid) = 0;

protected:
    ~ISorvexFactoryService() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexServiceRegistry>) {
    return IID_ISorvexServiceRegistry;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexClassFactory>) {
    return IID_ISorvexClassFactory;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexFactoryService>) {
    return IID_ISorvexFactoryService;
}

// The program-wide registry, made on first use, asked for `iid` (IVLUnknown or
// ISorvexServiceRegistry; null for any other, though the registry is made all the same).
IVLUnknown* AcquireSorvexServiceRegistry(const TGUID& iid);
// The class-factory service of the program-wide registry (one reference), or null when the
// registry has none.
ISorvexFactoryService* AcquireSorvexFactoryService();
// The menu service asked for `iid`; null while the registry has not been made (this does not
// make it).
IVLUnknown* AcquireSorvexMenuService(const TGUID& iid);
// Lets go of the program-wide registry and, with it, of every provider and factory; done at
// process exit. The next AcquireSorvexServiceRegistry makes a new one.
void ReleaseSorvexServiceRegistry();
// Puts `registry` (its reference passes over; null for none yet) in place of the program-wide
// registry and hands back the one it replaces with its reference: a test that needs the program
// without a registry sets the program's aside and puts it back afterwards.
ISorvexServiceRegistry* ExchangeSorvexServiceRegistry(ISorvexServiceRegistry* registry);
// A registry of its own (one reference), apart from the program-wide one.
ISorvexServiceRegistry* MakeServiceRegistry();
