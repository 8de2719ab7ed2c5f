// A service registry of the test's own, without the Unicode service, in the program's place for
// the holder's lifetime. The service's module is loaded before, so that it registers in the
// program's registry and not in this one.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/tests/program_registry.h"
#include "core/services/service_registry.h"
#include "core/strings/unicode_conversion.h"

class TNoUnicodeService {
public:
    TNoUnicodeService() = default;
    TNoUnicodeService(const TNoUnicodeService&) = delete;
    TNoUnicodeService& operator=(const TNoUnicodeService&) = delete;

private:
    static bool LoadServiceModule() {
        TempRef<IVLUnknown> service(AcquireUnicodeService(IID_IUnicodeService));
        return service.Get() != nullptr;
    }
    [[maybe_unused]] bool loaded = LoadServiceModule(); // before the registry is set aside
    TOwnServiceRegistry own;
};
