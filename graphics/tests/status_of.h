// What a call threw, for the tests of the drawing values: the status of an error exception, -2
// for a missing interface (its identifier in *missing when asked), -1 for any other exception,
// 0 when nothing was thrown.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/guid.h"

#include <functional>

inline int32_t StatusOf(const std::function<void()>& call, TGUID* missing = nullptr) {
    try {
        call();
    } catch (CException* e) {
        int32_t code = -1;
        if (auto* error = dynamic_cast<CErrorException*>(e)) code = error->ErrorCode();
        if (auto* interface = dynamic_cast<CMissingInterface*>(e)) {
            code = -2;
            if (missing) *missing = interface->InterfaceId();
        }
        e->Release();
        return code;
    }
    return 0;
}
