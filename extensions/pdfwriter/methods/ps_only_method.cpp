#include "extensions/pdfwriter/methods/ps_only_method.h"

#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/windows/dialog_texts.h"
#include "desktop/windows/modal_window.h"
#include "extensions/pdfwriter/module_entry.h"
#include "extensions/pdfwriter/session/pdf_session.h"
#include "graphics/colour_management/profile_finder.h"
#include "runtime/application/application.h"
#include "transfer/files/file_list.h"
#include "transfer/files/file_spec.h"
#include "ui/views/windows/window.h"

#include <functional>
#include <iterator>
#include <string>

namespace Pdfwriter {

namespace {

inline constexpr const char* kPostScriptExtension = "ps";
// The remembered folder (a preference, and the question that chooses it, which answers it under
// the same tag), the command that chooses it, and the window that asks for the file's name in
// the folder with its field.
constexpr uint32_t kPrefExportFolder = kPropExportFolder;
constexpr uint32_t kMsgChooseFolder = 0x1C07004;
constexpr uint32_t kMsgQueryBit = 0x8;
constexpr uint32_t kQuestionFileName = 0x1C0C827;
constexpr uint32_t kElemFileName = 0x1C0C81A;
// The texts of list 21200: a file of the folder about to be replaced, no folder chosen yet.
constexpr int32_t kStringReplaceInFolder = 6;
constexpr int32_t kStringNoFolder = 12;
// The texts of the name's window, from the options dialog's list: title, label, buttons.
constexpr TDialogText kFileNameTexts[] = {{0, 26}, {2256, 24}, {0x71014, 25}, {0x71024, 5}};
// What the folder's entry in the application's file list is for.
constexpr uint32_t kFileKindExportFolder = 0x50444646; // 'PDFF'

CFileList* AppFiles() {
    return gApplication ? dynamic_cast<CFileList*>(gApplication->AppFileList(true)) : nullptr;
}

CPropertyDict* Preferences() {
    return gApplication ? gApplication->UIPreferences() : nullptr;
}

CPDFSession* ExportSessionOf(CObject* session) {
    if (!CObject::IsA(session, kCPDFSessionClassTag)) ThrowError(kStatusMissing);
    return static_cast<CPDFSession*>(session);
}

void PutString(TRecord* record, uint32_t tag, const std::string& text) {
    TempRef<CStr> s(CStr::Create(text.c_str()));
    TValue value(s.Get(), kCStrClassTag);
    record->SetElement(tag, &value, true);
}

} // namespace

int32_t XPSOnlySession::LookUpFolder() {
    if (folderEntry != -1) return folderEntry;
    int32_t entry = 0;
    try {
        TValue stored;
        CPropertyDict* preferences = Preferences();
        CFileList* files = AppFiles();
        if (preferences && files &&
            preferences->GetProperty(kPrefExportFolder, &stored, nullptr, false) >= 0 &&
            stored.Type() == kTypeFileListIndex) {
            entry = static_cast<int32_t>(stored.payload);
            TFileSpec spec;
            TDirSpec found;
            if (entry > 0 && files->ElementValid(entry) && files->GetFileSpec(entry, &spec) &&
                spec.IsDirectory(&found))
                folder = found;
        }
    } catch (CException* e) {
        e->Release(); // a folder that cannot be found again is no folder
    }
    folderEntry = entry;
    return folderEntry;
}

void XPSOnlySession::ChooseFolder() {
    const int32_t entry = LookUpFolder();
    if (!gApplication) ThrowError(kStatusMissing);
    TRecord question(0);
    if (entry > 0 && folder.Valid()) {
        TValue current;
        current.Set(kDirSpecValueType, reinterpret_cast<uintptr_t>(new TDirSpec(folder)));
        question.SetElement(kPrefExportFolder, &current, true);
    }
    gApplication->AskUser(kPrefExportFolder, ExportSession(), &question);
    TRecordElement chosen(&question, kPrefExportFolder);
    if (!chosen.Present() || chosen.value->Type() != kDirSpecValueType || !chosen.value->payload)
        ThrowError(kStatusMissing);
    TDirSpec picked = *reinterpret_cast<const TDirSpec*>(chosen.value->payload);
    if (!picked.Valid()) ThrowError(kStatusMissing);
    folder = picked;
    // The folder is remembered as an entry of the application's file list.
    TFileSpec asFile;
    asFile.SetNativePath(folder.NativePath());
    if (CFileList* files = AppFiles()) {
        if (entry > 0 && files->ElementValid(entry)) {
            files->Update(entry, asFile, nullptr, false);
        } else {
            folderEntry = files->Create(asFile, kFileKindExportFolder);
            if (CPropertyDict* preferences = Preferences()) {
                TValue reference;
                reference.Set(kTypeFileListIndex, static_cast<uint32_t>(folderEntry));
                preferences->SetProperty(kPrefExportFolder, &reference, nullptr);
            }
        }
    }
    if (saveToFolder) UseFolderForExport();
}

void XPSOnlySession::UseFolderForExport() {
    ExportSessionOf(ExportSession())->SetOutputFolder(folder);
}

int32_t XPSOnlySession::HandleMessage(uint32_t tag, TMessage*) {
    if ((tag & ~kMsgQueryBit) != kMsgChooseFolder) return kStatusNotHandled;
    if (tag & kMsgQueryBit) return 0;
    ChooseFolder();
    const TValue on(kTypeBoolean, 1u);
    SetProperty(kPropSaveToFolder, &on, nullptr);
    return kStatusChanged;
}

int32_t XPSOnlySession::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropSaveToFolder || parameter)
        return TConversionSession::SetProperty(tag, value, parameter);
    const bool on = value && value->GetBoolean();
    if (on == saveToFolder) return 0;
    if (!on) {
        saveToFolder = false;
        ExportSessionOf(ExportSession())->ClearOutputFolder();
        return kStatusChanged;
    }
    LookUpFolder();
    if (!folder.Valid()) ChooseFolder();
    saveToFolder = true;
    UseFolderForExport();
    return kStatusChanged;
}

void XPSOnlySession::ReadSettings(TRecord* settings) {
    TRecordElement flag(settings, kPropSaveToFolder);
    if (!flag.Present()) return;
    saveToFolder = flag.value->GetBoolean();
    if (saveToFolder && LookUpFolder() > 0 && folder.Valid()) UseFolderForExport();
}

void XPSOnlySession::WriteSettings(uint32_t, TRecord* settings) {
    if (!settings) return;
    if (saveToFolder) {
        const TValue on(kTypeBoolean, 1u);
        settings->SetElement(kPropSaveToFolder, const_cast<TValue*>(&on), true);
    } else {
        settings->DeleteElement(kPropSaveToFolder);
    }
}

void XPSOnlySession::PrepareOutput() {
    if (!saveToFolder || !folder.Valid()) return;
    CPDFSession* session = ExportSessionOf(ExportSession());
    if (TempRef<CStr> named(session->AcquireFileName()); named) return;
    // The question's window shows the name proposed (the document's) in its edit field; the
    // folder's path travels with it.
    TempRef<TRecord> question;
    question.Attach(new TRecord(0));
    PutString(question.Get(), kPrefExportFolder, folder.NativePath());
    std::u16string proposed;
    if (TempRef<CStr> document(session->ProposedFileName()); document)
        proposed = document->ToUTF16() + u"." + std::u16string(u"ps");
    PutRecordField(question.Get(), kElemFileName, proposed);
    const std::function<void(CWindow*)> prepare = [](CWindow* window) {
        SetDialogTexts(window, kStringsExportOptions, PdfwriterDomain(), kFileNameTexts,
                       std::size(kFileNameTexts));
    };
    if (AskWithWindow(kQuestionFileName, nullptr, session, question.Get(), nullptr, &prepare) ==
        kModalCancelAnswer)
        Cancel();
    TRecordElement answer(question.Get(), kElemFileName);
    TempRef<CStr> name(answer.Present() ? answer.value->AcquireStr() : nullptr);
    if (!name || name->IsEmpty()) ThrowError(kStatusMissing);
    // A name typed without an extension gets the PostScript's.
    std::string typed = name->ToUTF8();
    if (typed.find('.') == std::string::npos) typed += std::string(".") + kPostScriptExtension;
    session->SetFileName(CStr(typed.c_str()));
}

XPSOnlySession::~XPSOnlySession() {
    DropDocument();
}

int32_t XPSOnlySession::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropFileExtension && !parameter) {
        if (out) {
            TempRef<CStr> text(CStr::Create(kPostScriptExtension));
            out->Set(text.Get(), kCStrClassTag);
        }
        return kStatusPropertyAdded;
    }
    if (tag == kPropSaveToFolder && !parameter) {
        if (out) out->Set(kTypeBoolean, saveToFolder ? 1u : 0u);
        return 0;
    }
    if (tag == kPrefExportFolder && !parameter) {
        if (!out) return kStatusPropertyAdded;
        LookUpFolder();
        if (folder.Valid()) {
            TempRef<CStr> path(CStr::Create(folder.NativePath().c_str()));
            out->Set(path.Get(), kCStrClassTag);
        } else {
            TStringList strings(kStringsPDFExport, PdfwriterDomain());
            TempRef<CStr> none(strings.GetString(kStringNoFolder, nullptr));
            out->Set(none.Get(), kCStrClassTag);
        }
        return kStatusPropertyAdded;
    }
    return TConversionSession::GetProperty(tag, out, parameter, flag);
}

TStream* XPSOnlySession::StartDocument() {
    CPDFSession* session = ExportSessionOf(exportSession);
    TFileSpec file;
    session->NextOutputFile(&file);
    DropDocument();
    // A file of the remembered folder is replaced only after a caution.
    if (saveToFolder && folder.Valid() && file.Exists() && gApplication) {
        TRecord caution(0);
        CStr name;
        file.FileName(&name);
        PutString(&caution, kElemDirectObject, name.ToUTF8());
        gApplication->CautionUser(kStringsPDFExport, kStringReplaceInFolder, PdfwriterDomain(),
                                  &caution, session, nullptr);
    }
    // A file already there stays as it was until the whole PostScript takes its place.
    TStream* made = file.Create(true, kPermReadWriteShareRead);
    if (!made) ThrowError(kStatusMissing);
    if (!made->IsA(kTFileStreamClassTag)) {
        made->Release();
        ThrowError(kStatusMissing);
    }
    output = static_cast<TFileStream*>(made);
    output->SetDeleteFile(true); // until the document is whole
    output->AddRef();
    return output;
}

void XPSOnlySession::FinishDocument() {
    if (!output) return;
    output->SetDeleteFile(false);
    TFileStream* done = output;
    output = nullptr;
    TempRef<TFileStream> held;
    held.Attach(done);
    // Closing puts the file in its place; a failure to do so is the export's.
    done->Close();
}

void XPSOnlySession::DropDocument() {
    if (!output) return;
    TFileStream* dropped = output;
    output = nullptr;
    try {
        dropped->Close(); // marked for deletion: the partial file goes
    } catch (CException* e) {
        e->Release(); // the export's own failure is the one told
    }
    dropped->Release();
}

} // namespace Pdfwriter
