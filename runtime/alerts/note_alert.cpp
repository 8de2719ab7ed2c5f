/*
 * Collects posted notes and counted codes into one text and shows it as a single alert. PostNote
 * grows the text while CountNote only tallies; NoteText turns the tallies into lines at the end,
 * with wordings read from resources on first use and kept in a table shared by all notes. A loom
 * thread that is not a UI thread posts a deep copy of the note through the dispatcher, and the
 * message's handler calls ShowAlert again; otherwise the text is built and posed directly.
 */
#include "runtime/alerts/note_alert.h"

#include "core/kernel/exception.h"
#include "core/kernel/identifier.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/numeric/compare_bits.h"
#include "core/resources/code_texts.h"
#include "core/resources/resource_iterator.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/thread.h"
#include "runtime/application/threads/ui_thread.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

constexpr size_t kCounterBytes = sizeof(int32_t) * 2 * kNoteCounterPairs;
constexpr uint32_t kElemNote = 0x3B017;

struct TCountText {
    int8_t level;
    std::u16string text;
};

std::unordered_map<uint32_t, TCountText>* sCountTexts = nullptr;

const std::unordered_map<uint32_t, TCountText>& CountTexts() {
    if (!sCountTexts) {
        // The table is published only once every resource is read: a throw drops the partial
        // table, and the next lookup starts over. A code met twice keeps the text read last.
        auto* texts = new std::unordered_map<uint32_t, TCountText>;
        try {
            TResourceIterator resources(kResTypeNoteCountTexts, false);
            for (RItem resource; resources.PlusPlus(resource);)
                ReadCodeTexts(
                    resource,
                    [](void* context, uint32_t code, int8_t level, const CStr& t) {
                        // A code of kind 0, 1 or 2 stands for its whole family.
                        if (IdKind(code) <= TIdKind::kClass) code = IdFamilyKey(code);
                        (*static_cast<std::unordered_map<uint32_t, TCountText>*>(context))[code] =
                            TCountText{level, t.ToUTF16()};
                    },
                    texts);
        } catch (...) {
            delete texts;
            throw;
        }
        sCountTexts = texts;
    }
    return *sCountTexts;
}

std::u16string ListString(int16_t list, int32_t number, CDomain* domain) {
    CStr s;
    if (list == 0 || number <= 0 || !ResGetString(list, number, &s, domain)) return {};
    return s.ToUTF16();
}

CStr* NewStr(const std::u16string& text) {
    return CStr::Create(text.data(), static_cast<int32_t>(text.size() * 2), kStrEncodingUTF16);
}

std::u16string Decimal(int64_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// The cast prints a negative code by its bits: -2 becomes 0xFFFFFFFE, ten characters that fit the
// buffer.
std::u16string Hex(int32_t code) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "0x%08" PRIX32, static_cast<uint32_t>(code));
    return std::u16string(digits, digits + std::strlen(digits));
}

// The text with ^0, ^1 and ^2 replaced.
std::u16string Filled(std::u16string text, const std::u16string* values, int count) {
    // Inserted values are not scanned again, and a mark at or beyond `count` stays as written:
    // with the one value 5, "^0 of ^1" becomes "5 of ^1".
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'^' && i + 1 < text.size() && text[i + 1] >= u'0' &&
            text[i + 1] < u'0' + count) {
            out += values[text[i + 1] - u'0'];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Notes carried in messages: the payload is a note on the heap, copied deeply. It holds a
// pointer, so it has no stored form.
uint32_t NoteAlertTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        delete reinterpret_cast<TNoteAlert*>(v->payload);
        v->payload = 0;
        return kManagerHandled;
    }
    case kOpCopy: {
        // The block arrives with the source's payload, which is replaced by a new note. Clearing
        // the flag marks the copy as owner of that note, so that disposing of one value leaves the
        // other's alone.
        auto* v = static_cast<TSimpleValue*>(block);
        const auto* source = reinterpret_cast<const TNoteAlert*>(v->payload);
        v->payload = source ? reinterpret_cast<uintptr_t>(new TNoteAlert(*source)) : 0;
        v->flags &= ~kValueDataNotOwned;
        return kManagerHandled;
    }
    case kOpCompare:
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        if (b->first->typeId != kNoteAlertValueType || b->second->typeId != kNoteAlertValueType)
            return kManagerNotHandled;
        // Equality is that of the pointer: a note and its deep copy compare as different, and
        // "greater" here stands for any difference, not for an order.
        const bool same = b->first->payload == b->second->payload;
        return CompareAnswer(operation, b, same ? kCompareEqual : kCompareGreater);
    }
    default:
        if (IsStoredFormOperation(operation)) return kManagerNotHandled;
        return DefaultLargeTypeManager(operation, block);
    }
}

const TTypeRegistrator sNoteAlertType(kNoteAlertValueType, &NoteAlertTypeManager);

} // namespace

// Zeroed counters mark every pair as free; having them at all is what lets CountNote record.
TNoteAlert::TNoteAlert(const TNoteCountRecord& record)
    : summaryList(record.list), summaryNumber(record.number), summaryDomain(record.domain),
      counters(new int32_t[2 * kNoteCounterPairs]()) {}

TNoteAlert::TNoteAlert(const TNoteAlert& other)
    : text(other.text), alertTemplate(other.alertTemplate), summaryList(other.summaryList),
      summaryNumber(other.summaryNumber), summaryDomain(other.summaryDomain) {
    if (other.counters) {
        counters = new int32_t[2 * kNoteCounterPairs];
        std::memcpy(counters, other.counters, kCounterBytes);
    }
}

TNoteAlert& TNoteAlert::operator=(const TNoteAlert& other) {
    if (this == &other) return *this;
    // Allocating first leaves the old counters in place if memory runs out; deleting them earlier
    // would leave the destructor a dangling pointer.
    int32_t* copy = nullptr;
    if (other.counters) {
        copy = new int32_t[2 * kNoteCounterPairs];
        std::memcpy(copy, other.counters, kCounterBytes);
    }
    delete[] counters;
    counters = copy;
    text = other.text;
    alertTemplate = other.alertTemplate;
    summaryList = other.summaryList;
    summaryNumber = other.summaryNumber;
    summaryDomain = other.summaryDomain;
    return *this;
}

TNoteAlert::~TNoteAlert() {
    delete[] counters;
}

void TNoteAlert::SetNoteAction(int16_t list, int32_t number, CDomain* domain) {
    summaryList = list;
    summaryNumber = number;
    summaryDomain = domain;
    if (!counters) counters = new int32_t[2 * kNoteCounterPairs]();
}

// Only codes below zero are counted. A code goes to its own pair or the first free one, so pairs
// fill from the front: -5, -7, -5, each with count 1, give (-5, 2) and (-7, 1). Codes that find no
// place share the last pair, which sums their counts and keeps the code seen last.
void TNoteAlert::CountNote(int32_t code, int32_t count) {
    if (code >= 0 || !counters) return;
    int pair = kNoteCounterPairs - 1;
    for (int i = 0; i < kNoteCounterPairs - 1; ++i) {
        if (counters[2 * i] == code || counters[2 * i] >= 0) {
            pair = i;
            break;
        }
    }
    counters[2 * pair] = code;
    counters[2 * pair + 1] += count;
}

void TNoteAlert::PostNote(const CStr* note, uint16_t flags) {
    if (note) PostNote(note->ToUTF16(), flags);
}

// One unit of `levels` is added for each note that is not null, even when the limit keeps its text
// out.
void TNoteAlert::PostNote(const CStr* note, uint16_t flags, int8_t level) {
    if (!note) return;
    levels += char16_t(level);
    PostNote(note->ToUTF16(), flags);
}

// The limit is tested before adding, so a text just below it takes the whole note and may end
// beyond it. Later notes are replaced by one closing line, not repeated while the text already
// ends with it; if that string is missing, nothing is added.
void TNoteAlert::PostNote(const std::u16string& note, uint16_t flags) {
    if (flags & kNoteLarge && alertTemplate == kNoteAlertTemplate)
        alertTemplate = kNoteAlertLargeTemplate;
    if (text.empty()) {
        text = note;
    } else if (text.size() < kNoteTextLimit) {
        text += u'\r';
        text += note;
    } else {
        const std::u16string more = ListString(kStrListProgram, kStrNotesLeftOut, nullptr);
        const bool there = text.size() >= more.size() &&
                           text.compare(text.size() - more.size(), more.size(), more) == 0;
        if (!there) text += more;
    }
}

// Returns a new string for the caller to release, or null when there is nothing to say. Counts add
// a total, a line for each code of sufficient level, and one for the shared last pair. With -5
// counted three times and -7 twice, the total is 5, and the line for -5 gets ^0 = 3, ^1 = 2 (pairs
// in use) and ^2 = 0xFFFFFFFB.
CStr* TNoteAlert::NoteText() {
    int64_t sum = 0;
    int used = 0;
    if (counters) {
        for (; used < kNoteCounterPairs && counters[2 * used + 1] != 0; ++used)
            sum += counters[2 * used + 1];
    }
    if (sum != 0) {
        // Kept so that the summary can be undone: whether any count is important is known only
        // after the lines are built.
        const std::u16string before = text;
        const uint32_t templateBefore = alertTemplate;
        std::u16string summary = ListString(summaryList, summaryNumber, summaryDomain);
        if (summary.empty()) summary = ListString(kStrListProgram, kStrNoteSummary, nullptr);
        const std::u16string total = Decimal(sum);
        PostNote(Filled(summary, &total, 1), 0);
        bool important = false;
        for (int i = 0; i < kNoteCounterPairs - 1; ++i) {
            if (counters[2 * i + 1] == 0) continue;
            int8_t level = 0;
            CStr* countText = LookupNoteCountText(counters[2 * i], &level);
            const std::u16string line = countText ? countText->ToUTF16() : std::u16string();
            if (countText) countText->Release();
            if (line.empty() || level <= kNoteCountShown) continue;
            const std::u16string values[] = {Decimal(counters[2 * i + 1]), Decimal(used),
                                             Hex(counters[2 * i])};
            PostNote(Filled(line, values, 3), 0);
            if (level > kNoteCountImportant) important = true;
        }
        // This pair may mix several codes, so it gets a general wording instead of a lookup, and
        // it never makes the summary important by itself.
        if (const int last = kNoteCounterPairs - 1; counters[2 * last + 1] != 0) {
            const std::u16string values[] = {Decimal(counters[2 * last + 1]), Decimal(used),
                                             Hex(counters[2 * last])};
            PostNote(Filled(ListString(kStrListProgram, kStrNoteOtherCodes, nullptr), values, 3),
                     0);
        }
        // Counters of nothing important say nothing.
        if (!important) {
            text = before;
            alertTemplate = templateBefore;
        }
    }
    return text.empty() ? nullptr : NewStr(text);
}

// The exact code is tried first, then the key of its family, under which CountTexts files codes of
// the first three kinds. A code found under neither gets the fallback text and level.
CStr* TNoteAlert::LookupNoteCountText(int32_t code, int8_t* level) {
    const auto& texts = CountTexts();
    auto at = texts.find(static_cast<uint32_t>(code));
    if (at == texts.end()) at = texts.find(IdFamilyKey(static_cast<uint32_t>(code)));
    if (at != texts.end()) {
        if (level) *level = at->second.level;
        return NewStr(at->second.text);
    }
    if (level) *level = kNoteCountFallbackLevel;
    return NewStr(ListString(kStrListProgram, kStrNoteCountFallback, nullptr));
}

// The next lookup reads the resources again.
void TNoteAlert::ForgetNoteCountTexts() {
    delete sCountTexts;
    sCountTexts = nullptr;
}

void TNoteAlert::ShowAlert() {
    CApplication* application = gApplication;
    if (!application) return;
    CThread* thread = gLoom ? gLoom->ThisThread() : nullptr;
    CMsgDispatcher* dispatcher = application->MsgDispatcher();
    if (thread && !thread->IsA(kCUIThreadClassTag) && dispatcher) {
        // A rough test: counters send the note on even when all are zero, and NoteText decides at
        // the other end.
        if (!counters && text.empty()) return;
        TValue note;
        // The message gets its own copy, as this note may be gone before the handler runs.
        note.Set(kNoteAlertValueType, reinterpret_cast<uintptr_t>(new TNoteAlert(*this)));
        auto* message = new TMessage(kMsgShowNoteAlert, application);
        try {
            message->AddElement(kElemNote, &note, true);
            dispatcher->PostMessage(message, application, nullptr, 0);
        } catch (...) {
            message->Release();
            throw;
        }
        message->Release();
        return;
    }
    // Only this direct path drops a CException; one thrown while posting reaches the caller.
    try {
        CStr* shown = NoteText();
        if (!shown) return;
        uint32_t templateId = alertTemplate;
        // Measured in UTF-16 units on the finished text, summary lines included; a template other
        // than the normal one is left as it is.
        if (shown->ToUTF16().size() > kNoteLargeTextLength && templateId == kNoteAlertTemplate)
            templateId = kNoteAlertLargeTemplate;
        try {
            application->PoseAlert(templateId, shown, application, false);
        } catch (...) {
            shown->Release();
            throw;
        }
        shown->Release();
    } catch (CException* e) {
        e->Release(); // a note that cannot be shown is dropped
    }
}
