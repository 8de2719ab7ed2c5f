// A function table for fuzzing the Excel import's formula converter: fixed and variable counts,
// entries without an equivalent, and names of several lengths (the module's own table lives in
// its resource file, which the fuzz targets do not load).
#pragma once

#include "extensions/xlsio/xcl_formula_text.h"

#include <vector>

inline std::vector<CFormulaToText::TFunctionEntry> FuzzFunctionTable() {
    std::vector<CFormulaToText::TFunctionEntry> table;
    for (int i = 0; i < 370; ++i) {
        CFormulaToText::TFunctionEntry e;
        e.count = i % 7 == 3 ? -2 : i % 5 == 0 ? -1 : static_cast<int16_t>(i % 4);
        e.name = std::u16string(static_cast<size_t>(1 + i % 9), u'F');
        table.push_back(e);
    }
    return table;
}
