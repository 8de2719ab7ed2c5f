// A document with components for the formula compiler's tests: a receiver and a second
// component named "Other", both reading cell references ("A1" to "Z999": part column * 1000 +
// row; a row 0 is an invalid reference), a function group with the functions the tests call,
// and the program's own parse and operator tables.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_parser.h"
#include "calc/formula/formula_service.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_name_list.h"
#include "calc/module/calc_module_document.h"
#include "calc/reference/reference_desc.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "platform/host/program_folder.h"
#include "platform/host/ui_language.h"
#include "storage/cluster_container.h"
#include "storage/document.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The cells' interface.
class TCellInterface final : public CCalcInterface {
public:
    using CCalcInterface::CCalcInterface;
    static constexpr uint32_t kDataType = 0x63656C6C; // 'cell'

    TReferenceDesc* AnalyzeText(TStream* text, const TAddress*, uint16_t, uint16_t refFlags,
                                int32_t* errorPosition, CObject**) override;
    bool DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) override;
    void UseFreeReference(uint32_t part, bool use) override { uses[part] += use ? 1 : -1; }
    bool DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) override;

    std::map<uint32_t, int> uses;
};

class CCells final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit CCells(const CObject* parent) : CObject(parent), calc(this) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    TCellInterface calc;
};

// Functions by id.
enum : uint32_t {
    kFnSum = 1,     // SUM(list...)
    kFnPi = 2,      // PI, no parameter list
    kFnIf = 3,      // IF(a; b; [c]), b and c deferred
    kFnAndList = 4, // AND(list...), named like the operator
    kFnOpt = 5,     // OPT(a; [b])
    kFnRef = 6,     // REF(reference)
    kFnRange = 7,   // RANGE(a) with its token range
    kFnSpecial = 8, // SPECIAL(a) special parameter
    kFnChecked = 9, // CHECKED() checked by special parameters
    kFnTwo = 10,    // TWO(a; b)
    kFnA = 11,      // A1(), a function named like a reference
    kFnMany = 1000, // and up: functions without parameter list
};

class CTestGroup final : public CFunctionGroup {
public:
    CTestGroup() : CFunctionGroup(0x54455354, 1) {}
    bool GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) override;
    bool CheckSpecial(uintptr_t value, int32_t, uint32_t functionNumber,
                      TSpecialParameter**) override {
        ++checks;
        return value == 7 && functionNumber == kFnChecked;
    }
    int checks = 0;
};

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

class FormulaTest : public KernelTest, public IObjectNames {
protected:
    void SetUp() override;
    void TearDown() override;
    CObject* AcquireNamedObject(CDocument* document, const CStr* name) override;

    // Compiles the text with the text parser; the results, or the error.
    TCompiled Compile(const std::u16string& text, uint16_t flags = 0);
    // Runs a parser over an input stream that holds the bytes.
    TCompiled Run(CFormulaParser* parser, const std::vector<uint8_t>& input, bool text);
    // Compiles stored tokens again for the receiver, with the source's lists.
    TCompiled Recompile(const TCompiled& from, uint16_t flags = 0);

    std::unique_ptr<TTestDomainList> domains;
    CClusterContainer* container = nullptr;
    CDocument* document = nullptr;
    RClusterItem receiverCluster, otherCluster;
    CCells* receiver = nullptr;
    CCells* other = nullptr;
    CTestGroup* group = nullptr;
    IObjectNames* previousNames = nullptr;
};

// The bytes of a 16-bit number in the machine's order.
std::vector<uint8_t> Word(int16_t v);
std::vector<uint8_t> Long(int32_t v);
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts);
