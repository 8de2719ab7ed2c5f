// The A1 formulas of LibreOffice's SYLK files in the sheet's R1C1 notation: references relative
// to their cell or absolute, argument separators, and what must stay as it is.
#include "extensions/sylkio/sylk_a1_formulas.h"

#include <gtest/gtest.h>

namespace {

TEST(SylkA1FormulasTest, ReferencesBecomeR1C1AndTheRestStays) {
    const struct {
        const char* formula;
        int32_t column, row;
        const char* expected;
    } cases[] = {
        {"A1+B1", 3, 4, "R[-3]C[-2]+R[-3]C[-1]"},
        {"SUM(B2:B3)", 2, 4, "SUM(R[-2]C:R[-1]C)"},
        {"$A$1*A$1+$A1", 2, 2, "R1C1*R1C[-1]+R[-1]C1"},
        {"C5", 3, 5, "RC"},
        {"IF(B4>1000;;\"big\";;\"small\")", 4, 4, "IF(RC[-2]>1000,\"big\",\"small\")"},
        // A text keeps what looks like references and separators, its doubled quotes too.
        {"CONCATENATE(\"A1;;\"\"B2\"\"\";;A2)", 2, 5, "CONCATENATE(\"A1;;\"\"B2\"\"\",R[-3]C[-1])"},
        // Function names with digits, numbers with exponents, names and other sheets' cells.
        {"LOG10(A2)+ATAN2(1;;2)+1E5", 1, 1, "LOG10(R[1]C)+ATAN2(1,2)+1E5"},
        {"Total+$Second.B2+Sheet2.A1", 1, 1, "Total+$Second.B2+Sheet2.A1"},
        {"AB12+XFD1+XFE1+A0", 1, 1, "R[11]C[27]+RC[16383]+XFE1+A0"},
        {"ROUND(AVERAGE(B2:B3);;1)", 3, 5, "ROUND(AVERAGE(R[-3]C[-1]:R[-2]C[-1]),1)"},
        // An unended text is kept to its end.
        {"\"A1", 1, 1, "\"A1"},
        {"", 1, 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SylkA1FormulaToR1C1(c.formula, c.column, c.row), c.expected) << c.formula;
}

} // namespace
