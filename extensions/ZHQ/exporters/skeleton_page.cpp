/*
 * Gives exporter classes a shared translate method that writes a minimal HTML page holding just
 * the name of the exported thing. RegisterSkeletonExporter ties a class to the handler, which
 * passes each translate message on to TranslateToSkeletonPage. That function checks the message,
 * resets the shared export state, readies the folder and then writes head, one paragraph and end
 * in that order. The state lives in CHTMLTranslator's static methods, so the reset must come
 * before the output file is set.
 */
#include "extensions/ZHQ/exporters/skeleton_page.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

namespace ZHQ {

namespace {

// The paragraph of the markup list.
constexpr int32_t kMarkupParagraph = 75;

// The status goes through uint32_t so that a negative one is not sign-extended into a wider
// result: -1 is returned as 0xFFFFFFFF.
uintptr_t TranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(TranslateToSkeletonPage(self, message));
}

// The name of the exported thing: its own, a document's shown name, else the name of the
// exporter's entry in the registry.
CStr* AcquireThingName(CObject* exporter, const TValue* target) {
    // On each path the caller gets a reference of its own to release. An empty name property does
    // not count: its string is released here and the search goes on.
    CObject* thing =
        target && TToken::IsToken(target) ? *static_cast<const TToken&>(*target) : nullptr;
    if (thing) {
        TValue name;
        if (thing->GetProperty(kPropThingName, &name, nullptr, false) >= 0 && !name.IsEmpty())
            if (CStr* text = name.AcquireStr()) {
                if (!text->IsEmpty()) return text;
                text->Release();
            }
        if (thing->IsA(kCDocumentClassTag))
            return new CStr(static_cast<CDocument*>(thing)->DisplayName(0).c_str());
    }
    // The cast is unchecked, so only classes derived from CTranslator may be registered with this
    // handler.
    auto* translator = static_cast<CTranslator*>(exporter);
    const CStr* entry = translator->Registry()
                            ? translator->Registry()->Name(translator->TranslatorIndex())
                            : nullptr;
    return entry ? CStr::Create(*entry) : new CStr(u"");
}

// Takes the thing itself when it is a document, else the document it belongs to. The pointer is
// borrowed, and it is null when the target is no token or its document is of another class.
CMivoDocument* DocumentOf(const TValue* target) {
    CObject* thing =
        target && TToken::IsToken(target) ? *static_cast<const TToken&>(*target) : nullptr;
    if (!thing) return nullptr;
    CObject* document = thing->IsA(kCMivoDocumentClassTag) ? thing : thing->Document();
    return CObject::IsA(document, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document)
                                                          : nullptr;
}

} // namespace

void RegisterSkeletonExporter(TClass* exporterClass, TExporterMaker make) {
    // The maker has to be registered first, because the parameter is attached to the number it
    // returns.
    const int32_t maker = RegisterMaker(exporterClass->tag, make);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    CObject::RegisterMessageMethod(exporterClass, kMsgTranslate, &TranslateHandler);
}

int32_t TranslateToSkeletonPage(CObject* exporter, TMessage* message) {
    TempRef<TValue> mode(message->LookupElement(kElemTranslateMode));
    // Any mode but the file one is refused by a returned status, not an exception, and before any
    // export state or file is touched. A bad output element, in contrast, is thrown.
    if (!mode || static_cast<uint32_t>(mode->GetInt32()) != kTranslateToFile) return kStatusRefused;
    TempRef<TValue> output(message->LookupElement(kElemTranslateOutput));
    if (!output || output->Type() != kFileSpecValueType || !output->payload)
        ThrowError(kStatusZHQBadOutput);
    TFileSpec file = *reinterpret_cast<const TFileSpec*>(output->payload);
    TempRef<TValue> target(message->LookupElement(kElemExportTarget));

    CHTMLTranslator::ResetExport(message);
    TDirSpec parent;
    file.GetParentDir(&parent);
    TFileSpec folder;
    // The parent comes as a directory spec while PrepareOutputFolder takes a file spec, so the
    // folder is carried over by its native path.
    folder.SetNativePath(parent.NativePath());
    CHTMLTranslator::PrepareOutputFolder(folder);
    CHTMLTranslator::SetCurrentOutputFile(file);
    // Fetched before the file is created, so a failure in finding the name leaves no half-written
    // page behind.
    TempRef<CStr> name(AcquireThingName(exporter, target.Get()));
    TempRef<TStream> page(CHTMLTranslator::CreateHTMLFile(&file));
    const std::string paragraph =
        CHTMLTranslator::MakeTag(true, {{kZHQMarkupList, kMarkupParagraph}});
    const std::string paragraphEnd =
        CHTMLTranslator::MakeTag(false, {{kZHQMarkupList, kMarkupParagraph}});
    CHTMLTranslator::WritePageHead(DocumentOf(target.Get()), page.Get(), false, false, name.Get());
    // The name is free text and is escaped here, so that characters such as an ampersand or angle
    // bracket show up as text and do not break the page.
    CHTMLTranslator::WriteText(
        page.Get(), paragraph + CHTMLTranslator::EscapeText(name.Get()) + paragraphEnd, true);
    CHTMLTranslator::WritePageEnd(page.Get());
    page->Close();
    return 0;
}

} // namespace ZHQ
