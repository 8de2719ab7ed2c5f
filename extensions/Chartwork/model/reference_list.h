// CGReferenceList: the chart's links to the calculation engine, one use-counted entry per
// (object, tag) pair. A formula's address in the chart is the index of its entry within the
// contents, so an index stays with its pair for as long as the entry has uses: a freed slot is
// reused only by a later pair. The elements are the 4-byte tags of the parts the formulas fill;
// a parallel object list names the chart object of each entry.
//
// CGOldRefereList: the variable-size form older documents kept the same table in; it is read
// only to be converted into a reference list when the chart has been read.
#pragma once

#include "core/lists/fixed_list.h"
#include "core/lists/use_var_list.h"

#include <cstdint>
#include <unordered_set>
#include <unordered_map>
#include <vector>

class CObjectList;
class TStream;

constexpr uint32_t kCGReferenceListClassTag = 0x16DD042;
constexpr uint32_t kCGOldRefereListClassTag = 0x16C2842;
// The class of the owner list's elements (the selectable chart objects).
constexpr uint32_t kCgReferenceOwnerClass = 0x16C2042;
// The chart's value lists, which own formulas as well.
constexpr uint32_t kCgValueListClass = 0x16C1042;
// The owner list's field and the old list's additional data block.
constexpr uint32_t kCgFieldReferenceOwners = 0x16DD015;
constexpr uint32_t kCgEntryOldReferences = 0x16DD017;
// The tag an old element gets when its value is no tag.
constexpr uint32_t kCgOldReferenceOtherTag = 0x7D01A;
// An old element's owner index that marks an empty element.
constexpr int32_t kCgOldEmptyElement = -1;
// Limits of the old block: elements and bytes of one element's value.
constexpr int32_t kCgOldReferencesMax = 1 << 16;
constexpr uint32_t kCgOldElementMax = 1 << 16;
// The most uses an old element may bring into its converted entry.
constexpr int32_t kCgOldUsesMax = 1 << 16;

class CGReferenceList : public CUseFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CGReferenceList(const CObject* owner, int16_t count);
    CGReferenceList(const RItem& item, TClassInstanceSize size);
    ~CGReferenceList() override;
    CGReferenceList(const CGReferenceList&) = delete;
    CGReferenceList& operator=(const CGReferenceList&) = delete;

    // The entry of the pair without a use taken; 0 when there is none.
    int32_t FindReference(const CObject* owner, uint32_t tag);
    // The entry of the pair, found (one more use) or made; its index (from 1).
    int32_t AddReference(const CObject* owner, uint32_t tag);
    // The tag and the owner of a used entry; tag 0 and no owner otherwise.
    CObject* GetReference(int32_t index, uint32_t* tag);
    CObject* ReferenceOwner(int32_t index);
    // Gives one use of the entry back; its owner slot is cleared at its last use.
    void DeleteAt(int32_t index) override;
    // Every used entry of the owner forgets it (the entries stay).
    void ForgetOwner(const CObject* owner);
    // The entries still in use.
    int32_t CountUsed();
    CObject* Clone(TClonePB* pb) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // Walking steps over the used entries: from *position (0 before the first), the next used
    // entry's position, or 0 after the last.
    int32_t NextUsed(int32_t position);

    // Takes over the owner of one old element: appended, with its tag in order and `uses`
    // uses in all.
    int32_t AdoptOldEntry(CObject* owner, uint32_t tag, int32_t uses);

    // Owner slots that name none of the chart's live objects (`live`: its selectable objects
    // and value lists) are cleared: the owner list holds no references, so a stored list could
    // name any object of its cluster, even one that went once the cluster had been read; such
    // a slot is only compared, never followed.
    void KeepOnlyChartOwners(const std::unordered_set<const CObject*>& live);
    // Owner slots that name an object with no more uses than `holds` gives it are cleared
    // (before the holder lets them go).
    void ForgetOwnersHeldOnlyBy(const std::unordered_map<const CObject*, int32_t>& holds);

    CObjectList* Owners() const { return owners; }

private:
    void SetOwnerAt(int32_t index, CObject* owner);
    CObjectList* owners = nullptr; // owned; entries are not counted
};

class CGOldRefereList : public CUseVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CGOldRefereList(const CObject* owner, int32_t count);
    CGOldRefereList(const RItem& item, TClassInstanceSize size);
    ~CGOldRefereList() override;

    // Kind 10 writes the additional data block, -10 reads it; the rest is the base list's.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // The old list is never copied.
    CObject* Clone(TClonePB* pb) override;

    // The owner of the element and its value, read from the bytes after the owner.
    CObject* GetElement(int32_t index, TValue* value);
    // Appends an element of an owner and the flattened value bytes (in the machine's order).
    int32_t AppendElement(CObject* owner, const std::vector<uint8_t>& valueBytes);

    // One element of the block as it is read.
    struct TReadElement {
        bool empty = true;
        int32_t ownerIndex = 0;
        std::vector<uint8_t> value;
    };
    // Reads the elements of the block from the stream, the block's length first when
    // `withLength`; nothing is read past `end`, and a size or count beyond the block throws
    // the bad-cluster error.
    static std::vector<TReadElement> ReadBlock(TStream& stream, int32_t end, int32_t entries,
                                               bool withLength);

    // Converts every element into the reference list (appending owners, tags in order, the
    // old use counts kept).
    void ConvertInto(CGReferenceList* references);
    // Drops every element and gives back the holds on their owners: a list converted, or let go
    // unconverted, holds nothing that the cluster's pass cannot see, whatever still holds it.
    void GiveBackOwners();

private:
    void WriteBlock(TStream& stream, struct TFEFlattenPB* pb);
    // The elements name owners this list holds (not yet so for the elements of a stored list
    // before its block has been read).
    bool holdsOwners = false;
};
