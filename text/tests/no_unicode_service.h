// A service registry of the test's own, without the Unicode service, in the program's place for
// the holder's lifetime.
#pragma once

#include "core/services/service_registry.h"

class TNoUnicodeService {
public:
    TNoUnicodeService() : before(ExchangeSorvexServiceRegistry(MakeServiceRegistry())) {}
    ~TNoUnicodeService() {
        ISorvexServiceRegistry* own = ExchangeSorvexServiceRegistry(before);
        if (own) own->Release();
    }
    TNoUnicodeService(const TNoUnicodeService&) = delete;
    TNoUnicodeService& operator=(const TNoUnicodeService&) = delete;

private:
    ISorvexServiceRegistry* before;
};
