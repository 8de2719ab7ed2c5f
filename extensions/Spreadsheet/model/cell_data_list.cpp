/*
 * Keeps cell contents as packed records of varying length, each addressed by a list index that
 * survives rewriting. A record is a flags word, a value of 0, 4 or 8 bytes, up to three optional
 * words and a payload; the flags alone decide where each part lies, so flags and layout have to
 * change together. Writers build or edit a copy of the bytes and put it back whole; value,
 * formula, union and flag changes first hand the old state to the undo recorder, if there is one.
 * Records stay in the program's byte order and are swapped only around streams of the other order.
 */
#include "extensions/Spreadsheet/model/cell_data_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/class_descriptor.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

TClass CCellDataList::sClass(kCCellDataListClassTag, kCVarListClassTag, 1,
                             &CCellDataList::RegisterClass);

namespace {

constexpr uint32_t kFlagsBytes = 2;
constexpr uint32_t kWordBytes = 4;
// Flags, the longest value and the three words: what the short form reads of a record.
constexpr uint32_t kRecordHeadBytes = 22;
// A rebuilt record up to this size replaces the element in one step.
constexpr uint32_t kLocalRecordBytes = 64;

// This is the order of the optional words inside a record. The loops below pair it by position
// with formula, dependency and union index, so its order, the arrays in GetCellData and
// BuildRecord, and stored records all have to agree.
constexpr uint16_t kWordFlags[] = {kCellHasFormula, kCellHasDependency, kCellHasUnion};

CObject* MakeCellDataList(const RItem& item, TClassInstanceSize size) {
    return new CCellDataList(item, size);
}

// Fields follow a two-byte flags word and so are not aligned for 32-bit access; copying with
// memcpy avoids a misaligned read.
uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Store16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}

void Store32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

uint32_t WordCount(uint16_t flags) {
    uint32_t n = 0;
    for (uint16_t f : kWordFlags)
        n += (flags & f) ? 1 : 0;
    return n;
}

// The offset of an optional word in a record of those flags.
uint32_t WordOffset(uint16_t flags, uint16_t flag) {
    uint32_t offset = kFlagsBytes + CellValueBytes(flags & kCellKindMask);
    for (uint16_t f : kWordFlags) {
        if (f == flag) break;
        if (flags & f) offset += kWordBytes;
    }
    return offset;
}

// The bytes of a record, read whole.
std::vector<uint8_t> Bytes(CCellDataList* list, int32_t index) {
    const uint32_t size = list->ElementSize(index);
    std::vector<uint8_t> out(size);
    uint32_t got = 0;
    if (size) list->GetAt(index, out.data(), size, &got);
    return out;
}

// A view of a record's parts.
struct TRecordView {
    uint16_t flags = 0;
    uint32_t valueOffset = kFlagsBytes;
    uint32_t valueBytes = 0;
    uint32_t payloadOffset = 0;
    uint32_t size = 0;

    // The payload offset is capped at the record's size, so that size minus payloadOffset never
    // wraps below zero, even for a record shorter than its flags promise. A record without a full
    // flags word reads as flags 0 with no value.
    explicit TRecordView(const std::vector<uint8_t>& r) : size(static_cast<uint32_t>(r.size())) {
        if (size < kFlagsBytes) return;
        flags = Load16(r.data());
        valueBytes = CellValueBytes(flags & kCellKindMask);
        payloadOffset = std::min(size, kFlagsBytes + valueBytes + kWordBytes * WordCount(flags));
    }
    uint16_t Kind() const { return flags & kCellKindMask; }
    // Gives 0 both for a word the flags do not announce and for one that would reach past the end
    // of the record.
    uint32_t Word(const std::vector<uint8_t>& r, uint16_t flag) const {
        if (!(flags & flag)) return 0;
        const uint32_t at = WordOffset(flags, flag);
        return at + kWordBytes <= size ? Load32(r.data() + at) : 0;
    }
};

// Negative zero counts as zero too, because the doubles are compared as numbers and not as bits.
// Dates, texts and errors never count as zero here.
bool IsZeroNumber(uint16_t kind, uint32_t v1, uint32_t v2) {
    if (kind == kCellKindFixed) return v1 == 0;
    if (kind == kCellKindDouble || kind == kCellKindTime) {
        const uint64_t bits = (uint64_t{v2} << 32) | v1;
        return std::bit_cast<double>(bits) == 0.0;
    }
    return false;
}

// Fixed values are signed with 16 fraction bits: 0x00018000 is 98304 / 65536 = 1.5, and 0xFFFF0000
// is -1.0. Every other kind is read as the bits of a double, so call this only for the number
// kinds.
double AsNumber(uint16_t kind, uint32_t v1, uint32_t v2) {
    if (kind == kCellKindFixed) return static_cast<int32_t>(v1) / 65536.0;
    return std::bit_cast<double>((uint64_t{v2} << 32) | v1);
}

uint32_t UndoPartsOfMask(uint16_t mask) {
    uint32_t parts = 0;
    if (mask & kCellKindMask) parts |= kUndoPartKind;
    if (mask & kCellValueTypeMask) parts |= kUndoPartValueType;
    if (mask & kCellKeptBitsMask) parts |= kUndoPartKeptBits;
    if (mask & kCellBorderMark) parts |= kUndoPartBorderMark;
    if (mask & kCellHasFormula) parts |= kUndoPartFormula;
    if (mask & kCellHasUnion) parts |= kUndoPartUnion;
    return parts;
}

} // namespace

// ---- TExtendedDataParams

double TExtendedDataParams::Double() const {
    return std::bit_cast<double>((uint64_t{value2} << 32) | value1);
}

// The low half goes to value1 and the high half to value2: 1.0 has the bits 0x3FF0000000000000,
// which gives value1 = 0 and value2 = 0x3FF00000. BuildRecord stores the halves in that order, so
// the eight bytes in a record form one little-endian double.
void TExtendedDataParams::SetDouble(double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    value1 = static_cast<uint32_t>(bits);
    value2 = static_cast<uint32_t>(bits >> 32);
}

// The buffer only grows and is reused by later calls; its owner releases it with FreeExtendedData.
// If growing fails, the exception leaves the old buffer, length and capacity as they were.
void TExtendedDataParams::SetPayload(const void* bytes, uint32_t length) {
    if (length > payloadCapacity) {
        void* grown = std::realloc(payload, length);
        if (!grown) ThrowMemoryException();
        payload = static_cast<uint8_t*>(grown);
        payloadCapacity = length;
    }
    if (length) std::memcpy(payload, bytes, length);
    payloadLength = length;
}

void FreeExtendedData(TExtendedDataParams* params) {
    std::free(params->payload);
    params->payload = nullptr;
    params->payloadLength = 0;
    params->payloadCapacity = 0;
}

// Every offset in a record depends on this table. Changing the size of a kind makes existing
// records of that kind unreadable, since nothing in a record states its value size separately.
uint32_t CellValueBytes(uint16_t kind) {
    switch (kind) {
    case kCellKindCovered:
    case kCellKindError:
    case kCellKindFixed:
    case kCellKindSmallText:
    case kCellKindSmallText2:
    case kCellKindTenant:
        return 4;
    case kCellKindDouble:
    case kCellKindDate:
    case kCellKindTime:
        return 8;
    default:
        return 0;
    }
}

bool CellKindHasPayload(uint16_t kind) {
    return kind == kCellKindNone || kind == kCellKindText || kind > kCellKindTenant;
}

// ---- CCellDataList

void CCellDataList::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CCellDataList), &MakeCellDataList);
    gClassList->AddField(c, kFieldCellDataClassIndex, kTypeCellDataClassIndex, 0,
                         VL_FIELD_OFFSET(CCellDataList, documentClassIndex));
}

// No sorting is asked for: a cell knows its record by index, so records must not change places.
// Only the slots of deleted records are used again.
CCellDataList::CCellDataList(const CObject* owner)
    : CVarList(owner, 0, kSizeHintNoStorage, kListReuseSlots, 0) {}

CCellDataList::CCellDataList(const RItem& item, TClassInstanceSize size) : CVarList(item, size) {}

CCellDataList::~CCellDataList() = default;

// The sum is kept in 64 bits so that a huge payload length cannot wrap round and pass the limit
// check. The payload counts only for kinds that carry one; a length left over from an earlier use
// of the block is ignored otherwise. A text of three 16-bit units with a formula takes 2 + 0 + 4 +
// 6 = 12 bytes.
uint32_t CCellDataList::RecordSize(const TExtendedDataParams* p) {
    const uint16_t kind = p->Kind();
    uint64_t size = kFlagsBytes + CellValueBytes(kind) + kWordBytes * WordCount(p->flags);
    if (CellKindHasPayload(kind)) size += p->payloadLength;
    if (size > kCellRecordMaxBytes) ThrowError(kStatusBadParameter);
    return static_cast<uint32_t>(size);
}

// The size must be what RecordSize gave for the same parameters, because the payload length is
// taken as what remains after the fixed parts. A word whose flag is set is written even when it is
// 0, since the flag has already reserved its place.
void CCellDataList::BuildRecord(const TExtendedDataParams* p, uint8_t* out, uint32_t size) {
    const uint16_t kind = p->Kind();
    Store16(out, p->flags);
    uint32_t at = kFlagsBytes;
    const uint32_t valueBytes = CellValueBytes(kind);
    if (valueBytes >= 4) Store32(out + at, p->value1);
    if (valueBytes == 8) Store32(out + at + 4, p->value2);
    at += valueBytes;
    const uint32_t words[] = {p->formula, p->dependency, p->unionIndex};
    for (int i = 0; i < 3; ++i)
        if (p->flags & kWordFlags[i]) {
            Store32(out + at, words[i]);
            at += kWordBytes;
        }
    if (CellKindHasPayload(kind) && size > at && p->payload)
        std::memcpy(out + at, p->payload, size - at);
}

int32_t CCellDataList::AddCellData(const TExtendedDataParams* params) {
    const uint32_t size = RecordSize(params);
    // Small records are built on the stack to spare an allocation. A text without optional words
    // fits up to 31 units: 2 + 62 = 64 bytes.
    if (size <= kLocalRecordBytes) {
        uint8_t local[kLocalRecordBytes];
        BuildRecord(params, local, size);
        return InsertInOrder(local, size);
    }
    std::vector<uint8_t> record(size);
    BuildRecord(params, record.data(), size);
    return InsertInOrder(record.data(), size);
}

// Overwrites the whole record, its flags and optional words included, under the same index. It
// neither records undo nor reports the change to the sheet, so both are left to the caller.
void CCellDataList::ReplaceCellData(int32_t index, const TExtendedDataParams* params) {
    if (!InUse(index)) ThrowError(kStatusBadParameter);
    const uint32_t size = RecordSize(params);
    std::vector<uint8_t> record(size);
    BuildRecord(params, record.data(), size);
    ReplaceAt(index, record.data(), size);
}

uint16_t CCellDataList::FlagsAt(int32_t index) {
    if (!InUse(index) || ElementSize(index) < kFlagsBytes) return 0;
    uint8_t head[kFlagsBytes];
    uint32_t size = 0;
    GetAt(index, head, kFlagsBytes, &size);
    return Load16(head);
}

// An unused index gives an all-default result instead of an error. The 22 bytes read cover the
// longest fixed part, 2 + 8 + 12, so the payload is never needed here.
void CCellDataList::GetCellData(int32_t index, TCellDataSp* out) {
    *out = TCellDataSp{};
    if (!InUse(index)) return;
    uint8_t head[kRecordHeadBytes] = {};
    uint32_t size = 0;
    GetAt(index, head, kRecordHeadBytes, &size);
    if (size < kFlagsBytes) return;
    const uint32_t have = std::min(size, kRecordHeadBytes);
    out->flags = Load16(head);
    // The value fields are loaded by position, whatever the kind. For a kind with a shorter value
    // or none they pick up the bytes that follow, such as the formula word, so they may be used
    // only as far as CellValueBytes of the kind allows.
    if (have >= 6) out->value1 = Load32(head + 2);
    if (have >= 10) out->value2 = Load32(head + 6);
    uint32_t* words[] = {&out->formula, &out->dependency, &out->unionIndex};
    for (int i = 0; i < 3; ++i) {
        if (!(out->flags & kWordFlags[i])) continue;
        const uint32_t at = WordOffset(out->flags, kWordFlags[i]);
        if (at + kWordBytes <= have) *words[i] = Load32(head + at);
    }
}

void CCellDataList::GetExtendedCellData(int32_t index, TExtendedDataParams* out) {
    TCellDataSp head;
    GetCellData(index, &head);
    out->flags = head.flags;
    out->value1 = head.value1;
    out->value2 = head.value2;
    out->formula = head.formula;
    out->dependency = head.dependency;
    out->unionIndex = head.unionIndex;
    out->payloadLength = 0;
    // Only text payloads are copied out; for other kinds the length stays 0 while the block keeps
    // its buffer for later use. The block may own memory afterwards, so the caller has to release
    // it.
    if (!InUse(index) || (head.flags & kCellKindMask) != kCellKindText) return;
    const std::vector<uint8_t> record = Bytes(this, index);
    const TRecordView view(record);
    out->SetPayload(record.data() + view.payloadOffset, view.size - view.payloadOffset);
}

void CCellDataList::Record(CUndoSp* undo, int32_t index, const T3DCoords* coords, uint32_t parts,
                           bool flag, bool* after) {
    if (!undo) return;
    TExtendedDataParams copy;
    // The copy's buffer is not released by itself, so it is freed on both the normal and the
    // failing way out.
    try {
        GetExtendedCellData(index, &copy);
        // The record list may move while the undo record keeps the copy; nothing is held here.
        undo->SaveCellData(index, copy, coords, parts, flag, after);
    } catch (...) {
        FreeExtendedData(&copy);
        throw;
    }
    FreeExtendedData(&copy);
}

// Returns true when the value counts as unchanged: either it is identical, and nothing is written,
// recorded or reported, or it differs but the comparer answers 0, and the record is written all
// the same. Type bits in params are ignored here; WriteValueAndType handles them. The sheet is
// told of the change only when both contents and coords are given.
bool CCellDataList::WriteValue(int32_t index, TExtendedDataParams* params, CSpContents* contents,
                               CUndoSp* undo, const T3DCoords* coords, bool extend) {
    if (!InUse(index)) ThrowError(kStatusBadParameter);
    std::vector<uint8_t> old = Bytes(this, index);
    const TRecordView view(old);
    const uint16_t oldKind = view.Kind(), newKind = params->Kind();
    // Value halves that a kind does not store are taken as 0 on both sides, so that leftovers in
    // the parameter block are not mistaken for a change.
    const uint32_t oldV1 = view.valueBytes >= 4 ? Load32(old.data() + 2) : 0;
    const uint32_t oldV2 = view.valueBytes == 8 ? Load32(old.data() + 6) : 0;
    const uint32_t newBytes = CellValueBytes(newKind);
    const uint32_t newV1 = newBytes >= 4 ? params->value1 : 0;
    const uint32_t newV2 = newBytes == 8 ? params->value2 : 0;
    const bool newPayload = CellKindHasPayload(newKind);
    const uint32_t newLength = newPayload ? params->payloadLength : 0;

    bool same = oldKind == newKind && oldV1 == newV1 && oldV2 == newV2;
    if (same && newPayload)
        same = view.size - view.payloadOffset == newLength &&
               (newLength == 0 ||
                std::memcmp(old.data() + view.payloadOffset, params->payload, newLength) == 0);
    if (same) return true;

    bool after = false;
    if (undo) {
        const bool sameSmallText =
            (oldKind == kCellKindSmallText || oldKind == kCellKindSmallText2) &&
            oldKind == newKind && oldV1 == newV1;
        Record(undo, index, coords, kUndoPartValue | kUndoPartKind, !extend || sameSmallText,
               &after);
        // The bytes are read again after the undo recorder has run, but the offsets in view come
        // from the first reading. This relies on recording the old state not altering the layout
        // of the record.
        old = Bytes(this, index);
    }

    int32_t change = 1;
    if (oldKind == newKind) {
        if (params->compare &&
            (newKind == kCellKindFixed || newKind == kCellKindDouble || newKind == kCellKindTime))
            change = params->compare->CompareNumbers(newKind, AsNumber(oldKind, oldV1, oldV2),
                                                     AsNumber(newKind, newV1, newV2));
        // In place: the value, or the payload (the element resized first).
        std::vector<uint8_t> record(view.payloadOffset + newLength);
        std::memcpy(record.data(), old.data(), view.payloadOffset);
        if (newBytes >= 4) Store32(record.data() + 2, newV1);
        if (newBytes == 8) Store32(record.data() + 6, newV2);
        if (newLength) std::memcpy(record.data() + view.payloadOffset, params->payload, newLength);
        ReplaceAt(index, record.data(), static_cast<uint32_t>(record.size()));
    } else {
        if (((oldKind == kCellKindFixed && newKind == kCellKindDouble) ||
             (oldKind == kCellKindDouble && newKind == kCellKindFixed)) &&
            AsNumber(oldKind, oldV1, oldV2) != AsNumber(newKind, newV1, newV2))
            change = params->compare
                         ? params->compare->CompareNumbers(newKind, AsNumber(oldKind, oldV1, oldV2),
                                                           AsNumber(newKind, newV1, newV2))
                         : 1;
        // Rebuilt: every stored bit but the kind, the stored words, the new value.
        TExtendedDataParams rebuilt;
        rebuilt.flags = static_cast<uint16_t>((view.flags & ~kCellKindMask) | newKind);
        rebuilt.value1 = newV1;
        rebuilt.value2 = newV2;
        rebuilt.formula = view.Word(old, kCellHasFormula);
        rebuilt.dependency = view.Word(old, kCellHasDependency);
        rebuilt.unionIndex = view.Word(old, kCellHasUnion);
        rebuilt.payload = params->payload; // borrowed, not freed here
        rebuilt.payloadLength = newLength;
        const uint32_t size = RecordSize(&rebuilt);
        std::vector<uint8_t> record(size);
        BuildRecord(&rebuilt, record.data(), size);
        ReplaceAt(index, record.data(), size);
    }
    // A new kind is a change whatever the size of the rebuilt record, so that the caller
    // calculates the readers again, marks the document changed and redraws.
    params->changed = change;
    const bool result = change == 0;

    // The reports depend on the transition: from no value to a value, from a value to none, and
    // between zero and non-zero numbers. Replacing 3 by 5 reports nothing, while replacing 0 by 5
    // reports the shown parts.
    if (contents && coords) {
        const bool oldZero = IsZeroNumber(oldKind, oldV1, oldV2);
        const bool newZero = IsZeroNumber(newKind, newV1, newV2);
        TCellDataSp now;
        now.flags = newKind;
        now.value1 = newV1;
        now.value2 = newV2;
        if (oldKind == kCellKindNone && newKind != kCellKindNone) {
            contents->TriggerMaxUseSpreadsheet(kMaxUseAll, *coords, true, &now);
        } else if (newKind == kCellKindNone && oldKind != kCellKindNone) {
            // The rewritten record still has its formula bit. A cell that loses its value but
            // keeps a formula still has content, so only the value and shown parts are reported
            // rather than all of them.
            const bool formula = FlagsAt(index) & kCellHasFormula;
            contents->TriggerMaxUseSpreadsheet(formula ? kMaxUseValueAndShown : kMaxUseAll, *coords,
                                               false);
        } else if (oldKind != kCellKindNone) {
            if (oldZero && !newZero)
                contents->TriggerMaxUseSpreadsheet(kMaxUseShown | kMaxUseArea, *coords, true, &now);
            else if (newZero && !oldZero)
                contents->TriggerMaxUseSpreadsheet(kMaxUseShown | kMaxUseArea, *coords, false);
        }
    }
    // The recorder asks for this second call through the after flag; it has to come once the new
    // record is in place.
    if (after && undo) undo->AfterCellData(index);
    return result;
}

bool CCellDataList::WriteValueAndType(int32_t index, TExtendedDataParams* params,
                                      CSpContents* contents, CUndoSp* undo, const T3DCoords* coords,
                                      bool extend) {
    if (!InUse(index)) ThrowError(kStatusBadParameter);
    std::vector<uint8_t> record = Bytes(this, index);
    const uint16_t flags = Load16(record.data());
    // The type bits are stored first because WriteValue keeps every stored bit except the kind,
    // whichever way it rewrites the record. The result speaks of the value alone: if only the type
    // changed, it is still true.
    const auto typed =
        static_cast<uint16_t>((flags & ~kCellValueTypeMask) | (params->flags & kCellValueTypeMask));
    if (typed != flags) {
        Store16(record.data(), typed);
        ReplaceAt(index, record.data(), static_cast<uint32_t>(record.size()));
    }
    return WriteValue(index, params, contents, undo, coords, extend);
}

// Keeps flag and word in step: a non-zero word is overwritten or inserted, and zero removes the
// word together with its flag. Adding a formula to a fixed value that has a dependency inserts
// four bytes at offset 6, and the dependency moves to 10. No undo is recorded here; the callers
// see to that.
void CCellDataList::SetWord(int32_t index, uint16_t flag, uint32_t word) {
    std::vector<uint8_t> record = Bytes(this, index);
    const TRecordView view(record);
    if (view.size < view.payloadOffset || view.size < kFlagsBytes) ThrowError(kStatusBadCluster);
    const uint32_t at = WordOffset(view.flags, flag);
    if (view.flags & flag) {
        if (word != 0) {
            Store32(record.data() + at, word);
        } else {
            record.erase(record.begin() + at, record.begin() + at + kWordBytes);
            Store16(record.data(), static_cast<uint16_t>(view.flags & ~flag));
        }
    } else {
        if (word == 0) return;
        uint8_t bytes[kWordBytes];
        Store32(bytes, word);
        record.insert(record.begin() + at, bytes, bytes + kWordBytes);
        Store16(record.data(), static_cast<uint16_t>(view.flags | flag));
    }
    ReplaceAt(index, record.data(), static_cast<uint32_t>(record.size()));
}

void CCellDataList::SetFormula(int32_t index, uint32_t formula, CSpContents* contents,
                               const T3DCoords* coords) {
    if (!InUse(index)) ThrowError(kStatusBadParameter);
    // The flag is compared as well as the word, because a word can be present with the value 0.
    // Setting 0 on such a record must still go on and remove the empty word.
    if (GetAttachedObject(index) == formula &&
        ((FlagsAt(index) & kCellHasFormula) != 0) == (formula != 0))
        return;
    T3DCoords resolved;
    if (!coords && contents && contents->CoordsOfIndex(index, &resolved)) coords = &resolved;
    if (contents) Record(contents->Undoer(), index, coords, kUndoPartFormula, false, nullptr);
    SetWord(index, kCellHasFormula, formula);
    // A cell with a value counts as content with or without a formula. Only for a cell without one
    // does the formula's coming or going change that, so only then is it reported.
    if (contents && coords && (FlagsAt(index) & kCellKindMask) == kCellKindNone)
        contents->TriggerMaxUseSpreadsheet(kMaxUseContent | kMaxUseArea, *coords, formula != 0);
}

uint32_t CCellDataList::GetAttachedObject(int32_t index) {
    TCellDataSp head;
    GetCellData(index, &head);
    return head.formula;
}

uint32_t CCellDataList::GetDependency(int32_t index) {
    TCellDataSp head;
    GetCellData(index, &head);
    return head.dependency;
}

// Dependencies are written without undo, unlike the formula and the union index, and there is no
// test for an equal word.
void CCellDataList::SetDependency(int32_t index, uint32_t word) {
    if (!InUse(index)) ThrowError(kStatusBadParameter);
    SetWord(index, kCellHasDependency, word);
}

void CCellDataList::SetUnionIndex(int32_t index, uint32_t unionIndex, CUndoSp* undo,
                                  const T3DCoords* coords) {
    if (!InUse(index)) ThrowError(kStatusBadParameter);
    TCellDataSp head;
    GetCellData(index, &head);
    if (head.unionIndex == unionIndex && ((head.flags & kCellHasUnion) != 0) == (unionIndex != 0))
        return;
    Record(undo, index, coords, kUndoPartUnion, false, nullptr);
    SetWord(index, kCellHasUnion, unionIndex);
}

// Returns whether the stored flags changed. A refused kind does not stop the other bits: asked to
// turn fixed into double, whose values differ in size, it keeps fixed and still applies the rest
// of the mask. Double to time passes, as both store eight bytes and no payload.
bool CCellDataList::ChangeFlags(int32_t index, uint16_t bits, uint16_t mask, CUndoSp* undo,
                                const T3DCoords* coords) {
    if (!InUse(index)) ThrowError(kStatusBadParameter);
    // The bits that say which words a record holds are changed only by the word setters, and
    // a kind only for one of the same layout: anything else would misread the record.
    mask &= static_cast<uint16_t>(~(kCellHasFormula | kCellHasDependency | kCellHasUnion));
    std::vector<uint8_t> record = Bytes(this, index);
    const uint16_t flags = Load16(record.data());
    auto changed = static_cast<uint16_t>((flags & ~mask) | (bits & mask));
    const uint16_t oldKind = flags & kCellKindMask, newKind = changed & kCellKindMask;
    if (oldKind != newKind && (CellValueBytes(oldKind) != CellValueBytes(newKind) ||
                               CellKindHasPayload(oldKind) != CellKindHasPayload(newKind) ||
                               (oldKind == kCellKindText) != (newKind == kCellKindText)))
        changed = static_cast<uint16_t>((changed & ~kCellKindMask) | oldKind);
    // The undo parts follow from the mask, not from the outcome, so the old state is recorded even
    // when the bits turn out equal and the method returns false.
    Record(undo, index, coords, UndoPartsOfMask(mask), false, nullptr);
    if (changed == flags) return false;
    Store16(record.data(), changed);
    ReplaceAt(index, record.data(), static_cast<uint32_t>(record.size()));
    return true;
}

// Dependency words are set to 0 in place rather than removed, so such a record keeps its flag and
// its length. Records already at 0 are not rewritten, which makes a second run over the same list
// change nothing.
void CCellDataList::DropTransientAndDependencies() {
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!InUse(i)) continue;
        const uint16_t flags = FlagsAt(i);
        if (flags & kCellTransient) {
            DeleteAt(i);
        } else if ((flags & kCellHasDependency) && GetDependency(i) != 0) {
            std::vector<uint8_t> record = Bytes(this, i);
            Store32(record.data() + WordOffset(flags, kCellHasDependency), 0);
            ReplaceAt(i, record.data(), static_cast<uint32_t>(record.size()));
        }
    }
}

CObject* CCellDataList::Clone(TClonePB* pb) {
    // The copy is a cell-data list itself, so that it is cleaned and keeps its class.
    if (pb->phase == 0 && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        auto* made = new CCellDataList(pb->destination);
        made->documentClassIndex = documentClassIndex;
        pb->result = made;
    }
    CObject* copy = CVarList::Clone(pb);
    if (auto* list = dynamic_cast<CCellDataList*>(copy)) list->DropTransientAndDependencies();
    return copy;
}

// ---- Stored form

bool CCellDataList::RecordValid(const uint8_t* data, uint32_t size, bool otherByteOrder) {
    if (size == 0) return true; // a freed slot
    if (size < kFlagsBytes) return false;
    uint16_t flags = Load16(data);
    if (otherByteOrder) flags = static_cast<uint16_t>((flags >> 8) | (flags << 8));
    const uint16_t kind = flags & kCellKindMask;
    const uint32_t fixed = kFlagsBytes + CellValueBytes(kind) + kWordBytes * WordCount(flags);
    if (!CellKindHasPayload(kind)) return size == fixed;
    if (size < fixed) return false;
    return kind != kCellKindText || (size - fixed) % 2 == 0;
}

namespace {

// Swaps every field of a record between the byte orders; `flags` is its flags word as the
// program reads it.
void SwapFields(uint8_t* data, uint32_t size, uint16_t flags) {
    auto swap16 = [](uint8_t* p) { std::swap(p[0], p[1]); };
    auto swap32 = [](uint8_t* p) {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    };
    swap16(data);
    const uint16_t kind = flags & kCellKindMask;
    uint32_t at = kFlagsBytes;
    const uint32_t valueBytes = CellValueBytes(kind);
    if (valueBytes == 4) swap32(data + at);
    if (valueBytes == 8) std::reverse(data + at, data + at + 8);
    at += valueBytes;
    for (uint32_t w = 0; w < WordCount(flags); ++w, at += kWordBytes)
        swap32(data + at);
    if (kind == kCellKindText)
        for (; at + 1 < size; at += 2)
            swap16(data + at);
}

} // namespace

// Converts from the other order to the program's, so the flags are turned round before they can
// describe the layout: a word loaded as 0x0102 means 0x0201.
void CCellDataList::ConvertRecord(uint8_t* data, uint32_t size) {
    if (size < kFlagsBytes) return;
    const uint16_t stored = Load16(data);
    SwapFields(data, size, static_cast<uint16_t>((stored >> 8) | (stored << 8)));
}

// The direction matters although the swap itself is symmetric: on the way out the flags are still
// readable, on the way in they are not. Calling it with the wrong direction would swap fields at
// wrong offsets.
void CCellDataList::ConvertAll(bool toOtherOrder) {
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!InUse(i)) continue;
        std::vector<uint8_t> record = Bytes(this, i);
        if (record.size() < kFlagsBytes) continue;
        if (toOtherOrder)
            SwapFields(record.data(), static_cast<uint32_t>(record.size()), Load16(record.data()));
        else
            ConvertRecord(record.data(), static_cast<uint32_t>(record.size()));
        ReplaceAt(i, record.data(), static_cast<uint32_t>(record.size()));
    }
}

bool CCellDataList::StreamElementValid(const uint8_t* data, uint32_t size) {
    return RecordValid(data, size, readingOtherOrder);
}

void CCellDataList::FlattenExtra(int16_t phase, void* parameterBlock) {
    // These two phases go straight to the base, before the parameter block is taken for a
    // TFEFlattenPB.
    if (phase == kFlattenElementLoaded || phase == kFlattenElementWriteBack) {
        CVarList::FlattenExtra(phase, parameterBlock);
        return;
    }
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    switch (phase) {
    case kFlattenWriteExtra:
        // An index of 0 means not yet asked for, a positive one is an entry of the document's
        // class list, and -1 records that the record type has no class, so that the search is not
        // repeated.
        if (documentClassIndex == 0 && pb && pb->classList) {
            TStruct* record = TStruct::FindClassInfo(kCellDataRecordType);
            documentClassIndex =
                record && record->classIndex > 0
                    ? static_cast<int16_t>(pb->classList->MakeDocuClassIndex(record, nullptr))
                    : int16_t{-1};
        }
        break;
    case kFlattenTakenOut:
        if (documentClassIndex > 0) {
            if (CDocuClassList* dict = DocuClassListOf(this)) dict->DeleteAt(documentClassIndex);
        }
        // Back to 0, so that a later write asks for a new entry instead of using the deleted one.
        documentClassIndex = 0;
        break;
    case kFlattenReadExtra: {
        // The records are checked against their flags as the stored order reads them.
        const bool swapped = pb && pb->ReversesValues();
        // StreamElementValid judges elements by this member, so it has to be set before the base
        // reads. It is cleared on failure too, or a later read would check records in the wrong
        // order.
        readingOtherOrder = swapped;
        try {
            CVarList::FlattenExtra(phase, parameterBlock);
        } catch (...) {
            readingOtherOrder = false;
            throw;
        }
        readingOtherOrder = false;
        if (swapped) ConvertAll(false);
        // A record's index is the cell's name: the list never orders its records and reuses
        // freed slots in place, whatever list flags were stored.
        ClearListFlags(kListKeepSorted | kListFindByCompare | kListBinarySearch |
                       kListOrderSettled);
        SetListFlags(kListReuseSlots);
        return;
    }
    default:
        break;
    }
    CVarList::FlattenExtra(phase, parameterBlock);
}

void CCellDataList::WriteContents(TStream& stream) {
    // Records are kept in the program's byte order; a stream of the other order gets them in
    // its own, so that its reader converts them as records of that order.
    if (!stream.ReversesValues()) {
        CVarList::WriteContents(stream);
        return;
    }
    // The live records themselves are swapped, so until they are swapped back none of the other
    // methods can read them correctly. That is why the failing path restores them as well before
    // passing the exception on.
    ConvertAll(true);
    try {
        CVarList::WriteContents(stream);
    } catch (...) {
        ConvertAll(false);
        throw;
    }
    ConvertAll(false);
}

void CCellDataList::ReadContents(TStream& stream) {
    readingOtherOrder = stream.ReversesValues();
    try {
        CVarList::ReadContents(stream);
    } catch (...) {
        readingOtherOrder = false;
        throw;
    }
    // Conversion waits until the base has read the whole list, because the elements are checked in
    // the stream's order while they arrive.
    if (readingOtherOrder) ConvertAll(false);
    readingOtherOrder = false;
}
