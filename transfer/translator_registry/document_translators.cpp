// The translator list's services to documents, which live below it: whether a file extension
// marks stationery, and taking back a document's save translator. Installed when the program
// loads.
#include "core/kernel/buffer.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"
#include "storage/documents/item_document.h"
#include "transfer/translator_registry/translator_registry.h"

#include <string>

namespace {

// Asks the translator list made so far; without one it throws, so the opening document keeps
// its stationery bit as stored rather than taking "not stationery" for an answer.
bool ListSaysStationery(const std::string& extension) {
    CTranslators* list = CTranslators::List(true);
    if (!list) ThrowError(kStatusServiceMissing);
    CStr text(extension.c_str());
    TTextBuffer buffer;
    buffer.SetText(text.ToUTF16());
    return list->ExtensionIsStationary(&buffer);
}

// A translator of the list goes back to it under its own index (the list keeps the last one for
// the next save); anything else is only released.
void GiveBackSaveTranslator(CObject* translator) {
    CTranslators* list = CTranslators::List(true);
    if (list && CObject::IsA(translator, kCTranslatorClassTag)) {
        list->FreeTranslator(translator, static_cast<CTranslator*>(translator)->TranslatorIndex());
        return;
    }
    if (translator) translator->Release();
}

struct TInstallDocumentTranslators {
    TInstallDocumentTranslators() {
        SetExtensionIsStationary(&ListSaysStationery);
        SetFreeSaveTranslator(&GiveBackSaveTranslator);
    }
} sInstallDocumentTranslators;

} // namespace
