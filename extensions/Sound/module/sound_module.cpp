/*
 * Registers the sound module and its per-document part with the class list, and supplies the
 * functions that make them. The module object is made through its constructor tag. The module
 * document is either created for a live document or rebuilt from a stored item, and it hands its
 * running number to the document in MoveToCluster.
 */
#include "extensions/Sound/module/sound_module.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/value.h"
#include "extensions/Sound/contents/sound_contents.h"
#include "storage/documents/mivo_document.h"

TClass CSoundModule::sClass(kCSoundModuleClassTag, kCMivoModuleClassTag, 0,
                            &CSoundModule::RegisterClass);
TClass CSoundModuleDocument::sClass(kCSoundModuleDocumentClassTag, kCModuleDocumentClassTag, 0,
                                    &CSoundModuleDocument::RegisterClass);

namespace {

CObject* MakeSoundModule() {
    return new CSoundModule;
}

CObject* MakeStoredModuleDocument(const RItem& item, TClassInstanceSize size) {
    return new CSoundModuleDocument(item, size);
}

} // namespace

void CSoundModule::RegisterClass() {
    // The module object is never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CSoundModule), nullptr);
    // With no constructor list the class is still registered, but no maker is.
    if (gConstructorList) RegisterMaker(kSndModuleConstructorTag, &MakeSoundModule);
}

CSoundModule::CSoundModule() : CMivoModule(1) {}

void CSoundModuleDocument::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSoundModuleDocument), &MakeStoredModuleDocument);
}

CSoundModuleDocument::CSoundModuleDocument(CDocument* document)
    : CModuleDocument(document, kSndModuleKind) {}

CSoundModuleDocument::CSoundModuleDocument(const RItem& item, TClassInstanceSize size)
    : CModuleDocument(item, size) {}

bool CSoundModuleDocument::MoveToCluster() {
    // A document of another class gets no number, and the method still returns true.
    if (auto* document = dynamic_cast<CMivoDocument*>(Document())) {
        const TValue number(kTypeIndex, uintptr_t(uint32_t(SequenceNumber())));
        document->SetDocuProperty(kDocuPropSoundNumber, &number);
    }
    return true;
}
