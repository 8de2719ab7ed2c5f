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
    TNoUnicodeService()
        : before((TempRef<IVLUnknown>(AcquireUnicodeService(IID_IUnicodeService)),
                  HandPendingCreatorsToProgram(),
                  ExchangeSorvexServiceRegistry(MakeServiceRegistry()))) {}
    ~TNoUnicodeService() {
        ISorvexServiceRegistry* own = ExchangeSorvexServiceRegistry(before);
        if (own) own->Release();
    }
    TNoUnicodeService(const TNoUnicodeService&) = delete;
    TNoUnicodeService& operator=(const TNoUnicodeService&) = delete;

private:
    ISorvexServiceRegistry* before;
};
