/*
 * Lets the user manage personal spelling dictionaries through two windows: the list of
 * dictionaries and, opened from it, the words of one. Each is a loop that rebuilds its rows from
 * the live data, asks with AskChoiceWithWindow, acts on the numbered answer and asks again until
 * the user closes it. Changes go to the dictionary as messages and properties, and it can call
 * back through XPersDictWindows to show an entry or ask for a file to merge. The statics
 * sEditedDict, sEntryToShow and sMergeFile carry state between those callbacks and the loops.
 * InstallPersonalDictWindow has to run first, as it connects the callbacks and the message that
 * opens the list.
 */
#include "desktop/dialogs/personal_dict_window.h"
#include "transfer/dialogs/mivo_file_dialog.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/windows/modal_window.h"
#include "product/mivo_app.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"
#include "text/linguistics/language_list.h"
#include "text/linguistics/ling_service.h"
#include "text/linguistics/ling_sessions.h"
#include "text/linguistics/personal_dict.h"
#include "ui/progress/progress.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The window's parts: the line above the list, the word's field and its check box (whose
// values a record carries), and the buttons, whose titles the program sets.
constexpr uint32_t kViewHint = 0x15F857;
constexpr uint32_t kViewWordField = 0x15F867;
constexpr uint32_t kViewExcluded = 0x15F877;
constexpr uint32_t kButtonSelect = 0x15F904;
constexpr uint32_t kButtonWords = 0x15F914;
constexpr uint32_t kButtonNew = 0x15F924;
constexpr uint32_t kButtonOpen = 0x15F934;
constexpr uint32_t kButtonRemove = 0x15F944;
constexpr uint32_t kButtonClose = 0x15F954;
constexpr uint32_t kButtonAdd = 0x15F964;
constexpr uint32_t kButtonChange = 0x15F974;
constexpr uint32_t kButtonDelete = 0x15F984;
constexpr uint32_t kButtonMerge = 0x15F994;
// The buttons' answers (Close answers the cancel answer, as Escape does).
constexpr int32_t kAnswerSelect = 1;
constexpr int32_t kAnswerWords = 3;
constexpr int32_t kAnswerNew = 4;
constexpr int32_t kAnswerOpen = 5;
constexpr int32_t kAnswerRemove = 6;
// The word window's answers start over: 1 is Add here but Select in the list of dictionaries. An
// answer therefore has a meaning only together with the window that gave it.
constexpr int32_t kAnswerAdd = 1;
constexpr int32_t kAnswerChange = 3;
constexpr int32_t kAnswerDelete = 4;
constexpr int32_t kAnswerMerge = 5;
// The windows' texts in the dictionaries' list.
constexpr int32_t kTextSelect = 21;
constexpr int32_t kTextWords = 22;
constexpr int32_t kTextNew = 23;
constexpr int32_t kTextOpen = 24;
constexpr int32_t kTextRemove = 25;
constexpr int32_t kTextClose = 26;
constexpr int32_t kTextAdd = 27;
constexpr int32_t kTextChange = 28;
constexpr int32_t kTextDelete = 29;
constexpr int32_t kTextMerge = 30;
constexpr int32_t kTextListHint = 31;
constexpr int32_t kTextWordsHint = 32;
constexpr int32_t kTextExcluded = 33;
constexpr int32_t kTextWrongMark = 34;
constexpr int32_t kTextReadOnlyMark = 35;
constexpr int32_t kTextNoWords = 36;
constexpr int32_t kTextNoSpelling = 37;
constexpr int32_t kTextSelectedMark = 38;
constexpr int32_t kTextUnreadable = 39;
constexpr int32_t kTextNoSpellingToSearch = 40;
// The questions for a new file and for an existing one, and where their answers come.
constexpr uint32_t kQuestionNewFile = 651831;
constexpr uint32_t kQuestionExistingFile = 0x9F027;
constexpr uint32_t kElemChosenFile = 512311;
constexpr uint32_t kElemOpenedFiles = 0x3B017;
// The engine's encoding of words.
constexpr int16_t kWordEncoding = 0x300;
// The file the user chose last to merge (named when it cannot be read).
std::string sMergeFile;

CStr DictText(int32_t entry) {
    CStr text;
    ResGetString(entry, kPersDictTexts, nullptr, &text);
    return text;
}

// The text with its parameter "^n" replaced.
CStr WithParam(CStr text, int32_t n, const std::u16string& by) {
    const CStr param(by.c_str());
    text.ReplaceParam(&param, n);
    return text;
}

// A dictionary without a file is the session's own and takes its name from the text list. The
// read-only mark is added in either case.
std::u16string DictName(const CPersonalDict* dict) {
    std::u16string name = dict->HasFile() ? CStr(dict->FileName().c_str()).ToUTF16()
                                          : DictText(kPersDictTextSessionName).ToUTF16();
    if (dict->ReadOnly()) name += DictText(kTextReadOnlyMark).ToUTF16();
    return name;
}

void SetTitle(CWindow* window, uint32_t tag, int32_t entry) {
    SetWindowPartTitle(window, tag, DictText(entry).ToUTF16());
}

// The bit is added to the flags the control already has, so its other settings stay. A part that
// is not a control is left as it is.
void MakeUnavailable(CWindow* window, uint32_t tag) {
    CView* view = window->FindSubViewWithTag(tag, nullptr, 0);
    if (!CObject::IsA(view, kCControlClassTag)) return;
    auto* control = static_cast<CControl*>(view);
    control->SetControlFlags(static_cast<uint16_t>(control->ControlFlags() | kControlUnavailable));
}

// A file the engine would not open or read: the user hears which one, in words of its own (the
// engine's refusal says only that a value was not valid).
void TellFileFailure(CException* e, const std::string& path) {
    // The special wording is for the open failure alone, and needs an application to pose the
    // alert; other exceptions go on to TellUser. This branch deals with the exception itself, so
    // it has to release it.
    if (CObject::IsA(e, kCErrorExceptionClassTag) &&
        static_cast<CErrorException*>(e)->ErrorCode() == kPersDictOpenFailed && gApplication) {
        e->Release();
        const std::string name = std::filesystem::path(path).filename().string();
        const CStr note = WithParam(DictText(kTextUnreadable), 0, CStr(name.c_str()).ToUTF16());
        gApplication->PoseAlert(kNoteAlertTemplate, &note, nullptr, false);
        return;
    }
    TellUser(e);
}

void PutString(TRecord* record, uint32_t key, const std::u16string& text) {
    TempRef<CStr> string(CStr::Create(CStr(text.c_str())));
    TValue value(string.Get(), kTypeCStr);
    record->SetElement(key, &value, true);
}

// A missing element and one of another type both come back as an empty string, so the caller
// cannot tell them from a field the user left empty.
std::u16string TakeString(const TRecord& record, uint32_t key) {
    TempRef<TValue> value(record.LookupElement(key));
    if (!value || value->Type() != kCStrClassTag) return {};
    TempRef<CStr> string(value->AcquireStr());
    return string ? string->ToUTF16() : std::u16string();
}

bool TakeBoolean(const TRecord& record, uint32_t key) {
    TempRef<TValue> value(record.LookupElement(key));
    return value && !value->IsEmpty() && value->GetBoolean();
}

// The path a chosen file's value names.
bool ChosenPath(TValue* value, std::string* path) {
    if (!value || value->IsEmpty()) return false;
    // An answer that is a list counts by its first element alone (elements are numbered from 1);
    // further files in it are ignored.
    if (value->Kind() == kKindList) {
        TempRef<TValue> first(static_cast<TValueList*>(value)->NthElement(1));
        return first && PathOfValue(*first.Get(), path) && !path->empty();
    }
    return PathOfValue(*value, path) && !path->empty();
}

// Asks for a file: a new one (with the prompt and the suggested name) or an existing one;
// false when the user cancelled.
bool AskForFile(bool create, std::string* path) {
    if (!gApplication) return false;
    TRecord question(0);
    if (create) {
        PutString(&question, 0x1BD02A, DictText(kPersDictTextNewPrompt).ToUTF16());
        PutString(&question, kPropHandlerFileName, DictText(kPersDictTextNewName).ToUTF16());
    }
    // A plain object asks, so that the dialog does not offer the front document's name.
    TempRef<CObject> asker(new CObject);
    try {
        gApplication->AskUser(create ? kQuestionNewFile : kQuestionExistingFile, asker.Get(),
                              &question);
    } catch (CException* e) {
        // A cancelled question, or one that could not be asked, is no answer.
        TellUser(e);
        return false;
    }
    // The record serves both ways: the prompt and the suggested name went in with it, and the
    // answer comes back in it, under a different key for a new file than for opened ones. When the
    // element is missing, ChosenPath gets null and the result is false.
    TempRef<TValue> chosen(question.LookupElement(create ? kElemChosenFile : kElemOpenedFiles));
    return ChosenPath(chosen.Get(), path);
}

// ---- the dictionary window: the words of one dictionary ----

// The window changes a dictionary through its messages and properties, as scripts do.
// The message of the tag to the dictionary, with a token of its entry (0: none).
int32_t SendToEntry(CPersonalDict* dict, uint32_t tag, int32_t entry) {
    TMessage message(tag, nullptr);
    // Entries are numbered from 1, which leaves 0 free to address the dictionary as a whole:
    // deleting names an entry, while merging and closing pass 0.
    if (entry != 0) {
        TempRef<TValue> part(new TValue(kTypeIndex, static_cast<uintptr_t>(entry)));
        TToken token(dict, part.Get());
        message.SetElement(kElemDirectObject, &token, true);
    }
    return dict->Message(&message);
}

// A new entry of the dictionary (the create message); its number.
int32_t CreateEntryOf(CPersonalDict* dict) {
    TMessage create(kMsgPersDictCreate, nullptr);
    TValue entryClass(kTypeTag, uintptr_t{kPersDictEntryClass});
    create.SetElement(kElemCreateClass, &entryClass, true);
    dict->Message(&create);
    TempRef<TValue> made(create.LookupParameter(kElemResult));
    // The reply comes back in the message that was sent. Unless it is a token with a part code,
    // the answer is 0, the number that stands for no entry throughout.
    if (!made || !TToken::IsToken(made.Get())) return 0;
    const TValue* part = static_cast<TToken*>(made.Get())->PartCode();
    return part ? part->GetIndex() : 0;
}

void SetEntryWord(CPersonalDict* dict, int32_t entry, const std::u16string& word) {
    const TValue at(kTypeIndex, static_cast<uintptr_t>(entry));
    TempRef<CStr> text(CStr::Create(CStr(word.c_str())));
    const TValue value(text.Get(), kTypeCStr);
    // The parameter picks the entry and the value is its new word, so one property tag serves the
    // whole list.
    dict->SetProperty(kPropPersDictWord, &value, &at);
}

void SetEntryExcluded(CPersonalDict* dict, int32_t entry, bool excluded) {
    const TValue at(kTypeIndex, static_cast<uintptr_t>(entry));
    const TValue value(kTypeBoolean, uintptr_t{excluded ? 1u : 0u});
    dict->SetProperty(kPropPersDictExcluded, &value, &at);
}

// The words of the dictionary, the entry `chosenEntry` (from 1; 0 none) chosen at first.
// The dictionary whose window is up, and the entry that a change of one of its entries asks the
// window to show next (0: none asked).
CPersonalDict* sEditedDict = nullptr;
int32_t sEntryToShow = 0;

void EditWords(CLingService* service, CPersonalDict* dict, int32_t chosenEntry = 0) {
    // A change the window makes itself shows its entry in this window, not in a second one.
    struct TEditing {
        // Both statics are saved here and put back by the destructor, however EditWords ends. This
        // matters when windows nest: a second dictionary's window can open while the first is
        // still in its loop, and the first must find its own dictionary and entry again
        // afterwards.
        explicit TEditing(CPersonalDict* d) : before(sEditedDict), shownBefore(sEntryToShow) {
            sEditedDict = d;
            sEntryToShow = 0;
        }
        ~TEditing() {
            sEditedDict = before;
            sEntryToShow = shownBefore;
        }
        TEditing(const TEditing&) = delete;
        TEditing& operator=(const TEditing&) = delete;
        CPersonalDict* before;
        int32_t shownBefore;
    } editing(dict);
    std::u16string typed;
    bool typedExcluded = false;
    bool keepTyped = false;
    for (;;) {
        // Read anew on each pass, because the last action may have added or removed entries.
        // `order` also maps rows to entries: row r, counted from 1, shows entry order[r - 1].
        const std::vector<int32_t> order = dict->WordList();
        std::vector<std::u16string> choices;
        // The first row is the fallback when chosenEntry is 0 or no longer in the list.
        int32_t chosen = 1;
        const std::u16string wrong = DictText(kTextWrongMark).ToUTF16();
        for (size_t i = 0; i < order.size(); ++i) {
            std::string word;
            bool excluded = false;
            // An entry that cannot be read still gets a row, with an empty word. Skipping it would
            // shift the rows after it against `order`.
            if (dict->GetWord(order[i], &word, nullptr, &excluded) != 0) word.clear();
            choices.push_back(ShownEngineWord(word) + (excluded ? wrong : std::u16string()));
            if (order[i] == chosenEntry) chosen = static_cast<int32_t>(i) + 1;
        }
        const bool empty = choices.empty();
        // An empty dictionary shows one row of explanation. From here on `empty` has to be tested
        // before `order` is indexed, since that row has no entry behind it.
        if (empty) choices.push_back(DictText(kTextNoWords).ToUTF16());
        // The field starts with the chosen word, unless the user's typing was refused.
        if (!keepTyped) {
            typed.clear();
            typedExcluded = false;
            if (!empty) {
                std::string word;
                if (dict->GetWord(order[chosen - 1], &word, nullptr, &typedExcluded) == 0)
                    typed = ShownEngineWord(word);
            }
        }
        keepTyped = false;
        TRecord record(0);
        // The keys of the record are the tags of the window's parts; the same two keys are read
        // again after the answer.
        PutString(&record, kViewWordField, typed);
        TValue flag(kTypeBoolean, typedExcluded ? 1 : 0);
        record.SetElement(kViewExcluded, &flag, true);
        const std::u16string name = DictName(dict);
        const std::u16string count = CStr(std::to_string(order.size()).c_str()).ToUTF16();
        const std::function<void(CWindow*)> prepare = [&](CWindow* window) {
            SetTitle(window, kButtonAdd, kTextAdd);
            SetTitle(window, kButtonChange, kTextChange);
            SetTitle(window, kButtonDelete, kTextDelete);
            SetTitle(window, kButtonMerge, kTextMerge);
            SetTitle(window, kButtonClose, kTextClose);
            SetTitle(window, kViewExcluded, kTextExcluded);
            // The inner call fills ^0 with the dictionary's name, the outer one ^1 with the number
            // of words.
            SetWindowPartText(
                window, kViewHint,
                WithParam(WithParam(DictText(kTextWordsHint), 0, name), 1, count).ToUTF16());
            // What cannot be done is switched off beforehand: all four changes for a read-only
            // dictionary, merging for one without a file and, further down, Change and Delete when
            // there is no word to pick.
            if (dict->ReadOnly()) {
                for (const uint32_t tag : {kButtonAdd, kButtonChange, kButtonDelete, kButtonMerge})
                    MakeUnavailable(window, tag);
            } else if (!dict->HasFile()) {
                MakeUnavailable(window, kButtonMerge);
            }
            if (empty) {
                MakeUnavailable(window, kButtonChange);
                MakeUnavailable(window, kButtonDelete);
            }
        };
        const int32_t answer = AskChoiceWithWindow(kPersDictWordsTemplate, nullptr, choices,
                                                   &chosen, prepare, &record);
        if (answer == kModalCancelAnswer || answer == 0) break;
        // Turns the row back into an entry. With order {4, 9, 2}, row 2 gives entry 9; the
        // explanation row of an empty dictionary, or a row out of range, gives 0.
        chosenEntry = !empty && chosen >= 1 && chosen <= static_cast<int32_t>(order.size())
                          ? order[chosen - 1]
                          : 0;
        typed = TakeString(record, kViewWordField);
        typedExcluded = TakeBoolean(record, kViewExcluded);
        // From here `word` is trimmed and in the engine's encoding. Typing nothing but spaces
        // makes it empty, which Add refuses with a beep and Change takes as a deletion.
        const std::string word = TypedEngineWord(typed);
        // Cleared so that a request left from an earlier pass is not taken for one made by this
        // action.
        sEntryToShow = 0;
        try {
            switch (answer) {
            case kAnswerAdd: {
                if (word.empty()) {
                    VHBeep();
                    break;
                }
                // A word there already takes the flag given now.
                int32_t there = 0;
                // Both sides are bytes in the engine's encoding and are compared exactly, so words
                // that differ in case count as different ones.
                for (const int32_t entry : dict->WordList()) {
                    std::string listed;
                    if (dict->GetWord(entry, &listed, nullptr, nullptr) == 0 && listed == word) {
                        there = entry;
                        break;
                    }
                }
                if (there != 0) {
                    SetEntryExcluded(dict, there, typedExcluded);
                    chosenEntry = there;
                    break;
                }
                // The entry is made first and gets its flag and its word afterwards. When one of
                // these steps throws, chosenEntry still names the earlier row, and an entry that
                // never got its word is left to DiscardNewEntry after the loop.
                const int32_t entry = CreateEntryOf(dict);
                SetEntryExcluded(dict, entry, typedExcluded);
                SetEntryWord(dict, entry, ShownEngineWord(word));
                chosenEntry = entry;
                break;
            }
            case kAnswerChange:
                if (chosenEntry == 0) break;
                // Clearing the field and pressing Change deletes the chosen word. The next pass
                // then starts at the first row.
                if (word.empty()) {
                    SendToEntry(dict, kMsgPersDictDelete, chosenEntry);
                    chosenEntry = 0;
                    break;
                }
                // The word is converted back from `word` instead of being passed as `typed`, so
                // the entry gets the trimmed text in the form that the engine's encoding gave it.
                SetEntryWord(dict, chosenEntry, ShownEngineWord(word));
                SetEntryExcluded(dict, chosenEntry, typedExcluded);
                break;
            case kAnswerDelete:
                // A result other than 0 means the entry was not deleted, which is answered with a
                // beep. In both cases the next pass starts at the first row.
                if (chosenEntry != 0 && SendToEntry(dict, kMsgPersDictDelete, chosenEntry) != 0)
                    VHBeep();
                chosenEntry = 0;
                break;
            case kAnswerMerge:
                // The dictionary asks for the file (AskMergeFile).
                try {
                    // The dictionary calls AskMergeFile while it handles this message, and that
                    // call records the path in sMergeFile. The inner catch can then name the file;
                    // it also keeps a failed merge from reaching the outer catch, which would hold
                    // on to the typed word.
                    SendToEntry(dict, kMsgPersDictMerge, 0);
                } catch (CException* e) {
                    TellFileFailure(e, sMergeFile);
                }
                break;
            default:
                break;
            }
        } catch (CException* e) {
            // The next pass then skips refilling the field, so the refused word and its flag are
            // there to be corrected.
            keepTyped = true;
            TellUser(e);
        }
        // The entry a change asked to show is the one chosen next, unless the action chose none.
        if (sEntryToShow != 0 && chosenEntry != 0) chosenEntry = sEntryToShow;
        // Each change reaches the file at once.
        try {
            // This runs after a refused action too. A failure to save is told to the user but does
            // not close the window; the next pass tries again.
            dict->Save();
        } catch (CException* e) {
            TellUser(e);
        }
    }
    // A word left without its text goes.
    dict->DiscardNewEntry();
    (void)service;
}

// ---- the list of dictionaries ----

void ShowPersonalDicts() {
    // Null is not reported here: when spelling or the session dictionary is missing,
    // LingServiceWithLanguage has posed its own alert if there is an application.
    CLingService* service = LingServiceWithLanguage(true);
    if (!service) return;
    CPersonalDict* chosenDict = service->SelectedDict();
    for (;;) {
        // Fetched again on each pass, because creating, opening and removing change the list.
        const std::vector<CPersonalDict*> dicts = service->PersonalDicts();
        if (dicts.empty()) return;
        std::vector<std::u16string> choices;
        int32_t chosen = 1;
        const std::u16string mark = DictText(kTextSelectedMark).ToUTF16();
        for (size_t i = 0; i < dicts.size(); ++i) {
            const bool selected = dicts[i] == service->SelectedDict();
            choices.push_back((selected ? mark : std::u16string(u"     ")) + DictName(dicts[i]));
            // chosenDict is compared with the current list and not followed, so it need not point
            // to a dictionary that is still open. When it matches none, the first row is chosen.
            if (dicts[i] == chosenDict) chosen = static_cast<int32_t>(i) + 1;
        }
        const std::function<void(CWindow*)> prepare = [&](CWindow* window) {
            SetTitle(window, kButtonSelect, kTextSelect);
            SetTitle(window, kButtonWords, kTextWords);
            SetTitle(window, kButtonNew, kTextNew);
            SetTitle(window, kButtonOpen, kTextOpen);
            SetTitle(window, kButtonRemove, kTextRemove);
            SetTitle(window, kButtonClose, kTextClose);
            SetWindowPartText(window, kViewHint, DictText(kTextListHint).ToUTF16());
        };
        const int32_t answer =
            AskChoiceWithWindow(kPersDictListTemplate, nullptr, choices, &chosen, prepare);
        if (answer == kModalCancelAnswer || answer == 0) return;
        // A row out of range gives null, so the actions that work on the chosen dictionary test
        // for it first.
        CPersonalDict* dict = chosen >= 1 && chosen <= static_cast<int32_t>(dicts.size())
                                  ? dicts[chosen - 1]
                                  : nullptr;
        chosenDict = dict;
        try {
            switch (answer) {
            case kAnswerSelect:
                if (dict) service->SelectPD(dict);
                break;
            case kAnswerWords:
                if (dict) {
                    // Looking at the words also selects the dictionary, so the mark in the list
                    // has moved to it when the word window closes.
                    service->SelectPD(dict);
                    EditWords(service, dict);
                }
                break;
            case kAnswerNew: {
                std::string path;
                // A cancelled question leaves chosenDict on the row the user had; a new dictionary
                // becomes the chosen row of the next pass.
                if (AskForFile(true, &path)) chosenDict = service->CreatePersDict(path);
                break;
            }
            case kAnswerOpen: {
                std::string path;
                if (!AskForFile(false, &path)) break;
                // The inner catch has the path at hand and can name the file. A failure to create
                // a dictionary has no such catch and goes to the general one below.
                try {
                    chosenDict = service->OpenPersDict(path);
                } catch (CException* e) {
                    TellFileFailure(e, path);
                }
                break;
            }
            case kAnswerRemove:
                // The session dictionary stays.
                if (!dict || !dict->HasFile()) {
                    VHBeep();
                    break;
                }
                // Cleared before the message, so that no pointer to the closed dictionary is
                // carried into the next pass.
                chosenDict = nullptr;
                SendToEntry(dict, kMsgPersDictClose, 0);
                break;
            default:
                break;
            }
        } catch (CException* e) {
            TellUser(e);
        }
    }
}

// The progress of importing and merging words: the program's progress display, with Cancel.
class XPersDictProgress final : public IPersDictProgress {
public:
    void Begin(int32_t titleText, int32_t total) override {
        const CStr task = DictText(titleText);
        // The displays form a stack: a Begin within another gets its own display, and Report and
        // End work on the newest one.
        shown.push_back(std::make_unique<TProgress>(nullptr, &task, total));
    }
    void Report(int32_t done) override {
        // An exception from the display is not caught here but passes on to the code that reports
        // its progress.
        if (!shown.empty()) shown.back()->Progress(done);
    }
    void End() override {
        if (shown.empty()) return;
        // The display leaves the stack before it is ended, so the stack is right even when
        // EndProgress throws. Such an exception is released and dropped, and End returns normally.
        std::unique_ptr<TProgress> last = std::move(shown.back());
        shown.pop_back();
        try {
            last->EndProgress(false);
        } catch (CException* e) {
            e->Release();
        }
    }

private:
    std::vector<std::unique_ptr<TProgress>> shown;
};

XPersDictProgress sProgress;

// The dictionary window and the file to merge, for the dictionaries' messages.
class XPersDictWindows final : public IPersDictWindows {
public:
    void ShowInWindow(CPersonalDict* dict, int32_t entry, bool) override {
        // While EditWords runs for this dictionary, the request is only noted; its loop picks the
        // entry up after the action and chooses that row on the next pass.
        if (dict == sEditedDict) {
            sEntryToShow = entry;
            return;
        }
        // Another dictionary gets a window of its own, inside the running loop if there is one,
        // and this call returns when that window closes.
        if (CLingService* service = AcquireLingServer()) EditWords(service, dict, entry);
    }
    bool AskMergeFile(std::string* path) override {
        // Cleared first, so that after a cancelled question a failure message cannot name the file
        // of an earlier merge.
        sMergeFile.clear();
        if (!AskForFile(false, path)) return false;
        sMergeFile = *path;
        return true;
    }
};

XPersDictWindows sWindows;

uintptr_t OpenPersonalDictsMessage(CObject*, TMessage* message) {
    // The method is registered for the message's query form as well, which gets 0 and opens
    // nothing.
    if (!message || message->IsQuery()) return 0;
    ShowPersonalDicts();
    return 0;
}

} // namespace

// The counterpart of TypedEngineWord: words are kept as bytes in the engine's encoding and become
// UTF-16 for the window's parts and the dictionary's word property.
std::u16string ShownEngineWord(const std::string& word) {
    CStr text;
    text.Set(word.data(), static_cast<int32_t>(word.size()), kWordEncoding);
    return text.ToUTF16();
}

std::string TypedEngineWord(const std::u16string& typed) {
    const CStr text(typed.c_str());
    char buffer[4 * 66] = {};
    const int32_t n = text.Get(buffer, static_cast<int32_t>(sizeof buffer), kWordEncoding);
    // The count is held between 0 and 263, so a negative one gives an empty word and one beyond
    // the buffer cannot read past it. The next line then cuts the word at its first zero byte,
    // should the count reach beyond it.
    std::string word(buffer, static_cast<size_t>(std::clamp<int32_t>(n, 0, sizeof buffer - 1)));
    word = word.c_str();
    // Spaces around the word are not part of it.
    const size_t first = word.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // For "  cat " the first letter is at 2 and the last at 4, which gives a length of 3. Spaces
    // inside the word stay.
    return word.substr(first, word.find_last_not_of(' ') - first + 1);
}

// Returns the spelling service with a language in use, or null. Without a current session it tries
// the installed languages in turn; with `personalDicts` it also requires the session dictionary.
// Callers can use the current session without testing for it again.
CLingService* LingServiceWithLanguage(bool personalDicts) {
    AcquireLanguageList();
    CLingService* service = AcquireLingServer();
    if (!service) return nullptr;
    if (!service->GetCurrentSession(nullptr, nullptr)) {
        // The languages are copied out first, so that the list of dictionaries is not being walked
        // while ChangeLanguage runs.
        std::vector<uint16_t> languages;
        for (const TLingDict& dict : service->Dicts())
            if (!(dict.flags & kDictUnusable) && !dict.spellingFile.empty())
                languages.push_back(dict.language);
        // The first language that both changes without an error and yields a session is kept; the
        // rest are not tried.
        for (const uint16_t language : languages) {
            if (service->ChangeLanguage(language) == 0 &&
                service->GetCurrentSession(nullptr, nullptr))
                break;
        }
        // The problems gathered up to here are taken and dropped, so what the user hears is the
        // one alert below and not a report for each language that failed.
        CLingService::TakeToldProblems();
    }
    // Asked again for both cases: a session that was there from the start, and one that the search
    // may or may not have produced.
    if (!service->GetCurrentSession(nullptr, nullptr) ||
        (personalDicts && !service->SessionDict())) {
        if (gApplication) {
            const CStr note = DictText(personalDicts ? kTextNoSpelling : kTextNoSpellingToSearch);
            gApplication->PoseAlert(kNoteAlertTemplate, &note, nullptr, false);
        }
        return nullptr;
    }
    return service;
}

void InstallPersonalDictWindow() {
    // The service gets pointers to file-level objects, which last until the program ends, so there
    // is nothing to hand back.
    SetPersDictProgress(&sProgress);
    SetPersDictWindows(&sWindows);
    for (const uint32_t t : {kMsgOpenPersonalDicts, kMsgOpenPersonalDicts | kMsgQueryBit})
        CObject::RegisterMessageMethod(&CMivoApp::sClass, t, &OpenPersonalDictsMessage);
}
