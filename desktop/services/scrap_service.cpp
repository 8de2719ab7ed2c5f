#include "desktop/services/scrap_service.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/services/domain_services.h"
#include "core/services/service_registry.h"
#include "desktop/services/data_object_transfer.h"
#include "desktop/services/mivo_data_object.h"
#include "runtime/application/application.h"
#include "transfer/ole/ole_manager.h"

namespace Sorvex::Win {

TWinScrapService::TWinScrapService(COleMgr* oleManager) : manager(oleManager) {
    if (!manager) return;
    manager->AddRef();
    // The system clipboard's contents are what a paste takes until the program copies.
    scrap = manager->SetUpScrap();
    setUp = true;
}

TWinScrapService::~TWinScrapService() {
    Terminate();
}

void TWinScrapService::SetScrap(CObject* newScrap) {
    if (manager) manager->HandleScrapRequest(newScrap);
    if (newScrap) newScrap->AddRef();
    CObject* old = scrap;
    scrap = newScrap;
    if (old) old->Release();
}

bool TWinScrapService::HasData() {
    if (!scrap) return false;
    if (!scrap->IsA(kCDataObjectTransferClassTag)) return true;
    // An empty clipboard of another program holds nothing to paste.
    TempRef<CObject> hold(scrap);
    scrap->AddRef();
    TValueList none;
    try {
        return static_cast<CTransfer*>(scrap)->MatchType(none, nullptr) != 0;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

CObject* TWinScrapService::AcquireScrap() {
    if (scrap) scrap->AddRef();
    return scrap;
}

int32_t TWinScrapService::GetData(TValue* out) {
    if (!scrap) return kStatusRefused;
    // The scrap may go while it is asked (a take-over by another program).
    TempRef<CObject> hold(scrap);
    scrap->AddRef();
    return scrap->GetProperty(kPropScrapValue, out, nullptr, false);
}

void TWinScrapService::Terminate() {
    if (setUp && manager) manager->CleanUpScrap();
    setUp = false;
    CObject* old = scrap;
    scrap = nullptr;
    if (old) old->Release();
    // A copy made after the end stays inside the program: nothing would flush it.
    COleMgr* was = manager;
    manager = nullptr;
    if (was) was->Release();
}

namespace {

TWinScrapService* sInstalled = nullptr;

} // namespace

void InstallScrapService() {
    if (sInstalled || IsSorvexServiceRegistered(kScrapServiceId)) return;
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return;
    // Without an OLE manager the clipboard still serves copies and pastes inside the program.
    COleMgr* manager = nullptr;
    if (gApplication) {
        try {
            manager = static_cast<COleMgr*>(gApplication->AcquireOleManager());
        } catch (CException* e) {
            e->Release();
        }
    }
    // What another program put on the clipboard is read through a channel over its data.
    COleMgr::SetImportChannelMaker(&CDataObjectTransfer::Make);
    // The program's own scrap goes onto the system clipboard as a data object over its value.
    COleMgr::SetDataObjectMaker(&CMivoDataObject::Make);
    auto* service = new TWinScrapService(manager);
    if (manager) manager->Release();
    registry->RegisterService(kScrapServiceId, static_cast<IScrapService*>(service));
    sInstalled = service; // the creation reference
}

void RemoveScrapService() {
    TWinScrapService* service = sInstalled;
    sInstalled = nullptr;
    if (!service) return;
    service->Terminate();
    COleMgr::SetImportChannelMaker(nullptr);
    COleMgr::SetDataObjectMaker(nullptr);
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (registry)
        registry->UnregisterService(kScrapServiceId, static_cast<IScrapService*>(service));
    service->Release();
}

} // namespace Sorvex::Win
