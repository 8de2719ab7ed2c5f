#include "text/linguistics/ling_service.h"

#include <cstring>

int32_t CLingService::Verify(const uint8_t*, int32_t, uint16_t, int32_t) {
    return 0;
}

int32_t CLingService::Hyphenate(const uint8_t*, int32_t length, uint8_t* kinds, int16_t, uint16_t) {
    if (kinds && length > 0) std::memset(kinds, 0, static_cast<size_t>(length));
    return 0;
}

namespace {

CLingService sLingBuiltIn;
CLingService* sLingService = &sLingBuiltIn;

} // namespace

CLingService* AcquireLingServer() {
    return sLingService;
}

CLingService* InstallLingServer(CLingService* service) {
    CLingService* old = sLingService;
    sLingService = service;
    return old;
}

void RestoreBuiltInLingServer() {
    sLingService = &sLingBuiltIn;
}
