// CVL3Graph: the reader of the chart containers of a version-3 document. Its item id names the
// charts' document-wide record. This form converts no chart yet: the base leaves each container
// empty.
#pragma once

#include "extensions/legacyio/vl3_unit.h"

constexpr uint32_t kCVL3GraphClassTag = 0x1A48842;

class CVL3Graph : public CVL3Unit {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    using CVL3Unit::CVL3Unit;
};
