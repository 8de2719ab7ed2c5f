#include "extensions/ZHQ/service/html_export_service.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "runtime/application/application.h"

namespace ZHQ {

TClass CHTMLExportService::sClass(kCHTMLExportServiceClassTag, kCObjectClassTag, 0,
                                  &CHTMLExportService::RegisterClass);

namespace {

uintptr_t ExportCommandHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CHTMLExportService*>(self)->ExportCommand(message));
}

} // namespace

void CHTMLExportService::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgExportWebPage, &ExportCommandHandler);
}

CHTMLExportService::CHTMLExportService() {
    if (gApplication) gApplication->RegisterObject(kCHTMLExportServiceClassTag, this);
}

CHTMLExportService::~CHTMLExportService() {
    if (gApplication && gApplication->RegisteredObject(kCHTMLExportServiceClassTag) == this)
        gApplication->UnRegisterObject(kCHTMLExportServiceClassTag);
}

int32_t CHTMLExportService::ExportCommand(TMessage* message) {
    if (message && message->IsQuery()) {
        TValueList things;
        return AskSelectionForThings(&things) < 0 ? kStatusNotAvailable : 0;
    }
    TempRef<CHTMLExportSession> session;
    session.Attach(new CHTMLExportSession(this, message));
    session->ChooseTarget();
    session->Run(true);
    return 0;
}

} // namespace ZHQ
