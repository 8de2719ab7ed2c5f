#include "desktop/dialogs/spelling_dialog.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "core/kernel/value_list.h"
#include "desktop/windows/modal_window.h"
#include "product/mivo_app.h"
#include "runtime/alerts/note_alert.h"
#include "text/linguistics/language_list.h"
#include "text/linguistics/ling_service.h"
#include "text/linguistics/personal_dict.h"
#include "text/search/spell_check_handler.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <string>
#include "runtime/application/actors/targeteer.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "text/engine/text_block_list.h"
#include <memory>
#include <vector>

namespace {

// The buttons' answers (Close answers the cancel answer, as Escape does).
constexpr int32_t kAnswerChange = 1;
constexpr int32_t kAnswerChangeAll = 3;
constexpr int32_t kAnswerSkip = 4;
constexpr int32_t kAnswerIgnoreAll = 5;
constexpr int32_t kAnswerLearn = 6;
// The dialog's texts in the check's list: the buttons' titles, the note of a check that found
// nothing to question.
constexpr int32_t kTextChange = 21;
constexpr int32_t kTextChangeAll = 22;
constexpr int32_t kTextIgnoreAll = 23;
constexpr int32_t kTextLearn = 24;
constexpr int32_t kTextClose = 25;
constexpr int32_t kTextNothingFound = 26;
constexpr uint32_t kSpellCloseButton = 0x01482064;
// The label in front of the replacement field, and its text.
constexpr uint32_t kSpellReplacementLabel = 0x15FA87;
constexpr int32_t kTextReplaceWith = 27;

// Puts the typed text into the handler's replacement, as the dialog's field would; false for an
// emptied field, which names no replacement (the word is not deleted by accident).
bool TakeTypedReplacement(CSpellCheckHandler* handler, const std::u16string* typed) {
    if (!typed) return true;
    if (typed->empty()) return false;
    TValue value;
    TempRef<CStr> text(CStr::Create(CStr(typed->c_str())));
    value.Set(text.Get(), kTypeCStr);
    handler->SetProperty(kPropSpellReplacement, &value, nullptr);
    return true;
}

class XSpellDialogHost final : public ISpellDialogHost {
public:
    CObject* FindView(CObject* dialog, uint32_t tag) override {
        if (!dialog || !dialog->IsA(kCWindowClassTag)) return nullptr;
        return static_cast<CWindow*>(dialog)->FindSubViewWithTag(tag, nullptr, 0);
    }
    // The window is closed by the time the action is sent: what the user typed into its
    // replacement field waits here (see SpellDialogAction).
    bool TakeReplacementField(CObject*, CSpellCheckHandler* handler) override {
        return TakeTypedReplacement(handler, fTyped);
    }
    const std::u16string* fTyped = nullptr;
};

XSpellDialogHost sHost;

void SetTitle(CWindow* window, uint32_t tag, int32_t entry) {
    CView* view = window->FindSubViewWithTag(tag, nullptr, 0);
    if (!view) return;
    TValue value;
    TempRef<CStr> title(CStr::Create(SpellingText(entry)));
    value.Set(title.Get(), kTypeCStr);
    view->SetProperty(kPropButtonTitle, &value, nullptr);
}

// The window of one word: the handler's status and buttons, the titles; Learn is unavailable
// while no personal dictionary can take the word (none, or a read-only one selected).
void PrepareWindow(CWindow* window, CSpellCheckHandler* handler) {
    SetTitle(window, kMsgSpellChange, kTextChange);
    SetTitle(window, kMsgSpellChangeAll, kTextChangeAll);
    SetTitle(window, kMsgSpellIgnoreAll, kTextIgnoreAll);
    SetTitle(window, kMsgSpellLearn, kTextLearn);
    SetTitle(window, kSpellCloseButton, kTextClose);
    SetWindowPartText(window, kSpellReplacementLabel, SpellingText(kTextReplaceWith).ToUTF16());
    CLingService* service = AcquireLingServer();
    CPersonalDict* selected = service ? service->SelectedDict() : nullptr;
    if (CView* learn = window->FindSubViewWithTag(kMsgSpellLearn, nullptr, 0);
        learn && learn->IsA(kCControlClassTag) && (!selected || selected->ReadOnly())) {
        auto* control = static_cast<CControl*>(learn);
        control->SetControlFlags(
            static_cast<uint16_t>(control->ControlFlags() | kControlUnavailable));
    }
    handler->SetDialog(window);
}

uint32_t ActionOf(int32_t answer) {
    switch (answer) {
    case kAnswerChange:
        return kMsgSpellChange;
    case kAnswerChangeAll:
        return kMsgSpellChangeAll;
    case kAnswerSkip:
        return kMsgSpellSkip;
    case kAnswerIgnoreAll:
        return kMsgSpellIgnoreAll;
    case kAnswerLearn:
        return kMsgSpellLearn;
    default:
        return 0;
    }
}

void CollectText(CObject* component, void* data) {
    TToken text;
    text.SetToken(component, nullptr);
    static_cast<std::vector<TToken>*>(data)->push_back(text);
}

// What the check walks: the scope of the document's selection (an empty token), else each
// text of the document in front.
std::vector<TToken> Scopes() {
    std::vector<TToken> scopes;
    if (!gDocuSelTargeteer.TargetPiece().IsEmpty()) {
        scopes.emplace_back();
        return scopes;
    }
    CDocument* document = CDocument::TargetDocument();
    if (CObject::IsA(document, kCMivoDocumentClassTag))
        static_cast<CMivoDocument*>(document)->ForEachComponent(kCWordContentsClassTag,
                                                                &CollectText, &scopes);
    return scopes;
}

// Asks about each questionable word of the walk until it ends; false when the user closed the
// dialog.
bool AskAboutWords(CSpellCheckHandler* handler) {
    while (handler->HasWord()) {
        std::vector<std::u16string> choices;
        CStrList* suggestions = handler->Suggestions();
        int32_t chosen = 1;
        for (int32_t i = 1; suggestions && i <= suggestions->Count(); ++i) {
            TempRef<CStr> entry(suggestions->GetAt(i, nullptr));
            choices.push_back(entry ? entry->ToUTF16() : std::u16string());
            if (i > 1 && choices.back() == handler->Replacement().ToUTF16()) chosen = i;
        }
        const std::u16string word = handler->Word().ToUTF16();
        const bool suggested = handler->HasSuggestions();
        const std::function<void(CWindow*)> prepare = [&](CWindow* window) {
            PrepareWindow(window, handler);
            FollowSuggestionList(window, choices, word, suggested);
        };
        // The field starts with the proposed replacement.
        const std::u16string proposed = handler->Replacement().ToUTF16();
        TRecord record(0);
        PutRecordField(&record, kPropSpellReplacement, proposed);
        const int32_t answer = AskChoiceWithWindow(kSpellingDialogTemplate, nullptr, choices,
                                                   &chosen, prepare, &record);
        const uint32_t action = ActionOf(answer);
        if (!action) return false;
        const std::u16string typed = RecordField(&record, kPropSpellReplacement);
        const std::u16string listed = SuggestionFieldText(choices, chosen, word, suggested);
        // A field that shows the entry chosen in the list (a click puts it there) gives that
        // entry: the keep entry keeps the word (checked again), a suggestion is taken as it
        // stands. Anything else in the field was typed.
        if (suggested && !listed.empty() && typed == listed) {
            TValue value;
            TempRef<CStr> text(CStr::Create(CStr(choices[chosen - 1].c_str())));
            value.Set(text.Get(), kTypeCStr);
            handler->SetProperty(kPropSpellChosen, &value, nullptr);
            SpellDialogAction(handler, action, nullptr);
            continue;
        }
        SpellDialogAction(handler, action, typed != proposed ? &typed : nullptr);
    }
    return true;
}

void CheckSpelling(CObject* asker) {
    // The dictionaries are looked up with the language list, once.
    AcquireLanguageList();
    CLingService* service = AcquireLingServer();
    if (!service) ThrowError(kStatusMissing);
    CLingService::TakeToldProblems();
    TempRef<CSpellCheckHandler> handler(new CSpellCheckHandler(asker, service));
    bool questioned = false;
    for (const TToken& scope : Scopes()) {
        if (!scope.IsEmpty()) handler->SetScope(&scope, true);
        handler->SpellAction(kMsgSpellSkip, false);
        questioned = questioned || handler->HasWord();
        if (!AskAboutWords(handler.Get())) return;
    }
    // A language without a dictionary has been told of already; otherwise say that the check
    // found nothing to question.
    if (!questioned && CLingService::TakeToldProblems().empty() && gApplication) {
        const CStr note = SpellingText(kTextNothingFound);
        gApplication->PoseAlert(kNoteAlertTemplate, &note, nullptr, false);
    }
}

uintptr_t CheckSpellingMessage(CObject* self, TMessage* message) {
    if (!message) return 0;
    if (message->IsQuery()) return CheckSpellingAnswer();
    CheckSpelling(self);
    return 0;
}

} // namespace

CStr SpellingText(int32_t entry) {
    CStr text;
    ResGetString(entry, kSpellTexts, nullptr, &text);
    return text;
}

int32_t SpellDialogAction(CSpellCheckHandler* handler, uint32_t action,
                          const std::u16string* typed) {
    struct TTypedScope {
        explicit TTypedScope(const std::u16string* typed) { sHost.fTyped = typed; }
        ~TTypedScope() { sHost.fTyped = nullptr; }
        TTypedScope(const TTypedScope&) = delete;
        TTypedScope& operator=(const TTypedScope&) = delete;
    } scope(typed);
    return handler->SpellAction(action, false);
}

std::u16string SuggestionFieldText(const std::vector<std::u16string>& choices, int32_t entry,
                                   const std::u16string& word, bool suggested) {
    if (entry == 1) return word;
    if (!suggested || entry < 1 || entry > static_cast<int32_t>(choices.size())) return {};
    return choices[static_cast<size_t>(entry - 1)];
}

void FollowSuggestionList(CWindow* window, const std::vector<std::u16string>& choices,
                          const std::u16string& word, bool suggested) {
    auto shown = std::make_shared<int32_t>(ModalListChosen(window));
    SetModalChangeAction(window, [choices, word, suggested, shown](CWindow* posed) {
        const int32_t entry = ModalListChosen(posed);
        // A change of the field itself leaves it to the user.
        if (entry == *shown) return;
        *shown = entry;
        const std::u16string text = SuggestionFieldText(choices, entry, word, suggested);
        if (!text.empty()) SetModalFieldText(posed, kPropSpellReplacement, text);
    });
}

ISpellDialogHost* SpellingDialogHost() {
    return &sHost;
}

uintptr_t CheckSpellingAnswer() {
    // The check can be done when there is a text to walk: the document's selection or a text of
    // the document in front.
    return Scopes().empty() ? StatusAnswer(kStatusNotAvailable) : 0;
}

void InstallSpellingDialog() {
    SetSpellDialogHost(&sHost);
    for (const uint32_t tag : {kMsgCheckSpelling, kMsgCheckSpelling | kMsgQueryBit})
        CObject::RegisterMessageMethod(&CMivoApp::sClass, tag, &CheckSpellingMessage);
}
