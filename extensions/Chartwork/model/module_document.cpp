#include "extensions/Chartwork/model/module_document.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Chartwork/module_entry.h"
#include "word/small_text.h"

namespace {

CObject* MakeModuleDocument(const RItem& item, TClassInstanceSize size) {
    return new CGModuleDocument(item, size);
}

} // namespace

TClass CGModuleDocument::sClass(kCGModuleDocumentClassTag, kCModuleDocumentClassTag, 1,
                                &CGModuleDocument::RegisterClass);

void CGModuleDocument::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGModuleDocument), &MakeModuleDocument);
}

CGModuleDocument::CGModuleDocument(CDocument* document)
    : CModuleDocument(document, kCgModuleKind) {}

CGModuleDocument::CGModuleDocument(const RItem& item, TClassInstanceSize size)
    : CModuleDocument(item, size) {}

void CGModuleDocument::NoteUser(int16_t n) {
    CStr* text = nullptr;
    try {
        CDomain* domain = CgModuleEnded() ? nullptr : CgModuleDomain();
        text = NewResGetConstString(kCgNoteStrings, n, domain);
    } catch (CException* e) {
        e->Release();
    }
    if (IApplicationHooks* application = RunningApplication())
        application->PoseAlert(kCgNoteAlert, text, application->Application(), false);
    if (text) text->Release();
}

CSmallText* CGModuleDocument::SmallText() {
    if (CSmallText* text = CSmallText::OfCluster(smallTextItem)) return text;
    return CSmallText::NewInCluster(this, &smallTextItem);
}
