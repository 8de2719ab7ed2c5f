/*
 * Shares one stored entry among equal references and finds it again through a hash table of
 * element numbers keyed by target. SpAdminMakeEntry first settles the target, as a cell index or a
 * reference-list number, then searches and either adds a use or inserts an element with its slot.
 * DeleteAt undoes this on the last use. An entry of a range kind holds one use of its
 * reference-list entry. The table is built by the first search that meets elements but no slots,
 * and the count in used has to follow the elements from then on.
 */
#include "extensions/Spreadsheet/model/ref_admin.h"

#include "core/kernel/class_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"

TClass CSpRefAdmin::sClass(kCSpRefAdminClassTag, kCUseFixedListClassTag, 0,
                           &CSpRefAdmin::RegisterClass);

namespace {

// The flags a range or name entry keeps, and those a cell entry keeps.
constexpr uint16_t kRangeKeptFlags = 0xFE3F;
// Both masks clear the kind bits 0x01C0, so the kind a caller passes does not reach the entry; the
// cell mask also clears 0x0038, the marks of a second corner.
constexpr uint16_t kCellKeptFlags = 0xFE07;
// The kinds 0x0080, 0x00C0, 0x0100 and 0x0140 have a reference-list number as target. A cell
// outside the sheet is stored as 0x0100 and so counts among them.
constexpr uint16_t kKindRangeFirst = 0x0080;
constexpr uint16_t kKindRangeLast = 0x0140;

CObject* MakeStoredRefAdmin(const RItem& item, TClassInstanceSize size) {
    return new CSpRefAdmin(item, size);
}

bool IsOddPrime(int32_t n) {
    if (n < 3 || n % 2 == 0) return false;
    for (int32_t d = 3; d * d <= n; d += 2)
        if (n % d == 0) return false;
    return true;
}

int32_t OddPrimeNotBelow(int32_t n) {
    n |= 1;
    while (!IsOddPrime(n))
        n += 2;
    return n;
}

bool IsRangeKind(uint16_t flags) {
    const uint16_t kind = flags & kSpRefKindMask;
    return kind >= kKindRangeFirst && kind <= kKindRangeLast;
}

// The probe sequence of a target in a table of n slots.
struct TProbe {
    // The step equals the start, so target 31 in 29 slots visits 2, 4, 6 and so on. A prime n lets
    // the walk reach each slot once in n steps; with 9 slots, a start of 3 would see only 3, 6 and
    // 0. A start of 0 has no usable step and walks down instead: 0, 28, 27.
    TProbe(uint32_t target, int32_t n)
        : n(n), at(static_cast<int32_t>(target % static_cast<uint32_t>(n))), step(at) {}
    void Next() { at = step == 0 ? (at + n - 1) % n : (at + step) % n; }
    int32_t n, at, step;
};

} // namespace

void CSpRefAdmin::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpRefAdmin), &MakeStoredRefAdmin);
}

CSpRefAdmin::CSpRefAdmin(const CObject* owner, CSpContents* contents_, int, int growth)
    : CUseFixedList(owner, kRefAdminEntryBytes, 0, growth, 0, kRefAdminEntryRecordType),
      contents(contents_) {}

CSpRefAdmin::CSpRefAdmin(const RItem& item, TClassInstanceSize size) : CUseFixedList(item, size) {}

int32_t CSpRefAdmin::UsedElements() {
    int32_t n = 0;
    for (int32_t i = 1; i <= Count(); ++i)
        n += ElementValid(i) ? 1 : 0;
    return n;
}

bool CSpRefAdmin::SpAdminGetEntry(int32_t element, uint32_t* target, uint16_t* flags) {
    if (!ElementValid(element)) return false;
    TSpAdminEntry e;
    CUseFixedList::GetAt(element, &e);
    if (target) *target = e.target;
    if (flags) *flags = e.flags;
    return true;
}

// For an element in use the flags are handed out even when the answer is false; out then gets a
// default TRefRange, or the stored one if the entry is marked invalid. For an element not in use
// neither is written.
bool CSpRefAdmin::SpAdminGetEntry(int32_t element, TRefRange* out, uint16_t* flags) {
    uint32_t target = 0;
    uint16_t f = 0;
    if (!SpAdminGetEntry(element, &target, &f)) return false;
    if (flags) *flags = f;
    TRefRange ref;
    bool ok = false;
    if ((f & kSpRefKindMask) == kSpRefFlagCell) {
        T3DCoords cell;
        if (contents &&
            contents->ResolveIndex(static_cast<int32_t>(target), &cell) == kRefKindCell) {
            ref.InitFrom(T3DRange());
            ref.range = cell;
            ok = true;
        }
    } else if (IsRangeKind(f) && contents && contents->ReferenceList()) {
        ok = contents->ReferenceList()->GetRefAt(static_cast<int32_t>(target), &ref) &&
             ref.RefKind() != kRefKindInvalid;
    }
    if (out) *out = ref;
    return ok;
}

// ---- the hash index ----

int32_t CSpRefAdmin::Probe(uint32_t target, bool exact, uint16_t flags, TSpRefClass kind) {
    // A stored list arrives without slots, so the first search builds them; an empty list needs
    // none yet.
    if (slots.empty()) {
        if (Count() == 0) return 0;
        Rebuild();
    }
    for (int round = 0; round < 2; ++round) {
        const auto n = static_cast<int32_t>(slots.size());
        TProbe p(target, n);
        for (int32_t i = 0; i < n; ++i, p.Next()) {
            const int32_t element = slots[static_cast<size_t>(p.at)];
            if (element == 0) return 0;
            // A deleted slot does not end the search: an entry may have been placed beyond it
            // while it was taken.
            if (element < 0) continue;
            uint32_t t = 0;
            uint16_t f = 0;
            if (!SpAdminGetEntry(element, &t, &f) || t != target) continue;
            // Cell indexes and list numbers can coincide: target 5 may be a cell and also list
            // entry 5. Both lie on one probe path, and only the flags tell them apart.
            if (exact ? f == flags
                      : (kind == TSpRefClass::kCell ? (f & kSpRefKindMask) == kSpRefFlagCell
                                                    : IsRangeKind(f)))
                return element;
        }
        // A table without an empty slot would be probed forever: it is made again, and the
        // search goes on in the new one, which has room.
        Rebuild();
    }
    return 0;
}

int32_t CSpRefAdmin::SpAdminFind(uint32_t target, uint16_t flags) {
    return Probe(target, true, flags, TSpRefClass::kCell);
}

// Absolute marks are ignored here, so where several entries share target and class, the first on
// the probe path is returned.
int32_t CSpRefAdmin::SpAdminFindByClass(uint32_t target, TSpRefClass kind) {
    return Probe(target, false, 0, kind);
}

void CSpRefAdmin::Place(int32_t element, uint32_t target) {
    const auto n = static_cast<int32_t>(slots.size());
    TProbe p(target, n);
    for (int32_t i = 0; i < n; ++i, p.Next()) {
        int32_t& slot = slots[static_cast<size_t>(p.at)];
        // Deleted slots are reused like empty ones, and nothing checks whether the element is
        // already in the table, so a caller may place it only once.
        if (slot <= 0) {
            slot = element;
            return;
        }
    }
}

void CSpRefAdmin::HashInsert(int32_t element, uint32_t target) {
    if (slots.empty()) {
        slots.assign(kFirstSlotCount, 0);
        SetClusterDirty();
    } else if (used >= static_cast<int32_t>(slots.size()) * 8 / 10) {
        // The count already includes the new element: with 29 slots the limit is 23, so the 23rd
        // entry makes the table grow to 41 slots before it is placed.
        Grow();
    }
    Place(element, target);
}

void CSpRefAdmin::Grow() {
    const int32_t size = OddPrimeNotBelow(static_cast<int32_t>(slots.size()) * 10 / 7);
    std::vector<int32_t> old;
    old.swap(slots);
    slots.assign(static_cast<size_t>(size), 0);
    for (const int32_t element : old) {
        uint32_t target = 0;
        if (element > 0 && SpAdminGetEntry(element, &target, nullptr)) Place(element, target);
    }
}

void CSpRefAdmin::Rebuild() {
    used = UsedElements();
    int32_t size = OddPrimeNotBelow((used * 10 / 7) | 1);
    if (size < kFirstSlotCount) size = kFirstSlotCount;
    slots.assign(static_cast<size_t>(size), 0);
    for (int32_t element = 1; element <= Count(); ++element) {
        uint32_t target = 0;
        if (SpAdminGetEntry(element, &target, nullptr)) Place(element, target);
    }
}

void CSpRefAdmin::HashRemove(int32_t element, uint32_t target) {
    if (slots.empty()) return;
    const auto n = static_cast<int32_t>(slots.size());
    TProbe p(target, n);
    for (int32_t i = 0; i < n; ++i, p.Next()) {
        int32_t& slot = slots[static_cast<size_t>(p.at)];
        if (slot == element) {
            // An empty mark here would cut the probe path, and Probe would miss entries placed
            // beyond this slot.
            slot = kDeletedSlot;
            return;
        }
        if (slot == 0) break;
    }
    // Not on its probe path: the table is made again without it once the element is gone.
    for (int32_t& slot : slots)
        if (slot == element) slot = kDeletedSlot;
}

// ---- entries ----

void CSpRefAdmin::DeleteAt(int32_t element) {
    uint32_t target = 0;
    uint16_t flags = 0;
    if (!SpAdminGetEntry(element, &target, &flags)) return;
    if (UseCountAt(element) <= 1) {
        HashRemove(element, target);
        // The count is still 0 for a loaded list whose index has not been built, and must not go
        // negative.
        if (used > 0) --used;
        if (IsRangeKind(flags) && contents)
            if (CSpReferenceList* list = contents->ReferenceList())
                if (list->ElementValid(static_cast<int32_t>(target)))
                    list->UseFreeReference(static_cast<int32_t>(target), false);
    }
    CUseFixedList::DeleteAt(element);
    SetClusterDirty();
}

uint32_t CSpRefAdmin::SpAdminMakeEntry(uint32_t descriptorKind, const TRefRange& source,
                                       uint16_t flags) {
    if (!contents) return 0;
    int64_t target = 0;
    bool listUse = false; // the target holds a use of a reference-list entry
    if (descriptorKind == kSpRefKindRange || descriptorKind == kSpRefKindName) {
        flags &= kRangeKeptFlags;
        TRefRange ref = source;
        const bool named = descriptorKind == kSpRefKindName && ref.tag > 0;
        if (ref.range.ValidColRowOrRange()) {
            ref.SetRefKind(kRefKindRange);
            flags |= named ? kSpRefFlagNamed : kSpRefFlagRange;
        } else {
            ref.SetRefKind(kRefKindInvalid);
            flags |= named ? kSpRefFlagInvalidNamed : kSpRefFlagInvalid;
        }
        ref.SetDependencyIndex(0);
        // AddReference gives a use even when it finds an equal entry; the search below decides
        // whether that use is kept.
        target = contents->CreateReferenceList()->AddReference(ref);
        listUse = true;
    } else if (descriptorKind == kSpRefKindCell) {
        const T3DCoords cell(source.range.colStart, source.range.rowStart, source.range.planeStart);
        const auto inside = [](int16_t v) { return v >= kSpFirstLine && v <= kSpLastLine; };
        flags &= kCellKeptFlags;
        if (inside(cell.col) && inside(cell.row) && inside(cell.plane)) {
            target = contents->CreateIndex(cell);
            flags |= kSpRefFlagCell;
        } else {
            TRefRange ref = source;
            ref.SetRefKind(kRefKindInvalid);
            ref.SetDependencyIndex(0);
            target = contents->CreateReferenceList()->AddReference(ref);
            listUse = true;
            flags |= kSpRefFlagInvalid;
        }
    } else {
        return 0;
    }
    if (target <= 0 || target > kSpPartIndexMask) return 0;
    const auto t = static_cast<uint32_t>(target);
    // This search has to precede InsertInOrder: it may rebuild the index, which would then count
    // and place the new element, and the steps below would do so again. Flags are compared
    // exactly, so one range with flags 0x0080 and 0x0083 gives two entries with one target, each
    // holding its own use of it.
    int32_t element = SpAdminFind(t, flags);
    if (element) {
        UseAt(element);
        // The entry already holds its use of the reference-list entry.
        if (listUse) contents->ReferenceList()->UseFreeReference(static_cast<int32_t>(t), false);
    } else {
        const TSpAdminEntry e{flags, t};
        element = InsertInOrder(&e);
        ++used;
        HashInsert(element, t);
        SetClusterDirty();
    }
    if (element < 1 || static_cast<uint32_t>(element) > kSpPartIndexMask) return 0;
    // Element 5 is answered as 0x03000005.
    return kSpAdminPart | static_cast<uint32_t>(element);
}
