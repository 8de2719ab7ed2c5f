// How an export session carries one request out: the print handler of the source, the output
// file (the request's, or one the user chooses), and the print through the PDF print path into
// the chosen conversion method, which writes the file.
#include "extensions/pdfwriter/session/pdf_session.h"
#include "transfer/dialogs/mivo_file_dialog.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/pdfwriter/conversion/conversion_interfaces.h"
#include "extensions/pdfwriter/conversion/method_base.h"
#include "extensions/pdfwriter/printing/pdf_print_job.h"
#include "print/handlers/print_handler.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/document.h"
#include "transfer/files/file_spec.h"
#include "ui/views/view.h"
#include "ui/views/view_iterator.h"

#include <string>

namespace Pdfwriter {

namespace {

// The source's own print handler, and the save question of the output file with its elements.
constexpr uint32_t kPropSourcePrintHandler = 0x8709A;
constexpr uint32_t kDialogExportFile = 0x9F237;
static_assert(kDialogExportFolder == kQuestionExportFolder);
constexpr uint32_t kElemDialogTitle = 0x1BD02A;
constexpr uint32_t kElemChosenFile = 0x7D137;
// The key under which the export's print handler keeps its setup properties.
constexpr uint32_t kPDFSetupKey = 0x1C07007;
constexpr int32_t kStatusNoFileChosen = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusNotSingle = static_cast<int32_t>(0x8007D148);
inline constexpr const char* kExportWord = "Export";
// What a view shows, as a token, and how deep the search for it goes.
constexpr uint32_t kPropViewShownToken = 0x146B82A;
constexpr int32_t kMostViewDepth = 64;

// The view in the tree under `root` that shows `object`, or null.
CView* ViewShowing(CView* root, CObject* object, int32_t depth) {
    if (!root || !object || depth > kMostViewDepth) return nullptr;
    TValue shown;
    if (root->GetProperty(kPropViewShownToken, &shown, nullptr, false) >= 0 &&
        TToken::IsToken(&shown) && **TToken::Verify(&shown) == object)
        return root;
    TViewIterator* it = root->SubViews(0, nullptr);
    CView* found = nullptr;
    for (CView* sub = nullptr; it && !found && it->PlusPlus(&sub);)
        found = ViewShowing(sub, object, depth + 1);
    if (it) it->Release();
    return found;
}

void PutText(TRecord* record, uint32_t key, const CStr& text) {
    CStr* s = CStr::Create(text);
    TValue value(s, kCStrClassTag);
    s->Release();
    record->SetElement(key, &value, true);
}

// The file a value names: a file specification, or a path.
bool ChosenFile(const TValue& value, TFileSpec* out) {
    if (value.Type() == kFileSpecValueType && value.payload) {
        *out = *reinterpret_cast<const TFileSpec*>(value.payload);
        return out->ValidName();
    }
    std::string path;
    if (!PathOfValue(value, &path) || path.empty()) return false;
    out->SetNativePath(path);
    return out->ValidName();
}

} // namespace

void CPDFSession::FindPrintHandler() {
    if (printHandler) printHandler->Release();
    printHandler = nullptr;
    TValue answer;
    const int32_t asked = source.GetProperty(kPropSourcePrintHandler, &answer, 0, false);
    if (asked >= 0) {
        printHandler = static_cast<CPrintHandler*>(answer.AcquireObject(kCPrintHandlerClassTag));
        if (!printHandler) ThrowError(kStatusNotSingle);
        return;
    }
    // A source without one (or one that is no object that could answer) prints the view that
    // shows it, as one page.
    TValue shown;
    if (source.GetProperty(kCViewClassTag, &shown, 0, false) < 0) shown.Dispose();
    CObject* view = shown.Type() != 0 ? shown.AcquireObject(kCViewClassTag) : nullptr;
    if (!view) {
        // A selection's component answers no view of its own: the view of the front window
        // that shows it.
        CObject* window =
            gApplication ? gApplication->LookupTargeteer(kTargetModelessTargetWindow) : nullptr;
        if (!CObject::IsA(window, kCViewClassTag)) return;
        TempRef<CObject> object(AcquireSourceObject());
        view = ViewShowing(static_cast<CView*>(window), object.Get(), 0);
        if (!view) return;
        view->AddRef();
    }
    printHandler = new CPDFPrintHandler(view, Document());
    view->Release();
}

void CPDFSession::Run(bool forceDialog) {
    if (!conversionSession) ThrowError(kStatusMissing);
    if (source.Type() == 0 || !printHandler) ThrowError(kStatusMissing);
    // The export command always asks for its options first; a request asks when it says so.
    bool ask = forceDialog;
    if (!ask) {
        TRecordElement show(message, kElemShowOptions);
        ask = show.Present() && show.value->GetBoolean();
    }
    if (ask) RunOptionsDialog();
    TRecordElement given(message, kElemOutputFile);
    if (given.Present()) {
        TFileSpec file;
        if (ChosenFile(*given.value, &file)) outputFile = file;
    }
    conversionSession->PrepareOutput();
    DecideOutput();
    PrintDocument();
}

void CPDFSession::DecideOutput() {
    if (multipleFiles) {
        if (!outputFolder.Valid()) AskForOutputFolder();
        return;
    }
    if (outputFolder.Valid()) {
        CStr name;
        if (fileName) {
            name = *fileName;
        } else if (outputFile.ValidName()) {
            outputFile.FileName(&name);
        } else {
            ThrowError(kStatusNoFileChosen);
        }
        FileInFolder(outputFolder, name, &outputFile);
        return;
    }
    if (!outputFile.ValidName()) AskForOutputFile();
}

CStr* CPDFSession::ProposedFileName() const {
    // The document's name, as the export dialog proposes it for every format: a page of a
    // layout answers the layout's name ("Layout 1") of its own, which would name the file
    // after a part of the document. A saved document's own extension goes: the name is the
    // base of the files of a page each ("Report1.pdf") and of the PostScript ("Report.ps").
    const std::u16string shown = WithoutDocumentExtension(ProposedDocumentFileName(Document()));
    if (!shown.empty()) return new CStr(shown.c_str());
    return SourceText(kPropSourceDocumentName);
}

void CPDFSession::AskForOutputFile() {
    if (!gApplication) ThrowError(kStatusNoFileChosen);
    TRecord question(0);
    const CStr word(kExportWord);
    PutText(&question, kElemDialogTitle, word);
    PutText(&question, kPropHandlerOkText, word);
    TValue extension;
    if (GetProperty(kPropFileExtension, &extension, nullptr, false) >= 0)
        question.SetElement(kPropHandlerDefaultExtension, &extension, true);
    if (CStr* name = ProposedFileName()) {
        PutText(&question, kPropHandlerFileName, *name);
        name->Release();
    }
    gApplication->AskUser(kDialogExportFile, this, &question);
    TRecordElement chosen(&question, kElemChosenFile);
    TFileSpec file;
    if (!chosen.Present() || !ChosenFile(*chosen.value, &file)) ThrowError(kStatusNoFileChosen);
    // A name typed without an extension gets the export's.
    CStr typed;
    file.FileExtension(&typed);
    if (typed.IsEmpty() && extension.Type() != 0) {
        if (CStr* wanted = extension.AcquireStr()) {
            if (!wanted->IsEmpty()) file.SetNativePath(file.NativePath() + "." + wanted->ToUTF8());
            wanted->Release();
        }
    }
    outputFile = file;
}

void CPDFSession::AskForOutputFolder() {
    if (!gApplication) ThrowError(kStatusMissing);
    TRecord question(0);
    gApplication->AskUser(kDialogExportFolder, this, &question);
    TRecordElement chosen(&question, kElemChosenFile);
    if (!chosen.Present()) ThrowError(kStatusMissing);
    TDirSpec folder;
    if (chosen.value->Type() == kDirSpecValueType && chosen.value->payload) {
        folder = *reinterpret_cast<const TDirSpec*>(chosen.value->payload);
    } else {
        std::string path;
        if (!PathOfValue(*chosen.value, &path) || path.empty()) ThrowError(kStatusMissing);
        folder.SetNativePath(path);
    }
    if (!folder.Valid()) ThrowError(kStatusMissing);
    outputFolder = folder;
}

void CPDFSession::PrintDocument() {
    if (!printHandler) ThrowError(kStatusMissing);
    BeginNumbering();
    TempRef<CPDFPrintDriver> driver;
    driver.Attach(new CPDFPrintDriver(this));
    printHandler->Print(0, message, driver.Get(), kPDFSetupKey);
}

bool WritesAFilePerPage(CObject* exportSession) {
    return CObject::IsA(exportSession, kCPDFSessionClassTag) &&
           static_cast<CPDFSession*>(exportSession)->MultipleFiles();
}

} // namespace Pdfwriter
