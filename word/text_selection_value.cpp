// The text selection value's type manager and the word contents' operations that make
// selection values and resolve values to ranges of the text.
#include "word/text_selection_value.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/type_registry.h"
#include "core/numeric/byte_order.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/styles/text_styles.h"
#include "word/word_contents.h"

#include <utility>

namespace {

// The stored form is style 2, start 4, end 4, two single bytes and flags 2, which makes 14; a part
// adds 4 for 18. FlattenSelection, UnflattenSelection and SwapSelection all rely on this layout,
// so a change to one must be made in all three.
constexpr int32_t kStoredSelectionBytes = 14;
constexpr int32_t kStoredPartBytes = 4;
// Element codes select their list by the high byte; 1 .. 10 name calculated elements.
constexpr int32_t kElementKindLast = 10;

// Registration happens while static objects are built, so the type is known without any explicit
// call.
TTypeRegistrator sTextSelectionType(kTypeTextSelection, &TextSelectionManager);

int32_t StoredBytes(const TTextSelectionRecord* record) {
    return kStoredSelectionBytes + ((record->flags & kSelectionHasPart) ? kStoredPartBytes : 0);
}

// The pointer list of a live text, or null.
CTPList* PointersOf(CWordContents* text) {
    // A record holds its text only as a zombie, so the object can be dead while the pointer to it
    // is still valid to test. The liveness test therefore has to come before any other use of the
    // text.
    if (!text || !CObject::TestZombie(text) || !text->TextBlocks()) return nullptr;
    return text->TextBlocks()->TPList();
}

bool IsLivePointer(CTPList* list, int32_t pointer) {
    // Zero and negative pointers are turned away before the list is asked, since zero stands for
    // "no pointer" throughout these records.
    return list && pointer > 0 && list->GetTP(pointer).IsLive();
}

void FreePointer(CTPList* list, int32_t* pointer) {
    if (IsLivePointer(list, *pointer)) list->DisposeTP(*pointer);
    *pointer = 0;
}

// Gives back what the record owns: the owner's hold, one use of the style, both text pointers and
// the text's hold. If the text is already dead, the style and pointers are skipped and only the
// holds and the record go.
void FreeRecord(TTextSelectionRecord* record) {
    if (!record) return;
    CObject::ZombieFree(record->owner);
    if (CTPList* list = PointersOf(record->text)) {
        if (record->style > 0 && record->text->TextStyles())
            record->text->TextStyles()->DeleteAt(record->style);
        if (!(record->flags & kSelectionNoPointers)) {
            FreePointer(list, &record->start);
            FreePointer(list, &record->end);
        }
    }
    // The text's hold goes last because the pointer list and the style sheet above are reached
    // through the text.
    CObject::ZombieFree(record->text);
    delete record;
}

// The text of the object being written or read: its cluster's head.
CWordContents* ClusterText(const TFlattenBlock* b) {
    CObject* head = b->context ? b->context->ClusterHead() : nullptr;
    return head ? dynamic_cast<CWordContents*>(head) : nullptr;
}

template <typename T> void Put(TStream* stream, T value) {
    *stream << value;
}

// Answers both the size query and the write. Each counts the length prefix when there is one, so
// the two results have to agree: a record with a part gives 18 bytes plus the size of the packed
// 18.
uint32_t FlattenSelection(int32_t operation, TFlattenBlock* b) {
    const TTextSelectionRecord* record = TextSelectionRecord(b->value);
    // Stored only inside its own text's cluster, where its pointers mean something.
    if (!record || !record->text || ClusterText(b) != record->text) return kManagerNotHandled;
    const int32_t n = StoredBytes(record);
    const bool prefix = !(b->flags & kFlattenNoLength);
    if (operation == kOpFlattenSize) {
        b->result = n + (prefix ? PackedUInt32Size(static_cast<uint32_t>(n)) : 0);
        return kManagerHandled;
    }
    int32_t written = prefix ? b->stream->WritePackedUInt32(static_cast<uint32_t>(n)) : 0;
    TStream* s = b->stream;
    // This field order is the one UnflattenSelection reads back and the one the offsets in
    // SwapSelection assume.
    Put(s, record->style);
    Put(s, record->start);
    Put(s, record->end);
    s->Write(1, &record->startByte);
    s->Write(1, &record->endByte);
    Put(s, record->flags);
    if (record->flags & kSelectionHasPart) Put(s, record->part);
    b->result = written + n;
    return kManagerHandled;
}

// Rebuilds a record from the stream for the text that heads the cluster. The pointer numbers are
// taken over as they stand, not cloned, so they count only if they are already live in that text's
// list when this runs.
uint32_t UnflattenSelection(TFlattenBlock* b) {
    CWordContents* text = ClusterText(b);
    if (!text) return kManagerNotHandled;
    if (b->length != kStoredSelectionBytes && b->length != kStoredSelectionBytes + kStoredPartBytes)
        ThrowError(kStatusNoTextRange);
    auto* record = new TTextSelectionRecord;
    try {
        TStream* s = b->stream;
        *s >> record->style >> record->start >> record->end;
        s->Read(1, &record->startByte);
        s->Read(1, &record->endByte);
        *s >> record->flags;
        const bool hasPart = (record->flags & kSelectionHasPart) != 0;
        // The flags and the length must tell the same story: 18 bytes with the part flag clear, or
        // 14 with it set, is refused before a part is read.
        if (hasPart != (b->length != kStoredSelectionBytes)) ThrowError(kStatusNoTextRange);
        if (hasPart) *s >> record->part;
    } catch (...) {
        // Nothing has been held or counted yet at this point, so deleting the bare record undoes
        // everything.
        delete record;
        throw;
    }
    // Stored data: pointers that name no live pointer of the text resolve to nothing, and a
    // style index that names no style of the sheet holds no use.
    CTPList* list = PointersOf(text);
    if (record->flags & kSelectionNoPointers) {
        record->start = record->end = 0;
    } else if (!IsLivePointer(list, record->start) || !IsLivePointer(list, record->end)) {
        // One dead end drops both, so a record never keeps half a range.
        record->start = record->end = 0;
    }
    CTextStyles* styles = text->TextStyles();
    // The value takes its own use of the style, which FreeRecord later gives back. Setting the
    // index to zero otherwise keeps FreeRecord from giving back a use that was never taken.
    if (record->style > 0 && styles && styles->UseCountAt(record->style) > 0)
        styles->UseFreeAt(record->style, true);
    else
        record->style = 0;
    record->text = text;
    text->ZombieHold();
    b->value->Set(kTypeTextSelection, reinterpret_cast<uintptr_t>(record));
    // The nominal size follows the part flag, 30 with a part and 26 without, and is not the number
    // of bytes stored in the stream.
    b->value->size = (record->flags & kSelectionHasPart) ? kTextSelectionPartSize
                                                         : kTextSelectionSize;
    return kManagerHandled;
}

uint32_t SwapSelection(const TSwapBlock* b) {
    if (b->length < kStoredSelectionBytes) return kManagerHandled;
    // The swapped fields sit at 0 (style), 2 (start), 6 (end) and 12 (flags). Offsets 10 and 11
    // are single bytes and have no order to change.
    uint8_t* at = b->data + b->offset;
    ChangeSex(at, 2);
    ChangeSex(at + 2, 4);
    ChangeSex(at + 6, 4);
    ChangeSex(at + 12, 2);
    // The image's length says whether it holds the part (its flags are in either order).
    if (b->length >= kStoredSelectionBytes + kStoredPartBytes) ChangeSex(at + 14, 4);
    return kManagerHandled;
}

// On entry the value still carries the source's payload, and on return it has a record of its own.
// The copy needs its own holds, pointer clones and style use, because FreeRecord will release them
// separately for each record.
uint32_t CopySelection(TSimpleValue* v) {
    const TTextSelectionRecord* source = TextSelectionRecord(v);
    // Clearing the payload first means that an early return or an exception leaves an empty value,
    // not a second one that would free the source's record again.
    v->payload = 0;
    CTPList* list = source ? PointersOf(source->text) : nullptr;
    if (!list) return kManagerHandled; // a dead text: the copy has no record
    auto* copy = new TTextSelectionRecord(*source);
    copy->flags &= ~kSelectionClearedInCopies;
    copy->text->ZombieHold();
    if (copy->owner) copy->owner->ZombieHold();
    if (!(copy->flags & kSelectionNoPointers)) {
        // Cloning lets the two values be disposed in either order. An end that is no longer live
        // becomes zero in the copy, which later resolves to no text.
        copy->start = IsLivePointer(list, source->start)
                          ? list->CloneTP(source->start, kTPSourceFlags, 0)
                          : 0;
        copy->end =
            IsLivePointer(list, source->end) ? list->CloneTP(source->end, kTPSourceFlags, 0) : 0;
    }
    if (copy->style > 0 && copy->text->TextStyles())
        copy->text->TextStyles()->UseFreeAt(copy->style, true);
    v->payload = reinterpret_cast<uintptr_t>(copy);
    return kManagerHandled;
}

// Orders two selections by start and then by end. The code 1 stands for equal and 0 for no
// relation, which is the answer for a missing record, a dead text or two different texts.
uint32_t CompareSelections(int32_t operation, TCompareBlock* b) {
    const TTextSelectionRecord* x = TextSelectionRecord(b->first);
    const TTextSelectionRecord* y = TextSelectionRecord(b->second);
    CTPList* list = x ? PointersOf(x->text) : nullptr;
    if (!x || !y || x->text != y->text || !list) return CompareAnswer(operation, b, 0);
    // Rule selections have no pointers to compare, so their rule bits decide: 0x8 against 0x8 is
    // equal, while 0x8 against 0x10, or against a plain range, has no relation.
    const uint16_t xRule = x->flags & kSelectionNoPointers, yRule = y->flags & kSelectionNoPointers;
    if (xRule || yRule) return CompareAnswer(operation, b, xRule == yRule ? 1 : 0);
    uint32_t order = static_cast<uint32_t>(list->CompareTPs(x->start, y->start));
    // The ends matter only when the starts coincide; otherwise the order of the starts stands.
    if (order == 1) order = static_cast<uint32_t>(list->CompareTPs(x->end, y->end));
    return CompareAnswer(operation, b, order);
}

} // namespace

TTextSelectionRecord* TextSelectionRecord(const TSimpleValue* value) {
    return value && value->typeId == kTypeTextSelection
               ? reinterpret_cast<TTextSelectionRecord*>(value->payload)
               : nullptr;
}

uint32_t TextSelectionManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kTypeTextSelection;
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        FreeRecord(TextSelectionRecord(v));
        // With the payload cleared, disposing the value a second time finds no record and does
        // nothing.
        v->payload = 0;
        return kManagerHandled;
    }
    case kOpCopy:
        return CopySelection(static_cast<TSimpleValue*>(block));
    case kOpCompare:
    case kOpEqual:
        return CompareSelections(operation, static_cast<TCompareBlock*>(block));
    case kOpFlattenSize:
    case kOpFlattenToStream:
        return FlattenSelection(operation, static_cast<TFlattenBlock*>(block));
    case kOpUnflattenFromStream:
        return UnflattenSelection(static_cast<TFlattenBlock*>(block));
    case kOpSwapOne:
        return SwapSelection(static_cast<TSwapBlock*>(block));
    case kOpPlainData:
    case kOpSwapArray:
    case kOpCloneFlattened:
        return kManagerNotHandled; // the payload holds pointers
    default:
        return DefaultLargeTypeManager(operation, block);
    }
}

// ---- the text's side ----

TValue* CWordContents::NewSelectionValue(const TTextRange* range, CObject* owner,
                                         uint16_t flags, TValue* into) {
    // The new value takes over the range's two pointers instead of cloning them, and FreeRecord
    // disposes them later. A caller must pass pointers it is willing to give up.
    if (!range) ThrowError(kStatusBadParameter);
    auto* record = new TTextSelectionRecord;
    record->text = this;
    ZombieHold();
    record->owner = owner;
    if (owner) owner->ZombieHold();
    record->start = range->start;
    record->end = range->end;
    record->flags = flags;
    if (!(flags & kSelectionNoPointers) && textBlocks) {
        TTextRange ordered{record->start, record->end, 0};
        OrderRange(&ordered);
        record->start = ordered.start;
        record->end = ordered.end;
        // Text put in at either edge stays outside the stored range.
        CTPList* list = textBlocks->TPList();
        // An empty range needs the same flag on both pointers. With different flags, text put in
        // at that spot would push the start past the end.
        const bool empty = list->CompareTPs(record->start, record->end) == 1;
        list->SetTPFlags(record->start, kTPAfter, kTPAfter);
        list->SetTPFlags(record->end, empty ? kTPAfter : 0, kTPAfter);
    }
    TValue* value = into ? into : new TValue;
    if (into) into->Dispose();
    value->Set(kTypeTextSelection, reinterpret_cast<uintptr_t>(record));
    value->size = kTextSelectionSize;
    return value;
}

TValue* CWordContents::SelectionValue(const TTextRange* range, CObject* owner, uint16_t flags) {
    return NewSelectionValue(range, owner, flags, nullptr);
}

TValue* CWordContents::RangeValue(const TTextRangeInfo* range, TValue* into, uint16_t flags) {
    if (!range) ThrowError(kStatusBadParameter);
    // The value does not remember direction: whichever way the ends are handed over,
    // NewSelectionValue puts a range with pointers into text order.
    const TTextRange selection = range->backwards ? TTextRange{range->end, range->start, 0}
                                                  : TTextRange{range->start, range->end, 0};
    return NewSelectionValue(&selection, nullptr, flags, into);
}

TValue* CWordContents::ElementSelectionValue(int32_t part, const TTextRange* range) {
    if (part == 0) return NewSelectionValue(range, nullptr, 0, nullptr);
    TValue* value = NewSelectionValue(range, nullptr, 0, nullptr);
    TTextSelectionRecord* record = TextSelectionRecord(value);
    // Flag, part and nominal size change together, since flattening and ElementCodeOf go by the
    // flag alone to decide whether the part counts.
    record->flags |= kSelectionHasPart;
    record->part = part;
    value->size = kTextSelectionPartSize;
    return value;
}

bool CWordContents::IsSelectionValueWith(const TValue* value, uint16_t mask) {
    const TTextSelectionRecord* record = TextSelectionRecord(value);
    // One matching bit is enough, so a mask of kSelectionNoPointers (0x18) accepts a column rule
    // as well as a footnote rule.
    return record && (record->flags & mask) != 0;
}

bool CWordContents::IsPlainAddressPart(const TValue* value) {
    if (!value || value->typeId != kTypeAddressPart) return false;
    // The high byte tells the two uses of an address part from each other: 0x00000005 and
    // 0x0B000001 are plain, while 0x03000002 has kind 3 and names an element.
    const uint32_t high = static_cast<uint32_t>(value->payload) >> 24;
    return high == 0 || high > kElementKindLast;
}

int32_t CWordContents::ElementCodeOf(const TValue* value) {
    if (!value) return 0;
    // An address part is returned whole, even a plain one, so a caller that needs an element code
    // has to check IsPlainAddressPart itself. Zero means no code.
    if (value->typeId == kTypeAddressPart) return static_cast<int32_t>(value->payload);
    const TTextSelectionRecord* record = TextSelectionRecord(value);
    return record && (record->flags & kSelectionHasPart) ? record->part : 0;
}

ITextElementList* CWordContents::ElementListOfCode(int32_t code) {
    const int32_t kind = ListKindOfCode(static_cast<uint32_t>(code));
    return kind < 0 ? nullptr : ElementList(kind, false);
}

void CWordContents::OrderSelection(TTextRangeInfo* range) {
    if (!range || !textBlocks) return;
    // The answer 4 means that start lies after end. Sides travel with their pointers, and toggling
    // backwards records that the ends were exchanged.
    if (textBlocks->TPList()->CompareTPs(range->start, range->end) != 4) return;
    std::swap(range->start, range->end);
    std::swap(range->startSide, range->endSide);
    range->backwards = !range->backwards;
}

bool CWordContents::ValueToTextRange(const TValue* value, TTextRangeInfo* out,
                                     bool wholeTextIfNone, bool includeElementEnd) {
    (void)includeElementEnd; // no part elements yet: nothing to include
    // A start of zero means that nothing was found, whichever branch ran. Without an out range the
    // result is only reported; with one, finding nothing throws.
    int32_t start = 0, end = 0;
    CTPList* list = textBlocks ? textBlocks->TPList() : nullptr;
    if (!value || value->IsEmpty()) {
        if (wholeTextIfNone) {
            start = bodyRange.start;
            end = bodyRange.end;
        }
    } else if (const TTextSelectionRecord* record = TextSelectionRecord(value)) {
        if (record->text == this && !(record->flags & kSelectionNoPointers) &&
            IsLivePointer(list, record->start) && IsLivePointer(list, record->end)) {
            start = record->start;
            end = record->end;
        }
    } else if (value->typeId == kTypeAddressPart && !IsPlainAddressPart(value)) {
        // An element code: the range of a valid element of its list.
        const int32_t code = static_cast<int32_t>(value->payload);
        TTextRange found;
        ITextElementList* elements = ElementListOfCode(code);
        // The kinds a text of its own adds (a small text's parts) it answers itself.
        if (!elements && ElementKind(static_cast<uint32_t>(code)) == kElemKindSmallPiece)
            elements = AnyTenants(static_cast<uint32_t>(code));
        if (elements)
            if (elements->ElementRange(code & 0xFFFFFF, &found) && IsLivePointer(list, found.start) &&
                IsLivePointer(list, found.end)) {
                start = found.start;
                end = found.end;
            }
    }
    // Tenant and container addresses and marker names find no text until the text has
    // floating objects, reflows that know their share and marker names.
    if (out) {
        if (!start) ThrowError(kStatusNoTextRange);
        *out = TTextRangeInfo{};
        out->start = start;
        out->end = end;
        // Ordering has to come before cloning, because the start and end clones get different
        // flags.
        OrderSelection(out);
        // The caller gets fresh pointers, so disposing them leaves the value or element intact.
        // Their flags are the reverse of those on a stored non-empty range: text put in at either
        // edge falls inside.
        out->start = list->CloneTP(out->start, 0, 0);
        out->end = list->CloneTP(out->end, kTPAfter, 0);
    }
    return start != 0;
}

// Tells whether each end falls on a paragraph, word or plain character boundary. In "one two six"
// the range 4 to 7 gives words at both ends, as positions 3 and 7 are spaces. Fixed kinds, when
// the text has them, override the range.
void CWordContents::SelectionKinds(const TTextRange* range, uint32_t* startKind,
                                   uint32_t* endKind) {
    uint32_t first = kSelectionKindChars, last = kSelectionKindChars;
    if (textFlags & kTextFlagFixedKinds) {
        first = fixedStartKind;
        last = fixedEndKind;
    } else if (range && textBlocks) {
        TTextRange r = *range;
        OrderRange(&r);
        const int32_t s = textBlocks->PosOfTP(r.start), e = textBlocks->PosOfTP(r.end);
        const int32_t bodyEnd = textBlocks->PosOfTP(bodyRange.end);
        TBlockCursor cursor(textBlocks, 0);
        if (cursor.AtParagraphStart(s))
            first = kSelectionKindParagraphs;
        else if (!cursor.IsWordCharAt(s - 1) && cursor.IsWordCharAt(s))
            first = kSelectionKindWords;
        // An empty range keeps characters as its end kind, because both tests need the end to lie
        // after the start. The end of the body counts as a paragraph end.
        if (e > s && (cursor.AtParagraphStart(e) || e == bodyEnd))
            last = kSelectionKindParagraphs;
        else if (e > s && cursor.IsWordCharAt(e - 1) && !cursor.IsWordCharAt(e))
            last = kSelectionKindWords;
    }
    if (startKind) *startKind = first;
    if (endKind) *endKind = last;
}
