#include "desktop/windows/alert_windows.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/record_wrapper.h"
#include "core/kernel/value_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/streams/file_stream.h"
#include "core/kernel/message.h"
#include "core/strings/string_list.h"
#include "desktop/windows/file_dialog_button_area.h"
#include "desktop/windows/font_replace_dialog.h"
#include "desktop/windows/mail_merge_dialog.h"
#include "desktop/windows/modal_window.h"
#include "desktop/windows/print_dialogs.h"
#include "layout/chains/pipeline.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"
#include "runtime/application/dde_server.h"
#include "runtime/application/threads/loom.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/document.h"
#include "core/strings/str_list.h"
#include "transfer/dialogs/mivo_file_dialog.h"
#include "transfer/export/plain_text_export.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/dialogs/platform_dialog.h"
#include "transfer/translators/mivo_docu_saver.h"
#include "product/mivo_app.h"
#include "runtime/hooks/alert_windows.h"
#include "host/files/file_operations.h"
#include "host/window/controls/control_font.h"
#include "host/window/controls/control_support.h"
#include "host/window/window_fonts.h"
#include "ui/layouts/alert_layout.h"
#include "ui/views/controls/controls.h"
#include "ui/progress/progress.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

static_assert(kAlertSecondButtonId == kModalCancelAnswer, "the second button cancels");
static_assert(kAlertTextId == kModalFirstTextId, "the text is the window's first static text");

// The sub-view of the window with the tag, or null.
CView* Part(CWindow* window, uint32_t tag) {
    return window->FindSubViewWithTag(tag, nullptr, kFindHiddenToo);
}

// Puts the text into the window's text view; false when it has none that takes a text.
bool PutText(CWindow* window, const CStr& text) {
    CView* view = Part(window, kCautionTextView);
    if (!view || !view->IsA(kCStaticTextClassTag)) return false;
    static_cast<CStaticText*>(view)->SetText(text);
    return true;
}

// Lays the alert out around its text and button titles as they stand now: the text wrapped to
// the window's width, the window as high as they need, the buttons right-aligned at its bottom.
// The host draws the text in its control font: the text takes the lines that font needs.
void Arrange(CWindow* window) {
    TempRef<CAlertLayout> layout(new CAlertLayout(nullptr, static_cast<const TResSpec*>(nullptr)));
    layout->SetTextHeight([](CView* view, float width) {
        if (!view->IsA(kCStaticTextClassTag)) return 0.0f;
        return AlertTextHeight(static_cast<CStaticText*>(view)->Text().ToUTF16(), width);
    });
    window->SetLayout(layout.Get());
    CAlertLayout::ArrangeAlert(window);
}

void SetTitle(CWindow* window, uint32_t tag, const CStr& title) {
    if (title.IsEmpty()) return; // the template's title stays
    if (CView* button = Part(window, tag)) {
        TValue value;
        TempRef<CStr> copy(CStr::Create(title));
        value.Set(copy.Get(), kTypeCStr);
        button->SetProperty(kPropButtonTitle, &value, nullptr);
    }
}

void SetDefault(CWindow* window, uint32_t tag, bool on) {
    if (CView* button = Part(window, tag)) {
        TValue value(kTypeBoolean, uintptr_t{on ? 1u : 0u});
        button->SetProperty(kPropDefaultButton, &value, nullptr);
    }
}

class TWinAlertWindows final : public IAlertWindows {
public:
    void ShowHideProgress(bool show) override { TProgress::ShowHide(show); }

    void ShowCaution(uint32_t templateId, CObject* data, const CStr& text, const CStr& firstTitle,
                     const CStr& secondTitle, bool secondIsDefault) override {
        TempRef<CWindow> window(::PoseModalWindow(templateId, nullptr));
        try {
            window->SetWindowData(data);
            PutText(window.Get(), text);
            SetTitle(window.Get(), kCautionFirstButton, firstTitle);
            SetTitle(window.Get(), kCautionSecondButton, secondTitle);
            if (secondIsDefault) {
                SetDefault(window.Get(), kCautionFirstButton, false);
                SetDefault(window.Get(), kCautionSecondButton, true);
            }
            Arrange(window.Get());
        } catch (...) {
            window->CloseWindow(0);
            throw;
        }
        // The template's second button (or closing the window) cancels what asked.
        if (ShowModal(window.Get()) != kAlertFirstButtonId) Cancel();
    }

    void ShowAlert(uint32_t templateId, const CStr* text, CObject* owner) override {
        TempRef<CWindow> window(::PoseModalWindow(templateId, owner));
        if (text) {
            bool put = false;
            try {
                put = PutText(window.Get(), *text);
                if (put) Arrange(window.Get());
            } catch (CException* e) {
                e->Release();
            }
            // A window that cannot take its text is not shown.
            if (!put) {
                window->CloseWindow(0);
                return;
            }
        }
        ShowModal(window.Get());
    }

    CObject* PoseModalWindow(uint32_t templateId, CObject* owner) override {
        return ::PoseModalWindow(templateId, owner);
    }

    int32_t AskUser(uint32_t templateId, CObject* owner, CObject* data) override {
        return AskWithWindow(templateId, owner, data);
    }
};

} // namespace

float AlertTextHeight(const std::u16string& text, float width) {
    // The text view draws in whole pixels: its width is the whole pixels it is given.
    HFONT font = HostDefaultControlFont();
    const size_t lines = HostControls::ControlTextLines(font, text, true, std::floor(width)).size();
    return static_cast<float>(lines) * static_cast<float>(HostControls::LineHeight(font));
}

IAlertWindows& WinAlertWindows() {
    static TWinAlertWindows windows;
    return windows;
}

// ---- the questions of the application ----

namespace {

// The questions answered here: whether to save a document's changes, the file to open and the
// file a document is saved into.
constexpr uint32_t kQuestionSaveChanges = 0x67904;
constexpr uint32_t kQuestionFileToOpen = 0x9F027;
constexpr uint32_t kQuestionFileToSaveInto = 0x9F067;
// The file a web export writes its first page into (its folder takes the other files).
constexpr uint32_t kQuestionWebPageFile = 0x9F267;
// The file an export of one kind (a PDF) writes.
constexpr uint32_t kQuestionExportFile = 0x9F237;
// The save question's text (^0 the document's name), and its answers: Save, Cancel, Don't Save.
constexpr int16_t kQuestionTextList = 71;
constexpr int32_t kStringSaveChanges = 9;
constexpr int32_t kAnswerSave = 1;
constexpr int32_t kAnswerDontSave = 3;
// The buttons of the questions on an old document's format: keep its old format, save it in the
// new one (Cancel answers kModalCancelAnswer).
constexpr int32_t kAnswerKeepOldFormat = 1;
constexpr int32_t kAnswerTakeNewFormat = 3;
// The close request's answer that closes without saving.
constexpr uint32_t kCloseAnswerNo = 0x6E6F2020; // 'no  '
// What the dialog asks of its target: the document saved and the name the dialog shows.
constexpr uint32_t kPropQuestionDocument = 0x6782B;

std::u16string AskerName(CObject* asker) {
    if (!CObject::IsA(asker, kCDocumentClassTag)) return {};
    return static_cast<CDocument*>(asker)->DisplayName(0);
}

// The save question in its window, on the main thread: its answer.
int32_t AskSaveChanges(CObject* asker) {
    TStringList texts(kQuestionTextList, nullptr);
    CStr format;
    texts.GetString(kStringSaveChanges, &format);
    std::u16string text = format.ToUTF16();
    const std::u16string name = AskerName(asker);
    if (const size_t at = text.find(u"^0"); at != std::u16string::npos) text.replace(at, 2, name);
    int32_t answer = kModalCancelAnswer;
    RunOnMainThread([&] {
        TempRef<CWindow> window(::PoseModalWindow(kQuestionSaveChanges, nullptr));
        // Its title bar names the document, as the text does: with several documents asking
        // in turn (a quit), the user sees which one each question is about.
        if (!name.empty()) window->SetTitle(CStr(name.c_str()));
        PutText(window.Get(), CStr(text.c_str()));
        Arrange(window.Get());
        answer = ShowModal(window.Get());
    });
    return answer;
}

// The symbol-font question (the font's name put in) and its answers: Map, Don't Map.
constexpr int32_t kStringSymbolFontMapping = 20;
constexpr int32_t kAnswerMapSymbols = 1;
constexpr int32_t kAnswerDontMapSymbols = 3;
constexpr int32_t kAnswerMergeContents = 1;

// Whether to map characters typed in the symbol font, in its window on the main thread.
int32_t AskSymbolFontMapping(const std::u16string& fontName) {
    TStringList texts(kQuestionTextList, nullptr);
    CStr format;
    texts.GetString(kStringSymbolFontMapping, &format);
    std::u16string text = format.ToUTF16();
    if (const size_t at = text.find(u"^0"); at != std::u16string::npos)
        text.replace(at, 2, fontName);
    int32_t answer = kModalCancelAnswer;
    RunOnMainThread([&] {
        TempRef<CWindow> window(::PoseModalWindow(kPropSymbolFontMapping, nullptr));
        PutText(window.Get(), CStr(text.c_str()));
        Arrange(window.Get());
        answer = ShowModal(window.Get());
    });
    return answer;
}

// The document an asker stands for: itself, or the document it belongs to; a menu's question
// without an asker is the target document's.
CObject* DocumentOf(CObject* asker) {
    if (!asker) return CDocument::TargetDocument();
    if (asker->IsA(kCDocumentClassTag)) return asker;
    return asker->Document();
}

// The folder of the last file chosen in a file dialog of this run: a dialog that has no folder
// of its own opens there, not in the program's working folder.
std::string& RememberedFolder() {
    static std::string folder;
    return folder;
}

// The folder the document names for its file dialogs (the folder of its file), as the document
// answers it: a folder, or a path text; empty while it has none.
std::string DocumentFolder(CObject* document) {
    if (!CObject::IsA(document, kCDocumentClassTag)) return {};
    TValue folder;
    if (document->GetProperty(kPropFileFolder, &folder, nullptr, false) != 0) return {};
    std::string path;
    if (folder.Type() == kDirSpecValueType && folder.payload) {
        path = reinterpret_cast<const TDirSpec*>(folder.payload)->NativePath();
    } else if (TempRef<CStr> text(folder.AcquireStr()); text) {
        path = text->ToUTF8();
    }
    folder.Dispose();
    return path;
}

// The question's record as the program's file dialog sees it: what the dialog sets goes into
// the record; it answers the document behind a save and its name for the dialog's name field.
class CFileQuestion final : public CRecordWrapper {
public:
    CFileQuestion(CObject* asker, TValue* record, const TValue* exported, TRecord* asked, bool save)
        : CRecordWrapper(nullptr, nullptr, nullptr, record, nullptr, 0), asker(asker),
          items(exported ? *exported : TValue()), asked(asked), save(save) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // An export's dialog lists what is exported.
        if (tag == kElemExportItems && !items.IsEmpty()) {
            *out = items;
            return 0;
        }
        // What the asker's question gives (the extension of the file it writes, the name it
        // proposes, the folder) comes before the document's own.
        if (asked && !parameter &&
            (tag == kPropHandlerDefaultExtension || tag == kPropHandlerFileName ||
             tag == kPropFileFolder)) {
            if (TempRef<TValue> given(asked->LookupElement(tag)); given && !given->IsEmpty()) {
                *out = *given.Get();
                return 0;
            }
        }
        CObject* document = DocumentOf(asker);
        if (tag == kPropQuestionDocument && document) {
            out->Set(kTypeObjectPtr, reinterpret_cast<uintptr_t>(document));
            return 0;
        }
        if (tag == kPropHandlerFileName && document) {
            auto* name = new CStr(AskerName(document).c_str());
            *out = TValue(name, kTypeCStr);
            name->Release();
            return 0;
        }
        // A save opens in the folder of the document's file, an open in the folder last
        // chosen; each takes the other when it has none.
        if (tag == kPropFileFolder && !parameter && out) {
            const std::string ofDocument =
                DocumentFolder(document ? document : CDocument::TargetDocument());
            const std::string& remembered = RememberedFolder();
            const std::string& folder = save ? (ofDocument.empty() ? remembered : ofDocument)
                                             : (remembered.empty() ? ofDocument : remembered);
            if (!folder.empty()) {
                auto* spec = new TDirSpec;
                spec->SetNativePath(folder);
                out->Set(kDirSpecValueType, reinterpret_cast<uintptr_t>(spec));
                return 0;
            }
        }
        return CRecordWrapper::GetProperty(tag, out, parameter, flag);
    }

private:
    CObject* asker; // the asking object outlives the question
    TValue items;
    TRecord* asked; // the question's record, which outlives the question; may be null
    bool save;
};

// The width in points of the export dialog's area of the options button, and the button's title
// (a string of the program's list).
constexpr int32_t kOptionsAreaWidth = 400;
constexpr int32_t kStringOptionsButton = 112;

// The program's open (kind 0) or save (kind 2) dialog run for the asker: what it wrote into
// `into` (the open dialog: every file chosen, the format chosen for them, the read-only box;
// the save dialog: the file to save into, the first when several came, and the format chosen
// for it); false when the user cancelled or chose nothing.
bool AskFile(int32_t dialogKind, CObject* asker, TRecord* into) {
    const bool save = dialogKind != kMivoDialogOpen;
    TValue* answer = new TRecord(0);
    TempRef<TValue> exported(
        dialogKind == kMivoDialogSaveItem ? into->LookupElement(kElemExportItems) : nullptr);
    TempRef<CFileQuestion> wrapper(
        new CFileQuestion(asker, answer, exported.Get(),
                          dialogKind == kMivoDialogSaveItemNoTypes ? into : nullptr, save));
    answer->Release(); // the wrapper holds it
    TMessage request(kCMivoFileDialogClassTag, nullptr);
    const TValue target(kTypeObjectPtr, reinterpret_cast<uintptr_t>(wrapper.Get()));
    request.AddElement(kParamFileDialogTarget, const_cast<TValue*>(&target), true);
    const TValue kind(kTypeInt16, static_cast<uint16_t>(dialogKind));
    request.AddElement(kParamFileDialogKind, const_cast<TValue*>(&kind), true);
    TempRef<CObject> made(gConstructorList ? gConstructorList->Construct(&request) : nullptr);
    if (!made || !made->IsA(kCPlfmDialogBehaviorClassTag)) ThrowError(kStatusMissing);
    // An export's format may have options: the dialog's area offers the button that opens them.
    if (dialogKind == kMivoDialogSaveItem) {
        TStringList strings(kStrListProgram, nullptr);
        CStr title;
        strings.GetString(kStringOptionsButton, &title);
        TempRef<CView> area(
            MakeFileDialogButtonArea(made.Get(), title, kMsgFileDialogOptions, kOptionsAreaWidth));
        static_cast<CPlfmDialogBehavior*>(made.Get())->AddExtensionObject(area.Get());
    }
    TMessage run(0, nullptr);
    try {
        static_cast<CPlfmDialogBehavior*>(made.Get())->Run(&run);
    } catch (CException* e) {
        if (!e->IsA(kCCancelExceptionClassTag)) throw;
        e->Release();
        return false;
    }
    auto* written = static_cast<TRecord*>(wrapper->RecordWritten());
    TempRef<TValue> files(written->LookupElement(save ? kElemTargetFile : kParamDirectObject));
    if (!files || files->IsEmpty()) return false;
    {
        TempRef<TValue> first;
        if (files->Kind() == kKindList)
            first.Attach(static_cast<TValueList*>(files.Get())->NthElement(1));
        else
            first.Assign(files.Get());
        std::string path;
        if (first && PathOfValue(*first.Get(), &path) && path.find('/') != std::string::npos)
            RememberedFolder() = HostFile::FolderOf(path);
    }
    // The request takes all of the dialog's answer: the files are opened (or the document is
    // saved) as the format chosen in the type list; opened read only when the box was ticked,
    // saved as a template when that was chosen.
    const int32_t count = written->ElementCount();
    for (int32_t i = 1; i <= count; ++i) {
        uint32_t key = 0;
        TempRef<TValue> element(written->NthElement(i, &key));
        if (element) into->SetElement(key, element.Get(), true);
    }
    if (!save) return true;
    if (files->Kind() == kKindList) {
        TempRef<TValue> first(static_cast<TValueList*>(files.Get())->NthElement(1));
        if (!first) return false;
        into->SetElement(kElemTargetFile, first.Get(), true);
    } else {
        into->SetElement(kElemTargetFile, files.Get(), true);
    }
    return true;
}

// The plain-text export's options: the encodings it names, the one of the record's option
// selected; the choice goes back into the record.
void AskPlainTextOptions(CObject* exporter, TRecord* record) {
    TValue names;
    if (exporter->GetProperty(kPropPlainTextEncodingNames, &names, nullptr, false) < 0)
        ThrowError(kStatusMissing);
    CObject* list = names.ObjectPayload();
    if (!CObject::IsA(list, kCStrListClassTag)) ThrowError(kStatusMissing);
    auto* strings = static_cast<CStrList*>(list);
    std::vector<std::u16string> choices;
    for (int32_t i = 1; i <= strings->Count(); ++i) {
        TempRef<CStr> name(strings->GetAt(i, nullptr));
        choices.push_back(name ? name->ToUTF16() : std::u16string());
    }
    int32_t chosen = 1;
    if (TempRef<TValue> option(record->LookupElement(kElemPlainTextOption));
        option && !option->IsEmpty())
        chosen = option->GetIndex();
    if (AskChoiceWithWindow(kAskPlainTextOptions, nullptr, choices, &chosen) == kModalCancelAnswer)
        Cancel();
    const TValue number(kTypeIndex, static_cast<uintptr_t>(chosen));
    record->SetElement(kElemPlainTextOption, const_cast<TValue*>(&number), true);
}

// The question for a folder (the file browser's folder panels): the platform's folder chooser
// answers into the record.

class CFolderAnswer final : public CObject {
public:
    CFolderAnswer(TRecord* into, uint32_t element) : into(into), element(element) {}
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kElemChosenFolder || parameter || !value) return kStatusRefused;
        into->SetElement(element, const_cast<TValue*>(value), true);
        chosen = true;
        return 0;
    }
    bool chosen = false;

private:
    TRecord* into;
    uint32_t element;
};

// The chosen folder goes into the record under `element`.
void AskFolder(TRecord* record, uint32_t element = kElemChosenFolder) {
    TempRef<CFolderAnswer> answer(new CFolderAnswer(record, element));
    TempRef<CFileDialogBehavior> chooser(new CFileDialogBehavior(answer.Get(), kFileDialogFolder));
    chooser->Run(nullptr);
    if (!answer->chosen) Cancel();
}

class XDesktopQuestions final : public IAskUserService {
public:
    void AskUser(uint32_t question, CObject* asker, TRecord* record) override {
        if ((question == kQuestionChooseFolder || question == kQuestionExportFolder) && record) {
            AskFolder(record);
            return;
        }
        // The folder a PostScript export saves into answers under its own tag.
        if (question == kQuestionPostScriptFolder && record) {
            AskFolder(record, kQuestionPostScriptFolder);
            return;
        }
        // Replacing fonts of a document: the dialog talks to the document's font list.
        if (AskFontReplacement(question, asker)) return;
        if (AskMailMergeRecords(question, asker, record)) return;
        // The print dialog of a print job: what the user chooses there becomes the job's.
        if (AskPrintDialog(question, asker)) return;
        if (question == kQuestionSaveChanges && record) {
            const int32_t answer = AskSaveChanges(asker);
            if (answer != kAnswerSave && answer != kAnswerDontSave) Cancel();
            TValue value(kTypeEnumeration, answer == kAnswerSave ? kAnswerYes : kCloseAnswerNo);
            record->SetElement(kElemCloseAnswer, &value, true);
            return;
        }
        if ((question == kQuestionFileToOpen || question == kQuestionFileToSaveInto) && record) {
            if (!AskFile(question == kQuestionFileToSaveInto ? kMivoDialogSave : kMivoDialogOpen,
                         asker, record))
                Cancel();
            return;
        }
        // The web and PDF exports write their own kinds of file: the save dialog offers no
        // formats.
        if ((question == kQuestionWebPageFile || question == kQuestionExportFile) && record) {
            if (!AskFile(kMivoDialogSaveItemNoTypes, asker, record)) Cancel();
            return;
        }
        if (question == kDialogExportTarget && record) {
            if (!AskFile(kMivoDialogSaveItem, asker, record)) Cancel();
            return;
        }
        if (question == kAskPlainTextOptions && record && asker) {
            AskPlainTextOptions(asker, record);
            return;
        }
        if ((question == kQuestionFormatOfMajor1 || question == kQuestionFormatOfMajor2 ||
             question == kQuestionFormatOfMajor3) &&
            record) {
            const int32_t answer = AskWithWindow(question, asker, asker);
            if (answer != kAnswerKeepOldFormat && answer != kAnswerTakeNewFormat) Cancel();
            TValue value(kTypeEnumeration,
                         answer == kAnswerKeepOldFormat ? kAnswerOldFormat : kAnswerNewFormat);
            record->SetElement(kElemFormatAnswer, &value, true);
            return;
        }
        if (question == kPropSymbolFontMapping && record) {
            std::u16string font;
            if (TempRef<TValue> name(record->LookupElement(kElemSymbolFontName)); name)
                if (CStr* s = name->AcquireStr()) {
                    font = s->ToUTF16();
                    s->Release();
                }
            const int32_t answer = AskSymbolFontMapping(font);
            if (answer != kAnswerMapSymbols && answer != kAnswerDontMapSymbols) Cancel();
            TValue value(kTypeEnumeration,
                         answer == kAnswerMapSymbols ? kSymbolFontsYes : kSymbolFontsNo);
            record->SetElement(kPropSymbolFontMapping, &value, true);
            return;
        }
        // Adding a frame's own text to a chain: the first button says yes, Cancel refuses.
        if (question == kQuestionMergeContents && record) {
            if (AskWithWindow(question, asker, asker) != kAnswerMergeContents) Cancel();
            TValue yes(kTypeBoolean, 1);
            record->SetElement(kElemAnswer, &yes, true);
            return;
        }
        // Any other question is the window of its template, the asker its data; its check
        // boxes answer into the record.
        const int32_t answer = AskWithWindow(question, asker, asker, record);
        if (answer == kModalCancelAnswer) Cancel();
        if (record) {
            TValue ended(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(answer)));
            record->SetElement(kElemDialogAnswer, &ended, true);
        }
    }
};

XDesktopQuestions sDesktopQuestions;

} // namespace

std::string ChosenFileFolder() {
    return RememberedFolder();
}

std::string SetChosenFileFolder(std::string folder) {
    std::string before = std::move(RememberedFolder());
    RememberedFolder() = std::move(folder);
    return before;
}

void InstallDesktopQuestions() {
    gAskUserService = &sDesktopQuestions;
}
