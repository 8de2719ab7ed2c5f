/*
 * Keeps the elements of a text as fixed-size records in a sorted list, each bound to its stretch
 * of text by a start and an end pointer. Callers hold codes built from the list's kind and a
 * position; records are copied out by code, changed, and written back through ReplaceTextElem.
 * Searches and paste checks walk the records with TTextElemIter or by index and compare them
 * through the block and pointer lists of the owning text. The orderKept mark joins the writers to
 * Sort, which skips the work when the order is known to hold.
 */
#include "text/calculated/calculated_text.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/lists/list_companions.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "text/calculated/edition_owner.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <typeinfo>
#include <vector>

TClass CCalculatedText::sClass(kCCalculatedTextClassTag, kCFixedListClassTag, 0,
                               &CCalculatedText::RegisterClass);

namespace {

constexpr uint32_t kFieldElemOwner = 0x15F3815;
constexpr uint32_t kFieldElemKind = 0x15F3825;
constexpr uint32_t kFieldElemPassive = 0x15F3835;
constexpr uint32_t kTypeWordContentsRef = 0x15E0852;
constexpr uint32_t kFieldElemRange = 0x15E8015;
constexpr uint32_t kFieldElemFlags = 0x15E8025;

// The stored range: start and end pointer, then its two bytes.
void RegisterSimpleRange();
// Built from the function's address, hence the separate declaration ahead of the definition.
TStruct sSimpleRange(kRecordTypeSimpleTextSelection, 0, 0, &RegisterSimpleRange);

void RegisterSimpleRange() {
    const int32_t c =
        gClassList->RegisterClass(&sSimpleRange, 0, sizeof(TSimpleTextSelection), nullptr);
    gClassList->AddField(c, 0x15E5015, kTypeIndex, 0, offsetof(TSimpleTextSelection, start));
    gClassList->AddField(c, 0x15E5025, kTypeIndex, 0, offsetof(TSimpleTextSelection, end));
    gClassList->AddField(c, 0x15E5035, kTypeInt8, 0, offsetof(TSimpleTextSelection, kind));
    gClassList->AddField(c, 0x15E5045, kTypeInt8, 0, offsetof(TSimpleTextSelection, kindExtra));
}

void RegisterTextElemHead();
TStruct sTextElemHead(kRecordTypeTextElem, 0, 0, &RegisterTextElemHead);

void RegisterTextElemHead() {
    // The size given is kTextElemHeadBytes and covers the head that every kind shares; what a kind
    // stores behind it is not described here.
    const int32_t c = gClassList->RegisterClass(&sTextElemHead, 0, kTextElemHeadBytes, nullptr);
    gClassList->AddField(c, kFieldElemRange, kRecordTypeSimpleTextSelection, 0,
                         offsetof(TTextElemInfo, range));
    gClassList->AddField(c, kFieldElemFlags, kTypeUInt16, 0, offsetof(TTextElemInfo, flags));
}

// Copies the head out, so the result stays usable after the element is unlocked, as
// ReplaceTextElem needs. The copy also asks nothing of the record's alignment in the list's
// storage.
TTextElemInfo HeadOf(const THandle* handle) {
    TTextElemInfo head;
    std::memcpy(&head, handle->Lock(), sizeof head);
    return head;
}

// Invalid before valid; valid ones by their start pointers.
bool TextElemCompareFilter(TListFilterData* data) {
    // The result codes are 1 for equal, 2 for first before second and 4 for first after second,
    // the same ones CompareTPs gives. A true return means that the result has been set.
    if (data->code != kFilterCompare) return false;
    auto* d = reinterpret_cast<TListCompareFilterData*>(data);
    if (!d->first.handle || !d->second.handle) return false;
    auto* list = static_cast<CCalculatedText*>(d->list);
    // The same address means the same element, so it is equal without any pointer lookup.
    if (d->first.handle->Lock() == d->second.handle->Lock()) {
        d->result = 1;
        return true;
    }
    const TTextElemInfo a = HeadOf(d->first.handle);
    const TTextElemInfo b = HeadOf(d->second.handle);
    if (a.Valid() != b.Valid()) {
        // A valid first against an invalid second gives 4, so the invalid one sorts in front.
        d->result = a.Valid() ? 4 : 2;
    } else if (!a.Valid()) {
        d->result = 1;
    } else {
        // Without a pointer list two valid elements count as equal, and a 0 from CompareTPs is
        // turned into 1 as well, so the result here is not 0.
        CTPList* tps = list->TPs();
        const int32_t r = tps ? tps->CompareTPs(a.range.start, b.range.start) : 1;
        d->result = static_cast<uint16_t>(r ? r : 1);
    }
    return true;
}

// The constructor picks this comparison by the same id through SetFilter.
TRegisterListFilter gTextElemCompare(&TextElemCompareFilter, kTextElemCompareFilter);

// A range's start before its end.
void OrderSimpleRange(ITextContents* text, TSimpleTextSelection* range) {
    // Without a text the range stays as given. Only the two pointers may change places; the
    // range's two kind bytes are not touched.
    if (!text) return;
    TTextRange r{range->start, range->end, 0};
    text->OrderRange(&r);
    range->start = r.start;
    range->end = r.end;
}

} // namespace

void CCalculatedText::RegisterClass() {
    // The kinds register their own constructors; the base is never made alone.
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CCalculatedText), nullptr);
    // Only owner, kind and passiveMode are registered as fields; orderKept and the remembered cast
    // of the owner are not.
    gClassList->AddField(c, kFieldElemOwner, kTypeWordContentsRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CCalculatedText, owner));
    gClassList->AddField(c, kFieldElemKind, kTypeUInt32, 0, VL_FIELD_OFFSET(CCalculatedText, kind));
    gClassList->AddField(c, kFieldElemPassive, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CCalculatedText, passiveMode));
}

// The list holds a reference to the text for its whole life: AddRef here is paired with Release in
// the destructor. A null text is accepted, and the methods that need one then find no blocks and
// return early.
CCalculatedText::CCalculatedText(CObject* text, uint32_t k, int16_t recordSize, uint16_t listFlags,
                                 uint32_t recordType)
    : CFixedList(text, recordSize, 0, 0, 0, recordType), owner(text), kind(k) {
    if (owner) owner->AddRef();
    // Sorting is switched on by its own call, so its bit is masked out of what goes to
    // SetListFlags.
    if (listFlags & kListKeepSorted) EnableSorting(false);
    SetListFlags(static_cast<uint16_t>(listFlags & ~kListKeepSorted));
    SetFilter(kTextElemCompareFilter);
}

// Makes the list from a stored item. Kind, record size and owner are not checked here but in
// FlattenExtra, at the read phase.
CCalculatedText::CCalculatedText(const RItem& item, TClassInstanceSize size)
    : CFixedList(item, size) {}

CCalculatedText::~CCalculatedText() {
    if (owner) owner->Release();
}

// Finds the text interface of the owner and remembers the answer, since the methods here ask for
// it often and dynamic_cast has to search the class hierarchy. A null answer, for an owner that is
// no text, is remembered too.
ITextContents* CCalculatedText::Text() const {
    if (!owner) return nullptr;
    // The cast's answer depends on the object and its class alone.
    const std::type_info* type = &typeid(*owner);
    // Both address and class are compared. A later object may get the address of an earlier one,
    // and during construction or destruction typeid reports another class for the same object.
    if (owner != textFoundFor || type != textFoundType) {
        textFound = dynamic_cast<ITextContents*>(owner);
        textFoundFor = owner;
        textFoundType = type;
    }
    return textFound;
}

// Null when there is no owner or the owner is no text; TPs passes that null on, so callers test
// one pointer instead of the whole chain.
CTextBlockList* CCalculatedText::Blocks() const {
    const ITextContents* text = Text();
    return text ? text->TextBlocks() : nullptr;
}

CTPList* CCalculatedText::TPs() const {
    CTextBlockList* blocks = Blocks();
    return blocks ? blocks->TPList() : nullptr;
}

// Makes the empty copy itself when none is given, lets the base do its part of each phase, then
// adds the fields the base does not know. The result must be a CCalculatedText, as it is cast
// without a check.
CObject* CCalculatedText::Clone(TClonePB* pb) {
    if (pb->phase == kClonePassMake && !pb->result) {
        // The purpose is tested only when the copy is made here; a result already supplied by the
        // caller skips this.
        if (pb->value1 != 0 && pb->value1 != kClonePurposePiece)
            ThrowError(kStatusCloneRequestRefused);
        pb->result = MakeEmpty(pb->destination);
    }
    // The base refuses any purpose but a plain clone once it has to make the copy itself.
    const uint32_t purpose = pb->value1;
    // The parameter block belongs to the caller, so the purpose is put back both on return and
    // when the base throws.
    pb->value1 = 0;
    try {
        CFixedList::Clone(pb);
    } catch (...) {
        pb->value1 = purpose;
        throw;
    }
    pb->value1 = purpose;
    if (pb->phase == kClonePassMake && pb->result) {
        auto* copy = static_cast<CCalculatedText*>(pb->result);
        // Owner is not set here, and orderKept is not carried over.
        copy->kind = kind;
        copy->passiveMode = passiveMode;
    }
    return pb->result;
}

void CCalculatedText::FlattenExtra(int16_t phase, void* parameterBlock) {
    // The records are turned before the base goes on with the read phase, and the checks on kind,
    // size and owner follow it.
    if (phase == kFlattenReadExtra) TurnStoredRecords();
    CFixedList::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra) return;
    // A stored list is of its class's kind and record size, for a text.
    if (kind != KindNumber() || ElementSize() != KindRecordSize() || !owner || !Text())
        ThrowError(kStatusBadCluster);
}

// Reverses the multi-byte fields of stored records whose byte order is not the native one. An
// empty list or one already in native order is left alone, so no record is turned twice.
void CCalculatedText::TurnStoredRecords() {
    if (dataItem.IsEmpty() || dataItem.Record()->IsNativeOrder()) return;
    // Tested before elementSize serves as divisor and stride: with a wrong size the fixed offsets
    // below would turn bytes of neighbouring fields.
    if (elementSize != KindRecordSize()) ThrowError(kStatusBadCluster);
    const int64_t size = dataItem.Size();
    // Only whole records count. With 50 stored bytes and 24-byte records, n is 2 and the last 2
    // bytes are neither read nor written.
    const int32_t n = static_cast<int32_t>(size / elementSize);
    std::vector<uint8_t> bytes(static_cast<size_t>(n) * static_cast<size_t>(elementSize));
    if (!bytes.empty())
        dataItem.Record()->Read(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* r = bytes.data() + static_cast<size_t>(i) * static_cast<size_t>(elementSize);
        std::reverse(r, r + 4);       // start pointer
        std::reverse(r + 4, r + 8);   // end pointer
        // Bytes 8 and 9 are passed over, as the range's two kind fields are one byte each and have
        // no order.
        std::reverse(r + 10, r + 12); // flags
        // What lies behind the head differs by kind, so the kind turns its own fields.
        SwapKindData(r);
    }
    if (!bytes.empty())
        dataItem.Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    // Changed only after the turned bytes are written back, so that the mark and the data agree.
    dataItem.Record()->SetByteOrder(false);
}

// ---- elements ----

uint32_t CCalculatedText::CreateTextElem(TTextElemRecord* record) {
    // The valid bit is set in the caller's record too. The code returned holds the element's
    // position, so a later insertion or deletion in front of it can make that code stand for
    // another element; 0 means nothing was inserted.
    if (!record) ThrowError(kStatusBadParameter);
    record->head.flags |= kElemValid;
    const int32_t index = InsertInOrder(record);
    return index > 0 ? ElementCode(kind, index) : 0;
}

// Writes a record back under its code and works out whether the list's order survives. A null
// record, a code outside the list or a free slot is ignored without an error.
void CCalculatedText::ReplaceTextElem(uint32_t code, const TTextElemRecord* record) {
    const int32_t index = ElementIndex(code);
    // A position is good from 1 to Count(); 0 is the answer for a code that is not of use here.
    if (!record || index < 1 || index > Count() || SlotFree(index)) return;
    // Whether the order was known before and the element keeps its place in it.
    const bool known = !NeedsSorting() || orderKept;
    bool inPlace = false;
    if (known) {
        // The old head has to be copied before the new record overwrites it.
        THandle h;
        LockElement(index, &h, false);
        const TTextElemInfo was = HeadOf(&h);
        UnlockElement(&h, false);
        // Order depends on validity and start alone, so a change of flags such as busy, or of the
        // end pointer, keeps the place. Invalid elements compare as equal, so their neighbours
        // need no look.
        inPlace = was.Valid() == record->head.Valid() &&
                  was.range.start == record->head.range.start &&
                  (!was.Valid() || StandsBetweenNeighbours(index, was.range.start));
    }
    ReplaceAt(index, record);
    // The mark has a use only while a sort is pending, so NeedsSorting is asked again after the
    // write.
    orderKept = known && inPlace && NeedsSorting();
}

// Tells whether the element at index still lies between the elements next to it. The starts are
// compared by their present positions, because equal pointer numbers do not show that the text has
// moved.
bool CCalculatedText::StandsBetweenNeighbours(int32_t index, int32_t start) {
    // A rewrite that moved the element's text (a paste at its start) carries the starts it
    // shared behind it; those elements stood beside it in the list.
    CTPList* tps = TPs();
    // The comparison filter calls all valid elements equal without a pointer list, so no place can
    // be wrong.
    if (!tps) return true;
    // Ends of the list, free slots and invalid neighbours say nothing against the place. For index
    // 3, element 2 starting later (4) or element 4 starting earlier (2) means that the order is
    // broken.
    for (const int32_t other : {index - 1, index + 1}) {
        if (other < 1 || other > Count() || SlotFree(other)) continue;
        THandle h;
        LockElement(other, &h, false);
        const TTextElemInfo near = HeadOf(&h);
        UnlockElement(&h, false);
        if (!near.Valid()) continue;
        const int32_t c = tps->CompareTPs(near.range.start, start);
        if ((other < index && c == 4) || (other > index && c == 2)) return false;
    }
    return true;
}

// Settles a pending sort without comparing anything when ReplaceTextElem has vouched for the
// order. The mark is used up either way, so a later change must earn it anew.
void CCalculatedText::Sort() {
    if (orderKept && NeedsSorting()) {
        orderKept = false;
        SetListFlags(kListOrderSettled);
        // The settled flag changes the list's state even though no element moves.
        ClusterChanged();
        return;
    }
    orderKept = false;
    CFixedList::Sort();
}

// This path writes without the place check of ReplaceTextElem, so the mark is dropped first. The
// overrides that follow do the same for other changes that can disturb the order; a new way of
// changing elements must do so too, or Sort would skip a sort that is needed.
bool CCalculatedText::VReplaceAt(int32_t index, const TValue* value) {
    orderKept = false;
    return CFixedList::VReplaceAt(index, value);
}

void CCalculatedText::ReadContents(TStream& stream) {
    orderKept = false;
    CFixedList::ReadContents(stream);
}

void CCalculatedText::SwapElements(int32_t a, int32_t b) {
    orderKept = false;
    CFixedList::SwapElements(a, b);
}

// Cutting the list shorter leaves the remaining elements in their order, so the mark may stay.
void CCalculatedText::SetArrayCount(int32_t n, uint16_t how) {
    if (n > Count()) orderKept = false; // grown by zeroed elements, which sort first
    CFixedList::SetArrayCount(n, how);
}

int32_t CCalculatedText::InsertBytesBefore(int32_t index, const void* element, bool unsorted) {
    // An element put at a place of the caller's choice may break the order; one inserted by order
    // does not.
    if (unsorted) orderKept = false;
    return CFixedList::InsertBytesBefore(index, element, unsorted);
}

// Copies the element out. True means only that the slot is in use: the element may still be
// invalid, so callers test Valid() as well.
bool CCalculatedText::GetTextElem(uint32_t code, TTextElemRecord* record) {
    if (!record) return false;
    // Cleared ahead of the checks, so a refused code cannot leave an old record looking valid. On
    // failure the head is reset, but the bytes behind it stay as they were.
    record->head.flags &= static_cast<uint16_t>(~kElemValid);
    const int32_t index = ElementIndex(code);
    if (index < 1 || index > Count() || SlotFree(index)) {
        record->head = TTextElemInfo();
        return false;
    }
    GetAt(index, record);
    return true;
}

// Gives the stretch the kind designates, which need not be the head's own range. An index past the
// end is refused by GetTextElem, and out is left alone on failure.
bool CCalculatedText::ElementRange(int32_t index, TTextRange* out) {
    TTextElemRecord record;
    if (!out || index < 1 || !GetTextElem(ElementCode(kind, index), &record) ||
        !record.head.Valid())
        return false;
    *out = DesignatedRange(record);
    return true;
}

// Takes an element out in a fixed order: made invalid, removed from the list, its text deleted if
// asked, and its pointers disposed last, because the range handed to DeleteElementText still rests
// on them.
void CCalculatedText::DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || !GetTextElem(code, &record) || !record.head.Valid()) return;
    record.head.flags &= static_cast<uint16_t>(~kElemValid);
    // Written back as invalid before any text goes, so walks over the list during the deletion
    // pass it by.
    ReplaceTextElem(code, &record);
    OrderSimpleRange(Text(), &record.head.range);
    // With keepSlot the invalid record remains and the codes behind it keep their meaning.
    if (!keepSlot) DeleteAt(ElementIndex(code));
    if (deleteText)
        if (auto* text = dynamic_cast<ITextElementOwner*>(owner))
            text->DeleteElementText(record.head.Range());
    CTPList* tps = TPs();
    // Each pointer is asked whether it is still live just before it is disposed, as the steps
    // above may have ended it.
    for (int32_t p : {record.head.range.start, record.head.range.end})
        if (tps && tps->IsLiveTP(p)) tps->DisposeTP(p);
}

// Deletes the valid elements that lie wholly inside the range and returns the code of the last one
// deleted, which is the lowest because the walk runs backwards; 0 means none.
uint32_t CCalculatedText::PasteRemoveElements(const TTextRange* range, bool deleteText) {
    CTextBlockList* blocks = Blocks();
    if (!range || !blocks) return 0;
    uint32_t first = 0;
    // Backwards: a deletion that closes the gap leaves the indexes still to visit in place.
    for (int32_t i = Count(); i >= 1; --i) {
        TTextElemRecord record;
        const uint32_t code = ElementCode(kind, i);
        // Busy elements stay. PasteText sets that mark while it replaces an element's own text, so
        // the element is not removed by its own update.
        if (!GetTextElem(code, &record) || !record.head.Valid() || (record.head.flags & kElemBusy))
            continue;
        OrderSimpleRange(Text(), &record.head.range);
        // Bit 0x2 of the comparison stands for an element wholly inside the range, 0x1 for one
        // that overlaps it in part.
        if (!(blocks->CompareRanges(record.head.Range(), *range) & 0x2)) continue;
        DeleteTextElem(code, deleteText, false);
        first = code;
    }
    return first;
}

// Tells whether a range may be replaced. Bit 1 of the value means allowed, bit 2 that an accepted
// element lies wholly inside, so the answers run from 0 to 3. When an element refuses, its code
// goes into the info block, if one is given.
int32_t CCalculatedText::PastePreflight(const TTextRange* range, void* given) {
    auto* info = static_cast<TPastePreflightInfo*>(given);
    if (info) *info = {kind, 0};
    CTextBlockList* blocks = Blocks();
    if (Count() == 0 || !range || !blocks) return 1;
    ITextContents* text = Text();
    // Every element is asked at every replacement of a range: the elements' heads are read
    // where they stand and the range's ends looked up once. The list is put in order at the
    // first element in use, as reading that element's record would.
    int32_t first = 1;
    while (first <= Count() && SlotFree(first))
        ++first;
    if (first > Count()) return 1;
    // Must come before the lock below, as sorting moves the records that are read in place.
    SortIfNeeded();
    const int32_t from = blocks->PosOfTP(range->start);
    const int32_t to = blocks->PosOfTP(range->end);
    std::vector<TTextElemInfo> heads;
    {
        // The halving looks pointers up while the elements are locked: a failing read leaves
        // them unlocked.
        THandle h;
        // The elements stand one after another, so locking the first gives access to all of them
        // at a stride of ElementSize().
        LockElement(1, &h, false);
        int32_t answer = 0;
        try {
            const auto* bytes = static_cast<const uint8_t*>(h.Lock());
            // Answers 1 or 3 when the quick way applies; 0 means that it does not, and each
            // element must be asked.
            answer = InOrderPreflight(bytes, from, to);
            if (answer == 0) {
                // Only the heads are copied, so the slower loop can look up pointers and swap ends
                // with the list unlocked and its records unchanged.
                heads.resize(static_cast<size_t>(Count()));
                for (size_t i = 0; i < heads.size(); ++i)
                    std::memcpy(&heads[i], bytes + i * static_cast<size_t>(ElementSize()),
                                sizeof(TTextElemInfo));
            }
        } catch (...) {
            UnlockElement(&h, false);
            throw;
        }
        UnlockElement(&h, false);
        if (answer != 0) return answer;
    }
    int32_t result = 1;
    uint32_t refusing = 0;
    // i is a list position from 1 while heads counts from 0. The walk ends at the first element
    // that refuses.
    for (int32_t i = first; i <= static_cast<int32_t>(heads.size()) && !refusing; ++i) {
        TTextElemInfo& head = heads[static_cast<size_t>(i - 1)];
        if (SlotFree(i) || !head.Valid() || (head.flags & kElemBusy)) continue;
        OrderSimpleRange(text, &head.range);
        const int32_t cmp = CTextBlockList::ComparePositions(
            blocks->PosOfTP(head.range.start), blocks->PosOfTP(head.range.end), from, to);
        // An element may refuse a partial overlap, its removal as a whole, or both, by separate
        // flags. A partial overlap that is not refused leaves the result unchanged.
        if ((cmp & 0x1) && (head.flags & kElemRefusePartial)) {
            refusing = ElementCode(kind, i);
        } else if (cmp & 0x2) {
            if (head.flags & kElemRefuseWhole)
                refusing = ElementCode(kind, i);
            else
                result |= 2;
        }
    }
    // An earlier accepted element keeps its bit: if one is wholly inside and a later one refuses,
    // 3 becomes 2.
    if (refusing) result &= ~1;
    if (info) info->code = refusing;
    return result;
}

// Quick answer for PastePreflight: 1 for nothing wholly inside, 3 for at least one, 0 when the
// list does not meet the conditions. The caller must have locked the elements and put them in
// order.
int32_t CCalculatedText::InOrderPreflight(const uint8_t* elements, int32_t from, int32_t to) {
    // Without an element that refuses, the answer is whether one lies wholly inside the range;
    // such an element has both ends in it, so its start too, and in a list kept in text order
    // (invalid elements first, then by start) those elements stand together, found by halving.
    if (!(ListFlags() & kListKeepSorted) || NeedsSorting() || FreeCount() > 0 || from > to)
        return 0;
    const auto n = static_cast<int32_t>(Count());
    const auto size = static_cast<size_t>(ElementSize());
    // Counts from 0, unlike the list's own positions.
    const auto at = [&](int32_t i) {
        TTextElemInfo head;
        std::memcpy(&head, elements + static_cast<size_t>(i) * size, sizeof head);
        return head;
    };
    // The flags alone are read of every element.
    for (int32_t i = 0; i < n; ++i) {
        uint16_t flags = 0;
        std::memcpy(&flags,
                    elements + static_cast<size_t>(i) * size + offsetof(TTextElemInfo, flags),
                    sizeof flags);
        // Busy or invalid elements are passed over by the slower loop too, so their refusals do
        // not force it.
        if ((flags & kElemValid) && !(flags & kElemBusy) &&
            (flags & (kElemRefusePartial | kElemRefuseWhole)))
            return 0;
    }
    CTextBlockList* blocks = Blocks();
    int32_t low = 0;
    int32_t high = n;
    // Ends with low at the first valid element starting at or after from, or at n. With starts 5,
    // 9, 14, 20 and from 10, middle 2 (14) sets high to 2, middle 1 (9) sets low to 2, and the
    // search stops at 14.
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        const TTextElemInfo head = at(middle);
        if (!head.Valid() || blocks->PosOfTP(head.range.start) < from)
            low = middle + 1;
        else
            high = middle;
    }
    for (int32_t i = low; i < n; ++i) {
        const TTextElemInfo head = at(i);
        const int32_t a = blocks->PosOfTP(head.range.start);
        // Starts only grow from here on, so nothing further can lie inside. With to at 18, the
        // element at 14 is tested and the one at 20 ends the loop.
        if (a > to) break;
        if (head.flags & kElemBusy) continue;
        const int32_t b = blocks->PosOfTP(head.range.end);
        // The stored ends may stand in reverse order, so the lower position is passed first.
        if (CTextBlockList::ComparePositions(std::min(a, b), std::max(a, b), from, to) & 0x2)
            return 3;
    }
    return 1;
}

// Finds the element with the earliest start that overlaps the range or lies inside it. out is
// written only on a find and otherwise keeps its contents.
uint32_t CCalculatedText::FindFirstTextElem(const TTextRange& range, TTextElemRecord* out) {
    CTextBlockList* blocks = Blocks();
    if (!blocks) return 0;
    uint32_t best = 0;
    int32_t bestStart = 0;
    TTextElemIter it(this);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        OrderSimpleRange(Text(), &record.head.range);
        if (!(blocks->CompareRanges(record.head.Range(), range) & 0x3)) continue;
        const int32_t start = blocks->PosOfTP(record.head.range.start);
        // On equal starts the one met first stays. Starts 30, 12, 12 give the second element.
        if (best && start >= bestStart) continue;
        best = it.CurrentCode();
        bestStart = start;
        if (out) *out = record;
    }
    return best;
}

// Finds an element that covers exactly the given range: bits 0x2, 0x4 and 0x8 must all be set, the
// same test TransferParts uses for an element equal to its piece.
uint32_t CCalculatedText::FindTextElem(const TTextRange& range) {
    CTextBlockList* blocks = Blocks();
    if (!blocks) return 0;
    TTextElemIter it(this);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        OrderSimpleRange(Text(), &record.head.range);
        if ((blocks->CompareRanges(record.head.Range(), range) & 0xE) == 0xE)
            return it.CurrentCode();
    }
    return 0;
}

// Returns the first element in list order that starts at the pointer (1) or behind it (4). An
// element that starts earlier and runs across the pointer does not count.
uint32_t CCalculatedText::FindElementAtOffset(int32_t pointer) {
    CTPList* tps = TPs();
    if (!tps || Count() == 0) return 0;
    TTextElemIter it(this);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        OrderSimpleRange(Text(), &record.head.range);
        const int32_t r = tps->CompareTPs(record.head.range.start, pointer);
        if (r == 1 || r == 4) return it.CurrentCode();
    }
    return 0;
}

// Compares positions, so another pointer at the same place matches. CodeOfElementStartingWith
// compares the pointer numbers themselves.
uint32_t CCalculatedText::FindElementStartingAt(int32_t pointer) {
    CTPList* tps = TPs();
    if (!tps) return 0;
    TTextElemIter it(this);
    TTextElemRecord record;
    while (it.NextValid(&record))
        if (tps->CompareTPs(record.head.range.start, pointer) == 1) return it.CurrentCode();
    return 0;
}

// Finds an element again after codes may have moved. The given code is tried first and spares the
// walk when nothing shifted; 0 means that no valid element has this start any more.
uint32_t CCalculatedText::CodeOfElementStartingWith(uint32_t code, int32_t self) {
    TTextElemRecord record;
    if (GetTextElem(code, &record) && record.head.Valid() && record.head.range.start == self)
        return code;
    TTextElemIter it(this);
    while (it.NextValid(&record))
        if (record.head.range.start == self) return it.CurrentCode();
    return 0;
}

// Returns the state before the call, so a caller can restore it afterwards and nested uses do not
// clear an outer mark. A missing or invalid element gives false and is not changed.
bool CCalculatedText::ChangeBusyState(uint32_t code, bool busy) {
    TTextElemRecord record;
    if (!GetTextElem(code, &record) || !record.head.Valid()) return false;
    const bool was = (record.head.flags & kElemBusy) != 0;
    // Nothing is written when the state already fits, which spares the list a needless change.
    if (was == busy) return was;
    record.head.flags = static_cast<uint16_t>(busy ? record.head.flags | kElemBusy
                                                   : record.head.flags & ~kElemBusy);
    ReplaceTextElem(code, &record);
    return was;
}

// Clears kTPAfter on the start and sets it on the end, so the start stays in front of text
// inserted there and the end moves behind it: new text at either edge falls inside the element.
void CCalculatedText::DoPrepareForPaste(ITextContents* text, TSimpleTextSelection* range) {
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks || !range) return;
    blocks->TPList()->SetTPFlags(range->start, 0, kTPAfter);
    blocks->TPList()->SetTPFlags(range->end, kTPAfter, kTPAfter);
}

// Sets the pointers for the time when the element's own text is not being replaced. The range is
// put in order in the caller's record, since start and end get opposite flags and a swapped pair
// would get them the wrong way round.
void CCalculatedText::DoPrepareForPassiveStorage(ITextContents* text, TSimpleTextSelection* range,
                                                 uint16_t flags) {
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks || !range) return;
    OrderSimpleRange(text, range);
    if (flags & kPassiveKeepPasteForm) {
        DoPrepareForPaste(text, range);
        return;
    }
    CTPList* tps = blocks->TPList();
    if (tps->CompareTPs(range->start, range->end) != 1) {
        // Text typed at either edge stays outside.
        tps->SetTPFlags(range->start, kTPAfter, kTPAfter);
        tps->SetTPFlags(range->end, 0, kTPAfter);
    } else {
        // An empty element: typed text goes before it, or with kPassiveEmptyTakesText into it
        // (its start then stays in front of what is typed).
        tps->SetTPFlags(range->end, kTPAfter, kTPAfter);
        tps->SetTPFlags(range->start, (flags & kPassiveEmptyTakesText) ? 0 : kTPAfter, kTPAfter);
    }
}

// A copy of the record is enough here: the flags are set on the pointers in the text's pointer
// list, not in the record.
void CCalculatedText::PrepareForPaste(TTextElemRecord* record) {
    if (record) DoPrepareForPaste(Text(), &record->head.range);
}

// passiveMode applies to the whole list and leaves its elements in paste form. Otherwise an empty
// element lets typed text go in front of it, since kPassiveEmptyTakesText is not passed.
void CCalculatedText::PrepareForPassiveStorage(TTextElemRecord* record) {
    if (record)
        DoPrepareForPassiveStorage(Text(), &record->head.range,
                                   passiveMode ? kPassiveKeepPasteForm : 0);
}

// Removes the valid elements with a start or end pointer that is no longer live and returns how
// many went. Without a pointer list no pointer can be shown to be live, so all valid elements go.
int32_t CCalculatedText::DropDeadElements() {
    CTPList* tps = TPs();
    int32_t dropped = 0;
    for (int32_t i = Count(); i >= 1; --i) {
        TTextElemRecord record;
        if (!GetTextElem(ElementCode(kind, i), &record) || !record.head.Valid()) continue;
        if (tps && tps->IsLiveTP(record.head.range.start) && tps->IsLiveTP(record.head.range.end))
            continue;
        // The element goes; a pointer that is live may belong to someone else: kept.
        record.head.flags &= static_cast<uint16_t>(~kElemValid);
        ReplaceTextElem(ElementCode(kind, i), &record);
        DeleteAt(i);
        ++dropped;
    }
    return dropped;
}

// Appends the pointers the list's records refer to. Invalid elements are included as long as their
// slot is in use, zeros are left out, and a pointer may appear more than once, for instance when
// the designated range equals the head's.
void CCalculatedText::AddHeldPointers(std::vector<int32_t>* into) {
    for (int32_t i = 1; i <= Count(); ++i) {
        TTextElemRecord record;
        if (!GetTextElem(ElementCode(kind, i), &record)) continue;
        const TTextRange designated = DesignatedRange(record);
        for (int32_t tp :
             {record.head.range.start, record.head.range.end, designated.start, designated.end})
            if (tp != 0) into->push_back(tp);
    }
}

// Walks the whole list at each call; AnyValid stops at the first hit and is the cheaper test for
// emptiness.
int32_t CCalculatedText::ValidCount() {
    int32_t n = 0;
    TTextElemIter it(this);
    TTextElemRecord record;
    while (it.NextValid(&record))
        ++n;
    return n;
}

bool CCalculatedText::AnyValid() {
    TTextElemIter it(this);
    TTextElemRecord record;
    return it.NextValid(&record);
}

// Finds the one-character element at the pointer or, for footnotes, also the one whose own text
// holds it. It is more than a lookup: it may call Repair and move an anchor's start pointer.
uint32_t CCalculatedText::FindTextElemAt(int32_t pointer) {
    CTPList* tps = TPs();
    CTextBlockList* blocks = Blocks();
    if (!tps || !blocks || !tps->IsLiveTP(pointer)) return 0;
    TTextElemIter it(this);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        // Distance gives first minus second, so this is end minus start, and a negative value
        // means that the ends are reversed.
        int32_t length = tps->Distance(record.head.range.end, record.head.range.start, 0);
        if (length < 0 || length > 1) {
            // Longer than its one character: the kind mends it, then the element is read
            // again.
            Repair();
            // The record in hand dates from before the repair, so the element is read again by the
            // walk's position. If it is no longer valid, the walk goes on.
            const int32_t index = it.CurrentIndex();
            if (index == 0) return 0;
            if (!GetTextElem(ElementCode(kind, index), &record) || !record.head.Valid()) continue;
            OrderSimpleRange(Text(), &record.head.range);
            length = tps->Distance(record.head.range.end, record.head.range.start, 0);
        }
        if (length <= 0) {
            if (kind != kElemKindFootnote) continue;
            // An emptied footnote anchor: its start goes back over the character it had.
            tps->MoveTP(record.head.range.start, -1);
        }
        if (tps->CompareTPs(record.head.range.start, pointer) == 1) return it.CurrentCode();
        if (kind == kElemKindFootnote) {
            TSimpleTextSelection own;
            // The range of the footnote's text lies behind the common head, so it is copied out
            // from its byte offset in the record.
            std::memcpy(&own, reinterpret_cast<const uint8_t*>(&record) + kFootnoteTextAt,
                        sizeof own);
            OrderSimpleRange(Text(), &own);
            if (!tps->IsLiveTP(own.start) || !tps->IsLiveTP(own.end)) continue;
            // The comparison is made one place further on. The caller's own pointer is moved for
            // it and moved back straight after.
            tps->MoveTP(pointer, 1);
            const int32_t cmp =
                blocks->CompareRanges({own.start, own.end, 0}, {pointer, pointer, 0});
            tps->MoveTP(pointer, -1);
            if (cmp & 0x7) return it.CurrentCode();
        }
    }
    return 0;
}

// Hands the elements wholly inside source to TransferSinglePart, with their places worked out anew
// in the destination. Choosing and transferring are two separate passes.
void CCalculatedText::TransferParts(const TTextRange& source, CObject* destination,
                                    const TTextRange& destinationRange, uint16_t mode) {
    CTextBlockList* blocks = Blocks();
    CTPList* tps = TPs();
    auto* into = destination ? dynamic_cast<ITextContents*>(destination) : nullptr;
    CTextBlockList* intoBlocks = into ? into->TextBlocks() : nullptr;
    if (Count() == 0 || !blocks || !tps || !intoBlocks) return;
    CTPList* intoTPs = intoBlocks->TPList();
    // The elements to transfer are chosen before any is made: a copy within the same text goes
    // into this very list, where the walk would meet it again and, in a list kept in text
    // order, the codes of the others would move. Each chosen element is known again by its own
    // start pointer, which no other element shares and which stays with it when its code moves;
    // its position would not do, as several elements may start at one place.
    struct TPart {
        uint32_t code;
        int32_t self;
        int32_t offset;
        int32_t length;
    };
    std::vector<TPart> parts;
    // A published run equal to the piece is the piece itself and stays behind, except when it
    // goes into an undo record's kept text or comes back from it.
    const auto keeps = [](CObject* text) {
        auto* owner = dynamic_cast<ITextEditionOwner*>(text);
        return owner && owner->KeepsUndoneText();
    };
    const bool whole = kind == kElemKindEdition && (keeps(Owner()) || keeps(destination));
    TTextElemIter it(this);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        if (record.head.flags & (kElemBusy | kElemNotTransferred)) continue;
        // Taken before the ends are put in order, because CodeOfElementStartingWith compares it
        // with the start as stored.
        const int32_t self = record.head.range.start;
        OrderSimpleRange(Text(), &record.head.range);
        const int32_t cmp = blocks->CompareRanges(record.head.Range(), source);
        if (!(cmp & 0x2)) continue;
        if ((cmp & 0xE) == 0xE && kind == kElemKindEdition && !whole &&
            (record.head.flags & kElemSubkind))
            continue;
        // Start minus end is negative for an ordered range, hence the absolute value.
        const int32_t length =
            std::abs(tps->Distance(record.head.range.start, record.head.range.end, 0));
        // Places are kept relative to the source start. For a source at 100 and an element from
        // 104 to 109, offset is 4 and length 5; a destination starting at 20 then gives 24 to 29.
        const int32_t offset = tps->Distance(record.head.range.start, source.start, 0);
        parts.push_back({it.CurrentCode(), self, offset, length});
    }
    for (const TPart& part : parts) {
        // Looked up afresh for each part, since an earlier transfer into this same list may have
        // moved the codes. A part that is gone is left out.
        const uint32_t code = CodeOfElementStartingWith(part.code, part.self);
        if (code == 0) continue;
        // These two pointers last for a single call and are disposed whether it returns or throws,
        // so an element made there needs pointers of its own.
        int32_t first = intoTPs->CloneTP(destinationRange.start, 0, 0);
        int32_t second = intoTPs->CloneTP(destinationRange.start, 0, 0);
        if (part.offset != 0) intoTPs->MoveTP(first, part.offset);
        if (part.offset + part.length != 0) intoTPs->MoveTP(second, part.offset + part.length);
        try {
            TransferSinglePart(code, {first, second, 0}, destination, mode);
        } catch (...) {
            intoBlocks->DisposeTP(&first);
            intoBlocks->DisposeTP(&second);
            throw;
        }
        intoBlocks->DisposeTP(&first);
        intoBlocks->DisposeTP(&second);
    }
}

// Does nothing in the base, so TransferParts then makes its choice but leaves no element in the
// destination.
void CCalculatedText::TransferSinglePart(uint32_t, const TTextRange&, CObject*, uint16_t) {}

void CCalculatedText::RequestRecalc(uint32_t) {}

// Replaces the text of one element. The element is busy throughout and its pointers are in paste
// form, so the new text falls inside it; both are undone after success and after a throw alike.
void CCalculatedText::PasteText(uint32_t code, CStyle* style, const char16_t* chars, int32_t count,
                                bool first, bool second) {
    TTextElemRecord record;
    if (!GetTextElem(code, &record) || !record.head.Valid()) return;
    auto* text = dynamic_cast<ITextElementOwner*>(owner);
    if (!text) return;
    // The former state is kept because the element may already be busy through an outer call,
    // which must still find it so afterwards.
    const bool wasBusy = ChangeBusyState(code, true);
    const uint16_t flags = static_cast<uint16_t>((first ? kElemReplaceQuiet : 0) |
                                                 (second ? kElemReplaceCharProp : 0));
    try {
        PrepareForPaste(&record);
        text->ReplaceElementText(record.head.Range(), style, chars, count, flags);
    } catch (...) {
        PrepareForPassiveStorage(&record);
        ChangeBusyState(code, wasBusy);
        throw;
    }
    PrepareForPassiveStorage(&record);
    ChangeBusyState(code, wasBusy);
}

// A null string counts as an empty one, so the element's text is replaced by nothing. The
// converted characters live in a local until the replacement has returned.
void CCalculatedText::PasteText(uint32_t code, const CStr* string, CStyle* style, bool first,
                                bool second) {
    const std::u16string chars = string ? string->ToUTF16() : std::u16string();
    PasteText(code, style, chars.data(), static_cast<int32_t>(chars.size()), first, second);
}

// The string got from the value is a reference of this method's own and is released on both ways
// out. A null value behaves like a null string.
void CCalculatedText::PasteText(uint32_t code, const TValue* value, CStyle* style, bool first,
                                bool second) {
    CStr* string = value ? value->AcquireStr() : nullptr;
    try {
        PasteText(code, string, style, first, second);
    } catch (...) {
        if (string) string->Release();
        throw;
    }
    if (string) string->Release();
}

// Looks the style up by kind number: 1 gives 6, 7 gives 9, 9 gives 7. The other kinds, and numbers
// past the table's end, give 0.
int16_t CCalculatedText::OutlineStyleOfKind(uint32_t k) {
    static constexpr int16_t kStyles[] = {0, 6, 0, 0, 0, 0, 0, 9, 0, 7};
    return k < sizeof kStyles / sizeof kStyles[0] ? kStyles[k] : 0;
}

// ---- TTextElemIter ----

TTextElemIter::TTextElemIter(CCalculatedText* l, bool back) : list(l), backwards(back) {
    Reset();
}

// Stands one step outside the list, because NextValid moves before it looks. With 5 elements a
// backward walk starts at 6 and reads 5 first.
void TTextElemIter::Reset() {
    current = backwards && list ? list->Count() + 1 : 0;
}

// Gives 0 after the walk has ended and before the first step of a forward walk.
uint32_t TTextElemIter::CurrentCode() const {
    return list && current > 0 ? ElementCode(list->Kind(), current) : 0;
}

// Moves to the next valid element that the filter, if given, accepts. Count() is read at each
// step, so the list may change during a walk; but deleting the current element on a forward walk
// draws the next one into its place, where it is passed over. A null record finds nothing, as
// GetTextElem refuses it.
bool TTextElemIter::NextValid(TTextElemRecord* record, TTextElemFilter filter) {
    while (list) {
        current += backwards ? -1 : 1;
        if (current < 1 || current > list->Count()) break;
        if (list->SlotFree(current)) continue;
        if (list->GetTextElem(ElementCode(list->Kind(), current), record) && record->head.Valid() &&
            (!filter || filter(*record, list)))
            return true;
    }
    if (record) record->head = TTextElemInfo();
    // A forward walk called again after its end starts over at the first element, while a backward
    // one stays ended until Reset.
    current = 0;
    return false;
}
