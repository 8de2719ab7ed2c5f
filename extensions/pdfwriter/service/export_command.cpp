// The export command as the program's menus and shortcuts send it: a message without a
// receiver, which no object of the target chain answers, so the module hands it to the export
// service that the start-up made.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "extensions/pdfwriter/service/pdf_export_service.h"

namespace Pdfwriter {

namespace {

void ExportMessage(TMessage* message, uint32_t) {
    CPDFExportService* service = CPDFExportService::StartupAction().Service();
    if (!service) ThrowError(kStatusNotAvailable);
    // The query's answer is what enables the command: a disabled one is reported as such.
    const int32_t answer = service->ExportCommand(message);
    if (answer < 0) ThrowError(answer);
}

TMsgReg sExportMessage(kMsgExportPDF, &ExportMessage);
// Its query asks the service whether the selection has something to export.
TMsgReg sExportQuery(kMsgExportPDF | kMsgQueryBit, &ExportMessage);

} // namespace

} // namespace Pdfwriter
