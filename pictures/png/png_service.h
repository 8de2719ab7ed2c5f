// XPNGService: the PNG service, found through the service registry under its class id; it makes
// the converters that turn PNG pictures into TIFF data.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/interfaces.h"

namespace Sorvex {

// {6771F083-BABF-4D01-90AD-FC471642DC6C}
inline constexpr TGUID IID_IPNGService = {
    0x6771F083, 0xBABF, 0x4D01, {0x90, 0xAD, 0xFC, 0x47, 0x16, 0x42, 0xDC, 0x6C}};
// {8C687609-9A91-4899-8CBA-A535550FEAB8}
inline constexpr TGUID CLSID_XPNGService = {
    0x8C687609, 0x9A91, 0x4899, {0x8C, 0xBA, 0xA5, 0x35, 0x55, 0x0F, 0xEA, 0xB8}};

class IPNGService : public IVLUnknown {
public:
    // A new PNG-to-TIFF converter answering `iid`, or null for an interface it does not offer.
    virtual IVLUnknown* CreateTiffConverter(const TGUID& iid) = 0;

protected:
    ~IPNGService() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPNGService>) {
    return IID_IPNGService;
}

class XPNGService final : public XBase<TInterfaceList<IPNGService>> {
public:
    IVLUnknown* CreateTiffConverter(const TGUID& iid) override;
};

} // namespace Sorvex
