/*
 * Sends the application a create message, takes the new document's token from that same message,
 * and hands the document to the open that is running. Running opens form a stack per thread:
 * sInnermostOpening is its top and `outer` links each to the one below.
 */
#include "transfer/translators/import_document.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>

namespace {

constexpr uint32_t kElemCreationRecord = 0x7D027;
constexpr uint32_t kRecordTypeCreation = 0x37040;
constexpr uint32_t kElemStartComponent = 0x145101A;
constexpr uint32_t kElemShowEmpty = 0x1450027;

thread_local TOpeningMakings* sInnermostOpening = nullptr;

} // namespace

TOpeningMakings::TOpeningMakings() : outer(sInnermostOpening) {
    sInnermostOpening = this;
}

// Openings must end in reverse order on their own thread, or this restores a wrong top. `made` is
// destroyed after this body, so its makings end when the outer opening is already current again.
TOpeningMakings::~TOpeningMakings() {
    sInnermostOpening = outer;
}

void TOpeningMakings::Made(CDocument* document) {
    if (sInnermostOpening && document)
        sInnermostOpening->made.push_back(std::make_unique<TDocumentMaking>(document));
}

bool MakeImportDocument(TToken* out) {
    if (!gApplication) return false;
    TempRef<TMessage> create(new TMessage(kMsgCreateElement, nullptr));
    TValue kind(kTypeTag, uintptr_t(kClassNewDocument));
    create->SetElement(kElemCreateClass, &kind, true);
    TempRef<TRecord> record(new TRecord(kRecordTypeCreation));
    // No first component: the imported one is the document's.
    TValue noComponent;
    record->SetElement(kElemStartComponent, &noComponent, true);
    create->SetElement(kElemCreationRecord, record.Get(), true);
    TValue showEmpty(kTypeBoolean, uintptr_t(0));
    create->SetElement(kElemShowEmpty, &showEmpty, true);
    // Cleared before sending, so an answer nobody fills in fails the token test below.
    TValue none;
    create->SetElement(kElemTranslateResult, &none, true);
    const int32_t status = gApplication->Message(create.Get());
    if (status < 0) ThrowError(status);
    TempRef<TValue> made(create->LookupElement(kElemTranslateResult));
    if (!made.Get() || !TToken::IsToken(made.Get())) return false;
    *out = *static_cast<TToken*>(made.Get());
    // `out` is already overwritten here, even when the result is false.
    CObject* document = out->Object();
    if (!document) return false;
    // Made new and listed: the import's filling and its first windows are its making.
    if (CObject::IsA(document, kCDocumentClassTag))
        TOpeningMakings::Made(static_cast<CDocument*>(document));
    // An object that is no CDocument also succeeds, but no opening holds it.
    return true;
}
