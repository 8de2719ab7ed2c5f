#include "extensions/ZHQ/service/html_export_service.h"
#include "runtime/application/application.h"

namespace ZHQ {

namespace {

CHTMLExportService::TMyStartupAction sStartupAction;

} // namespace

CHTMLExportService::TMyStartupAction& CHTMLExportService::StartupAction() {
    return sStartupAction;
}

CHTMLExportService::TMyStartupAction::~TMyStartupAction() {
    if (service) {
        CHTMLExportService* held = service;
        service = nullptr;
        held->Release();
    }
    RemoveFromList();
}

bool CHTMLExportService::TMyStartupAction::DoStartup() {
    if (!gApplication) return false;
    CHTMLExportService* made = new CHTMLExportService;
    if (service) service->Release();
    service = made;
    MoveToShutdown();
    return true;
}

bool CHTMLExportService::TMyStartupAction::DoShutdown(bool) {
    if (service) {
        CHTMLExportService* held = service;
        service = nullptr;
        held->Release(); // its destructor leaves the application's objects
        RemoveFromList();
    }
    return true;
}

} // namespace ZHQ
