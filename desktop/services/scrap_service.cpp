#include "desktop/services/scrap_service.h"

#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"

namespace Sorvex::Win {

namespace {

// What a clipboard document gives for pasting.
constexpr uint32_t kPropScrapTransfer = 0x8D81A;

XWinScrapService* sService = nullptr;

ISorvexServiceRegistry* Registry() {
    return static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
}

} // namespace

int32_t XWinScrapService::GetData(TValue* out) {
    if (!scrap) return kStatusRefused;
    return scrap->GetProperty(kPropScrapTransfer, out, nullptr, false);
}

void XWinScrapService::SetScrap(CObject* newScrap) {
    if (newScrap) newScrap->AddRef();
    CObject* old = scrap;
    scrap = newScrap;
    if (old) old->Release();
}

CObject* XWinScrapService::AcquireScrap() {
    if (scrap) scrap->AddRef();
    return scrap;
}

XWinScrapService::~XWinScrapService() {
    CObject* old = scrap;
    scrap = nullptr;
    if (old) old->Release();
}

void StartScrapService() {
    if (sService) return;
    TempRef<ISorvexServiceRegistry> services(Registry());
    if (!services) return;
    sService = new XWinScrapService;
    services->RegisterService(kScrapServiceId, static_cast<IScrapService*>(sService));
}

void EndScrapService() {
    XWinScrapService* service = sService;
    if (!service) return;
    sService = nullptr;
    TempRef<ISorvexServiceRegistry> services(Registry());
    if (services) services->UnregisterService(kScrapServiceId, static_cast<IScrapService*>(service));
    service->Terminate();
    service->Release();
}

} // namespace Sorvex::Win
