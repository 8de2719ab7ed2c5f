/*
 * Serves a translate request by writing a text as RTF, into a new file or into the caller's
 * stream. RegisterClass hands the registry the maker and the handler; HandleTranslate and
 * ExportToStream both end in the local Export, which finds the text access and the document and
 * lets CRTFExportNew write. Only the file path shows progress and cleans up, since only there is
 * the output made here.
 */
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
#include "transfer/translators/text_export_request.h"
#include "transfer/translators/text_import.h"

#include <memory>

TClass CRTFExport::sClass(kCRTFExportClassTag, kCObjectClassTag, 0, &CRTFExport::RegisterClass);

namespace {

constexpr const char* kRTFFileExtension = "rtf";

uintptr_t RtfExportHandler(CObject* self, TMessage* message) {
    // Going through uint32_t stops sign extension where uintptr_t has 64 bits: 0x81A7C028 would
    // otherwise widen to 0xFFFFFFFF81A7C028.
    return static_cast<uint32_t>(static_cast<CRTFExport*>(self)->HandleTranslate(message));
}

CObject* MakeRtfExport(uintptr_t) {
    return new CRTFExport;
}

void Export(CObject* object, const TToken& what, TStream* stream, ITaskProgress* progress) {
    TempRef<ISorvexTextAccess> access;
    access.Attach(AcquireExportTextAccess(object, what));
    // A text seen only through the sequential access is not this writer's.
    if (!access) ThrowError(kStatusRTFExportNotHandled);
    CMivoDocument* document = TextExportDocument(object);
    if (!document) ThrowError(kStatusMissing);
    // The constructor does the whole export, so the flush comes after the text is written.
    CRTFExportNew writer(access.Get(), document, stream, progress);
    stream->Flush();
}

} // namespace

void CRTFExport::RegisterClass() {
    RegisterTranslatorClass(&sClass, &MakeRtfExport, &RtfExportHandler);
}

void CRTFExport::ExportToStream(const TToken& what, TStream* stream) {
    if (!stream) ThrowError(kStatusRTFExportNotHandled);
    Export(TextExportObject(what), what, stream, nullptr);
}

int32_t CRTFExport::HandleTranslate(TMessage* message) {
    TTextExportRequest request;
    ReadTextExportRequest(message, &request);
    const TToken& what = *request.what;
    CObject* object = request.object;
    if (!request.toFile) {
        // The stream stays the caller's: it is not closed here, and a failure leaves in it what
        // was already written.
        Export(object, what, request.stream, nullptr);
        return 0;
    }
    const TFileSpec* file = request.file;
    // A copy, so that setting the file type leaves the request's own spec unchanged.
    TFileSpec spec = *file;
    spec.SetFileType(TFileType(kFileTypeText, kRTFFileExtension), 0, nullptr);
    TempRef<CStr> title(TextExportProgressTitle(object));
    TempRef<TStream> stream;
    // Stands before the try: a file that cannot be created is reported without the deletion below.
    stream.Attach(spec.Create(true, kPermissionExclusive));
    stream->MarkText(0);
    try {
        std::unique_ptr<ITaskProgress> progress(MakeTaskProgress(title.Get(), nullptr, 0));
        Export(object, what, stream.Get(), progress.get());
        // Closing inside the try makes a failed close count as a failed export, which deletes the
        // file.
        stream->Close();
    } catch (...) {
        // No part of a file stays behind.
        try {
            // The stream may already have failed, so a CException from this close is dropped and
            // the first failure is the one rethrown.
            stream->Close();
        } catch (CException* e) {
            e->Release();
        }
        // Gives up this function's reference before the file is deleted.
        stream = TempRef<TStream>();
        DeleteUnfinishedExport(spec);
        throw;
    }
    return 0;
}
