// The reference administration of a sheet: one use-counted entry per distinct reference that
// formulas make (a cell, a range, a named range, or a reference that fell outside the sheet),
// each a 16-bit flags word and a 32-bit target (the cell index of a cell, else the entry number
// in the reference list). Its element numbers are the data parts of the 0x03000000 form. A hash
// index on the target, kept only while the document is open, finds equal references again so
// that they share one entry.
#pragma once

#include "core/lists/fixed_list.h"

#include <cstdint>
#include <vector>

class CSpContents;
struct TRefRange;

constexpr uint32_t kCSpRefAdminClassTag = 0x0167B042;
constexpr uint32_t kRefAdminEntryRecordType = 0x0167B840;
constexpr int16_t kRefAdminEntryBytes = 6;

// Reference flags: absolute marks of the first and second corner, the reference kind, and the
// marks that only descriptors and cell texts carry.
constexpr uint16_t kSpRefAbsoluteColumn = 0x0001;
constexpr uint16_t kSpRefAbsoluteRow = 0x0002;
constexpr uint16_t kSpRefAbsolutePlane = 0x0004;
constexpr uint16_t kSpRefAbsoluteColumn2 = 0x0008;
constexpr uint16_t kSpRefAbsoluteRow2 = 0x0010;
constexpr uint16_t kSpRefAbsolutePlane2 = 0x0020;
constexpr uint16_t kSpRefAbsoluteMask = 0x003F;
constexpr uint16_t kSpRefKindMask = 0x01C0;
constexpr uint16_t kSpRefFlagCell = 0x0040;
constexpr uint16_t kSpRefFlagRange = 0x0080;
constexpr uint16_t kSpRefFlagNamed = 0x00C0;
constexpr uint16_t kSpRefFlagInvalid = 0x0100;
constexpr uint16_t kSpRefFlagInvalidNamed = 0x0140;
constexpr uint16_t kSpRefFlagSheetPrefix = 0x8000;

// The data-part form of an administration entry.
constexpr uint32_t kSpAdminPart = 0x03000000;
constexpr uint32_t kSpPartIndexMask = 0x00FFFFFF;

#pragma pack(push, 2)
struct TSpAdminEntry {
    uint16_t flags = 0;
    uint32_t target = 0;
};
#pragma pack(pop)
static_assert(sizeof(TSpAdminEntry) == kRefAdminEntryBytes);

// Kind classes of SpAdminFindByClass.
enum class TSpRefClass { kCell, kRange };

class CSpRefAdmin : public CUseFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpRefAdmin(const CObject* owner, CSpContents* contents, int kind = 1, int growth = 8);
    CSpRefAdmin(const RItem& item, TClassInstanceSize size);

    CSpContents* Contents() const { return contents; }
    void SetContents(CSpContents* c) { contents = c; }

    // The last use of an element leaves the hash index and gives back its reference-list use.
    void DeleteAt(int32_t element) override;

    // The data part of the reference (descriptor kind: cell, range or name), an equal entry
    // used once more or a new one made; 0 when nothing can be made.
    uint32_t SpAdminMakeEntry(uint32_t descriptorKind, const TRefRange& ref, uint16_t flags);
    // The element of the target with exactly these flags, or 0.
    int32_t SpAdminFind(uint32_t target, uint16_t flags);
    // The element of the target of the kind class, or 0.
    int32_t SpAdminFindByClass(uint32_t target, TSpRefClass kind);
    // The entry's reference as a range (a cell as its one-cell range) and its flags; false for
    // an element not in use, a cell that does not resolve or an invalid reference-list entry.
    bool SpAdminGetEntry(int32_t element, TRefRange* out, uint16_t* flags);
    // Only the target and the flags; false for an element not in use.
    bool SpAdminGetEntry(int32_t element, uint32_t* target, uint16_t* flags);

    // The hash index, for tests and the index's own upkeep: its slots (0 empty, an element
    // number, kSpAdminDeletedSlot), made again from the elements by Rebuild.
    std::vector<int32_t>& HashSlots() { return slots; }
    void Rebuild();
    static constexpr int32_t kFirstSlotCount = 29;
    static constexpr int32_t kDeletedSlot = static_cast<int32_t>(0x80000000);

private:
    int32_t Probe(uint32_t target, bool exact, uint16_t flags, TSpRefClass kind);
    void HashInsert(int32_t element, uint32_t target);
    void HashRemove(int32_t element, uint32_t target);
    void Grow();
    void Place(int32_t element, uint32_t target);
    int32_t UsedElements();

    CSpContents* contents = nullptr; // not counted
    std::vector<int32_t> slots;      // run time only
    int32_t used = 0;                // elements in use while the index is kept
};
