// The properties and messages of a personal dictionary: what scripts and the dictionary window
// read and change of it.
#include "text/linguistics/personal_dict.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/ling_service.h"

#include <algorithm>
#include <utility>

namespace {

// The engine's encoding of words.
constexpr int16_t kWordEncoding = 0x300;
// The create message's element of the new entry's properties (its class comes in
// kElemCreateClass, its token goes into kElemResult).
constexpr uint32_t kElemCreateProperties = kElemData2;

IPersDictWindows* sWindows = nullptr;

using TMessageMethod = int32_t (CPersonalDict::*)(TMessage*);

// A dictionary that the service has dropped (a script's token still holds it) answers no
// message: it has no service to select it in, save it through or close it from.
template <TMessageMethod method>
uintptr_t Handler(CObject* self, TMessage* message) {
    auto* dict = static_cast<CPersonalDict*>(self);
    if (!dict->HasService()) return StatusAnswer(kPersDictOpenFailed);
    return StatusAnswer((dict->*method)(message));
}

// The word of a string value in the engine's encoding (at most one engine word).
bool EngineWordOf(const TValue* value, std::string* word) {
    if (!value) return false;
    TempRef<CStr> text(value->AcquireStr());
    if (!text) return false;
    char buffer[4 * (LE_MAX_WORD + 2)] = {};
    const int32_t n = text->Get(buffer, static_cast<int32_t>(sizeof buffer), kWordEncoding);
    word->assign(buffer, static_cast<size_t>(std::clamp<int32_t>(n, 0, sizeof buffer - 1)));
    *word = word->c_str();
    return true;
}

// The entry (index value) of the message's token, which must name the dictionary: 0 when the
// token names none; -1 without a token, -2 for a token of another object.
int32_t TokenEntry(const TMessage* message, const CObject* dict) {
    TempRef<TValue> target(message ? message->LookupParameter(kElemDirectObject) : nullptr);
    if (!target || !TToken::IsToken(target.Get())) return -1;
    const auto* token = static_cast<const TToken*>(target.Get());
    if (**token != dict) return -2;
    const TValue* part = token->PartCode();
    return part && part->Type() == kTypeIndex ? part->GetIndex() : 0;
}

} // namespace

TClass CPersonalDict::sClass(kCPersonalDictClassTag, kCActorClassTag, 0,
                             &CPersonalDict::RegisterClass);

IPersDictWindows* SetPersDictWindows(IPersDictWindows* windows) {
    IPersDictWindows* before = sWindows;
    sWindows = windows;
    return before;
}

void CPersonalDict::RegisterClass() {
    using THandler = uintptr_t (*)(CObject*, TMessage*);
    const std::pair<uint32_t, THandler> handlers[] = {
        {kMsgPersDictCreate, &Handler<&CPersonalDict::CreateElementMessage>},
        {kMsgPersDictDelete, &Handler<&CPersonalDict::DeleteElementMessage>},
        {kMsgPersDictShow, &Handler<&CPersonalDict::ShowElementMessage>},
        {kMsgPersDictShow2, &Handler<&CPersonalDict::ShowElementMessage>},
        {kMsgPersDictClose, &Handler<&CPersonalDict::CloseMessage>},
        {kMsgPersDictMerge, &Handler<&CPersonalDict::MergeMessage>}};
    // Each also answers its query form, without acting.
    for (const auto& [tag, handler] : handlers) {
        RegisterMessageMethod(&sClass, tag, handler);
        RegisterMessageMethod(&sClass, tag | kMsgQueryBit, handler);
    }
}

int32_t CPersonalDict::EntryOf(const TValue* parameter) {
    if (!parameter || parameter->Type() != kTypeIndex) return 0;
    const int32_t index = parameter->GetIndex();
    LoadWordList();
    return index >= 1 && index <= static_cast<int32_t>(words.size()) ? index : 0;
}

void CPersonalDict::AnnounceWords() {
    Changed(kPropPersDictCount, true);
    if (gApplication) gApplication->Changed(kNoticePersDictsChanged, true);
}

int32_t CPersonalDict::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!out) return CActor::GetProperty(tag, out, parameter, flag);
    if (!parameter) {
        switch (tag) {
        case kPropPersDictKind:
            out->Set(kTypeInt16, static_cast<uintptr_t>(kPersDictKindValue));
            return 0;
        case kPropPersDictName:
        case kPropPersDictName2: {
            if (!request) break;
            CStr name;
            if (HasFile())
                name = CStr(FileName().c_str());
            else
                ResGetString(kPersDictTextSessionName, kPersDictTexts, nullptr, &name);
            TempRef<CStr> copy(CStr::Create(name));
            out->AddToList(copy.Get(), kTypeCStr, true);
            return 0;
        }
        case kPropPersDictCount:
        case kPropPersDictCount2:
            out->Set(kTypeIndex, static_cast<uintptr_t>(std::max(CountWords(), 0)));
            return 0;
        default:
            break;
        }
        return CActor::GetProperty(tag, out, parameter, flag);
    }
    if (tag != kPropPersDictToken && tag != kPropPersDictWord && tag != kPropPersDictExcluded)
        return CActor::GetProperty(tag, out, parameter, flag);
    const int32_t index = EntryOf(parameter);
    if (index == 0) return CActor::GetProperty(tag, out, parameter, flag);
    if (tag == kPropPersDictToken) {
        TempRef<TValue> part(new TValue(kTypeIndex, static_cast<uintptr_t>(index)));
        TToken token(this, part.Get());
        out->AddToList(&token, true, false);
        return 0;
    }
    std::string word;
    bool excluded = false;
    // The entry being made holds no word yet: an empty, accepted one.
    if (GetWord(index, &word, nullptr, &excluded) != 0 && index != newEntry)
        return CActor::GetProperty(tag, out, parameter, flag);
    if (tag == kPropPersDictExcluded) {
        out->Set(kTypeBoolean, uintptr_t{excluded ? 1u : 0u});
        return 0;
    }
    CStr text;
    text.Set(word.data(), static_cast<int32_t>(word.size()), kWordEncoding);
    TempRef<CStr> copy(CStr::Create(text));
    out->AddToList(copy.Get(), kTypeCStr, true);
    return 0;
}

int32_t CPersonalDict::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!parameter || (tag != kPropPersDictWord && tag != kPropPersDictExcluded))
        return CActor::SetProperty(tag, value, parameter);
    const int32_t index = EntryOf(parameter);
    if (index == 0) return CActor::SetProperty(tag, value, parameter);
    int32_t result = 0;
    if (tag == kPropPersDictWord) {
        std::string word;
        if (!EngineWordOf(value, &word)) ThrowError(kStatusBadParameter);
        result = SetEntryWord(index, word);
    } else {
        if (!value || value->IsEmpty()) ThrowError(kStatusBadParameter);
        result = SetEntryExcluded(index, value->GetBoolean());
    }
    if (result == kPersDictEntryChanged) AnnounceWords();
    return result;
}

void CPersonalDict::ShowInWindow(int32_t index, bool edit) {
    if (!service) return;
    const std::vector<CPersonalDict*>& listed = service->PersonalDicts();
    if (std::find(listed.begin(), listed.end(), this) == listed.end()) return;
    service->SelectPD(this);
    if (sWindows) sWindows->ShowInWindow(this, index, edit);
}

int32_t CPersonalDict::CreateElementMessage(TMessage* message) {
    if (readOnly) ThrowError(kPersDictReadOnly);
    TempRef<TValue> kind(message ? message->LookupParameter(kElemCreateClass) : nullptr);
    if (!kind || kind->GetTag() != kPersDictEntryClass) ThrowError(kPersDictWrongClass);
    if (message->IsQuery()) return 0;
    const int32_t entry = CreateEntry();
    TempRef<TValue> properties(message->LookupParameter(kElemCreateProperties));
    if (properties && properties->Type() == kTypeRecord) {
        TValue at(kTypeIndex, static_cast<uintptr_t>(entry));
        bool taken = false;
        try {
            taken = ProcessPropRecord(properties.Get(), &at, nullptr);
        } catch (...) {
            // A property that threw (a word the engine refuses) leaves no half-made entry.
            DiscardNewEntry();
            throw;
        }
        if (!taken) {
            DiscardNewEntry();
            ThrowError(kStatusPropertyRefused); // a property record the new entry refused
        }
    }
    AnnounceWords();
    // The window starts editing the new entry's word (unless its properties gave it one).
    if (newEntry != 0) ShowInWindow(newEntry, true);
    TempRef<TValue> part(new TValue(kTypeIndex, static_cast<uintptr_t>(entry)));
    TToken token(this, part.Get());
    message->SetElement(kElemResult, &token, true);
    return 0;
}

int32_t CPersonalDict::DeleteElementMessage(TMessage* message) {
    const int32_t entry = TokenEntry(message, this);
    if (entry <= 0) return kPersDictOpenFailed;
    if (message->IsQuery()) return 0;
    if (readOnly) ThrowError(kPersDictReadOnly);
    const int32_t result = DeleteEntry(entry);
    if (result == 0) AnnounceWords();
    return result;
}

int32_t CPersonalDict::ShowElementMessage(TMessage* message) {
    const int32_t entry = TokenEntry(message, this);
    if (entry == -2) ThrowError(kPersDictOpenFailed);
    if (message && message->IsQuery()) return 0;
    ShowInWindow(std::max(entry, 0), false);
    return 0;
}

int32_t CPersonalDict::CloseMessage(TMessage* message) {
    if (!HasFile()) return kPersDictSessionClose;
    if (message && message->IsQuery()) return 0;
    // The service releases the dictionary: nothing of it is touched afterwards.
    return CloseDict();
}

int32_t CPersonalDict::MergeMessage(TMessage* message) {
    if (!HasFile()) return kPersDictSessionMerge;
    if (message && message->IsQuery()) return 0;
    std::string path;
    if (!sWindows || !sWindows->AskMergeFile(&path) || path.empty()) return 0;
    const int32_t result = Merge(path);
    AnnounceWords();
    if (gApplication) gApplication->Changed(kNoticePersDictWordsChanged, true);
    return result;
}
