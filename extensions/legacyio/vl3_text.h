// CVL3Text: the reader of the text containers of a version-3 document. Its item id names the texts'
// document-wide record. This form converts no text yet: the base leaves each container empty.
#pragma once

#include "extensions/legacyio/vl3_unit.h"

constexpr uint32_t kCVL3TextClassTag = 0x1A47842;

class CVL3Text : public CVL3Unit {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    using CVL3Unit::CVL3Unit;
};
