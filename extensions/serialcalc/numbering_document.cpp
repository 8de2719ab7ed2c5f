/*
 * Takes one serial-number call from the file name to the number or the thrown error.
 * DrawSerialNumber turns the name into a file-list entry, checks the file, uses the document if it
 * is already open or else opens it with retries, and leaves the drawing to DrawFromDocument. In
 * the result a status picks the alert's text and a code is what gets thrown. Documents are reached
 * through sDocuments, which SetNumberingDocuments can swap.
 */
#include "extensions/serialcalc/numbering_document.h"

#include "calc/functions/builtin_call.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/serialcalc/module_entry.h"
#include "extensions/serialcalc/numbering_sheet.h"
#include "host/kernel/tick_count.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_list.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_saver.h"

#include <string>

namespace {

// The application's documents: the open ones found through the file list, others opened by
// the application, closed through its dispatcher.
class TApplicationNumberingDocuments final : public INumberingDocuments {
public:
    CMivoDocument* FindOpen(CFileList* list, int32_t entry, const TFileSpec&) override {
        CDocument* found = list->FindOpenDocument(entry);
        return CObject::IsA(found, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(found)
                                                           : nullptr;
    }
    CMivoDocument* Open(const TFileSpec& file) override {
        if (!gApplication) ThrowError(kStatusSerialNoNumber);
        CActor* opened = gApplication->OpenDocument(TFilePath(file.NativePath()), nullptr, 0);
        if (!CObject::IsA(opened, kCMivoDocumentClassTag)) ThrowError(kStatusSerialNoNumber);
        return static_cast<CMivoDocument*>(static_cast<CObject*>(opened));
    }
    void PostClose(CMivoDocument* document, bool save) override {
        CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
        if (!dispatcher) return;
        // The close is a posted kMsgDeleteObject message. For a save it carries both answers in
        // advance, yes to saving and the new format; without a save neither element is set.
        TempRef<TMessage> close(new TMessage(kMsgDeleteObject, nullptr));
        if (save) {
            TValue yes(kTypeEnumeration, kAnswerYes);
            close->SetElement(kElemCloseAnswer, &yes, true);
            TValue newFormat(kTypeFormatAnswer, kAnswerNewFormat);
            close->SetElement(kElemFormatAnswer, &newFormat, true);
        }
        dispatcher->PostMessage(close.Get(), document, nullptr, kPostRecord);
    }
    void Pause(uint32_t milliseconds) override {
        CThread* thread = gLoom ? gLoom->ThisThread() : nullptr;
        if (thread) thread->WaitTill(HostTickCount() + milliseconds);
    }
};

TApplicationNumberingDocuments sApplicationDocuments;
INumberingDocuments* sDocuments = &sApplicationDocuments;

// Empty text counts as white, since the loop then finds nothing to refuse.
bool IsWhite(const std::u16string& text) {
    for (char16_t c : text)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
    return true;
}

// Status values double as string numbers in the kStrListSerialStatus list, which also holds the
// alert's heading.
std::u16string StatusText(int32_t n) {
    CStr text;
    ResGetString(n, kStrListSerialStatus, SerialcalcModuleDomain(), &text);
    return text.ToUTF16();
}

// Tells the user what kept a number from being drawn, with the error text of the open's last
// failure when there is one.
void AlertStatus(int32_t status, const std::u16string& failure) {
    IApplicationHooks* application = RunningApplication();
    if (!application) return;
    std::u16string text = StatusText(kStrSerialAlertHeading) + u"\r" + StatusText(status);
    if (!failure.empty()) text += u"\r" + failure;
    const CStr alert(text.c_str());
    application->PoseAlert(kNoteAlertTemplate, &alert, ApplicationObject(), false);
}

std::u16string FailureText(CException* e) {
    // The text is copied before its reference is released. Without a text the result is empty, and
    // AlertStatus then adds no failure line.
    CStr* text = e->ErrorText(nullptr, 0);
    if (!text) return {};
    std::u16string s = text->ToUTF16();
    text->Release();
    return s;
}

// The entry's use that a call holds, given back when the call ends.
class TEntryUse {
public:
    TEntryUse(CFileList* list, int32_t entry) : list(list), entry(entry) {}
    ~TEntryUse() { list->UseFreeAt(entry, false); }
    TEntryUse(const TEntryUse&) = delete;
    TEntryUse& operator=(const TEntryUse&) = delete;

private:
    CFileList* list;
    int32_t entry;
};

// The entry of the numbering file with one use for the caller; 0 when none can be named.
int32_t NumberingEntry(CMivoDocument* caller, CFileList* list, const std::u16string& name) {
    if (IsWhite(name)) {
        const int32_t library = caller->LibraryFile();
        // TEntryUse gives one use back at the end of the call, so the library's entry must gain
        // one here.
        if (library) list->UseAt(library);
        return library;
    }
    try {
        return list->Create(CStr(name.c_str()), kSerialFileOwner, sMivoDocumentType.TypeCode(), 0);
    } catch (CException* e) {
        e->Release();
        return 0;
    }
}

// The status of the entry's file: 0 when it is a document or template of the program.
int32_t CheckFile(CFileList* list, int32_t entry, TFileSpec* file) {
    bool found = false;
    try {
        found = list->GetFileSpec(entry, file, nullptr, nullptr, kFileListNoAsk) != nullptr;
    } catch (CException* e) {
        e->Release();
    }
    // A lookup that throws leaves found false, so it ends in the same status as a missing file or
    // a folder. The type is read only after these tests pass.
    if (!found || !file->Valid() || !file->Exists() || file->IsDirectory())
        return kSerialStatusBadFile;
    TFileType type;
    file->GetFileType(&type);
    if (type.Compare(sMivoDocumentType) != 1 && type.Compare(sMivoStationaryType) != 1)
        return kSerialStatusNotADocument;
    return kSerialStatusNone;
}

// Opens the document, trying again while it fails for less than the time allowed; null when
// it did not open, with the last failure kept (one reference) in *failure.
CMivoDocument* OpenPatiently(const TFileSpec& file, CException** failure) {
    const uint32_t start = HostTickCount();
    uint32_t allowed = kSerialOpenTimeMs;
    for (;;) {
        try {
            CMivoDocument* document = sDocuments->Open(file);
            if (document) return document;
        } catch (CException* e) {
            if (*failure) (*failure)->Release();
            *failure = e;
            // One in-use failure raises the limit for the rest of the loop, even when later tries
            // fail for another reason.
            if (e->IsA(kCErrorExceptionClassTag) &&
                static_cast<CErrorException*>(e)->ErrorCode() == kStatusSerialFileInUse)
                allowed = kSerialOpenTimeBusyMs;
        }
        // The time is tested after a try, so the file gets at least one. At 8000 ms elapsed the
        // loop normally ends; once the file was seen in use it goes on until 16000.
        if (TicksElapsed(start, HostTickCount()) >= allowed) return nullptr;
        sDocuments->Pause(kSerialOpenPauseMs);
    }
}

} // namespace

INumberingDocuments* SetNumberingDocuments(INumberingDocuments* documents) {
    // Null stands for the application's own documents, so the answer can be passed back later to
    // restore what was in place. sDocuments itself is never set to null.
    INumberingDocuments* before = sDocuments == &sApplicationDocuments ? nullptr : sDocuments;
    sDocuments = documents ? documents : &sApplicationDocuments;
    return before;
}

int32_t DrawSerialNumber(CMivoDocument* caller, const TValue* name, const TValue* sheetName,
                         const TValue* extra, TScanValueInfo* scan) {
    CFileList* list = caller ? caller->FileList(true) : nullptr;
    if (!list) ThrowError(kStatusSerialNoNumber);
    const int32_t entry = NumberingEntry(caller, list, name ? TextOf(name, scan) : u"");
    if (!entry) ThrowError(kStatusSerialNoNumber);
    // From here on the use is given back by the destructor, also when one of the throws below
    // leaves the function.
    TEntryUse use(list, entry);

    TSerialDraw draw;
    CException* failure = nullptr;
    TFileSpec file;
    draw.status = CheckFile(list, entry, &file);
    if (draw.status == kSerialStatusNone) {
        CMivoDocument* document = sDocuments->FindOpen(list, entry, file);
        const bool opened = !document;
        if (opened) document = OpenPatiently(file, &failure);
        if (document) {
            // The failures of earlier tries are over.
            if (failure) failure->Release();
            failure = nullptr;
            try {
                draw = DrawFromDocument(document, sheetName, extra, scan);
            } catch (...) {
                // A throw out of the drawing must not leave a document open that this call opened,
                // so its close is posted, unsaved, before the throw goes on.
                if (opened) sDocuments->PostClose(document, false);
                throw;
            }
            // A zero code means the number was written, and the new row has to be saved or the
            // next call would draw the same number again. A document that was already open is
            // neither saved nor closed here.
            if (opened) sDocuments->PostClose(document, draw.code == 0);
        } else {
            draw.status = kSerialStatusNotOpened;
        }
    }
    if (draw.status != kSerialStatusNone)
        AlertStatus(draw.status, failure ? FailureText(failure) : std::u16string());
    // The order decides what the calculator gets: the open's own failure first, then the drawing's
    // code, then kStatusSerialNoNumber for a status without a code, such as a bad file. The alert
    // comes before, while the failure's text can still be read.
    if (failure) throw failure;
    if (draw.code) ThrowError(draw.code);
    if (draw.status != kSerialStatusNone) ThrowError(kStatusSerialNoNumber);
    return draw.number;
}
