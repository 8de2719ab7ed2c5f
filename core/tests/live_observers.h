// Test support: whether an object is among the live observers of another.
#pragma once

#include "core/kernel/object.h"

namespace live_observers {

inline bool Observes(CObject* watched, CObject* observer) {
    TObserverIterator it(watched);
    for (CObject* o = nullptr; it.PlusPlus(&o);)
        if (o == observer) return true;
    return false;
}

} // namespace live_observers
