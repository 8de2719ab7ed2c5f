// CVL3Spreadsheet: the reader of the sheet containers of a version-3 document. Its item id names
// the sheets' calculation settings. This form converts no sheet yet: the base leaves each container
// empty.
#pragma once

#include "extensions/legacyio/vl3_unit.h"

constexpr uint32_t kCVL3SpreadsheetClassTag = 0x1A46842;

class CVL3Spreadsheet : public CVL3Unit {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    using CVL3Unit::CVL3Unit;
};
