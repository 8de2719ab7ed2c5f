// Finds the Unicode service in the service registry; without an extension manager it loads the
// service's module on first use.
#include "core/services/service_registry.h"
#include "core/strings/unicode_conversion.h"
#include "core/kernel/temp_ref.h"

#include "host/processes/module_loader.h"

namespace {

constexpr const char* kUnicodeModuleName = "ICU";

bool sLoadTried = false;
bool sStandIn = true;

} // namespace

bool SetUnicodeModuleStandIn(bool on) {
    const bool was = sStandIn;
    sStandIn = on;
    return was;
}

IVLUnknown* AcquireUnicodeService(const TGUID& iid) {
    if (sStandIn && !sLoadTried) {
        sLoadTried = true;
        LoadExtensionModule(kUnicodeModuleName);
    }
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    return registry->AcquireService(kUnicodeServiceId, iid);
}
