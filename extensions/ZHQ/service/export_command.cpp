// The web-export command as the program's menus send it: a message without a receiver, which no
// object of the target chain answers, so the module hands it to the service that the start-up
// made and entered in the application's objects.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "extensions/ZHQ/service/html_export_service.h"
#include "runtime/application/application.h"

namespace ZHQ {

namespace {

void ExportMessage(TMessage* message, uint32_t) {
    CObject* registered =
        gApplication ? gApplication->RegisteredObject(kCHTMLExportServiceClassTag) : nullptr;
    if (!CObject::IsA(registered, kCHTMLExportServiceClassTag)) ThrowError(kStatusNotAvailable);
    // The query's answer is what enables the command: a disabled one is reported as such.
    const int32_t answer = static_cast<CHTMLExportService*>(registered)->ExportCommand(message);
    if (answer < 0) ThrowError(answer);
}

TMsgReg sExportMessage(kMsgExportWebPage, &ExportMessage);
// Its query asks the service whether the selection has something to export.
TMsgReg sExportQuery(kMsgExportWebPage | kMsgQueryBit, &ExportMessage);

} // namespace

} // namespace ZHQ
