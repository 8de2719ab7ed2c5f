/*
 * Lets a translate message run a PDF export. The class registers a maker for its objects and a
 * handler for the message; HandleTranslate checks the message, takes the export service from the
 * start-up action and drives a session through the same two steps as the menu command, TakeSource
 * and then Run, but with false given to Run.
 */
#include "extensions/pdfwriter/service/pdf_export_translator.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "extensions/pdfwriter/service/pdf_export_service.h"
#include "extensions/pdfwriter/session/pdf_session.h"
#include "transfer/translators/mivo_docu_translator.h"

namespace Pdfwriter {

TClass CPDFExport::sClass(kCPDFExportClassTag, kCTranslatorClassTag, 0, &CPDFExport::RegisterClass);

namespace {

// What the translator does not answer without a parameter.
constexpr uint32_t kRefusedTags[] = {0x6781B, 0x7D3EA, 0x145A02A};

uintptr_t TranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CPDFExport*>(self)->HandleTranslate(message));
}

CObject* MakePDFExport(uintptr_t registry) {
    return new CPDFExport(reinterpret_cast<CBaseTranslators*>(registry));
}

// An element that the message does not carry counts as false, so a request has to ask to be
// interactive.
bool BooleanElement(TMessage* message, uint32_t key) {
    TRecordElement element(message, key);
    return element.Present() && element.value->GetBoolean();
}

} // namespace

void CPDFExport::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakePDFExport);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &TranslateHandler);
}

int32_t CPDFExport::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // The refusals apply to a question without a parameter; with one, the base class is asked
    // about these tags too.
    if (!parameter)
        for (const uint32_t refused : kRefusedTags)
            if (tag == refused) return kStatusRefused;
    return CTranslator::GetProperty(tag, out, parameter, flag);
}

int32_t CPDFExport::HandleTranslate(TMessage* message) {
    if (!message) ThrowError(kStatusMissing);
    {
        TRecordElement source(message, kElemSource);
        TRecordElement output(message, kElemOutputFile);
        if (!source.Present() || !output.Present()) ThrowError(kStatusMissing);
    }
    CPDFExportService* service = CPDFExportService::StartupAction().Service();
    // The pointer is null before start-up and again after shutdown, when no service can carry a
    // session.
    if (!service) ThrowError(kStatusMissing);
    TempRef<CPDFSession> session;
    session.Attach(new CPDFSession(service, message));
    session->TakeSource(BooleanElement(message, kElemInteractive));
    session->Run(false);
    return 0;
}

} // namespace Pdfwriter
