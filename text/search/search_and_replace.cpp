#include "text/search/search_and_replace.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/strings/string_list.h"
#include "core/strings/text_expl_params.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/hooks/event_hooks.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "text/encodings/script_manager.h"
#include "text/search/selected_text.h"
#include "text/search/tagged_record_access.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>

TClass CSaR::sClass(kCSaRClassTag, kCTraversalClassTag, 0, &CSaR::RegisterClass);

namespace {

// The set-data message's elements beyond the target and the data: a single replacement (not
// one of Replace All), and no undo of its own.
constexpr uint32_t kElemSetDataOnce = 0x7D217;
constexpr uint32_t kElemSetDataNoUndo = 0x7D247;
// The value type of a token, which a replacement's answer must have.
constexpr uint32_t kTypeTokenValue = 0x64040;
// The current document as a reference, and the property answered with nothing.
constexpr uint32_t kPropCurrentDocument = 0x6782B;
constexpr uint32_t kTypeDocumentReference = 0x1451052;
constexpr uint32_t kPropAnsweredEmpty = 0xA081A;
// Bits of what TextStylesInfo answers: a character and a paragraph attribute.
constexpr uint16_t kStyleInfoCharacter = 0x1;
constexpr uint16_t kStyleInfoParagraph = 0x2;

TAskWithRecord sAskWithRecord = nullptr;

CStr StringOf(const TValue* value) {
    CStr text;
    if (!value || value->IsEmpty()) return text;
    if (TempRef<CStr> s{value->AcquireStr()}) return *s.Get();
    TempRef<TValue> converted(value->Convert(kCStrClassTag));
    if (converted)
        if (TempRef<CStr> s{converted->AcquireStr()}) text = *s.Get();
    return text;
}

void AnswerString(TValue* out, const CStr& text) {
    if (!out) return;
    TSafeObjPtr copy(CStr::Create(text));
    out->Set(copy.Get(), kCStrClassTag);
}

void AnswerBoolean(TValue* out, bool on) {
    if (out) out->Set(kTypeBoolean, on ? uintptr_t{1} : uintptr_t{0});
}

// The document whose text styles edit format records: the current one.
CDocument* CurrentDocument() {
    CObject* document = gDocuChainTargeteer.TargetPiece().Object();
    return CObject::IsA(document, kCDocumentClassTag) ? static_cast<CDocument*>(document) : nullptr;
}

CTextStyles* TextStylesOf(CDocument* document) {
    return CObject::IsA(document, kCMivoDocumentClassTag)
               ? static_cast<CMivoDocument*>(static_cast<CObject*>(document))->TextStyles()
               : nullptr;
}

// Whether the script manager supports an encoding with its high bit set (a two-byte one), for
// which the exact-characters option means something.
bool HasWideEncoding() {
    int32_t count = 0;
    const uint16_t* encodings = CScriptManager::SupportedEncodings(&count);
    for (int32_t i = 0; encodings && i < count; ++i)
        if (encodings[i] & 0x8000) return true;
    return false;
}

using THandler = int32_t (CSaR::*)(TMessage*);

template <THandler handler>
uintptr_t Handle(CObject* self, TMessage* message) {
    return StatusAnswer((static_cast<CSaR*>(self)->*handler)(message));
}

} // namespace

TAskWithRecord SetSearchDialogAsker(TAskWithRecord ask) {
    const TAskWithRecord before = sAskWithRecord;
    sAskWithRecord = ask;
    return before;
}

void CSaR::RegisterClass() {
    const auto enter = [](uint32_t tag, uintptr_t (*handler)(CObject*, TMessage*)) {
        RegisterMessageMethod(&sClass, tag & ~uint32_t{0xF}, handler);
    };
    enter(kMsgSaRFind, &Handle<&CSaR::FindMsg>);
    enter(kMsgSaRFindFromStart, &Handle<&CSaR::FindMsg>);
    enter(kMsgSaRFindFromDialog, &Handle<&CSaR::FindFromDialogMsg>);
    enter(kMsgSaRDialogFromStart, &Handle<&CSaR::FindFromDialogMsg>);
    enter(kMsgSaRFindSelection, &Handle<&CSaR::FindSelectionMsg>);
    enter(kMsgSaRReplace, &Handle<&CSaR::ReplaceMsg>);
    enter(kMsgSaRReplaceAll, &Handle<&CSaR::ReplaceAllMsg>);
    enter(kMsgSaRClearSearchFormats, &Handle<&CSaR::ClearSearchFormats>);
    enter(kMsgSaRClearReplaceFormats, &Handle<&CSaR::ClearReplaceFormats>);
    enter(kMsgSaROpenDialog, &Handle<&CSaR::OpenDialogMsg>);
}

CSaR::CSaR(const CObject* owner)
    : CTraversal(owner, kCSaRClassTag,
                 static_cast<uint16_t>(kTraverseEnterComponents | kTraverseStartAfter)) {
    searchData.text = &searchPrepared;
}

CSaR::~CSaR() {
    if (searchFormats) searchFormats->Release();
    if (replaceFormats) replaceFormats->Release();
}

// ---- texts and escapes ----

CSaR::TEscapes CSaR::ResourceEscapes() {
    TEscapes escapes;
    TStringList list(kStrListSearchEscapes, nullptr);
    for (int32_t i = 1; i <= list.Count(); ++i) {
        CStr sequence;
        list.GetString(i, &sequence);
        TValue code;
        list.GetValue(i, &code);
        if (sequence.IsEmpty() || code.IsEmpty()) continue;
        escapes.emplace_back(sequence.ToUTF16(), static_cast<char16_t>(code.GetInt16()));
    }
    return escapes;
}

CStr CSaR::ExpandSearchEscapes(const CStr& text, const TEscapes& escapes) {
    CStr prepared(text);
    if (text.IsEmpty()) return prepared;
    prepared.ConvertToUnicode();
    std::u16string chars = prepared.ToUTF16();
    size_t at = 0;
    for (;;) {
        size_t best = std::u16string::npos;
        const std::pair<std::u16string, char16_t>* chosen = nullptr;
        // From the last entry to the first: on a tie the entry met first stands.
        for (auto e = escapes.rbegin(); e != escapes.rend(); ++e) {
            if (e->first.empty()) continue;
            const size_t found = chars.find(e->first, at);
            if (found != std::u16string::npos && (best == std::u16string::npos || found < best)) {
                best = found;
                chosen = &*e;
            }
        }
        if (!chosen) break;
        chars.replace(best, chosen->first.size(), 1, chosen->second);
        at = best + 1;
    }
    prepared = chars.c_str();
    prepared.ConvertToUnicode();
    return prepared;
}

bool CSaR::StoreText(const TValue* value, CStr* text, CStr* prepared) {
    CStr given = StringOf(value);
    if (given.Equal(*text, 0) && given.Len() == text->Len()) return false;
    given.ConvertToUnicode();
    *text = given;
    *prepared = ExpandSearchEscapes(given, ResourceEscapes());
    return true;
}

void CSaR::SetSearchText(const CStr& text) {
    TSafeObjPtr copy(CStr::Create(text));
    TValue value(copy.Get(), kCStrClassTag);
    SetProperty(kPropSaRSearchText, &value, nullptr);
}

void CSaR::SetReplaceText(const CStr& text) {
    TSafeObjPtr copy(CStr::Create(text));
    TValue value(copy.Get(), kCStrClassTag);
    SetProperty(kPropSaRReplaceText, &value, nullptr);
}

void CSaR::SetSearchFormats(TRecord* formats) {
    if (searchFormats && searchFormats != formats) searchFormats->Release();
    searchFormats = formats;
    searchData.formats = formats;
    Reset();
}

void CSaR::SetReplaceFormats(TRecord* formats) {
    if (replaceFormats && replaceFormats != formats) replaceFormats->Release();
    replaceFormats = formats;
}

bool CSaR::FindNext(bool backwards, TToken* found) {
    searchData.backwards = backwards;
    searchData.text = &searchPrepared;
    searchData.formats = searchFormats;
    if (!PlusPlus(&searchData)) return false;
    if (found) CurrentPos(found);
    return true;
}

// ---- properties ----

int32_t CSaR::SetOption(uint16_t bit, const TValue* value, uint32_t tag) {
    if (!value) return kStatusBadParameter;
    const uint16_t before = searchData.options;
    if (value->GetBoolean())
        searchData.options = static_cast<uint16_t>(searchData.options | bit);
    else
        searchData.options = static_cast<uint16_t>(searchData.options & ~bit);
    if (before == searchData.options) return 0;
    Reset();
    Changed(tag, true);
    return kStatusChanged;
}

int32_t CSaR::FormatProperty(TRecord** formats, uint32_t tag, TValue* out, const TValue* value,
                             bool set) {
    CDocument* document = CurrentDocument();
    if (!set) {
        if (*formats) {
            if (TempRef<TValue> element{(*formats)->LookupElement(tag)}) {
                if (out) out->AddToList(element.Get(), true, false);
                return 0;
            }
        }
        const uint16_t info = CTextStyles::TextStylesInfo(tag);
        if (info & (kStyleInfoCharacter | kStyleInfoParagraph)) return 0;
        return kStatusRefused;
    }
    if (!document) return kStatusRefused;
    const int32_t status = CTextStyles::SetSaRProp(formats, tag, value);
    if (status == kStatusRefused || status <= 0) return status;
    if (formats == &searchFormats) {
        searchData.formats = searchFormats;
        Reset();
    }
    Changed(0, true);
    return status;
}

int32_t CSaR::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (parameter && parameter->Type() == kTypeSaRFormats &&
        (parameter->payload == kSaRSearchFormats || parameter->payload == kSaRReplaceFormats)) {
        const int32_t status = FormatProperty(
            parameter->payload == kSaRSearchFormats ? &searchFormats : &replaceFormats, tag, out,
            nullptr, false);
        if (status != kStatusRefused) return status;
        return CTraversal::GetProperty(tag, out, parameter, flag);
    }
    switch (tag) {
    case kPropSaRSearchText:
        AnswerString(out, searchText);
        return 0;
    case kPropSaRReplaceText:
        AnswerString(out, replaceText);
        return 0;
    case kPropSaRMatchCase:
        AnswerBoolean(out, searchData.options & kSearchMatchCase);
        return 0;
    case kPropSaRWholeWords:
        AnswerBoolean(out, searchData.options & kSearchWholeWords);
        return 0;
    case kPropSaRBackwards:
        AnswerBoolean(out, searchData.backwards);
        return 0;
    case kPropSaRExactCharacters:
        if (!HasWideEncoding()) return kStatusRefused;
        AnswerBoolean(out, searchData.options & kSearchExactCharacters);
        return 0;
    case kPropSaRSearchFormatsText:
        if (searchFormats) AnswerString(out, DescribeFormats(searchFormats));
        return 0;
    case kPropSaRReplaceFormatsText:
        if (replaceFormats) AnswerString(out, DescribeFormats(replaceFormats));
        return 0;
    case kPropSaRReplaceFieldActive:
        AnswerBoolean(out, replaceFieldActive);
        return 0;
    case kPropCurrentDocument:
        if (CDocument* document = CurrentDocument(); document && out)
            out->Set(document, kTypeDocumentReference);
        return 0;
    case kPropAnsweredEmpty:
        return 0;
    default:
        return CTraversal::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CSaR::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter && parameter->Type() == kTypeSaRFormats &&
        (parameter->payload == kSaRSearchFormats || parameter->payload == kSaRReplaceFormats)) {
        const int32_t status = FormatProperty(
            parameter->payload == kSaRSearchFormats ? &searchFormats : &replaceFormats, tag,
            nullptr, value, true);
        if (status != kStatusRefused) return status;
        return CTraversal::SetProperty(tag, value, parameter);
    }
    switch (tag) {
    case kPropSaRSearchText:
        if (!StoreText(value, &searchText, &searchPrepared)) return 0;
        Reset();
        Changed(tag, true);
        return kStatusChanged;
    case kPropSaRReplaceText:
        if (!StoreText(value, &replaceText, &replacePrepared)) return 0;
        Changed(tag, true);
        return kStatusChanged;
    case kPropSaRMatchCase:
        return SetOption(kSearchMatchCase, value, tag);
    case kPropSaRWholeWords:
        return SetOption(kSearchWholeWords, value, tag);
    case kPropSaRExactCharacters:
        if (!HasWideEncoding()) return kStatusRefused;
        return SetOption(kSearchExactCharacters, value, tag);
    case kPropSaRBackwards: {
        if (!value) return kStatusBadParameter;
        const bool backwards = value->GetBoolean();
        if (backwards == searchData.backwards) return 0;
        searchData.backwards = backwards;
        // Forwards the walk starts behind the selection, backwards at its start.
        uint16_t options = Options();
        if (backwards)
            options = static_cast<uint16_t>(options & ~kTraverseStartAfter);
        else
            options = static_cast<uint16_t>(options | kTraverseStartAfter);
        SetOptions(options);
        Changed(tag, true);
        return kStatusChanged;
    }
    case kPropSaRReplaceFieldActive: {
        if (!value) return kStatusBadParameter;
        const bool active = value->GetBoolean();
        if (active == replaceFieldActive) return 0;
        replaceFieldActive = active;
        Changed(0, true);
        return kStatusChanged;
    }
    default:
        return CTraversal::SetProperty(tag, value, parameter);
    }
}

CStr CSaR::DescribeFormats(TRecord* formats) {
    CStr result;
    if (!formats) return result;
    CStr separator;
    ResGetString(kStrListStyleExplanation, kStrFormatSeparator, &separator, nullptr);
    XTaggedRecordAccess* access = new XTaggedRecordAccess(formats);
    CStr scratch, value;
    TTextExplParams params;
    params.data = access;
    params.separator = &separator;
    params.scratch = &scratch;
    params.value = &value;
    params.result = &result;
    params.first = true;
    try {
        CTextStyles* sheet = TextStylesOf(CurrentDocument());
        CCharStyle::ExplainExceptions(sheet, &params);
        CParaStyle::ExplainExceptions(sheet, &params, false);
    } catch (...) {
        access->Release();
        throw;
    }
    access->Release();
    return result;
}

int32_t CSaR::DoChangedNoti(TMessage* message, CObject* changed, uint32_t changeTag) {
    if (changed == &gDocuSelTargeteer && showingMatch) {
        // The user chose another selection: the next search starts from it.
        showingMatch = false;
        ObserveDocuSel(false);
        Reset();
        Changed(0, true);
    }
    return CTraversal::DoChangedNoti(message, changed, changeTag);
}

// ---- searching ----

namespace {

// The piece a selection object stands for: its selection token (a text and the range in it).
TToken PieceOf(const TToken& target) {
    CObject* object = target.Object();
    if (!target.IsEmpty() && !target.PartCode() && CObject::IsA(object, kCSelectionClassTag)) {
        TValue token;
        static_cast<CSelection*>(object)->GetSelectionToken(&token);
        if (TToken::IsToken(&token)) return *static_cast<TToken*>(&token);
    }
    return target;
}

} // namespace

TToken CSaR::SelectionToken() {
    // The document's selection, else the selection the user works in.
    TToken current = PieceOf(gDocuSelTargeteer.TargetPiece());
    if (current.IsEmpty()) current = PieceOf(gSelTargeteer.TargetPiece());
    if (!current.IsEmpty() && current.Object() != this) {
        lastSelection = current;
        return current;
    }
    // While the search dialog was in front the document's window gave up the selection; it is
    // the user's selection still.
    if (!lastSelection.IsEmpty() && !lastSelection.Object()) lastSelection.Dispose();
    return lastSelection;
}

void CSaR::GetStart(TToken* start, CObject** view) {
    CTraversal::GetStart(start, view);
    if (!start || !start->IsEmpty() || (ScopeKind() != 0 && ScopeKind() == kScopeSelection)) return;
    const TToken selection = SelectionToken();
    if (selection.IsEmpty()) return;
    TValue answer;
    try {
        if (selection.GetProperty(kPropComponentOf, &answer, 0, false) < 0) return;
    } catch (CException* e) {
        e->Release();
        return;
    }
    *start = selection;
    if (view) *view = nullptr;
}

bool CSaR::UnderModalWindow() {
    return gDesktopHooks && gDesktopHooks->Modality() != 0;
}

void CSaR::PauseWatching() {
    if (selectionObservers > 0) gDocuSelTargeteer.RemoveObserver(this);
}

void CSaR::WatchSelectionAgain() {
    if (selectionObservers <= 0) return;
    // The queued notices go first: the selection change the search itself made is no change
    // of the user's and must not cancel the search's position.
    if (gApplication) gApplication->SendNotis(nullptr);
    gDocuSelTargeteer.RemoveObserver(this);
    gDocuSelTargeteer.AddObserver(this);
}

void CSaR::StopShowingMatch() {
    if (!showingMatch) return;
    showingMatch = false;
    if (selectionObservers > 0) --selectionObservers;
}

bool CSaR::Next(bool fromStart, bool show) {
    if (NothingToFind()) {
        if (gApplication && gApplication->MsgDispatcher()) {
            TempRef<TMessage> open(new TMessage(kMsgSaROpenDialog, this));
            gApplication->MsgDispatcher()->PostMessage(open.Get(), this, nullptr, 0);
        }
        return false;
    }
    StopShowingMatch();
    PauseWatching();
    searchData.text = &searchPrepared;
    searchData.formats = searchFormats;
    CException* failure = nullptr;
    bool found = false;
    try {
        bool whole = fromStart;
        if (fromStart) {
            Reset();
        } else if (!HasIterator()) {
            TToken start;
            GetStart(&start, nullptr);
            if (start.IsEmpty())
                whole = true;
            else
                SetStartToken(start);
        }
        for (;;) {
            searchData.address = nullptr;
            if (PlusPlus(&searchData)) {
                if (show) {
                    ShowCurrent();
                    CurrentPos(&lastSelection);
                }
                ++selectionObservers;
                showingMatch = true;
                found = true;
                break;
            }
            if (whole) ThrowError(kStatusSaRNotFound);
            if (gApplication)
                gApplication->CautionUser(kCautionListApplication, kCautionSearchFromStart, nullptr,
                                          nullptr, nullptr, nullptr);
            Reset();
            whole = true;
        }
    } catch (CException* e) {
        failure = e;
    }
    Changed(0, true);
    WatchSelectionAgain();
    if (failure) throw failure;
    return found;
}

void CSaR::Replace(bool once, TToken* token) {
    if (!token || !CurrentPos(token) || token->IsEmpty()) return;
    CObject* receiver = token->Object();
    if (!receiver) return;
    receiver->AddRef();
    TSafeObjPtr hold(receiver);
    if (!(replacePrepared.IsEmpty() && replaceFormats)) {
        CUIThread::ClearStateFlagInCur(kUIStateSelectionsAddUp);
        TMessage set(kMsgSetData, this);
        set.SetElement(kElemTarget, token, true);
        TSafeObjPtr text(CStr::Create(replacePrepared));
        TValue data(text.Get(), kCStrClassTag);
        set.SetElement(kElemData, &data, true);
        TValue single(kTypeBoolean, once ? uintptr_t{1} : uintptr_t{0});
        set.SetElement(kElemSetDataOnce, &single, true);
        TValue result;
        set.SetElement(kElemResult, &result, true);
        TValue noUndo(kTypeBoolean, once ? uintptr_t{0} : uintptr_t{1});
        set.SetElement(kElemSetDataNoUndo, &noUndo, true);
        const int32_t status = receiver->Message(&set);
        if (status < 0) ThrowError(status);
        TempRef<TValue> inserted(set.LookupElement(kElemResult));
        if (inserted && TToken::IsToken(inserted.Get()))
            *token = *static_cast<TToken*>(inserted.Get());
        if (!once)
            if (CDocument* document = receiver->Document()) document->KillUndo();
    }
    if (!replaceFormats || token->IsEmpty() || token->Type() != kTypeTokenValue) return;
    const int32_t count = TValueList::CountOf(replaceFormats);
    for (int32_t i = 1; i <= count; ++i) {
        uint32_t tag = 0;
        TempRef<TValue> element(replaceFormats->NthElement(i, &tag));
        if (!element || tag == 0) continue;
        TToken property(*token);
        property.ConvertToPropertyToken(tag);
        TMessage set(kMsgSetData, this);
        set.SetElement(kElemTarget, &property, true);
        set.SetElement(kElemData, element.Get(), true);
        receiver->Message(&set);
    }
}

int32_t CSaR::ReplaceAll() {
    const uint16_t options = searchData.options;
    searchData.options = static_cast<uint16_t>(options | kSearchReplacingAll);
    searchData.text = &searchPrepared;
    searchData.formats = searchFormats;
    StopShowingMatch();
    PauseWatching();
    Reset();
    int32_t replaced = 0;
    TToken last;
    CException* failure = nullptr;
    try {
        for (;;) {
            searchData.address = nullptr;
            if (!PlusPlus(&searchData)) break;
            Replace(false, &last);
            ++replaced;
            YieldIfTimeSliceOver();
        }
    } catch (CException* e) {
        failure = e;
    }
    WatchSelectionAgain();
    searchData.options = options;
    if (failure) {
        Reset();
        Changed(0, true);
        throw failure;
    }
    if (replaced > 0 && !last.IsEmpty() && last.Object() && gApplication &&
        gApplication->MsgDispatcher()) {
        TempRef<TMessage> show(new TMessage(kMsgSelect, this));
        show->SetElement(kElemDirectObject, &last, true);
        gApplication->MsgDispatcher()->PostMessage(show.Get(), last.Object(), nullptr, 0);
    }
    Reset();
    Changed(0, true);
    return replaced;
}

// ---- messages ----

int32_t CSaR::FindMsg(TMessage* message) {
    if (UnderModalWindow()) return kStatusSaRModal;
    if (!message || message->IsQuery()) return 0;
    Next((message->MessageTag() | kMsgQueryBit) == (kMsgSaRFindFromStart | kMsgQueryBit), true);
    return 0;
}

int32_t CSaR::FindFromDialogMsg(TMessage* message) {
    if (NothingToFind()) return kStatusSaRNothingToFind;
    if (!message || message->IsQuery()) return 0;
    Next((message->MessageTag() | kMsgQueryBit) == (kMsgSaRDialogFromStart | kMsgQueryBit), true);
    return 0;
}

int32_t CSaR::FindSelectionMsg(TMessage* message) {
    if (UnderModalWindow()) return kStatusSaRModal;
    // The selection object answers its selected text.
    CObject* selection = gDocuSelTargeteer.TargetPiece().Object();
    if (!selection) selection = gSelTargeteer.TargetPiece().Object();
    if (!selection) return kStatusSaRNoSelection;
    TValue selected;
    int32_t status = kStatusSaRNoSelection;
    try {
        status = selection->GetProperty(kPropSelText, &selected, nullptr, false);
    } catch (CException* e) {
        e->Release();
        status = kStatusSaRNoSelection;
    }
    if (status < 0 || selected.IsEmpty()) return kStatusSaRNoSelection;
    if (!message || message->IsQuery()) return 0;
    SelectionToken(); // where the search starts
    SetProperty(kPropSaRSearchText, &selected, nullptr);
    searchData.options = 0;
    searchData.backwards = false;
    SetOptions(static_cast<uint16_t>(Options() | kTraverseStartAfter));
    SetSearchFormats(nullptr);
    Changed(0, true);
    CheckScope(false);
    Reset();
    // The walk starts behind the selection: its first match is the next occurrence.
    Next(false, true);
    return 0;
}

int32_t CSaR::ReplaceMsg(TMessage* message) {
    if (UnderModalWindow()) return kStatusSaRModal;
    TToken current;
    if (!CurrentPos(&current) || current.IsEmpty()) return kStatusSaRNoMatchShown;
    if (!message || message->IsQuery()) return 0;
    PauseWatching();
    CException* failure = nullptr;
    try {
        TToken replaced;
        Replace(true, &replaced);
        if (gApplication) gApplication->SendNotis(this);
    } catch (CException* e) {
        failure = e;
    }
    WatchSelectionAgain();
    if (failure) throw failure;
    return 0;
}

int32_t CSaR::ReplaceAllMsg(TMessage* message) {
    if (UnderModalWindow()) return kStatusSaRModal;
    if (NothingToFind()) return kStatusSaRNothingToFind;
    if (!message || message->IsQuery()) return 0;
    if (gApplication)
        gApplication->CautionUser(kCautionListApplication, kCautionReplaceAll, nullptr, nullptr,
                                  nullptr, nullptr);
    ReplaceAll();
    return 0;
}

int32_t CSaR::ClearSearchFormats(TMessage* message) {
    if (!searchFormats) return kStatusSaRNoSearchFormats;
    if (!message || message->IsQuery()) return 0;
    SetSearchFormats(nullptr);
    Changed(kPropSaRSearchFormatsText, true);
    return 0;
}

int32_t CSaR::ClearReplaceFormats(TMessage* message) {
    if (!replaceFormats) return kStatusSaRNoReplaceFormats;
    if (!message || message->IsQuery()) return 0;
    SetReplaceFormats(nullptr);
    Changed(kPropSaRReplaceFormatsText, true);
    return 0;
}

// ---- the dialog ----

void CSaR::FillDialogRecord(TRecord* record) {
    const auto put = [&](uint32_t tag) {
        TValue value;
        if (GetProperty(tag, &value, nullptr, false) >= 0 && !value.IsEmpty())
            record->SetElement(tag, &value, true);
    };
    for (const uint32_t tag : {kPropSaRSearchText, kPropSaRReplaceText, kPropSaRMatchCase,
                               kPropSaRWholeWords, kPropSaRExactCharacters})
        put(tag);
}

void CSaR::TakeDialogRecord(TRecord* record) {
    for (const uint32_t tag : {kPropSaRSearchText, kPropSaRReplaceText, kPropSaRMatchCase,
                               kPropSaRWholeWords, kPropSaRExactCharacters})
        if (TempRef<TValue> value{record->LookupElement(tag)})
            SetProperty(tag, value.Get(), nullptr);
}

int32_t CSaR::OpenDialogMsg(TMessage* message) {
    if (UnderModalWindow()) return kStatusSaRModal;
    if (!sAskWithRecord) return kStatusRefused;
    if (!message || message->IsQuery()) return 0;
    SelectionToken(); // the user's selection, kept while the dialog is in front
    for (;;) {
        TRecord record(kTypeRecord);
        FillDialogRecord(&record);
        const int32_t answer = sAskWithRecord(kSearchDialog, this, &record);
        if (answer == kSearchDialogClose) return 0;
        TakeDialogRecord(&record);
        try {
            if (answer == kSearchDialogFindNext) {
                if (NothingToFind()) continue;
                Next(false, true);
            } else if (answer == kSearchDialogReplace) {
                TToken current;
                if (!CurrentPos(&current) || current.IsEmpty()) {
                    // Nothing shown yet: the first match is found and shown to be replaced.
                    if (!NothingToFind()) Next(false, true);
                } else {
                    TMessage replace(kMsgSaRReplace, this);
                    ReplaceMsg(&replace);
                    if (!NothingToFind()) Next(false, true);
                }
            } else if (answer == kSearchDialogReplaceAll) {
                if (NothingToFind()) continue;
                TMessage replaceAll(kMsgSaRReplaceAll, this);
                ReplaceAllMsg(&replaceAll);
            } else {
                return 0;
            }
        } catch (CException* e) {
            // A declined caution goes back to the dialog; other failures end it and are told.
            if (!dynamic_cast<CCancelException*>(e)) throw;
            e->Release();
        }
    }
}
