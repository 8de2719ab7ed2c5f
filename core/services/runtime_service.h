// The runtime service: keeps the program's runtime preferences, a collection document that
// other parts read and change (window states under "Windows", palette and panel settings),
// and saves it when a bracket of changes closes and at shut-down. Found in the service
// registry under kRuntimeServiceId; the platform provides it.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

namespace Sorvex {

class IRuntimeService : public IVLUnknown {
public:
    // Does nothing here.
    virtual void Unused(int32_t) = 0;
    // The preferences' root dictionary asked for `iid`, with a reference; the preferences are
    // read on first use (empty when there are none yet).
    virtual IVLUnknown* AcquirePreferences(const TGUID& iid) = 0;
    // The preferences' key table (the program's name atoms) asked for `iid`.
    virtual IVLUnknown* AcquirePreferenceKeys(const TGUID& iid) = 0;
    // Opens (true) or closes (false) a bracket of changes; closing the outermost one saves.
    // Closing without an open bracket does nothing. A cancellation while saving is thrown on.
    virtual void EditPreferences(bool begin) = 0;

protected:
    ~IRuntimeService() = default;
};

} // namespace Sorvex

// {51A75EAE-4FBB-11D7-A0C0-000393B0893C}: the service's class factory.
inline constexpr TGUID kRuntimeServiceId = {
    0x51A75EAE, 0x4FBB, 0x11D7, {0xA0, 0xC0, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {6105DF44-4FBB-11D7-B37B-000393B0893C}
inline constexpr TGUID IID_IRuntimeService = {
    0x6105DF44, 0x4FBB, 0x11D7, {0xB3, 0x7B, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IRuntimeService>) {
    return IID_IRuntimeService;
}
