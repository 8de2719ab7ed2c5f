/*
 * Builds a text selection, reads and stores it, and keeps its records in order, while key handling
 * and typing work on the result. Positions are pointers held in the text's CTPList: the selection
 * has its own pairs in partRange, recordRange and linkEndRange, and wordSelection holds the list
 * of selected records. A selection read from storage goes through FlattenExtra to
 * CheckStoredRecords, at once or later, before its pointers count as its own. Detach must run
 * while the text can still be reached, because that is where the pointers are freed.
 */
#include "text/editing/text_sel_list.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "core/kernel/token.h"
#include "core/lists/object_list.h"
#include "core/persistence/cluster.h"
#include "runtime/application/selections/selection.h"
#include "runtime/hooks/selection_export.h"
#include "storage/item_addresses/generic_addrs.h"
#include "text/editing/word_im_client.h"
#include "text/engine/text_block_list.h"
#include "text/engine/text_contents.h"
#include "text/engine/tp_list.h"

#include <algorithm>
#include <cstddef>
#include <utility>

TClass CTextSelList::sClass(kCTextSelListClassTag, kCMivoSelClassTag, 0,
                            &CTextSelList::RegisterClass);

namespace {

constexpr uint32_t kFieldSelRecords = 0x15E2815;
constexpr uint32_t kFieldSelPartRange = 0x15E2825;
constexpr uint32_t kFieldSelReflow = 0x15E2835;
constexpr uint32_t kFieldSelInsertRefused = 0x15E2845;
constexpr uint32_t kTypeWordSelectionRef = 0x15F1052;
constexpr uint32_t kTypeTextReflowRef = 0x15E8852;
constexpr uint32_t kTypeSenderObject = 0x3C052;
constexpr uint32_t kTypeNoticeCode = 0x3E800;

uintptr_t HiliteHandler(CObject* self, uintptr_t mode) {
    return static_cast<uint32_t>(
        static_cast<CTextSelList*>(self)->DoHilite(static_cast<uint16_t>(mode)));
}

uintptr_t TypingMessageHandler(CObject* self, TMessage* message) {
    auto* selection = static_cast<CTextSelList*>(self);
    // The low four bits are dropped on both sides of each comparison, so tags that differ only
    // there reach the same method: 0x7D134 and 0x7D135 would both compare as 0x7D130. The method
    // still gets the whole message and can tell the forms apart.
    const uint32_t tag = message->MessageTag() & ~0xFu;
    int32_t answer = kStatusNotHandled;
    if (tag == (kMsgTransposeChars & ~0xFu))
        answer = selection->TransposeChars(message);
    else if (tag == (kMsgUseQuickTyper & ~0xFu))
        answer = selection->UseQuickTyperMessage(message);
    else
        answer = selection->InsertSpecialChar(message);
    // Going through uint32_t keeps a negative status from being sign-extended where uintptr_t has
    // 64 bits: -1 is passed on as 0xFFFFFFFF, with the upper half zero.
    return static_cast<uint32_t>(answer);
}

// Save from the File menu exports the whole text the selection is in, through the translator
// registry's export; asked, it answers whether a format takes that text, as the export looks.
uintptr_t ExportTextHandler(CObject* self, TMessage* message) {
    CMivoComponent* text = static_cast<CTextSelList*>(self)->Component();
    // Without a text a query gets a status as its answer, while a real export throws, so merely
    // asking never raises an error here.
    if (!text) {
        if (message->IsQuery()) return static_cast<uint32_t>(kStatusNotAvailable);
        ThrowError(kStatusMissing);
    }
    TToken whole(text, nullptr);
    return static_cast<uint32_t>(AnswerOrExportSelection(&whole, self, message));
}

uintptr_t TextChangedHandler(CObject* self, uintptr_t sender, uintptr_t notice) {
    return static_cast<uint32_t>(static_cast<CTextSelList*>(self)->ChangeNotice(
        reinterpret_cast<CObject*>(sender), static_cast<uint32_t>(notice)));
}

} // namespace

void CTextSelList::RegisterClass() {
    // The index answered here ties the AddField calls to this class. recordRange, linkEndRange and
    // the marker and link at the caret are not among the four fields added, so they have to be set
    // up again after reading.
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CTextSelList), &CTextSelList::Make);
    gClassList->AddField(c, kFieldSelRecords, kTypeWordSelectionRef, 0,
                         VL_FIELD_OFFSET(CTextSelList, wordSelection));
    gClassList->AddField(c, kFieldSelPartRange, kRecordTypeSimpleTextSelection, 0,
                         VL_FIELD_OFFSET(CTextSelList, partRange));
    gClassList->AddField(c, kFieldSelReflow, kTypeTextReflowRef, kFieldCallerBit2,
                         VL_FIELD_OFFSET(CTextSelList, reflow));
    gClassList->MarkFieldUncounted(kFieldSelReflow); // a zombie hold
    gClassList->AddField(c, kFieldSelInsertRefused, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CTextSelList, insertRefused));
    const int32_t hilite = RegisterMethod(&sClass, kMsgTextSelHilite, &HiliteHandler);
    AddParameter(&sClass, hilite, kElemHiliteMode, kTypeHiliteMode, kParamOptional, 2, 0);
    // Six tags in plain and query form make twelve registrations with one handler, so a tag added
    // here also needs a branch in TypingMessageHandler unless InsertSpecialChar is to take it.
    for (uint32_t tag : {kMsgTransposeChars, kMsgMarkSpecialChar, kMsgTypeLineBreak,
                         kMsgTypeNonBreakingHyphen, kMsgTypeNoBreakSpace, kMsgUseQuickTyper}) {
        RegisterMessageMethod(&sClass, tag, &TypingMessageHandler);
        RegisterMessageMethod(&sClass, tag | kMsgQueryBit, &TypingMessageHandler);
    }
    RegisterTextSelCommands(&sClass);
    RegisterMessageMethod(&sClass, kMsgExportSelection, &ExportTextHandler);
    RegisterMessageMethod(&sClass, kMsgExportSelection | kMsgQueryBit, &ExportTextHandler);
    const int32_t changed = RegisterMethod(&sClass, kMsgChanged, &TextChangedHandler);
    // The declared sizes go with the casts in TextChangedHandler: the sender travels as a full
    // pointer, the notice as four bytes.
    AddParameter(&sClass, changed, kParamSender, kTypeSenderObject, 0, sizeof(void*), 0);
    AddParameter(&sClass, changed, kElemDirectObject, kTypeNoticeCode, kParamOptional, 4, 0);
}

CObject* CTextSelList::Make(const RItem& item, TClassInstanceSize size) {
    return new CTextSelList(item, size);
}

// The order of the body matters. SetPartRange needs the text that the base constructor was given,
// and AddSelection answers 0 without doing anything until wordSelection exists. A containerIndex
// of kNoContainerIndex is passed to the base as 0. With no part given, the text's body becomes the
// part.
CTextSelList::CTextSelList(CMivoComponent* text, const TSimpleTextSelection* part,
                           CContextTarget* target, int16_t containerIndex, CView* view,
                           const TTextSelection* initial, uint16_t viewOptions)
    : CMivoSel(text, target, text, containerIndex == kNoContainerIndex ? 0 : containerIndex, view) {
    const bool field = (viewOptions & kViewOptionTextField) != 0;
    SetSelFlags(kSelTakesText, true);
    // Return and Tab stay with the text unless the view is a text field and also carries the
    // matching option. The option without kViewOptionTextField changes nothing.
    if (!(field && (viewOptions & kViewOptionReturnLeaves))) SetSelFlags(kSelKeepsReturn, true);
    if (!(field && (viewOptions & kViewOptionTabLeaves))) SetSelFlags(kSelKeepsTab, true);
    rulerKey = (viewOptions & kViewOptionNoRulers) ? 0 : kTextSelRulerKey;
    fieldOptions = viewOptions;
    ITextContents* contents = Text();
    if (part) {
        SetPartRange(*part);
    } else if (contents) {
        // The body's pointers are only lent here. SetPartRange clones them, so a later
        // FreePointers on partRange disposes the clones and leaves the body's own alone.
        const TTextRange body = contents->BodyRange();
        TSimpleTextSelection whole;
        whole.start = body.start;
        whole.end = body.end;
        SetPartRange(whole);
    }
    wordSelection = new CMivoWordSelection(this, contents ? contents->TextStyles() : nullptr);
    if (text) text->AddObserver(wordSelection);
    TTextSelection record;
    if (initial) {
        record = *initial;
    } else if (CTextBlockList* blocks = contents ? contents->TextBlocks() : nullptr) {
        // A caret gets two pointers at one position, not one pointer used twice, so either end can
        // be moved or disposed without touching the other.
        record.range.start = blocks->NewTPAt(0, kTPAfter);
        record.range.end = blocks->NewTPAt(0, kTPAfter);
    }
    // A start of 0 means that no record could be made, as with a missing text. The record is added
    // quietly because the update follows on the next line and nobody needs a change notice for a
    // selection still being built.
    if (record.range.start != 0) AddSelection(record, true);
    wordSelection->UpdateSelection(nullptr);
}

CTextSelList::CTextSelList(const RItem& item, TClassInstanceSize size) : CMivoSel(item, size) {}

// Detach comes first since it still needs both the record list and the text. Release gives up only
// this selection's hold, so the observer link and the owner are cleared before it; a list held
// elsewhere would otherwise point back to a destroyed selection.
CTextSelList::~CTextSelList() {
    Detach();
    if (wordSelection) {
        if (CMivoComponent* text = Component()) text->RemoveObserver(wordSelection);
        wordSelection->SetOwner(nullptr);
        wordSelection->Release();
        wordSelection = nullptr;
    }
}

// May run more than once, for instance before the destructor calls it again: the pointer ranges
// are zeroed and imClient and reflow set to null as they are let go, so a second pass finds
// nothing of them to free.
void CTextSelList::Detach() {
    // Read with a text whose reading never finished: what it names was never checked, and it
    // frees none of it. The text may live on, so the selection still leaves it as usual.
    if (recordsUnchecked) {
        recordsUnchecked = false;
        partRange = recordRange = linkEndRange = TSimpleTextSelection();
        if (wordSelection) wordSelection->ForgetRecords();
    }
    ArmRefreshTimer(true);
    if (imClient) {
        if (imClient->CompositionActive()) imClient->CancelComposition();
        imClient->Detach();
        // The member is already null when Release runs, so anything called from there sees no
        // client instead of one on its way out.
        std::exchange(imClient, nullptr)->Release();
    }
    // The pointers live in the text's list and can be disposed only through it. Typing is flushed
    // while the three ranges still name live pointers.
    if (Text()) {
        FreeStyleCaches();
        FlushTyping();
        FreePointers(&partRange);
        FreePointers(&recordRange);
        FreePointers(&linkEndRange);
    }
    recordArmed = false;
    if (reflow) {
        // Gives back the zombie hold that FlattenExtra takes after reading. Such a hold does not
        // promise a live reflow, which is why MoveForKey asks TestZombie before using it.
        CObject::ZombieFree(reflow);
        reflow = nullptr;
    }
    if (wordSelection && Component()) wordSelection->RemoveAll();
    markerAtCaret = linkAtCaret = -1;
}

// Before writing, an open composition is completed and pending typing flushed ahead of the base
// call, so that what is stored includes them. For the read phase the base goes first, and the rest
// then repairs what the stored fields cannot carry: holds, owner and styles.
void CTextSelList::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenObjectWrite) {
        if (imClient && imClient->CompositionActive()) imClient->CompleteComposition();
        FlushTyping();
    }
    CMivoSel::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra) return;
    markerAtCaret = linkAtCaret = -1;
    // The stored flow is named, not held: the selection takes its zombie hold now.
    if (reflow) reflow->ZombieHold();
    if (!wordSelection) return;
    // The stored list is this selection's; its records name pointers of this text only.
    wordSelection->SetOwner(this);
    wordSelection->RefetchTextStyles();
    recordRange = TSimpleTextSelection();
    // A text of the same cluster may be read after the selection, its pointer list with it:
    // the text has the records checked once it is read whole.
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    CObject* text = Component();
    if (text && pb && pb->objects)
        for (CObject* read : *pb->objects)
            if (read == text) {
                // Until this flag falls the stored pointers are mere numbers. CheckReadSelections
                // or EnsureCaret runs the check later, PointersHeldElsewhere leaves them out, and
                // Detach forgets them without freeing.
                recordsUnchecked = true;
                return;
            }
    // The text is not among the objects being read with this selection, so there is nothing to
    // wait for.
    CheckStoredRecords();
}

// Keeps a stored pointer only if it is live and nobody else holds it, since a pointer with two
// holders would be disposed twice. For the same reason a part whose start and end are one pointer
// is dropped. Dropping means overwriting with an empty range, not freeing, because the pointer may
// be another's. EnsureCaret later turns an empty part into the body.
void CTextSelList::CheckStoredRecords() {
    recordsUnchecked = false;
    if (!wordSelection) return;
    CTPList* tps = TPs();
    const std::vector<int32_t> taken = PointersHeldElsewhere();
    const auto isTaken = [&taken](int32_t p) {
        return std::binary_search(taken.begin(), taken.end(), p);
    };
    if (!tps || !tps->IsLiveTP(partRange.start) || !tps->IsLiveTP(partRange.end) ||
        partRange.start == partRange.end || isTaken(partRange.start) || isTaken(partRange.end))
        partRange = TSimpleTextSelection();
    wordSelection->DropUnsoundRecords(taken);
}

// Gathers the pointers held by the text itself and by the other selections on it, sorted and
// without duplicates. With no text the answer is empty.
std::vector<int32_t> CTextSelList::PointersHeldElsewhere() const {
    std::vector<int32_t> held;
    ITextContents* contents = Text();
    CMivoComponent* text = Component();
    if (!contents || !text) return held;
    contents->AddHeldPointers(&held);
    const auto addSelection = [&](CObject* object) {
        if (object == this || !object || !object->IsA(kCTextSelListClassTag)) return;
        auto* other = static_cast<CTextSelList*>(object);
        // Unchecked selections do not count as holders. If two stored selections name the same
        // pointer, the first one checked keeps it, and the second then finds it taken; counting
        // both would make each lose it.
        if (other->recordsUnchecked || other->Component() != text) return;
        for (const TSimpleTextSelection* range :
             {&other->partRange, &other->recordRange, &other->linkEndRange})
            for (int32_t p : {range->start, range->end})
                if (p != 0) held.push_back(p);
        for (int32_t i = 1; other->wordSelection && i <= other->wordSelection->Count(); ++i) {
            const TTextSelection r = other->wordSelection->RecordAt(i);
            held.push_back(r.range.start);
            held.push_back(r.range.end);
        }
    };
    // The selections kept with the text (a window's, an undo step's) and those showing it.
    CList* kept = text->GetPropertyList(kListKeyGenericObjects);
    if (kept && kept->IsA(kCObjectListClassTag))
        for (int32_t i = 1; i <= static_cast<CObjectList*>(kept)->Count(); ++i)
            addSelection(static_cast<CObjectList*>(kept)->At(i));
    for (CMivoSel* shown = text->Selections(); shown; shown = shown->NextSelection())
        addSelection(shown);
    // CheckStoredRecords searches this list with binary_search, which needs it sorted. A selection
    // can be both kept and showing, so its pointers may come twice: 9, 4, 9 becomes 4, 9.
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    return held;
}

// To be called once the text is read whole. Selections are checked in list order, which decides
// who keeps a pointer that two of them name; those already checked, or belonging to another text,
// are passed over.
void CTextSelList::CheckReadSelections(CMivoComponent* text) {
    // The text keeps the selections stored with it (a window's, an undo step's) among the
    // objects its generic addresses stand for.
    CList* held = text ? text->GetPropertyList(kListKeyGenericObjects) : nullptr;
    if (!held || !held->IsA(kCObjectListClassTag)) return;
    auto* objects = static_cast<CObjectList*>(held);
    for (int32_t i = 1; i <= objects->Count(); ++i)
        if (CObject* object = objects->At(i); object && object->IsA(kCTextSelListClassTag))
            if (auto* selection = static_cast<CTextSelList*>(object);
                selection->recordsUnchecked && selection->Component() == text)
                selection->CheckStoredRecords();
}

// Null both when there is no component and when the component is not a text, so callers need only
// one test.
ITextContents* CTextSelList::Text() const {
    CMivoComponent* component = Component();
    return component ? dynamic_cast<ITextContents*>(component) : nullptr;
}

CTPList* CTextSelList::TPs() const {
    const ITextContents* contents = Text();
    CTextBlockList* blocks = contents ? contents->TextBlocks() : nullptr;
    return blocks ? blocks->TPList() : nullptr;
}

// Zero without a record list, so loops from 1 to Count() simply do not run.
int32_t CTextSelList::Count() const {
    return wordSelection ? wordSelection->Count() : 0;
}

TTextSelection CTextSelList::RecordAt(int32_t index) const {
    return wordSelection ? wordSelection->RecordAt(index) : TTextSelection();
}

void CTextSelList::TextGone() {
    ComponentGone();
}

// Answers the record's index, counted from 1, or 0 when nothing was added. A quiet call only drops
// the style caches; a caller that wants the selection updated must do that itself after its last
// change, as the constructor does.
int32_t CTextSelList::AddSelection(const TTextSelection& record, bool quiet) {
    if (record.range.start == 0 || !wordSelection) return 0;
    const int32_t index = wordSelection->InsertSelection(record);
    recordArmed = false;
    if (quiet) {
        FreeStyleCaches();
    } else {
        wordSelection->UpdateSelection(nullptr);
        SelectionChanged();
    }
    return index;
}

// Answers whether at least one record exists afterwards. The steps build on each other: pending
// stored records are checked first, which may empty the part or the list, then the part is
// restored, and only then is a caret placed at the part's start.
bool CTextSelList::EnsureCaret() {
    if (!wordSelection) return false;
    if (recordsUnchecked) CheckStoredRecords();
    ITextContents* contents = Text();
    CTextBlockList* blocks = contents ? contents->TextBlocks() : nullptr;
    CTPList* tps = blocks ? blocks->TPList() : nullptr;
    if (!tps) return false;
    // A part whose pointers were gone when it was read back is the text's body again.
    if (!tps->IsLiveTP(partRange.start) || !tps->IsLiveTP(partRange.end)) {
        const TTextRange body = contents->BodyRange();
        TSimpleTextSelection whole;
        whole.start = body.start;
        whole.end = body.end;
        SetPartRange(whole);
    }
    if (Count() > 0) return true;
    // Position 0 stands in if the part still has no live start.
    const int32_t at = tps->IsLiveTP(partRange.start) ? blocks->PosOfTP(partRange.start) : 0;
    TTextSelection record;
    record.range.start = blocks->NewTPAt(at, kTPAfter);
    record.range.end = blocks->NewTPAt(at, kTPAfter);
    return AddSelection(record, false) > 0;
}

void CTextSelList::RemoveSelectionAt(int32_t index, bool update) {
    if (!wordSelection) return;
    wordSelection->RemoveSelection(index);
    if (update) {
        wordSelection->UpdateSelection(nullptr);
        SelectionChanged();
    }
}

// Removes from the last record down, so no remaining record changes its index. No change notice is
// sent.
void CTextSelList::RemoveAllSelections() {
    if (!wordSelection) return;
    while (wordSelection->Count() > 0)
        wordSelection->RemoveSelection(wordSelection->Count());
    markerAtCaret = linkAtCaret = -1;
}

// Works through neighbouring pairs, from the one that ends at index to the end of the list, and
// answers whether anything changed. Records 3 to 6 and 6 to 9 touch and become 3 to 9; records 3
// to 8 and 6 to 12 overlap and become 3 to 6 and 8 to 12. Changes are quiet, so updating is left
// to the caller.
bool CTextSelList::MergeSelections(int32_t index) {
    CTPList* tps = TPs();
    if (!tps || Count() <= 1 || index == 0 || index > Count()) return false;
    // The record at index may meet the one before it, so index 3 begins with the pair 2 and 3.
    // Record 1 has none before it.
    int32_t i = index > 1 ? index - 1 : index;
    bool any = false;
    for (;;) {
        bool touched = false;
        int32_t lastAdded = i;
        while (i < Count()) {
            const TTextSelection a = RecordAt(i);
            const TTextSelection b = RecordAt(i + 1);
            // The answers used here are 2 when the later record starts before the earlier one
            // ends, and 1 when both are at the same position. Any other answer leaves a gap, and
            // the pair stays as it is.
            const int32_t r = tps->CompareTPs(b.range.start, a.range.end);
            if (r == 2) {
                // Overlapping: the shared part leaves the selection.
                TTextSelection behind = b;
                // The new ends are cloned before the old records are removed, so they do not
                // depend on pointers that go with those records.
                behind.range.start = tps->CloneTP(a.range.end, kTPSourceFlags, 0);
                behind.range.end = tps->CloneTP(b.range.end, kTPSourceFlags, 0);
                TTextSelection before = a;
                before.range.start = tps->CloneTP(a.range.start, kTPSourceFlags, 0);
                before.range.end = tps->CloneTP(b.range.start, kTPSourceFlags, 0);
                // The later record goes first; removing record i first would shift the other down
                // to i.
                RemoveSelectionAt(i + 1, false);
                RemoveSelectionAt(i, false);
                AddSelection(behind, true);
                lastAdded = AddSelection(before, true);
                i = lastAdded;
                any = true;
            } else if (r == 1) {
                // Touching: one record over both.
                TTextSelection both = a;
                both.range.start = tps->CloneTP(a.range.start, kTPSourceFlags, 0);
                both.range.end = tps->CloneTP(b.range.end, kTPSourceFlags, 0);
                RemoveSelectionAt(i + 1, false);
                RemoveSelectionAt(i, false);
                lastAdded = AddSelection(both, true);
                i = lastAdded;
                touched = true;
                any = true;
            } else {
                ++i;
            }
        }
        // Another pass is made only after a touching pair was joined. Each join lowers the count
        // by one, so the passes come to an end.
        if (!touched) break;
        i = lastAdded;
    }
    return any;
}

// Disposes only pointers that are still live and zeroes both ends in any case, so calling it again
// does nothing. The kind fields stay as they were.
void CTextSelList::FreePointers(TSimpleTextSelection* range) {
    CTPList* tps = TPs();
    for (int32_t p : {range->start, range->end})
        if (tps && tps->IsLiveTP(p)) tps->DisposeTP(p);
    range->start = range->end = 0;
}

// Takes a range in either order and stores clones of its ends. An empty range or a missing pointer
// list leaves the old part in place.
void CTextSelList::SetPartRange(const TSimpleTextSelection& range) {
    CTPList* tps = TPs();
    if (range.start == 0 || !tps) return;
    TTextSelection ordered;
    ordered.range = range;
    OrderTextSelection(tps, &ordered);
    const int32_t start = tps->CloneTP(ordered.range.start, 0, 0);
    const int32_t end = tps->CloneTP(ordered.range.end, kTPAfter, 0);
    // Only now may the old pointers go, since the argument may name them. Even if it is partRange
    // itself, the kind fields read below are untouched by FreePointers.
    FreePointers(&partRange);
    partRange.start = start;
    partRange.end = end;
    partRange.kind = range.kind;
    partRange.kindExtra = range.kindExtra;
}

// Widens the part to the whole text only when it matches the body at both ends. With a body of 0
// to 100 in a text of 0 to 140, a part of 0 to 100 answers 0 to 140, while 20 to 60 stays 20 to
// 60. The part is answered with its own pointers, not clones, so callers must not dispose them.
TTextRange CTextSelList::CoverableRange() const {
    const TTextRange part{partRange.start, partRange.end, 0};
    ITextContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    CTPList* tps = blocks ? blocks->TPList() : nullptr;
    if (!tps || !part.start || !part.end || !tps->IsLiveTP(part.start) || !tps->IsLiveTP(part.end))
        return part;
    const TTextRange body = text->BodyRange();
    if (!body.start || !body.end || tps->CompareTPs(part.start, body.start) != 1 ||
        tps->CompareTPs(part.end, body.end) != 1)
        return part;
    return text->WholeRange();
}

void CTextSelList::PartRangeRecord(TSimpleTextSelection* out) const {
    if (out) *out = partRange;
}

// Affinities and direction are copied along, but both ends get new pointers. Without a pointer
// list the answer is an empty record, not a copy that shares the original's pointers.
TTextSelection CTextSelList::CloneRecord(const TTextSelection& record) {
    TTextSelection copy = record;
    CTPList* tps = TPs();
    if (!tps) return TTextSelection();
    copy.range.start = tps->CloneTP(record.range.start, kTPSourceFlags, 0);
    copy.range.end = tps->CloneTP(record.range.end, kTPSourceFlags, 0);
    return copy;
}

// Throws for an empty selection as well as for several records; a return always means exactly one.
int32_t CTextSelList::RequireSingleSelection() {
    if (Count() != 1) ThrowError(kStatusNeedsSingleSelection);
    return 0;
}

void CTextSelList::PrepareForPassiveStorage(bool prepare) {
    ITextContents* contents = Text();
    CTPList* tps = TPs();
    if (!contents || !tps) return;
    for (int32_t i = 1; i <= Count(); ++i) {
        TTextSelection record = RecordAt(i);
        if (prepare) {
            CCalculatedText::DoPrepareForPassiveStorage(contents, &record.range, 0);
        } else {
            // RecordAt answers a copy, but the flags belong to the pointers it names in the text's
            // list, so nothing has to be written back to the record.
            tps->SetTPFlags(record.range.start, kTPAfter, kTPAfter);
            tps->SetTPFlags(record.range.end, kTPAfter, kTPAfter);
        }
    }
}

void CTextSelList::FreeStyleCaches() {
    // The loop goes over the members' addresses so that each can be set to null after its release,
    // which makes a repeated call harmless.
    for (CObject** cache : {&charStyleCache, &paraStyleCache})
        if (*cache) {
            (*cache)->Release();
            *cache = nullptr;
        }
}
