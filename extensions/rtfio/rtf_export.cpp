#include "extensions/rtfio/rtf_export.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/rtfio/rtf_export_writer.h"
#include "runtime/application/selections/selection.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_containers/task_progress.h"
#include "text/text_access/text_access.h"
#include "transfer/files/file_spec.h"
#include "transfer/text_export/text_export.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/text_import.h"

#include <memory>

TClass CRTFExport::sClass(kCRTFExportClassTag, kCObjectClassTag, 0, &CRTFExport::RegisterClass);

namespace {

constexpr uint16_t kRequestKindMask = 0xF000;
constexpr uint16_t kRequestExport = 0x1000;
constexpr uint16_t kDestinationMask = 0x0C00;
constexpr uint16_t kDestinationFile = 0x0800;
constexpr uint16_t kDestinationStream = 0x0400;
constexpr const char* kRTFFileExtension = "rtf";
// The export's progress title: string 3 of the program's list 1800, the source's name put in.
constexpr int16_t kStrListExportTitles = 1800;
constexpr int32_t kStrExportProgressTitle = 3;
constexpr uint32_t kPropExportSourceName = 0x145481B;

uintptr_t RtfExportHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CRTFExport*>(self)->HandleTranslate(message));
}

CObject* MakeRtfExport(uintptr_t) {
    return new CRTFExport;
}

bool SingleSelection(CSelection* selection) {
    TValue selected;
    selection->GetSelectionToken(&selected);
    if (selected.Kind() != kKindList) return true;
    return static_cast<const TValueList&>(selected).ElementCount() == 1;
}

// What the token names, checked: a selection of one object or a component.
CObject* ExportedObject(const TToken& what) {
    CObject* object = what.Object();
    if (!object) ThrowError(kStatusRTFExportNotHandled);
    if (object->IsA(kCSelectionClassTag) && !SingleSelection(static_cast<CSelection*>(object)))
        ThrowError(kStatusRTFExportNotSingle);
    return object;
}

// The object's text access with a reference; null when it offers none.
ISorvexTextAccess* AcquireTextAccessOf(CObject* object, const TToken& what) {
    if (!object->IsA(kCSelectionClassTag) && !object->IsA(kCMivoComponentClassTag)) return nullptr;
    TValue answer;
    if (object->GetProperty(kPropTextAccess, &answer, what.PartCode(), false) < 0 ||
        answer.IsEmpty())
        return nullptr;
    return static_cast<ISorvexTextAccess*>(answer.AcquireInterface(IID_ISorvexTextAccess));
}

CMivoDocument* DocumentOf(CObject* object) {
    CObject* document = object->Document();
    if (!CObject::IsA(document, kCMivoDocumentClassTag)) ThrowError(kStatusMissing);
    return static_cast<CMivoDocument*>(document);
}

CStr* ProgressTitle(CObject* source) {
    CStr* title = ResGetString(kStrListExportTitles, kStrExportProgressTitle, nullptr,
                               static_cast<CDomain*>(nullptr));
    if (!title) return nullptr;
    TValue name;
    if (source->GetProperty(kPropExportSourceName, &name, nullptr, false) >= 0 && !name.IsEmpty()) {
        TempRef<CStr> text(name.AcquireStr());
        if (text) title->ReplaceParam(text.Get(), 0);
    }
    return title;
}

void Export(CObject* object, const TToken& what, TStream* stream, ITaskProgress* progress) {
    TempRef<ISorvexTextAccess> access;
    access.Attach(AcquireTextAccessOf(object, what));
    // A text seen only through the sequential access is not this writer's.
    if (!access) ThrowError(kStatusRTFExportNotHandled);
    CRTFExportNew writer(access.Get(), DocumentOf(object), stream, progress);
    stream->Flush();
}

} // namespace

void CRTFExport::RegisterClass() {
    RegisterTranslatorClass(&sClass, &MakeRtfExport, &RtfExportHandler);
}

void CRTFExport::ExportToStream(const TToken& what, TStream* stream) {
    if (!stream) ThrowError(kStatusRTFExportNotHandled);
    Export(ExportedObject(what), what, stream, nullptr);
}

int32_t CRTFExport::HandleTranslate(TMessage* message) {
    if (!message) ThrowError(kStatusRTFExportNotHandled);
    TempRef<TValue> flagsValue(message->LookupElement(kElemTranslateFlags));
    TempRef<TValue> token(message->LookupElement(kElemTranslateSourceToken));
    TempRef<TValue> fileValue(message->LookupElement(kElemTranslateTargetFile));
    TempRef<TValue> streamValue(message->LookupElement(kElemTranslateTargetObject));
    const uint16_t flags = flagsValue ? static_cast<uint16_t>(flagsValue->GetInt32()) : 0;
    const uint16_t destination = flags & kDestinationMask;
    const TFileSpec* file = fileValue && fileValue->payload &&
                                    (fileValue->Type() == kFileSpecValueType ||
                                     fileValue->Type() == kFileSpecPointerType)
                                ? reinterpret_cast<const TFileSpec*>(fileValue->payload)
                                : nullptr;
    TStream* given = streamValue ? dynamic_cast<TStream*>(streamValue->ObjectPayload()) : nullptr;
    if ((flags & kRequestKindMask) != kRequestExport || !token || !TToken::IsToken(token.Get()) ||
        (destination != kDestinationFile && destination != kDestinationStream) ||
        (destination == kDestinationFile && !file) || (destination == kDestinationStream && !given))
        ThrowError(kStatusRTFExportNotHandled);
    const TToken& what = static_cast<const TToken&>(*token.Get());
    CObject* object = ExportedObject(what);
    if (destination == kDestinationStream) {
        Export(object, what, given, nullptr);
        return 0;
    }
    TFileSpec spec = *file;
    spec.SetFileType(TFileType(kFileTypeText, kRTFFileExtension), 0, nullptr);
    TempRef<CStr> title(ProgressTitle(object));
    TempRef<TStream> stream;
    stream.Attach(spec.Create(true, kPermissionExclusive));
    stream->MarkText(0);
    try {
        std::unique_ptr<ITaskProgress> progress(MakeTaskProgress(title.Get(), nullptr, 0));
        Export(object, what, stream.Get(), progress.get());
        stream->Close();
    } catch (...) {
        // No part of a file stays behind.
        try {
            stream->Close();
        } catch (CException* e) {
            e->Release();
        }
        stream = TempRef<TStream>();
        try {
            spec.Delete();
        } catch (CException* e) {
            e->Release();
        }
        throw;
    }
    return 0;
}
