/*
 * Runs the spelling check over a traversal of the texts: it walks to the next word the linguistic
 * service objects to, shows it with suggestions in a dialog, and carries out the button the user
 * then presses. CheckOn is the engine; SpellAction performs one action on the current word and
 * then calls CheckOn to move on, while PlusPlus drives the walk with fSpellData and DoSpellAction
 * records a bad word in fWord and fResult. The dialog is reached through an installed host, and
 * its list and field work through the handler's suggestion, chosen and replacement properties. The
 * document's selection is observed only while a word is shown, and must not be observed while the
 * handler itself changes the text or selection.
 */
#include "core/kernel/data_exchange.h"
#include "text/search/spell_check_handler.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "text/linguistics/ling_service.h"
#include "text/linguistics/personal_dict.h"

#include <algorithm>
#include <string>

TClass CSpellCheckHandler::sClass(kCSpellCheckHandlerClassTag, kCTraversalClassTag, 0,
                                  &CSpellCheckHandler::RegisterClass);

namespace {

// The 8-bit encoding in which words cross to the linguistic service.
constexpr int16_t kLingTextEncoding = 0x300;
// The list of the program's cautions and titles.
constexpr int16_t kProgramTexts = 3000;
// The suggestion list keeps its strings in the order they were added.
constexpr uint16_t kSuggestionListFlags = 0x80;
// The dialog parts: the replacement field, the status line's text, a button's default state.
constexpr uint32_t kPropViewText = 0x0007D01A;
constexpr uint32_t kPropViewDefault = 0x0019181A;
// The replacement message: the target token, the text, the data mode, once.
constexpr uint32_t kMsgSpellSetData = 0x0007D014;
constexpr uint32_t kElemSetDataText = 0x0007D017;
constexpr uint32_t kElemSetDataMode = 0x0007D1D7;
constexpr int16_t kSetDataModeSpelling = 10;
// The verdicts of the service and the handler's own.
constexpr int32_t kVerdictAccepted = 0;
// Counts as accepted: DoSpellAction answers kVerdictAccepted for both, and UpdateStatus shows the
// same line for both.
constexpr int32_t kVerdictFound = 10;
constexpr int32_t kVerdictUnknown = 11;
constexpr int32_t kVerdictRemark = 2;
constexpr int32_t kVerdictExcluded = 3;
constexpr int32_t kVerdictRepeated = 53;
constexpr int32_t kVerdictNoLanguage = 51;
constexpr uint16_t kCurrentLanguage = 255;

// The installed host, not owned. While it is null, DialogView finds no views and
// TakeReplacementField answers false, so the check can run without any dialog display.
ISpellDialogHost* sDialogHost = nullptr;

CStr Text8(const std::string& bytes) {
    CStr text;
    if (!bytes.empty())
        text.Set(bytes.data(), static_cast<int32_t>(bytes.size()), kLingTextEncoding);
    text.ConvertToUnicode();
    return text;
}

// The buffer allows four bytes for each of kLingMaxWord characters. The count from Get is clamped,
// so a negative one gives an empty string and a full one still leaves the last byte out; the
// result ends at its first zero byte.
std::string Bytes8(const CStr& text) {
    char buffer[kLingMaxWord * 4 + 2] = {};
    const int32_t n = text.Get(buffer, static_cast<int32_t>(sizeof buffer), kLingTextEncoding);
    return std::string(buffer, static_cast<size_t>(std::clamp<int32_t>(n, 0, sizeof buffer - 1)))
        .c_str();
}

// A word as the dialog shows it: without the line and paragraph ends the text's word may hold.
CStr Shown(const CStr& word) {
    // Drops every character below the space, so "word" followed by a carriage return is shown as
    // "word". Only the displayed copy is changed; fWord keeps the characters.
    std::u16string chars = word.ToUTF16();
    std::erase_if(chars, [](char16_t c) { return c < u' '; });
    return CStr(chars.c_str());
}

// The entry comes before the list in ResGetString but after it here. A parameter is cleaned by
// Shown before it fills the string's place 0; with null the text is returned as the resource holds
// it.
CStr ProgramString(int16_t list, int32_t entry, const CStr* parameter) {
    CStr text;
    ResGetString(entry, list, nullptr, &text);
    if (parameter) {
        const CStr shown = Shown(*parameter);
        text.ReplaceParam(&shown, 0);
    }
    return text;
}

// A string value holding a copy of the text.
void SetString(TValue* value, const CStr& text) {
    TempRef<CStr> copy(CStr::Create(text));
    value->Set(copy.Get(), kTypeCStr);
}

bool SameText(const CStr& a, const CStr& b) {
    return a.ToUTF16() == b.ToUTF16();
}

// Clearing the low four bits gives the message and its query the same action value, and the
// separate flag tells SpellAction which of the two it is answering.
uintptr_t SpellActionMessage(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSpellCheckHandler*>(self)->SpellAction(
        message->MessageTag() & ~uint32_t{0xF}, message->IsQuery()));
}

} // namespace

// Answers the host installed before, so that a caller can put it back.
ISpellDialogHost* SetSpellDialogHost(ISpellDialogHost* host) {
    ISpellDialogHost* before = sDialogHost;
    sDialogHost = host;
    return before;
}

void CSpellCheckHandler::RegisterClass() {
    for (const uint32_t tag :
         {kMsgSpellChange, kMsgSpellSkip, kMsgSpellLearn, kMsgSpellChangeAll, kMsgSpellIgnoreAll})
        RegisterMessageMethod(&sClass, tag, &SpellActionMessage);
}

// This form sets up no dialog, service or suggestion list, which is why the other methods test for
// each before using it. The walk's record carries the handler so that the steps of PlusPlus can
// reach it.
CSpellCheckHandler::CSpellCheckHandler(const CObject* owner)
    : CTraversal(owner, kCSpellCheckHandlerClassTag, kTraverseEnterComponents) {
    fSpellData.speller = this;
}

CSpellCheckHandler::CSpellCheckHandler(CObject* dialog, CLingService* service)
    : CTraversal(nullptr, kCSpellCheckHandlerClassTag, kTraverseEnterComponents) {
    // Thrown before anything is held, so a failed construction leaves no hold on the dialog
    // behind.
    if (!dialog || !service) ThrowError(kStatusSpellNoDialog);
    fSpellData.speller = this;
    fDialog = dialog;
    fDialog->ZombieHold();
    // Kept as a plain pointer: no reference is taken here and the destructor gives none back,
    // unlike the zombie hold on the dialog and the owned suggestion list.
    fLingService = service;
    // Problems with languages are told again for this check.
    fLingService->ResetUserInformedState(0);
    fSuggestions = new CStrList(nullptr, 0, 0, kSuggestionListFlags);
}

CSpellCheckHandler::~CSpellCheckHandler() {
    // Observation is switched on together with fShowingWord, so this flag tells whether there is
    // any to end before the object goes.
    if (fShowingWord) ObserveDocuSel(false);
    if (fDialog) CObject::ZombieFree(fDialog);
    if (fSuggestions) fSuggestions->Release();
}

void CSpellCheckHandler::SetDialog(CObject* dialog) {
    if (!dialog || dialog == fDialog) return;
    // The new dialog is held before the old hold is given up, and the views are refreshed only
    // once fDialog is the new one, because UpdateStatus and UpdateButtons look their views up
    // through it.
    dialog->ZombieHold();
    if (fDialog) CObject::ZombieFree(fDialog);
    fDialog = dialog;
    UpdateStatus();
    UpdateButtons();
}

// Checks one word given as bytes in the service's encoding. Any earlier word is forgotten first,
// so fHasWord is true afterwards only if this word was objected to; fWord, fWordLanguage and
// fResult then describe it. An empty word or a language of 0 answers kSpellNoWord and leaves the
// earlier state alone, and without a service every word is accepted.
int32_t CSpellCheckHandler::DoSpellAction(const uint8_t* text, int32_t length, uint16_t language) {
    if (!text || length <= 0 || language == 0) return kSpellNoWord;
    fHasWord = false;
    fWordLanguage = 0;
    CLingService* service = fLingService ? fLingService : AcquireLingServer();
    if (!service) return kVerdictAccepted;
    // The buffer is zero-filled and two bytes longer than the longest word copied, so the word
    // stays terminated even when a longer text is cut to kLingMaxWord bytes.
    char word[kLingMaxWord + 2] = {};
    const int32_t n = std::min(length, kLingMaxWord);
    std::copy(text, text + n, reinterpret_cast<uint8_t*>(word));
    fResult = service->Verify(word, n, language, false);
    if (fResult == kVerdictFound || fResult == kVerdictAccepted) return kVerdictAccepted;
    fWordLanguage = language;
    fWord.Set(word, static_cast<int32_t>(std::char_traits<char>::length(word)), kLingTextEncoding);
    fHasWord = true;
    return fResult;
}

// The bare walk: one step, without the dialog, the automatic changes or the question at the end of
// the scope that CheckOn adds.
bool CSpellCheckHandler::CheckNext(TToken* found) {
    fResult = 0;
    fHasWord = false;
    if (!PlusPlus(&fSpellData)) return false;
    if (found) CurrentPos(found);
    return true;
}

CObject* CSpellCheckHandler::DialogView(uint32_t tag) const {
    // Only a zombie hold is kept, so the dialog may have gone since; it is tested at each use, and
    // null is an ordinary answer that callers must expect.
    CObject* dialog = fDialog ? CObject::TestZombie(fDialog) : nullptr;
    return dialog && sDialogHost ? sDialogHost->FindView(dialog, tag) : nullptr;
}

CStr CSpellCheckHandler::KeepEntry() const {
    return ProgramString(kSpellTexts, kSpellKeepEntry, &fWord);
}

// Answers the replacement, not the word under check, as a new string whose reference passes to the
// caller.
CStr* CSpellCheckHandler::GetCurrentWord() const {
    return CStr::Create(fReplacement);
}

void CSpellCheckHandler::ClearSuggestions() {
    if (!fSuggestions) return;
    // Places count from 1 and entries go from the end: with three entries, places 3, 2 and 1 are
    // deleted in turn.
    while (fSuggestions->Count() > 0)
        fSuggestions->DeleteAt(fSuggestions->Count());
    fSuggestions->Changed(0, false);
}

// Fills the list with the keep entry at place 1 and the service's alternatives from place 2 on, an
// order CheckOn relies on when it takes place 2 as the proposed replacement. Without alternatives
// place 2 holds a message instead, and the false answer tells callers not to use it as a word.
bool CSpellCheckHandler::BuildSuggestions() {
    ClearSuggestions();
    fHasSuggestions = false;
    if (!fSuggestions) return false;
    fSuggestions->InsertInOrder(KeepEntry());
    CLingService* service = fLingService;
    // The first pass reads the alternatives the service already has; the second has it build more
    // and reads again from number 1. An alternative met in both passes is added once, because
    // FindEqual finds it the second time.
    for (int pass = 0; service && pass < 2; ++pass) {
        if (pass == 1) service->BuildAlternatives();
        for (int32_t n = 1;; ++n) {
            const std::string alternative = service->GetAlternative(n, nullptr, false);
            if (alternative.empty()) break;
            fHasSuggestions = true;
            const CStr text = Text8(alternative);
            if (fSuggestions->FindEqual(text, 0, 0) <= 0) fSuggestions->InsertInOrder(text);
        }
    }
    if (fHasSuggestions) return true;
    fSuggestions->InsertInOrder(ProgramString(kSpellTexts, kSpellNoSuggestions, nullptr));
    return false;
}

// Checks the replacement itself when SetReplacement has marked it as pending. The flag is cleared
// first, so one change is checked once. The verdict, the status line and the suggestions then
// concern the replacement, while fWord still names the word in the text.
void CSpellCheckHandler::CheckReplacement() {
    if (!fVerifyPending) return;
    fVerifyPending = false;
    if (fLingService) fResult = fLingService->Verify(Bytes8(fReplacement), kCurrentLanguage);
    fStatusWord = fReplacement;
    UpdateStatus();
    BuildSuggestions();
}

bool CSpellCheckHandler::TakeReplacementField() {
    CObject* dialog = fDialog ? CObject::TestZombie(fDialog) : nullptr;
    if (!sDialogHost) return false;
    const bool wasInPerform = fInPerform;
    // While this is set, SetReplacement stores a text but does not check it, so taking the field
    // for an action does not rebuild the suggestions or change the verdict midway. The earlier
    // value is restored on both ways out, including an exception, so nested use keeps the outer
    // setting.
    fInPerform = true;
    bool taken = false;
    try {
        taken = sDialogHost->TakeReplacementField(dialog, this);
    } catch (...) {
        fInPerform = wasInPerform;
        throw;
    }
    fInPerform = wasInPerform;
    return taken;
}

// Sends the replacement to the text that holds the current position, or beeps when there is none.
// `once` is passed on in the message. `quiet` is for CheckOn's automatic changes, made when
// observation is already off; otherwise it is suspended here so that DoChangedNoti does not take
// the change for the user moving the selection.
void CSpellCheckHandler::ChangeWord(bool once, bool quiet) {
    TToken position;
    if (!CurrentPos(&position) || position.IsEmpty()) {
        VHBeep();
        return;
    }
    CObject* text = position.Object();
    if (!text) return;
    if (!quiet) ObserveDocuSel(false);
    CStr replacement = fReplacement;
    if (fLingService) {
        // The prepared bytes are converted back only if they differ; otherwise the Unicode
        // replacement is used as it is, without a trip through the 8-bit encoding.
        const std::string pasted = fLingService->PrepareForPaste(Bytes8(fReplacement));
        // The engine's split-off parts around the word go back with it.
        if (pasted != Bytes8(fReplacement)) replacement = Text8(pasted);
    }
    TMessage change(kMsgSpellSetData, this);
    change.SetElement(kElemDirectObject, &position, true);
    TValue textValue;
    SetString(&textValue, replacement);
    change.SetElement(kElemSetDataText, &textValue, true);
    TValue mode(kTypeInt16, static_cast<uintptr_t>(kSetDataModeSpelling));
    change.SetElement(kElemSetDataMode, &mode, true);
    TValue onceValue(kTypeBoolean, uintptr_t{once ? 1u : 0u});
    change.SetElement(kElemSetDataOnce, &onceValue, true);
    text->Message(&change);
    if (!quiet && fShowingWord) ObserveDocuSel(true);
}

// Walks to the next word that needs the user and shows it, or ends the check and clears its state.
// Words in fAutoChanges are replaced on the way without stopping. At the end of the scope the user
// is asked whether to go on from the start, unless the walk began there.
void CSpellCheckHandler::CheckOn() {
    fSpellData.address = nullptr;
    // A walk that started at the beginning of its scope stays one while it stops at words.
    if (!fHasWord) {
        TToken start;
        GetStart(&start, nullptr);
        fFromBeginning = start.IsEmpty();
    }
    // A reference, so the true set after a restart stays in the member: later calls that go on
    // from a shown word still know the walk came from the start and end without asking again.
    bool& fromBeginning = fFromBeginning;
    if (fShowingWord) {
        ObserveDocuSel(false);
        fShowingWord = false;
    }
    fHasWord = false;
    bool found = false;
    for (;;) {
        fHasWord = false;
        if (PlusPlus(&fSpellData)) {
            // A stop without a word of its own (a word without a language) is passed by.
            if (!fHasWord) continue;
            fWord.ConvertToUnicode();
            // With "teh" mapped to "the" by Change All, a later stop at "teh" is replaced here and
            // the loop goes on, so the dialog never shows it.
            const auto automatic = fAutoChanges.find(fWord.ToUTF16());
            if (automatic != fAutoChanges.end()) {
                fReplacement = CStr(automatic->second.c_str());
                ChangeWord(false, true);
                continue;
            }
            found = true;
            break;
        }
        if (fromBeginning) break;
        bool goOn = false;
        if (gApplication) {
            try {
                gApplication->CautionUser(kProgramTexts, kSpellEndOfScopeCaution, nullptr, nullptr,
                                          nullptr, nullptr);
                // Reached only if the caution returns. A cancel exception means no and is released
                // here; any other exception passes on.
                goOn = true;
            } catch (CException* e) {
                if (!e->IsA(kCCancelExceptionClassTag)) throw;
                e->Release();
            }
        }
        if (!goOn) {
            fResult = 0;
            break;
        }
        // The walk and the service both start afresh, so that the first word at the new place is
        // not judged as a continuation of the last one read.
        Reset();
        if (fLingService) fLingService->SetParagraphStart();
        fromBeginning = true;
    }
    if (found) {
        if (BuildSuggestions()) {
            // Place 1 is the keep entry, so place 2 is the first real suggestion; the word itself
            // serves if that entry cannot be had.
            TempRef<CStr> second(fSuggestions->GetAt(2, nullptr));
            fReplacement = second ? *second.Get() : fWord;
        } else {
            // Keeps "unknown" apart from "unknown and nothing to suggest". UpdateStatus shows both
            // with the same entry.
            if (fResult == kVerdictUnknown) fResult = kSpellUnknownNoSuggestions;
            const CStr current = fLingService ? Text8(fLingService->GetCurrentWord()) : CStr();
            const std::u16string word = fWord.ToUTF16();
            const std::u16string cut = current.ToUTF16();
            // The engine may have taken punctuation off the word it checked.
            if (!cut.empty() && cut.size() < word.size())
                fWord = CStr(word.substr(0, cut.size()).c_str());
            fReplacement = fWord;
        }
        fStatusWord = fWord;
        // The word is shown before observation begins; the other way round, the handler's own
        // selection of it would reach DoChangedNoti as a move by the user and end the showing at
        // once.
        ShowCurrent();
        ObserveDocuSel(true);
        fShowingWord = true;
    }
    // Only the verdicts that object to a word keep fHasWord. All others clear it, and the block
    // after UpdateStatus then resets the whole check.
    switch (fResult) {
    case kSpellUnknownNoSuggestions:
    case kVerdictRemark:
    case kVerdictExcluded:
    case kVerdictUnknown:
    case kVerdictRepeated:
        break;
    case kSpellNoWord:
    case kVerdictNoLanguage:
        VHBeep();
        break;
    default:
        fHasWord = false;
        break;
    }
    if (!found) fHasWord = false;
    UpdateStatus();
    // Comes after UpdateStatus, which still needs fStatusWord for its text.
    if (!fHasWord) {
        Reset();
        if (fLingService) fLingService->SetParagraphStart();
        fWord = CStr();
        fStatusWord = CStr();
        fReplacement = CStr();
        ClearSuggestions();
        fHasSuggestions = false;
    }
    Changed(0, true);
    UpdateButtons();
}

// Answers whether an action is available, or performs it and moves on with CheckOn. A query for
// Skip is always answered with 0, since Skip also starts a check when no word is shown; the other
// actions need a current position and a word.
int32_t CSpellCheckHandler::SpellAction(uint32_t action, bool query) {
    if (query) {
        if (!DialogView(kMsgSpellSkip) || !DialogView(kMsgSpellChange)) UpdateButtons();
        if (action == kMsgSpellSkip) return 0;
        return CurrentPos(nullptr) && fHasWord ? 0 : kStatusSpellUnavailable;
    }
    switch (action) {
    case kMsgSpellChange:
        // The field is read first, so an edit not yet passed to the handler is included.
        if (fHasWord) {
            if (!TakeReplacementField())
                VHBeep();
            else if (!SameText(fReplacement, fWord)) // the word kept stays as it is
                ChangeWord(true, false);
        }
        break;
    // Nothing to do for the word itself: the CheckOn after the switch moves on.
    case kMsgSpellSkip:
        break;
    case kMsgSpellLearn:
        // The word is accepted from now on: the selected personal dictionary takes it.
        if (fHasWord && fWordLanguage != 0 && fLingService) {
            if (CPersonalDict* dict = fLingService->SelectedDict()) {
                // The exception leaves before CheckOn, so the word stays current and the user can
                // choose another action.
                if (dict->ReadOnly()) ThrowError(kStatusSpellReadOnlyDictionary);
                std::string word = Bytes8(fWord);
                dict->AddWord(&word, false, nullptr, nullptr);
            }
        }
        break;
    case kMsgSpellChangeAll:
        if (!fHasWord) break;
        if (TakeReplacementField() && CurrentPos(nullptr)) {
            if (SameText(fWord, fReplacement)) return 0;
            // The pair is stored for the words still to come, which CheckOn changes as it meets
            // them; the current one is changed right below.
            fAutoChanges[fWord.ToUTF16()] = fReplacement.ToUTF16();
            ChangeWord(true, false);
        } else {
            VHBeep();
        }
        break;
    case kMsgSpellIgnoreAll:
        // The service is given the word for the session; unlike Learn, no personal dictionary is
        // written.
        if (fHasWord && fLingService) fLingService->AddSessionWord(Bytes8(fWord));
        break;
    default:
        return kStatusNotHandled;
    }
    CheckOn();
    return 0;
}

void CSpellCheckHandler::UpdateStatus() {
    CObject* status = DialogView(kSpellStatusView);
    if (!status) return;
    // Entry 4 stands for any verdict not listed below. For example, a verdict of 11 selects entry
    // 5, with fStatusWord put into its text.
    int32_t entry = 4;
    switch (fResult) {
    case kVerdictAccepted:
    case kVerdictFound:
        entry = 6;
        break;
    case kVerdictRemark:
        entry = 1;
        break;
    case kVerdictExcluded:
        entry = 3;
        break;
    case kVerdictUnknown:
    case kSpellUnknownNoSuggestions:
        entry = 5;
        break;
    case kSpellNoWord:
    case kVerdictNoLanguage:
        entry = 7;
        break;
    case kVerdictRepeated:
        entry = 2;
        break;
    default:
        break;
    }
    TValue value;
    SetString(&value, ProgramString(kSpellTexts, entry, &fStatusWord));
    status->SetProperty(kPropViewText, &value, nullptr);
}

// With a word shown, Change is the default button and Skip carries its title for a word; without
// one, Skip becomes the default under its idle title. Either view may be absent.
void CSpellCheckHandler::UpdateButtons() {
    CObject* skip = DialogView(kMsgSpellSkip);
    CObject* change = DialogView(kMsgSpellChange);
    if (skip) {
        TValue value;
        SetString(&value,
                  ProgramString(kProgramTexts, fHasWord ? kSpellSkipTitleWord : kSpellSkipTitleIdle,
                                nullptr));
        skip->SetProperty(kPropViewText, &value, nullptr);
        TValue isDefault(kTypeBoolean, uintptr_t{fHasWord ? 0u : 1u});
        skip->SetProperty(kPropViewDefault, &isDefault, nullptr);
    }
    if (change) {
        TValue isDefault(kTypeBoolean, uintptr_t{fHasWord ? 1u : 0u});
        change->SetProperty(kPropViewDefault, &isDefault, nullptr);
    }
}

// True only for a text that is not empty, so SetReplacement treats an empty string like a missing
// value and leaves the replacement as it was. The acquired string is released after copying.
bool CSpellCheckHandler::StringOf(const TValue* value, CStr* out) {
    if (!value) return false;
    CStr* text = value->AcquireStr();
    if (!text) return false;
    *out = *text;
    text->Release();
    out->ConvertToUnicode();
    return out->Len() > 0;
}

// Takes a text typed into the field or, with `chosen`, picked from the list. A typed text is
// checked and gets suggestions of its own; a picked suggestion is not, so the list stays as it is
// under the user's choice. An unchanged text answers 0 and notifies nobody, which also stops a
// view that writes back what it was just told.
int32_t CSpellCheckHandler::SetReplacement(const TValue* value, bool chosen) {
    CStr text;
    if (!StringOf(value, &text) || SameText(text, fReplacement)) return 0;
    if (chosen && SameText(text, KeepEntry())) {
        // The keep entry: the word itself stays, and is checked.
        fReplacement = fWord;
        fVerifyPending = true;
    } else {
        fReplacement = text;
        fVerifyPending = !chosen;
    }
    if (!fInPerform) CheckReplacement();
    Changed(chosen ? kPropSpellChosen : kPropSpellReplacement, true);
    return kStatusFlagChanged;
}

int32_t CSpellCheckHandler::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    if (!parameter && out) {
        if (tag == kPropSpellSuggestions && fSuggestions) {
            out->AddToList(fSuggestions, kCStrListClassTag, true);
            return 0;
        }
        if (tag == kPropSpellReplacement || tag == kPropSpellChosen) {
            // The counterpart of the keep entry in SetReplacement: while the replacement equals
            // the word, the list's choice is the keep entry rather than the bare word, so it
            // matches place 1.
            const CStr text = tag == kPropSpellChosen && SameText(fReplacement, fWord) && fHasWord
                                  ? KeepEntry()
                                  : fReplacement;
            TempRef<CStr> copy(CStr::Create(text));
            out->AddToList(copy.Get(), kTypeCStr, true);
            return 0;
        }
    }
    return CTraversal::GetProperty(tag, out, parameter, flag);
}

int32_t CSpellCheckHandler::SetProperty(uint32_t tag, const TValue* value,
                                        const TValue* parameter) {
    if (!parameter && tag == kPropSpellReplacement) return SetReplacement(value, false);
    if (!parameter && tag == kPropSpellChosen) return SetReplacement(value, true);
    return CTraversal::SetProperty(tag, value, parameter);
}

int32_t CSpellCheckHandler::DoChangedNoti(TMessage* message, CObject* changed, uint32_t changeTag) {
    // Any notice that arrives while a word is shown ends the showing, whatever changed. Code here
    // that changes the text or the selection must therefore switch observation off first, as
    // ChangeWord and CheckOn do.
    if (fShowingWord) {
        // The user moved the selection away from the word shown: the check starts again
        // from there.
        ObserveDocuSel(false);
        fShowingWord = false;
        Reset();
        if (fLingService) fLingService->SetParagraphStart();
        // With no word held, the next CheckOn works out anew whether its walk starts at the
        // beginning of the scope.
        fHasWord = false;
        fResult = 0;
        UpdateStatus();
        UpdateButtons();
        Changed(0, true);
    }
    return CTraversal::DoChangedNoti(message, changed, changeTag);
}
