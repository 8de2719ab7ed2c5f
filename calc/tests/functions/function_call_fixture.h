// Calling functions the way documents do: a formula compiled from text for a component of the
// formula world and run by the interpreter, with what it gave, and tables of formulas checked
// against their numbers, texts or errors.
#pragma once

#include "calc/tests/formula/formula_fixture.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What a formula gave: its status, or its value's type with the number or the text.
struct TResult {
    int32_t status = 0;
    uint32_t type = 0;
    double number = 0;
    std::u16string text;
};

struct TNumberCase {
    const char16_t* formula;
    double expected;
};

struct TErrorCase {
    const char16_t* formula;
    int32_t status;
};

class FunctionCallTest : public FormulaTest {
protected:
    TResult Evaluate(const std::u16string& text);

    void Numbers(const std::vector<TNumberCase>& cases);
    void Errors(const std::vector<TErrorCase>& cases);
    void Texts(const std::vector<std::pair<const char16_t*, std::u16string>>& cases);
};
