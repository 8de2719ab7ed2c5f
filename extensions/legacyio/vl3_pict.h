// CVL3Pict: the reader of the picture containers of a version-3 document. Its item id names the
// pictures' document-wide record. This form converts no picture yet: the base leaves each container
// empty.
#pragma once

#include "extensions/legacyio/vl3_unit.h"

constexpr uint32_t kCVL3PictClassTag = 0x1A48042;

class CVL3Pict : public CVL3Unit {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    using CVL3Unit::CVL3Unit;
};
