// The formula compiler's test fixture: the formula world (formula_components.h) with the
// program's own parse and operator tables, and helpers that compile and collect the results.
#pragma once

#include "calc/formula/formula_code.h"
#include "calc/formula/formula_parser.h"
#include "calc/tests/formula/formula_components.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"

#include <memory>
#include <string>
#include <vector>

// The status a compilation reports when it failed with an exception that carries none.
constexpr int32_t kStatusNotAnError = -1;

struct TCompiled {
    int32_t status = 0;
    int32_t start = -1, end = -1;
    std::vector<uint8_t> code;
    std::vector<uint8_t> tokens;
    std::vector<uint32_t> parts;
    std::vector<TAddress> addresses;
    std::vector<int16_t> functions;
    uint16_t resultFlags = 0;
};

class FormulaTest : public KernelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Compiles the text with the text parser for the receiver (or the object `at`); the
    // results, or the error.
    TCompiled Compile(const std::u16string& text, uint16_t flags = 0, CObject* at = nullptr);
    // Runs a parser over an input stream that holds the bytes.
    TCompiled Run(CFormulaParser* parser, const std::vector<uint8_t>& input, bool text);
    // The text of the compiled formula's tokens, printed for the receiver.
    std::u16string Print(const TCompiled& c, uint16_t flags = 0);
    // Compiles stored tokens again for the receiver (or `at`), with the lists of the source
    // compiled for the receiver (or `sourceAt`).
    TCompiled Recompile(const TCompiled& from, uint16_t flags = 0, CObject* at = nullptr,
                        CObject* sourceAt = nullptr);

    std::unique_ptr<TTestDomainList> domains;
    std::unique_ptr<TFormulaWorld> world;
    CCells* receiver = nullptr;
    CCells* other = nullptr;
    CTestGroup* group = nullptr;
};

// The bytes of a 16-bit number in the machine's order.
std::vector<uint8_t> Word(int16_t v);
std::vector<uint8_t> Long(int32_t v);
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts);
