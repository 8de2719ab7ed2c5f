/*
 * Checks a translate request for a text export and hands its destination, source token and object
 * to the caller. ReadTextExportRequest fills the struct, and the text access and document
 * functions then work from the object and token found there. A request that does not fit is
 * refused by a thrown status, whereas the later lookups answer null.
 */
#include "transfer/translators/text_export_request.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/application/selections/selection.h"
#include "storage/documents/mivo_document.h"
#include "text/text_access/text_access.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"

namespace {

// The flags word carries the kind in its top four bits and the destination in bits 0x0C00: 0x1800
// is an export to a file, 0x1400 one to a stream.
constexpr uint16_t kRequestKindMask = 0xF000;
constexpr uint16_t kRequestExport = 0x1000;
constexpr uint16_t kDestinationMask = 0x0C00;
constexpr uint16_t kDestinationFile = 0x0800;
constexpr uint16_t kDestinationStream = 0x0400;
constexpr int16_t kStrListExportTitles = 1800;
constexpr int32_t kStrExportProgressTitle = 3;
constexpr uint32_t kPropExportSourceName = 0x145481B;

// A token that is not a list counts as one object. An empty list has a count of 0 and is therefore
// refused like a list of several.
bool SingleSelection(CSelection* selection) {
    TValue selected;
    selection->GetSelectionToken(&selected);
    if (selected.Kind() != kKindList) return true;
    return static_cast<const TValueList&>(selected).ElementCount() == 1;
}

} // namespace

CObject* TextExportObject(const TToken& what) {
    CObject* object = what.Object();
    if (!object) ThrowError(kStatusTextExportNotHandled);
    if (object->IsA(kCSelectionClassTag) && !SingleSelection(static_cast<CSelection*>(object)))
        ThrowError(kStatusTextExportNotSingle);
    return object;
}

void ReadTextExportRequest(TMessage* message, TTextExportRequest* request) {
    if (!message) ThrowError(kStatusTextExportNotHandled);
    // These are references into the request, not locals, because the raw pointers stored below
    // point into the held values and would dangle once those were released.
    TempRef<TValue>& flagsValue = request->held[0];
    TempRef<TValue>& token = request->held[1];
    TempRef<TValue>& fileValue = request->held[2];
    TempRef<TValue>& streamValue = request->held[3];
    flagsValue = TempRef<TValue>(message->LookupElement(kElemTranslateFlags));
    token = TempRef<TValue>(message->LookupElement(kElemTranslateSourceToken));
    fileValue = TempRef<TValue>(message->LookupElement(kElemTranslateTargetFile));
    streamValue = TempRef<TValue>(message->LookupElement(kElemTranslateTargetObject));
    // Missing flags read as 0, which fails the kind test below.
    const uint16_t flags = flagsValue ? static_cast<uint16_t>(flagsValue->GetInt32()) : 0;
    const uint16_t destination = flags & kDestinationMask;
    // The payload is reinterpreted only after the type check; a value of another type counts as no
    // file.
    const TFileSpec* file = fileValue && fileValue->payload &&
                                    (fileValue->Type() == kFileSpecValueType ||
                                     fileValue->Type() == kFileSpecPointerType)
                                ? reinterpret_cast<const TFileSpec*>(fileValue->payload)
                                : nullptr;
    TStream* given = streamValue ? dynamic_cast<TStream*>(streamValue->ObjectPayload()) : nullptr;
    // Flags of 0x1C00 set both destination bits, match neither constant and are refused.
    if ((flags & kRequestKindMask) != kRequestExport || !token || !TToken::IsToken(token.Get()) ||
        (destination != kDestinationFile && destination != kDestinationStream) ||
        (destination == kDestinationFile && !file) || (destination == kDestinationStream && !given))
        ThrowError(kStatusTextExportNotHandled);
    request->toFile = destination == kDestinationFile;
    // Both pointers are stored as found, so the one not chosen may also be set; toFile decides
    // which applies.
    request->file = file;
    request->stream = given;
    request->what = static_cast<const TToken*>(token.Get());
    // This can still throw, with the other fields already filled.
    request->object = TextExportObject(*request->what);
}

ISorvexTextAccess* AcquireExportTextAccess(CObject* object, const TToken& what) {
    if (!object->IsA(kCSelectionClassTag) && !object->IsA(kCMivoComponentClassTag)) return nullptr;
    TValue answer;
    // A negative status and an empty answer both mean that no text access is offered.
    if (object->GetProperty(kPropTextAccess, &answer, what.PartCode(), false) < 0 ||
        answer.IsEmpty())
        return nullptr;
    return static_cast<ISorvexTextAccess*>(answer.AcquireInterface(IID_ISorvexTextAccess));
}

CMivoDocument* TextExportDocument(CObject* object) {
    CObject* document = object ? object->Document() : nullptr;
    return CObject::IsA(document, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document)
                                                          : nullptr;
}

CStr* TextExportProgressTitle(CObject* source) {
    CStr* title = ResGetString(kStrListExportTitles, kStrExportProgressTitle, nullptr,
                               static_cast<CDomain*>(nullptr));
    if (!title) return nullptr;
    TValue name;
    // Without a source name the title is still returned, its parameter 0 not replaced.
    if (source->GetProperty(kPropExportSourceName, &name, nullptr, false) >= 0 && !name.IsEmpty()) {
        TempRef<CStr> text(name.AcquireStr());
        if (text) title->ReplaceParam(text.Get(), 0);
    }
    return title;
}

void DeleteUnfinishedExport(const TFileSpec& file) {
    try {
        file.Delete();
    } catch (CException* e) {
        // The exception is caught by pointer, so it has to be released here.
        e->Release();
    }
}
