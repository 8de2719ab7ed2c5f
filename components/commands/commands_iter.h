// TCommandsIter: a walk over the command templates ('Tmpl') of every loaded module, filtered by
// command group and by the kind of command (the class tag of the template's constructor
// record), yielding the command tag, group and kind of each template it stops at.
#pragma once

#include "core/resources/resource_iterator.h"

#include <cstdint>

// What each step of the walk yields.
struct TCommandsIterData {
    uint32_t tag = 0;
    uint32_t group = 0;
    uint32_t kind = 0;
};

class TCommandsIter : public TResourceIterator {
public:
    // Group and kind 0 take every template; the flags play no part in the walk.
    TCommandsIter(uint32_t group, uint32_t kind, uint16_t flags);

    // The next template of the group and kind; false at the end.
    bool PlusPlus(TCommandsIterData* data);
    bool UPlusPlus(void* out) override { return PlusPlus(static_cast<TCommandsIterData*>(out)); }

    // Reads one template resource (low byte first): false when it is no command template, or
    // when it is too short for its header or for the constructor record's class tag at d + 6
    // (d the 16-bit value at offset 4).
    static bool ReadTemplate(const uint8_t* bytes, int32_t size, TCommandsIterData* out);

private:
    uint32_t group;
    uint32_t kind;
    [[maybe_unused]] uint16_t flags; // kept with the iterator; the walk does not read it
};
