// A service registry of the test's own, without the Unicode service, in the program's place for
// the holder's lifetime.
#pragma once

#include "core/services/service_registry.h"
#include "core/strings/unicode_conversion.h"

class TNoUnicodeService {
public:
    TNoUnicodeService() : before(Exchange()) {}
    ~TNoUnicodeService() {
        ISorvexServiceRegistry* own = ExchangeSorvexServiceRegistry(before);
        if (own) own->Release();
    }
    TNoUnicodeService(const TNoUnicodeService&) = delete;
    TNoUnicodeService& operator=(const TNoUnicodeService&) = delete;

private:
    static ISorvexServiceRegistry* Exchange() {
        // The service's module is loaded on first use and registers its factory with the
        // registry in place then: it is loaded before the registry is replaced, so that it
        // does not register with the test's own.
        if (IVLUnknown* service = AcquireUnicodeService(IID_IVLUnknown)) service->Release();
        return ExchangeSorvexServiceRegistry(MakeServiceRegistry());
    }

    ISorvexServiceRegistry* before;
};
