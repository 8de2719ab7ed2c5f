// Iterators over values: TValueListIterator walks the elements of one list (a single value
// counts as a list of one); TVListIterator walks nested lists level by level.
#pragma once

#include "core/kernel/value.h"

#include <cstdint>
#include <vector>

// Options of TVListIterator.
constexpr uint16_t kVListHoldValue = 0x01;      // hold a reference on the value
constexpr uint16_t kVListIterateEmpty = 0x02;   // iterate even an empty value
constexpr uint16_t kVListDescendRecords = 0x04; // records are descended into too
constexpr uint16_t kVListDescendLists = 0x08;   // descend into elements that are lists
constexpr uint16_t kVListReportLevels = 0x10;   // report level changes as steps of their own

// Level changes reported in a step.
constexpr int16_t kVListValue = 0;
constexpr int16_t kVListLevelEntered = 1;
constexpr int16_t kVListLevelLeft = 2;

// The step record of both iterators.
struct TVListIterData {
    uint32_t wantedType = 0; // 0: as stored
    TValue* value = nullptr;
    int32_t index = 0;
    uint32_t key = 0;
    int16_t levelChange = kVListValue;
};

class TValueListIterator {
public:
    // All elements; with skipEmpty an empty value iterates nothing.
    TValueListIterator(const TValue* value, bool skipEmpty, CObject* context = nullptr);
    TValueListIterator(const TValue* value, int32_t from, int32_t to, bool skipEmpty,
                       CObject* context = nullptr);
    ~TValueListIterator();
    TValueListIterator(const TValueListIterator&) = delete;
    TValueListIterator& operator=(const TValueListIterator&) = delete;

    // The next element (held by the iterator until the next step); false with null at the end.
    bool PlusPlus(TValue** out, uint32_t wantedType = 0);
    bool PlusPlus(TValue** out, int32_t* index, uint32_t wantedType);
    bool PlusPlus(TValue** out, uint32_t* key, uint32_t wantedType);
    // Fills a TVListIterData (wanted type in, value, index and key out).
    bool UPlusPlus(void* data);
    bool More() const { return index < last; }

private:
    bool Step(TVListIterData* data);
    const TValue* value;
    TValue* current = nullptr;
    CObject* context;
    int32_t index;
    int32_t last;
    bool isList;
};

class TVListIterator {
public:
    TVListIterator(const TValue* value, uint16_t options, CObject* context = nullptr);
    ~TVListIterator();
    TVListIterator(const TVListIterator&) = delete;
    TVListIterator& operator=(const TVListIterator&) = delete;

    bool More() const;
    void Reset();
    bool PlusPlus(TVListIterData* data);
    bool PlusPlus(TValue** out, uint32_t wantedType = 0);
    bool UPlusPlus(void* data) { return PlusPlus(static_cast<TVListIterData*>(data)); }
    void SetLevelRefCon(uint32_t refCon);
    uint32_t LevelRefCon() const;
    void SkipLevel() {}

private:
    struct Level {
        TValueListIterator* iterator;
        uint32_t refCon;
    };
    void ReleaseConverted();
    void PopLevel();

    const TValue* value;
    TValue* converted = nullptr;
    std::vector<Level> levels;
    CObject* context;
    uint16_t options;
    bool done = false;
};
