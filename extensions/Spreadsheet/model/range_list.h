// Lists of 3-D ranges: selections, the cells an edit touched, the areas whose sizes must be
// recalculated. Set operations keep the ranges disjoint and merge neighbours. TFlagRangeList
// gives each range a 32-bit flags word and coarsens itself when it grows long. Their owners
// flatten them: the bounding range as a field of the owner, the entries as additional data.
#pragma once

#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>

class TStream;

// Options of a TRangeList.
constexpr uint8_t kRangeListReported = 0x02; // answered by GetBounds
constexpr uint8_t kRangeListKeepSpare = 0x04;

// Options of a TFlagRangeList.
constexpr uint8_t kFlagListCompact = 0x01;
constexpr uint8_t kFlagListMergeByFlags = 0x02;
constexpr uint8_t kFlagListMerged = 0x04;

constexpr int16_t kFlagListCompactStep = 50;
constexpr int16_t kFlagListMergeStep = 300;

// An entry whose plane start lies above the last plane (and below the whole mark) is marked.
constexpr int16_t kRangeMarkOffset = 16000;

// Most entries a list holds: the count is 16-bit.
constexpr int32_t kRangeListMaxCount = 32767;

// The modes of AddWithMode.
enum TRangeAddMode {
    kRangeAddPlain = 0,
    kRangeAddMerged = 1,
    kRangeSubtractKeepStart = 2,
    kRangeAddMergedElseSubtract = 3,
    kRangeRecomputeOnly = 4,
    kRangeSubtract = 5,
    kRangeReplaceIfIntersecting = 6,
};

class VL_SP_EXPORT TRangeList {
public:
    explicit TRangeList(bool keepSpare = false);
    TRangeList(const T3DRange& first, bool keepSpare = false);
    TRangeList(const TRangeList&) = delete;
    TRangeList& operator=(const TRangeList&) = delete;
    virtual ~TRangeList();

    // Writes the entries of a list of two or more: the tag, the byte count (packed) and the
    // ranges as 16-bit words.
    virtual void Flatten(TStream& stream, uint32_t tag);
    // Reads what Flatten wrote from `data` (null when the owner has no data under the tag:
    // then the bounding range the owner restored is the one entry, or none when zero).
    virtual void Unflatten(TStream* data, uint32_t tag);
    // Reads n ranges stored as Flatten stores them (six 16-bit words each, in the stream's byte
    // order) into `ranges`, for an owner that reads a stored block of ranges of its own.
    static void ReadRangeWords(TStream& stream, T3DRange* ranges, int32_t n);
    virtual void RemoveAll();
    virtual int32_t Add(const T3DRange& r);
    virtual void DeleteAt(int32_t index);

    int32_t Count() const { return count; }
    void AddList(const TRangeList& other);
    void AddWithMode(const T3DRange& r, int mode);
    void GetAt(int32_t index, T3DRange* out) const;
    const T3DRange& At(int32_t index) const { return items[index]; }
    void SetAt(int32_t index, const T3DRange& r);
    void BoundingRange(T3DRange* out) const { *out = bounds; }
    uint8_t GetBounds(T3DRange* out) const;
    // The owner restores the bounding range before Unflatten.
    void SetBoundingRange(const T3DRange& r) { bounds = r; }
    uint8_t Options() const { return options; }
    void SetOptions(uint8_t set) { options |= set; }
    bool HasHeapBlock() const { return items != &bounds; }
    bool HasSpareBlock() const { return spare != nullptr; }
    int32_t Capacity() const { return capacity; }

    int32_t IndexContaining(const T3DCoords& c) const;
    int32_t IndexContainingRange(const T3DRange& r) const;
    int32_t IndexEqualContaining(const T3DRange& r) const;
    int32_t IndexIntersecting(const T3DRange& r) const;
    bool NextValidIndex(int& index) const;
    static bool IsMarked(const T3DRange& r) {
        return r.planeStart > kRangeMarkOffset && r.planeStart < kSpWholeStart;
    }

    void Subtract(const T3DRange& r, bool* startCovered = nullptr);
    int32_t SubtractFromEntry(int32_t index, const T3DRange& r);
    void AddUnionOf(const T3DRange& r1, const T3DRange& r2);
    bool MergeAdjacent(const T3DRange& r, bool recompute);
    bool AddMerged(const T3DRange& r);
    void MakeDisjoint();
    void Normalize();
    void RemoveImproper();
    void Unmark();
    bool CoversRange(const T3DRange& r) const;
    void RecomputeBounds();

protected:
    // Any key: the plain list's entries all belong together.
    static constexpr int64_t kAnyKey = -1;
    // The key under which an entry combines with others (its flags, in a flagged list).
    virtual int64_t KeyOf(int32_t) const { return 0; }
    // Adds a range that belongs with entries of that key.
    virtual int32_t AddKeyed(const T3DRange& r, int64_t) { return TRangeList::Add(r); }

    void SubtractKeyed(const T3DRange& r, bool* startCovered, int64_t key);
    bool MergeAdjacentKeyed(const T3DRange& r, bool recompute, int64_t key);
    void NormalizeKeyed(bool byKey);
    void MakeDisjointKeyed(bool byKey);
    // Reads a block of ranges of `bytes` bytes.
    void ReadRanges(TStream& data, uint32_t bytes);

    T3DRange bounds;
    T3DRange* items = &bounds;
    int16_t count = 0;
    uint8_t options = 0;
    T3DRange* spare = nullptr;
    int16_t capacity = 0;

private:
    bool Matches(int32_t index, int64_t key) const { return key == kAnyKey || KeyOf(index) == key; }
    void GrowHeap(int32_t needed);
};

class VL_SP_EXPORT TFlagRangeList : public TRangeList {
public:
    explicit TFlagRangeList(uint8_t listOptions = 0, bool keepSpare = false);
    TFlagRangeList(const TFlagRange& first, uint8_t listOptions = 0, bool keepSpare = false);
    ~TFlagRangeList() override;

    void Flatten(TStream& stream, uint32_t tag) override;
    void Unflatten(TStream* data, uint32_t tag) override;
    void RemoveAll() override;
    int32_t Add(const T3DRange& r) override { return Add(r, 0); }
    void DeleteAt(int32_t index) override;

    int32_t Add(const T3DRange& r, int32_t flags);
    int32_t AddFlagRange(const TFlagRange& r) { return Add(r, r.flags); }
    void AddList(const TRangeList& other, int32_t flags);
    void AddAll(const TFlagRangeList& other);
    void AddRange(const T3DRange& r, int32_t flags);
    void GetAt(int32_t index, TFlagRange* out) const;
    void SetAt(int32_t index, const TFlagRange& r);
    int32_t FlagsAt(int32_t index) const { return index < flagsCount ? flags[index] : 0; }
    int16_t FlagsCount() const { return flagsCount; }
    uint8_t ListOptions() const { return listOptions; }
    int16_t CompactThreshold() const { return compactThreshold; }
    int16_t MergeThreshold() const { return mergeThreshold; }

    int32_t IndexContaining(const T3DCoords& c, int32_t flags) const;
    int32_t IndexIntersecting(const T3DRange& r, int32_t flags) const;
    void Subtract(const TFlagRange& r, bool* startCovered = nullptr);
    bool MergeAdjacent(const TFlagRange& r, bool recompute) {
        return MergeAdjacentKeyed(r, recompute, r.flags);
    }
    void MakeDisjoint();
    void Normalize();
    void MakeDisjointAndNormalize();
    void MergeByFlags();
    void BeginBusy() { ++busy; }
    void EndBusy() {
        if (busy > 0) --busy;
    }

protected:
    int64_t KeyOf(int32_t index) const override;
    int32_t AddKeyed(const T3DRange& r, int64_t key) override {
        return Add(r, static_cast<int32_t>(key));
    }

private:
    void SetFlags(int32_t index, int32_t value);
    void ResetThresholds();

    int32_t* flags = nullptr;
    int16_t flagsCount = 0;
    int16_t flagsCapacity = 0;
    int16_t compactThreshold = kFlagListCompactStep;
    int16_t mergeThreshold = kFlagListMergeStep;
    uint8_t listOptions = 0;
    int16_t busy = 0;
};
