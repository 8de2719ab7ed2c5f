/*
 * Drives the export of text as a Word document, with the writing of the format itself left to a
 * callback. The request is read from a message, text access is acquired, and the callback writes
 * either straight into the request's stream or into a temporary one whose bytes then go into an
 * OLE compound file. The run source feeds non-empty runs and their style indices to the writer and
 * reports progress. Failures leave as exceptions, and 0 is the only value returned.
 */
#include "extensions/wordio97/word_export_files.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/item_stream.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_containers/task_progress.h"
#include "text/styles/text_styles.h"
#include "text/text_access/text_access.h"
#include "transfer/files/file_spec.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/ole/ole_storage.h"
#include "transfer/text_export/text_export.h"
#include "transfer/translators/text_export_request.h"
#include "transfer/translators/text_import.h"

#include <memory>
#include <string>

namespace Word97 {

namespace {

constexpr const char* kWordFileExtension = "doc";
// A compound file keeps a stream shorter than this in its small-block stream. Word never
// stores its document stream there, and readers of Word files (antiword among them) refuse
// one that is: a shorter document is padded with zero bytes past its last part, which no
// header field points into.
constexpr int32_t kLeastDocumentStream = 4096;

// A style index the text access hands over, given back to the style list.
struct TStyleUse {
    CTextStyles* styles = nullptr;
    int32_t index = 0;
    // Gives the use back on every way out of the scope. Index 0 or below stands for no style and
    // is left alone.
    ~TStyleUse() {
        if (styles && index > 0) styles->DeleteAt(index);
    }
};

} // namespace

// Moves to the next run that has text; false means the text is finished. Without `styleInfo` the
// styles stay at their defaults.
bool TWordExportSource::NextRun(TRunStyles* styles) {
    while (access->NextRun()) {
        if (access->RunLength() <= 0) continue;
        *styles = TRunStyles();
        if (styleInfo) {
            // Both uses end with this block, after the indices have been stored in `styles`.
            TStyleUse para{textStyles, styleInfo->AcquireParaStyle(document)};
            TStyleUse chars{textStyles, styleInfo->AcquireCharStyle(document)};
            styles->para = para.index;
            styles->chars = chars.index;
        }
        return true;
    }
    return false;
}

// `share` is a running total while Step takes an increment: going from 30 to 50 steps by 20. A
// share that does not advance is ignored, so progress never runs backwards.
void TWordExportSource::ShowProgress(int32_t share) {
    if (!progress || share <= progressShown) return;
    progress->Step(share - progressShown);
    progressShown = share;
}

int32_t RunWordTextExport(TMessage* message, uint32_t fileType,
                          std::initializer_list<const char16_t*> streams, int32_t notHandled,
                          int32_t noStream, ITaskProgress** progress,
                          const TWordDocumentWriter& write) {
    TTextExportRequest request;
    ReadTextExportRequest(message, &request);
    CObject* object = request.object;
    TempRef<ISorvexTextAccess> textAccess;
    textAccess.Attach(AcquireExportTextAccess(object, *request.what));
    if (!textAccess) ThrowError(notHandled);
    CMivoDocument* source = TextExportDocument(object);
    TempRef<CStr> title(TextExportProgressTitle(object));
    // The caller's pointer refers to this object only during the export. `progressEnd` is declared
    // later and so destroyed first, clearing the pointer before the object is deleted, also when
    // an exception passes through.
    std::unique_ptr<ITaskProgress> shown(MakeTaskProgress(title.Get(), nullptr, 0));
    *progress = shown.get();
    struct TProgressEnd {
        ITaskProgress** progress;
        ~TProgressEnd() { *progress = nullptr; }
    } progressEnd{progress};
    // A stream request gets the writer's bytes as they are, without padding or a compound file.
    if (!request.toFile) {
        write(textAccess.Get(), source, request.stream);
        request.stream->Flush();
        return 0;
    }
    // The document is written completely before the target file is touched, so an exception from
    // the writer leaves no file to remove.
    TempRef<TItemStream> bytes(new TItemStream());
    write(textAccess.Get(), source, bytes.Get());
    bytes->Flush();
    const int32_t size = bytes->EoF();
    std::string content(static_cast<size_t>(size), '\0');
    bytes->SetPos(0);
    if (size > 0) bytes->Read(size, content.data());
    if (size < kLeastDocumentStream) content.resize(kLeastDocumentStream, '\0');
    TFileSpec spec = *request.file;
    try {
        spec.SetFileType(TFileType(fileType, kWordFileExtension), 0, nullptr);
        // The application's manager is used when it has one of the right class. The cast also
        // gives null for a null `held`, and then a manager is created for this export; both are
        // released at the end of the block.
        CObject* held = gApplication ? gApplication->AcquireOleManager() : nullptr;
        TempRef<CObject> heldManager;
        heldManager.Attach(held);
        auto* manager = dynamic_cast<COleMgr*>(held);
        TempRef<COleMgr> own(manager ? nullptr : new COleMgr);
        if (!manager) manager = own.Get();
        TempRef<COleStorage> storage(manager->CreateOleStorage(spec));
        // The same bytes are stored under each name in `streams`.
        for (const char16_t* name : streams) {
            TempRef<CStr> streamName(new CStr(name));
            TempRef<COleStream> out(storage->OpenOleStream(*streamName.Get(), true));
            if (!out) ThrowError(noStream);
            out->SetSex(false);
            out->Write(static_cast<int32_t>(content.size()), content.data());
            out->Close();
        }
    } catch (...) {
        // From the setting of the file type onwards any failure removes the partly made file, then
        // passes the original exception on.
        DeleteUnfinishedExport(spec);
        throw;
    }
    return 0;
}

} // namespace Word97
