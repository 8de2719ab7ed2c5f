// Runs the body of a library call: an error already reported leaves it with the fallback result;
// a failed allocation is reported with the call's own error number first.
#pragma once

#include "storage/container/cm_model.h"

namespace cm {

template <class R, class F>
R Guard(CMContainerRec* c, CMErrorNbr memoryError, R fallback, F&& body) {
    try {
        return body();
    } catch (const Abort&) {
        return fallback;
    } catch (const NoMemory&) {
        if (!c) return fallback;
        try {
            Fail(c, memoryError);
        } catch (const Abort&) {
        }
        return fallback;
    }
}

template <class F>
void GuardVoid(CMContainerRec* c, CMErrorNbr memoryError, F&& body) {
    Guard(c, memoryError, 0, [&] {
        body();
        return 0;
    });
}

template <class R, class F>
R GuardSession(CMSessionRec* s, CMErrorNbr memoryError, R fallback, F&& body) {
    try {
        return body();
    } catch (const Abort&) {
        return fallback;
    } catch (const NoMemory&) {
        try {
            FailSession(s, memoryError);
        } catch (const Abort&) {
        }
        return fallback;
    }
}

} // namespace cm
