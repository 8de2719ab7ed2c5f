// The references of a sheet: use-counted entries of ranges that formulas, names, section anchors
// and address data name by their 1-based entry number. Each entry is a TRefRange: the range, a
// word with the reference kind (bits 0x3F000000) and the dependency index, and a tag (the name
// index of a named range, the section index of a section anchor).
#pragma once

#include "core/lists/fixed_list.h"
#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>

class CSpContents;

constexpr uint32_t kCSpReferenceListClassTag = 0x0164C842;
constexpr uint32_t kTRefRangeRecordType = 0x0165A040;

// The kind bits of the word, and the kinds as they are answered.
constexpr uint32_t kRefKindMask = 0x3F000000;
constexpr uint32_t kRefDependencyMask = 0xC0FFFFFF;
constexpr uint32_t kRefWordRange = 0x02000000;
constexpr uint32_t kRefWordInvalid = 0x04000000;
constexpr uint32_t kRefWordSection = 0x10000000;
constexpr uint32_t kRefWordSection2 = 0x20000000;
constexpr int32_t kRefKindRange = 0x01645008;
constexpr int32_t kRefKindCell = 0x01645018;
constexpr int32_t kRefKindInvalid = 0x01645028;
constexpr int32_t kRefKindSection = 0x01645038;
constexpr int32_t kRefKindSection2 = 0x01645048;

// Answers of CheckRangeForMove.
constexpr int kRefMoveUnaffected = 0;
constexpr int kRefMoveChanged = 1;
constexpr int kRefMoveBroken = 2;

#pragma pack(push, 2)
struct TRefRange {
    T3DRange range;
    uint32_t kindWord = kRefWordRange;
    uint16_t tag = 0;

    void Clear() { *this = TRefRange(); }
    void InitFrom(const T3DRange& r) {
        kindWord = kRefWordRange;
        range = r;
    }
    int32_t RefKind() const;
    void SetRefKind(int32_t kind);
    uint32_t DependencyIndex() const { return kindWord & kRefDependencyMask; }
    // The kind bits stay; the index is stored as given.
    void SetDependencyIndex(uint32_t n) { kindWord = (kindWord & kRefKindMask) | n; }
    // Copies the range; word and tag stay.
    TRefRange& operator=(const T3DRange& r) {
        range = r;
        return *this;
    }
    TRefRange() = default;
    TRefRange(const TRefRange&) = default;
    TRefRange& operator=(const TRefRange&) = default;
};
#pragma pack(pop)
static_assert(sizeof(TRefRange) == 18, "a reference entry is stored in 18 bytes");

class CSpReferenceList : public CUseFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpReferenceList(const CObject* owner, CSpContents* contents, int kind = 0, int growth = 8);
    CSpReferenceList(const RItem& item, TClassInstanceSize size);

    // False for a number that names no entry in use.
    bool GetAt(int32_t number, TRefRange* out);
    void ReplaceAt(int32_t number, const TRefRange& ref);
    // False for an entry not in use, one with invalid coordinates, or (when asked) one without
    // a dependency.
    bool GetRefAt(int32_t number, TRefRange* out, bool onlyWithDependency = false);
    // An equal entry (range, tag and kind) gets one more use; else a new one is made.
    int32_t AddReference(const TRefRange& ref);
    // One use more or less; an entry whose last use goes is free for reuse.
    void UseFreeReference(int32_t number, bool use);
    // Whether an entry of the kind (0: any) meets the range; its number into *number and
    // whether its tag is the range's into *sameOwner.
    bool Intersects(const TRefRange& ref, int32_t kind, int32_t* number, bool* sameOwner = nullptr);
    // Whether exactly one entry of the kind (0: any) meets the range and lies inside it; its
    // number and tag into the outs.
    bool OnlyOneRangeContained(const TRefRange& ref, int32_t kind, int32_t* number,
                               uint16_t* owner);
    // What a move of the block by the offset does to the range (changed in place): 0 nothing,
    // 1 moved or resized, 2 cut apart or pushed out of the sheet.
    static int CheckRangeForMove(T3DRange* range, const T3DRange& moved, const T3DCoords& offset);
    // Moves, resizes or (without keepPartial) makes invalid every entry with a dependency or a
    // tag that the move of the block changes, records each change with the edit's undo record
    // and tells the formulas that use changed or touched entries.
    void ChangeRefRanges(const T3DRange& moved, const T3DCoords& offset, bool keepPartial);
    // A copy for a new owner starts without dependencies and without entries outside the
    // sheet.
    CObject* Clone(TClonePB* pb) override;
    // The dependency word of an entry (0 for an entry not in use), and its replacement; a
    // changed range dependency marks the sheet's range dependencies for rebuilding.
    uint32_t GetDependencyAt(int32_t number);
    void ReplaceDependencyAt(int32_t number, uint32_t dependency);
    // The number of entries in use.
    int32_t UsedCount();
    void SetContents(CSpContents* c) { contents = c; }
    CSpContents* Contents() const { return contents; }
    // A stored list is taken only with entries of the one size, and kept in its stored order
    // (an entry's number names it): a refused list throws.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

private:
    CSpContents* contents = nullptr; // not counted: the contents owns the list
};
