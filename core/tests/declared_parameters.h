// What a class declares for its handler of a message: the element tag and the type of each
// parameter in order (the message itself first for a handler that takes it), or nothing when
// the class has no handler of its own for the message.
#pragma once

#include "core/kernel/method_table.h"
#include "core/kernel/object.h"
#include "core/kernel/parameter_record.h"

#include <cstdint>
#include <utility>
#include <vector>

inline std::vector<std::pair<uint32_t, uint32_t>> DeclaredParameters(const TClass& cls,
                                                                     uint32_t messageTag) {
    std::vector<std::pair<uint32_t, uint32_t>> declared;
    const int32_t method = cls.HasMethodTable() ? cls.methods->LookupMethod(messageTag) : -1;
    const std::vector<TParameterRecord>* parameters =
        method > 0 ? gMethodList->Parameters(method) : nullptr;
    if (parameters)
        for (const TParameterRecord& p : *parameters)
            declared.emplace_back(p.paramTag, p.typeId);
    return declared;
}
