// A drag for the tests of drop targets: it offers the given types, in order, and nothing else.
#pragma once

#include "core/kernel/drop_types.h"
#include "core/kernel/object.h"
#include "core/kernel/types_array.h"

#include <cstdint>
#include <vector>

class COfferingDrag : public CObject, public IDropTypes {
public:
    explicit COfferingDrag(const std::vector<uint32_t>& offered) {
        for (uint32_t t : offered)
            types.AddType(TTypeInfo{t, 0, 0});
    }
    const TTypesArray* DropTypes() const override { return &types; }

private:
    TTypesArray types;
};
