// TBentoItemIterator: walks the item records that a container file has in memory, in the
// order of the file's objects: each object's record, then the records of its further values.
#pragma once

#include "core/kernel/iterator.h"
#include "storage/container/cm_api.h"

#include <cstdint>

namespace Sorvex {
class IItemRecord;
}

class CBentoContainer;

// Iterator mode: only cluster items.
constexpr uint16_t kItemIterateClusters = 0x0002;

class TBentoItemIterator : public TIterator {
public:
    // Holds a reference on the container.
    TBentoItemIterator(CBentoContainer* container, uint16_t mode);
    ~TBentoItemIterator() override;

    // `out` is a Sorvex::IItemRecord** holding the previous record (released here) or null;
    // it gets the next record with a reference. False, with null, at the end.
    bool UPlusPlus(void* out) override;
    void Reset() override;

private:
    void DropCurrent();
    // The next additional-value record of the current object, or null.
    Sorvex::IItemRecord* NextValueRecord();

    CBentoContainer* container;
    CMObject current = nullptr; // one use of the library's, while set
    CMProperty property = nullptr;
    CMValue value = nullptr; // one use of the library's, while set
    bool valuesStarted = false;
    uint16_t mode;
};
