/*
 * Makes the export service at start-up, publishes it in the service registry and as a property
 * lookup of the application, and takes both back at shutdown. DoStartup and DoShutdown work as a
 * pair through two fields, the held service reference and the lookup key; the destructor drops a
 * reference that shutdown did not get to.
 */
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "extensions/pdfwriter/service/pdf_export_service.h"
#include "runtime/application/application.h"

namespace Pdfwriter {

namespace {

CPDFExportService::TMyStartupAction sStartupAction;

ISorvexServiceRegistry* AcquireRegistry() {
    return static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
}

} // namespace

CPDFExportService::TMyStartupAction& CPDFExportService::StartupAction() {
    return sStartupAction;
}

CPDFExportService::TMyStartupAction::~TMyStartupAction() {
    if (service) {
        CPDFExportService* held = service;
        service = nullptr;
        held->CObject::Release();
    }
    RemoveFromList();
}

bool CPDFExportService::TMyStartupAction::DoStartup() {
    // Without an application there is nothing to register the lookup with, so this ends before a
    // service is made.
    if (!gApplication) return false;
    CPDFExportService* made = new CPDFExportService;
    if (service) service->CObject::Release();
    service = made;
    TempRef<ISorvexServiceRegistry> registry(AcquireRegistry());
    if (registry) registry->RegisterService(kPDFExportServiceId, service->UnknownInterface());
    lookupKey = gApplication->RegisterPropertyLookup(kPropMethodsProvider, service);
    MoveToShutdown();
    return true;
}

bool CPDFExportService::TMyStartupAction::DoShutdown(bool) {
    if (!service) return true;
    if (lookupKey != 0 && gApplication) gApplication->UnRegisterPropertyLookup(lookupKey);
    lookupKey = 0;
    TempRef<ISorvexServiceRegistry> registry(AcquireRegistry());
    if (registry) registry->UnregisterService(kPDFExportServiceId, service->UnknownInterface());
    // The field is cleared before the release, so that Service() already answers null while the
    // object goes away.
    CPDFExportService* held = service;
    service = nullptr;
    held->CObject::Release();
    RemoveFromList();
    return true;
}

} // namespace Pdfwriter
