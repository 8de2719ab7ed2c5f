// Finds the Unicode service in the service registry, loading its module on first use.
#include "core/services/service_registry.h"
#include "core/strings/unicode_conversion.h"
#include "core/kernel/temp_ref.h"

#include "platform/host/module_loader.h"

namespace {

constexpr const char* kUnicodeModuleName = "ICU";

bool sLoadTried = false;

} // namespace

IVLUnknown* AcquireUnicodeService(const TGUID& iid) {
    if (!sLoadTried) {
        sLoadTried = true;
        LoadExtensionModule(kUnicodeModuleName);
    }
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    return registry->AcquireService(kUnicodeServiceId, iid);
}
