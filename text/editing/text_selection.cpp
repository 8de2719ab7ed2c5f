/*
 * Keeps the records of a text selection, pairs of text pointers with affinities and a direction,
 * and the style that the next typing takes. New records come in through InsertSelection and
 * ReplaceSelection, which flush pending typing, order the ends, clamp them into the part and set
 * their stick flags before storing. RemoveSelection disposes a record's pointers, while
 * DropUnsoundRecords and ForgetRecords leave them to other holders. After a change UpdateSelection
 * works out the start run, the typing style and whether paragraph styles are mixed. Stored records
 * are turned into native byte order when they are read.
 */
#include "text/editing/text_selection.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "text/editing/text_sel_list.h"
#include "text/encodings/script_manager.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

TClass CMivoWordSelection::sClass(kCMivoWordSelectionClassTag, kCFixedListClassTag, 0,
                                  &CMivoWordSelection::RegisterClass);

namespace {

constexpr uint32_t kFieldWordSelOwner = 0x15F1015;
constexpr uint32_t kFieldWordSelTypingStyle = 0x15F1025;
constexpr uint32_t kFieldWordSelStartRun = 0x15F1035;
constexpr uint32_t kFieldWordSelMixed = 0x15F1045;
constexpr uint32_t kTypeTextSelListRef = 0x15E2A52;
constexpr uint32_t kTypeSenderObject = 0x3C052;
constexpr uint32_t kTypeNoticeCode = 0x3E800;

// The selection record: the range and its four bytes more.
void RegisterTextSelectionRecord();
TStruct sTextSelectionRecord(kRecordTypeTextSelection, kRecordTypeSimpleTextSelection, 0,
                             &RegisterTextSelectionRecord);

void RegisterTextSelectionRecord() {
    // The fields of the range come with the parent record type, so just the four bytes that follow
    // it are added here.
    const int32_t c =
        gClassList->RegisterClass(&sTextSelectionRecord, 0, kTextSelectionBytes, nullptr);
    gClassList->AddField(c, 0x15E1015, kTypeInt8, 0, offsetof(TTextSelection, startAffinity));
    gClassList->AddField(c, 0x15E1025, kTypeInt8, 0, offsetof(TTextSelection, endAffinity));
    gClassList->AddField(c, 0x15E1035, kTypeBoolean, 0, offsetof(TTextSelection, backwards));
    gClassList->AddField(c, 0x15E1045, kTypeBoolean, 0, offsetof(TTextSelection, lastFlag));
}

// With hiLo the highest byte goes first: 0x01020304 is written as 01 02 03 04, otherwise as 04 03
// 02 01. Shifting the value makes the result the same on any machine.
void Store32(int32_t value, uint8_t* out, bool hiLo) {
    const auto v = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k)
        out[hiLo ? 3 - k : k] = static_cast<uint8_t>(v >> (8 * k));
}

int32_t Load32(const uint8_t* bytes, bool hiLo) {
    // Collected in an unsigned value, so that a top byte of 0x80 or more can be shifted into place
    // without overflowing a signed integer.
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v |= static_cast<uint32_t>(bytes[hiLo ? 3 - k : k]) << (8 * k);
    return static_cast<int32_t>(v);
}

// Gives a copy, so the caller does not depend on the handle's memory afterwards. The handle has to
// hold at least a whole record.
TTextSelection RecordOf(const THandle* handle) {
    TTextSelection record;
    std::memcpy(&record, handle->Lock(), sizeof record);
    return record;
}

// CaretStyle asks this about the character before the caret: after one of these the caret keeps
// the run it stands in and does not take the style from before the break.
bool IsLinePoint(char16_t c) {
    return c == 11 || c == 13 || c == 0xE834 || c == 0xE835;
}

// Digits count as letters.
int32_t CharClass(char16_t c) {
    const int32_t type = CScriptManager::CharType(c);
    return type == 5 ? 4 : type;
}

// Gives 0 for a position outside the text, so CaretStyle may ask for the character before position
// 0 or the one at the end of the text without testing first.
char16_t CharAt(CTextBlockList* blocks, int32_t position) {
    if (position < 0 || position >= blocks->TextLength()) return 0;
    CUniBlock* block = nullptr;
    const int32_t offset = blocks->LocatePosition(&block, position);
    if (!block) return 0;
    const std::u16string chars = block->Chars();
    return offset >= 0 && offset < static_cast<int32_t>(chars.size()) ? chars[offset] : 0;
}

// A null style gives 0, the index that stands for no style throughout this class.
int16_t StyleIndexOf(const CStyle* style) {
    return style ? static_cast<int16_t>(style->Index()) : 0;
}

uintptr_t WordSelChangedHandler(CObject* self, uintptr_t sender, uintptr_t notice) {
    // The status passes through uint32_t so that a negative one is not sign-extended in a 64-bit
    // result: -1 comes out as 0xFFFFFFFF.
    return static_cast<uint32_t>(static_cast<CMivoWordSelection*>(self)->ChangeNotice(
        reinterpret_cast<CObject*>(sender), static_cast<uint32_t>(notice)));
}

} // namespace

// ---- stored bytes ----

void StoreSimpleSelection(const TSimpleTextSelection& range, uint8_t* out, bool hiLo) {
    // The layout is start in bytes 0 to 3, end in 4 to 7, then one byte each for kind and
    // kindExtra. LoadSimpleSelection and TurnTextSelections depend on the same offsets.
    Store32(range.start, out, hiLo);
    Store32(range.end, out + 4, hiLo);
    out[8] = static_cast<uint8_t>(range.kind);
    out[9] = static_cast<uint8_t>(range.kindExtra);
}

TSimpleTextSelection LoadSimpleSelection(const uint8_t* bytes, bool hiLo) {
    TSimpleTextSelection range;
    range.start = Load32(bytes, hiLo);
    range.end = Load32(bytes + 4, hiLo);
    range.kind = static_cast<int8_t>(bytes[8]);
    range.kindExtra = static_cast<int8_t>(bytes[9]);
    return range;
}

void StoreTextSelection(const TTextSelection& record, uint8_t* out, bool hiLo) {
    StoreSimpleSelection(record.range, out, hiLo);
    // Bytes 10 to 13 follow the ten of the range; being single bytes, they do not depend on hiLo.
    out[10] = static_cast<uint8_t>(record.startAffinity);
    out[11] = static_cast<uint8_t>(record.endAffinity);
    out[12] = record.backwards ? 1 : 0;
    out[13] = record.lastFlag ? 1 : 0;
}

TTextSelection LoadTextSelection(const uint8_t* bytes, bool hiLo) {
    TTextSelection record;
    record.range = LoadSimpleSelection(bytes, hiLo);
    record.startAffinity = static_cast<int8_t>(bytes[10]);
    record.endAffinity = static_cast<int8_t>(bytes[11]);
    // Any value but 0 reads as true, although the store writes just 0 or 1.
    record.backwards = bytes[12] != 0;
    record.lastFlag = bytes[13] != 0;
    return record;
}

// Reverses the two 4-byte numbers of each record in place and leaves the single bytes alone.
// Running it twice restores the input, so it must be applied exactly once to foreign data.
void TurnTextSelections(uint8_t* bytes, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* r = bytes + static_cast<ptrdiff_t>(i) * kTextSelectionBytes;
        std::reverse(r, r + 4);
        std::reverse(r + 4, r + 8);
    }
}

void OrderTextSelection(CTPList* tps, TTextSelection* record) {
    // A result of 4 means that the first pointer lies behind the second; records already in order
    // are left as they are.
    if (!tps || !record || tps->CompareTPs(record->range.start, record->range.end) != 4) return;
    const int32_t start = record->range.start;
    record->range.start = record->range.end;
    record->range.end = start;
    const int8_t side = record->startAffinity;
    record->startAffinity = record->endAffinity;
    record->endAffinity = side;
    // Turning the direction over keeps the moving end the same. A forward record with its start at
    // 9 and its end at 4 becomes 4 to 9 backwards, and the moving end is still at 4.
    record->backwards = !record->backwards;
}

// ---- the list ----

void CMivoWordSelection::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CMivoWordSelection),
                                                &CMivoWordSelection::Make);
    // The owner is a pointer back to the selection, registered as not owned and uncounted so that
    // the list does not keep its own selection alive. textStyles is not registered at all, which
    // is why FlattenExtra fetches it again after a read.
    gClassList->AddField(c, kFieldWordSelOwner, kTypeTextSelListRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CMivoWordSelection, owner));
    gClassList->MarkFieldUncounted(kFieldWordSelOwner);
    gClassList->AddField(c, kFieldWordSelTypingStyle, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CMivoWordSelection, typingStyle));
    gClassList->AddField(c, kFieldWordSelStartRun, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CMivoWordSelection, startRun));
    gClassList->AddField(c, kFieldWordSelMixed, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CMivoWordSelection, mixedParaStyles));
    const int32_t changed = RegisterMethod(&sClass, kMsgChanged, &WordSelChangedHandler);
    // The sender is required, while the notice code may be left out of the message.
    AddParameter(&sClass, changed, kParamSender, kTypeSenderObject, 0, sizeof(void*), 0);
    AddParameter(&sClass, changed, kElemDirectObject, kTypeNoticeCode, kParamOptional, 4, 0);
}

CObject* CMivoWordSelection::Make(const RItem& item, TClassInstanceSize size) {
    return new CMivoWordSelection(item, size);
}

CMivoWordSelection::CMivoWordSelection(CTextSelList* selection, CTextStyles* styles)
    : CFixedList(selection, kTextSelectionBytes, 0, 0, 0, kRecordTypeTextSelection),
      owner(selection), textStyles(styles) {
    EnableSorting(false);
}

// Used by Make. textStyles is not set from the item here; it comes from RefetchTextStyles once the
// owner can be reached.
CMivoWordSelection::CMivoWordSelection(const RItem& item, TClassInstanceSize size)
    : CFixedList(item, size) {}

CMivoWordSelection::~CMivoWordSelection() {
    // Gives back the use that SetTypingStyle took for the current typing style; index 0 had none
    // to give back.
    if (textStyles && typingStyle > 0) textStyles->DeleteAt(typingStyle);
}

ITextContents* CMivoWordSelection::Text() const {
    return owner ? owner->Text() : nullptr;
}

// Has to run again whenever the owner's text may be another one; without a text the pointer
// becomes null and the style methods do nothing.
void CMivoWordSelection::RefetchTextStyles() {
    const ITextContents* text = Text();
    textStyles = text ? text->TextStyles() : nullptr;
}

CTPList* CMivoWordSelection::TPs() const {
    const ITextContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    return blocks ? blocks->TPList() : nullptr;
}

// Sets the result to 1 for equal, 2 for before and 4 for after, the same codes that CompareTPs
// gives. A missing handle counts as equal.
void CMivoWordSelection::Compare(TListCompareFilterData* d) {
    if (!d->first.handle || !d->second.handle) {
        d->result = 1;
        return;
    }
    const TTextSelection a = RecordOf(d->first.handle);
    const TTextSelection b = RecordOf(d->second.handle);
    CTPList* tps = TPs();
    if (!tps) {
        // Without a pointer list the positions are unknown, so the pointer numbers themselves are
        // compared: 3 against 8 gives 2.
        d->result = a.range.start == b.range.start ? 1 : a.range.start < b.range.start ? 2 : 4;
        return;
    }
    int32_t r = tps->CompareTPs(a.range.start, b.range.start);
    // Records that start at the same place are ordered by their ends.
    if (r == 1) r = tps->CompareTPs(a.range.end, b.range.end);
    // A comparison that gives 0 is turned into equal, so the list gets one of its three codes.
    d->result = static_cast<uint16_t>(r ? r : 1);
}

// Indexes start at 1. One out of range gives a default record instead of an error, so callers that
// need a real record have to check Count() themselves.
TTextSelection CMivoWordSelection::RecordAt(int32_t index) {
    TTextSelection record;
    if (index >= 1 && index <= Count()) GetAt(index, &record);
    return record;
}

// Succeeds for exactly one record; otherwise it returns false and leaves both outputs untouched.
bool CMivoWordSelection::SingleSelection(TTextSelection* out, bool* caret) {
    if (Count() != 1) return false;
    const TTextSelection record = RecordAt(1);
    if (out) *out = record;
    if (caret) {
        // A caret is judged by position, because its two ends are usually different pointers at
        // the same place. The pointer numbers are compared just when there is no pointer list.
        CTPList* tps = TPs();
        *caret = tps ? tps->CompareTPs(record.range.start, record.range.end) == 1
                     : record.range.start == record.range.end;
    }
    return true;
}

bool CMivoWordSelection::IsSelectionValid(const TTextSelection* given, bool anyAffinity) {
    TTextSelection local;
    bool caret = false;
    if (!SingleSelection(&local, &caret)) return false;
    // A record passed in supplies the affinities alone; whether this is a caret was already
    // decided from the list's own record.
    const TTextSelection& record = given ? *given : local;
    return caret && (anyAffinity || record.startAffinity == record.endAffinity);
}

// True for one record that is not a caret in the sense of IsSelectionValid. With anyAffinity
// false, a caret whose two affinities differ therefore counts as a range.
bool CMivoWordSelection::IsSingleRange(TTextSelection* record, bool anyAffinity) {
    if (Count() != 1) return false;
    if (record) *record = RecordAt(1);
    return !IsSelectionValid(record, anyAffinity);
}

// At a caret both ends take kTPAfter, so they stay together when text goes in there. For a range
// the end takes it and the start has it cleared, which is why the record must be ordered before
// this runs.
void CMivoWordSelection::SetStickyFlags(TTextSelection* record) {
    CTPList* tps = TPs();
    if (!tps) return;
    const bool caret = tps->CompareTPs(record->range.start, record->range.end) == 1;
    tps->SetTPFlags(record->range.start, caret ? kTPAfter : 0, kTPAfter);
    tps->SetTPFlags(record->range.end, kTPAfter, kTPAfter);
}

void CMivoWordSelection::ClampIntoPart(TTextSelection* record) {
    const ITextContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks || !owner) return;
    const TTextRange limit = owner->CoverableRange();
    // A limit without both pointers means that there is none, and the record stays as it is.
    if (limit.start == 0 || limit.end == 0) return;
    blocks->ClampTPInto(limit, record->range.start);
    blocks->ClampTPInto(limit, record->range.end);
}

int32_t CMivoWordSelection::InsertSelection(const TTextSelection& given) {
    // Pending typing goes into the text first, since it can move the places that the new record is
    // compared with.
    if (owner) owner->FlushTyping();
    TTextSelection record = given;
    OrderTextSelection(TPs(), &record);
    ClampIntoPart(&record);
    SetStickyFlags(&record);
    return InsertInOrder(&record);
}

void CMivoWordSelection::ReplaceSelection(int32_t index, const TTextSelection& given,
                                          bool freeOld) {
    // A bad index throws here, while RemoveSelection quietly ignores one.
    if (index < 1 || index > Count()) ThrowError(kStatusBadListIndex);
    if (owner) owner->FlushTyping();
    TTextSelection record = given;
    CTPList* tps = TPs();
    OrderTextSelection(tps, &record);
    if (freeOld) {
        // Frees just those old pointers that the new record does not use again. Replacing 21/22 by
        // 21/30 disposes 22 and keeps 21; disposing both would leave the new record with a dead
        // start.
        const TTextSelection old = RecordAt(index);
        for (int32_t p : {old.range.start, old.range.end})
            if (p != record.range.start && p != record.range.end && tps && tps->IsLiveTP(p))
                tps->DisposeTP(p);
    }
    ClampIntoPart(&record);
    SetStickyFlags(&record);
    ReplaceAt(index, &record);
    ClearChangedFlag();
    // A token the owner keeps for the selection would still name the old range.
    if (owner) owner->ForgetSelectionToken();
}

// Disposes the record's pointers along with it, so nobody else may still be using them; a holder
// that shares them needs ForgetRecords instead. Pointers that are no longer live are skipped.
void CMivoWordSelection::RemoveSelection(int32_t index) {
    if (index < 1 || index > Count()) return;
    if (owner) owner->FlushTyping();
    const TTextSelection record = RecordAt(index);
    CTPList* tps = TPs();
    for (int32_t p : {record.range.start, record.range.end})
        if (tps && tps->IsLiveTP(p)) tps->DisposeTP(p);
    DeleteAt(index);
}

void CMivoWordSelection::RemoveAll() {
    // The order no longer matters for a list that is being emptied, so its sort flags are dropped
    // before the records go.
    if (ListFlags() & kListKeepSorted)
        ClearListFlags(kListKeepSorted | kListBinarySearch | kListOrderSettled);
    // Gives back the typing style's use before the records are removed.
    SetTypingStyle(0);
    while (Count() > 0)
        RemoveSelection(Count());
}

// Changes the typing style together with the use counted for it, and returns whether the index
// really changed.
bool CMivoWordSelection::SetTypingStyle(int16_t index) {
    if (index == typingStyle) return false;
    // Typing still waiting belongs to the old style and must reach the text before the index
    // changes.
    if (owner) owner->FlushTyping();
    const int16_t old = typingStyle;
    typingStyle = index;
    if (typingStyle != 0 && textStyles) {
        CStyle* style = textStyles->StyleAt(typingStyle, 0);
        // A paragraph style is replaced by its character style, since typing takes character
        // styles.
        if (style && style->IsA(kCParaStyleClassTag))
            typingStyle = StyleIndexOf(static_cast<CParaStyle*>(style)->CharStyleCache());
        if (typingStyle > 0) textStyles->UseFreeAt(typingStyle, true);
    }
    // The old use is given up after the new one is taken. If 7 is in use and paragraph style 12
    // with character style 7 is given, 7 gains a use and loses one; the other order could delete
    // it in between. The result is then false.
    if (old > 0 && textStyles) textStyles->DeleteAt(old);
    // A paragraph style whose character style is the one in use changes nothing.
    return typingStyle != old;
}

// Chooses the style for typing at the start of the record from the run found there and the
// characters on either side. It gives 0 when no style can be found.
int16_t CMivoWordSelection::CaretStyle(const TTextSelection& record, int32_t run, bool atRunStart) {
    const ITextContents* text = Text();
    CStyleRunsList* runs = text ? text->StyleRuns() : nullptr;
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!runs || !blocks) return 0;
    const int32_t at = blocks->PosOfTP(record.range.start);
    const char16_t c1 = CharAt(blocks, at - 1);
    const char16_t c2 = CharAt(blocks, at);
    // There is a choice just where the caret stands between two runs and not right after a line
    // break; elsewhere the run found is used.
    if (at > 0 && !IsLinePoint(c1) && atRunStart && run > 1) {
        // Typing at the start of a word takes the word's style, elsewhere the style of the
        // character before the caret.
        const int32_t k1 = CharClass(c1);
        const int32_t k2 = CharClass(c2);
        // Between a space and a word the word's run is kept; between a word and a space, or inside
        // a word, the run before the caret is taken. A footnote reference does not count as the
        // start of a word.
        const bool wordStart = c2 != kFootnoteReferenceChar && k1 != k2 && k2 >= 4 && k1 != 4;
        if (!wordStart) --run;
    }
    if (run >= 1) return StyleIndexOf(runs->RunCharStyle(run));
    // No run was found: the first paragraph style serves, and failing that the default paragraph
    // style.
    CParaStyle* para = runs->Runs() > 0 ? runs->ParaStyleAt(1) : nullptr;
    if (!para && textStyles) {
        CStyle* d = textStyles->DefaultSheet(kCParaStyleClassTag);
        para = d && d->IsA(kCParaStyleClassTag) ? static_cast<CParaStyle*>(d) : nullptr;
    }
    return para ? StyleIndexOf(para->CharStyleCache()) : 0;
}

// Brings startRun, the typing style and the mixed mark into line with a record, and returns
// whether any of them changed. A record passed in is used instead of the list's own.
bool CMivoWordSelection::UpdateSelection(const TTextSelection* given) {
    TTextSelection record;
    bool multiple = false;
    if (given)
        record = *given;
    else if (!SingleSelection(&record, nullptr))
        multiple = true;
    const ITextContents* text = Text();
    CStyleRunsList* runs = text ? text->StyleRuns() : nullptr;
    CTPList* tps = TPs();
    if (!runs || !tps) multiple = true;
    if (multiple) {
        const bool runChanged = startRun != 0;
        startRun = 0;
        // SetTypingStyle stands first so that it is called even when runChanged is already true.
        return SetTypingStyle(0) || runChanged;
    }
    TFoundRun found;
    const bool atRunStart = runs->FindRun(record.range.start, &found);
    const bool caret = tps->CompareTPs(record.range.start, record.range.end) == 1;
    // A plain range in the list has no typing style of its own and gets 0; a range passed in is
    // treated like a caret at its start.
    const int16_t style = caret || given ? CaretStyle(record, found.run, atRunStart) : 0;
    const bool runChanged = startRun != found.paraRun;
    startRun = static_cast<int16_t>(found.paraRun);
    const bool styleChanged = SetTypingStyle(style);
    // The paragraph styles of the runs after the start run up to the end's run.
    bool mixed = false;
    if (!caret && runs->Runs() > 0) {
        TFoundRun endRun;
        // An end that stands exactly at the start of a run does not include that run: found at the
        // start of run 5, the last one looked at is 4.
        int32_t last = runs->FindRun(record.range.end, &endRun) ? endRun.run - 1 : endRun.run;
        const CStyle* first = startRun > 0 ? runs->RunStyle(startRun) : nullptr;
        for (int32_t i = std::max<int32_t>(startRun + 1, 1); i <= last && !mixed; ++i)
            if (runs->IsParaRun(i) && runs->RunStyle(i) != first) mixed = true;
    }
    const bool mixedChanged = mixed != mixedParaStyles;
    mixedParaStyles = mixed;
    return styleChanged || runChanged || mixedChanged;
}

int32_t CMivoWordSelection::SetTypingStyleProperty(uint32_t tag, const TValue* value) {
    // Without a typing style there is nothing to change; UpdateTypingStyleIfUnset can set one
    // first.
    if (typingStyle <= 0 || !textStyles) return 0;
    // The selection's own use moves to the variant.
    return textStyles->SetDirectProperty(&typingStyle, tag, value, 0);
}

CCharStyle* CMivoWordSelection::TypingCharStyle() {
    if (typingStyle == 0 || !textStyles) return nullptr;
    CStyle* style = textStyles->TextStyleAt(typingStyle, kCCharStyleClassTag);
    return style && style->IsA(kCCharStyleClassTag) ? static_cast<CCharStyle*>(style) : nullptr;
}

void CMivoWordSelection::UpdateTypingStyleIfUnset() {
    // An input-method composition gives its own range once compositions are made.
    if (typingStyle == 0) UpdateSelection(nullptr);
}

int32_t CMivoWordSelection::ChangeNotice(CObject* changed, uint32_t notice) {
    if (notice != kNoticeDeleted) return kStatusNotHandled;
    // When the text itself is deleted, the owner lets go of everything that belongs to it. For any
    // other deleted sender just the index is cleared, and no use is given back.
    if (owner && changed && owner->Text() &&
        dynamic_cast<ITextContents*>(changed) == owner->Text()) {
        owner->TextGone();
    } else {
        typingStyle = 0;
    }
    return 0;
}

// Removes records whose pointers are dead, shared or in the wrong order and returns how many went.
// The taken list must be sorted, because it is searched by halves.
int32_t CMivoWordSelection::DropUnsoundRecords(const std::vector<int32_t>& taken) {
    CTPList* tps = TPs();
    // Each pointer has one holder: a record that shares one with another record, the part
    // range or another holder of the text would free it for the other.
    const auto isTaken = [&taken](int32_t p) {
        return std::binary_search(taken.begin(), taken.end(), p);
    };
    std::unordered_map<int32_t, int32_t> uses;
    for (int32_t i = 1; i <= Count(); ++i) {
        const TTextSelection r = RecordAt(i);
        ++uses[r.range.start];
        ++uses[r.range.end];
    }
    if (owner)
        for (int32_t p : {owner->PartRange().start, owner->PartRange().end})
            if (p != 0) ++uses[p];
    int32_t dropped = 0;
    // Runs from the last record to the first, so that deleting one does not shift those still to
    // be checked.
    for (int32_t i = Count(); i >= 1; --i) {
        const TTextSelection r = RecordAt(i);
        const bool live = tps && tps->IsLiveTP(r.range.start) && tps->IsLiveTP(r.range.end);
        // The counts are not lowered as records go. With records 11/12 and 12/13, pointer 12 is
        // counted twice, so both records are dropped, not just one of them.
        const bool shared = r.range.start == r.range.end || uses[r.range.start] > 1 ||
                            uses[r.range.end] > 1 || isTaken(r.range.start) || isTaken(r.range.end);
        if (live && !shared && tps->CompareTPs(r.range.start, r.range.end) != 4) continue;
        // Its pointers may be some other holder's: they stay.
        DeleteAt(i);
        ++dropped;
    }
    return dropped;
}

// Empties the list without disposing pointers or flushing typing, unlike RemoveAll; for use when
// the pointers belong to someone else or are already gone.
void CMivoWordSelection::ForgetRecords() {
    while (Count() > 0)
        DeleteAt(Count());
}

void CMivoWordSelection::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenReadExtra && !dataItem.IsEmpty()) {
        Sorvex::IItemRecord* stored = dataItem.Record();
        // The bytes are about to be turned at fixed record offsets, so another element size is
        // refused before anything is touched.
        if (elementSize != kTextSelectionBytes) ThrowError(kStatusBadCluster);
        if (!stored->IsNativeOrder()) {
            // Counts whole records; leftover bytes at the end are neither read nor turned.
            const int32_t n = static_cast<int32_t>(dataItem.Size() / kTextSelectionBytes);
            std::vector<uint8_t> bytes(static_cast<size_t>(n) * kTextSelectionBytes);
            if (n > 0) stored->Read(0, bytes.data(), static_cast<int32_t>(bytes.size()));
            TurnTextSelections(bytes.data(), n);
            if (n > 0) stored->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
            // The item is marked as native once it has been turned; otherwise a later read would
            // turn the bytes back again.
            stored->SetByteOrder(false);
        }
    }
    // The base class runs after the turning, so it sees the records in native order.
    CFixedList::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) RefetchTextStyles();
}

// ---- iterator ----

bool TTextSelListIter::NextSelection(TTextSelection* out) {
    int32_t index = 0;
    auto* list = static_cast<CMivoWordSelection*>(List());
    if (list && PlusPlus(&index)) {
        if (out) *out = list->RecordAt(index);
        return true;
    }
    // At the end the output is set to a default record, so it does not keep the last one found.
    if (out) *out = TTextSelection();
    return false;
}
