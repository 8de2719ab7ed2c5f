// The services that keep things of the modules' domains (the icons and cursors read from a
// domain's resources, the entries of the global inventory) and forget a domain's when the
// module ends, and how the domains reach them without making the registry.
#pragma once

#include "core/kernel/interfaces.h"

class CDomain;

// {33760A78-FEEF-11D6-8AB6-000A27E132D0}: the icon and cursor service.
inline constexpr TGUID kIconCursorServiceId = {
    0x33760A78, 0xFEEF, 0x11D6, {0x8A, 0xB6, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {2C4B6F53-538E-49A1-8000-91BE207B876F}: the global inventory service.
inline constexpr TGUID kGlobalInventoryServiceId = {
    0x2C4B6F53, 0x538E, 0x49A1, {0x80, 0x00, 0x91, 0xBE, 0x20, 0x7B, 0x87, 0x6F}};
// {ECC5A24A-C945-40F8-B613-536AFB4BC1C5}
inline constexpr TGUID IID_ISorvexDomainKeeper = {
    0xECC5A24A, 0xC945, 0x40F8, {0xB6, 0x13, 0x53, 0x6A, 0xFB, 0x4B, 0xC1, 0xC5}};

// What a service that keeps things of domains offers for their end.
class ISorvexDomainKeeper : public IVLUnknown {
public:
    // Lets go of everything the service keeps of the domain.
    virtual void ForgetDomain(CDomain* domain) = 0;

protected:
    ~ISorvexDomainKeeper() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexDomainKeeper>) {
    return IID_ISorvexDomainKeeper;
}

// The service's interface `iid` from the program-wide registry (made by its factory when not
// registered), one reference; null while the registry has not been made (this does not make
// it) or when the service has no such interface.
IVLUnknown* AcquireSorvexServiceIfRegistry(const TGUID& service, const TGUID& iid);
// Whether the program-wide registry exists and has a provider of the service.
bool IsSorvexServiceRegistered(const TGUID& service);
