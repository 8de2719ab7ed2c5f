// A document with components for the formula compiler's tests and fuzzing: a receiver and a
// second component named "Other", both reading cell references ("A1" to "Z999": part column *
// 1000 + row; a row 0 is an invalid reference), and a function group with the functions the
// tests call, entered into the function-name list.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_service.h"
#include "calc/functions/function_group.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster_item.h"
#include "runtime/hooks/mivo_module.h"
#include "storage/testing/memory_cluster_store.h"
#include "storage/documents/mivo_document.h"

#include <map>
#include <string>
#include <vector>

// The cells' interface.
class TCellInterface final : public CCalcInterface {
public:
    using CCalcInterface::CCalcInterface;
    static constexpr uint32_t kDataType = 0x63656C6C;        // 'cell'
    static constexpr uint32_t kWithFormatsPart = 0x80000000; // the part of a with-formats reference

    TReferenceDesc* AnalyzeText(TStream* text, const TAddress*, uint16_t, uint16_t refFlags,
                                int32_t* errorPosition, CObject**) override;
    bool DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) override;
    void UseFreeReference(uint32_t part, bool use) override { uses[part] += use ? 1 : -1; }
    bool DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) override;
    // A part as its cell reference ("B2"), with "@" for a with-formats part.
    int32_t CreateText(const TAddress* receiver, uint32_t part, uint16_t flags,
                       CStr* text) override;
    static int32_t WriteCell(uint32_t part, CStr* text);

    // Old documents' references keep their part; what each conversion was asked is recorded,
    // and the new reference counts a use.
    struct TOldConversion {
        uint32_t part;
        uint16_t mode;
        int kind;
    };
    uint32_t ConvertOldDataPart(uint32_t part, uint16_t mode, int kind) override {
        conversions.push_back({part, mode, kind});
        ++uses[part];
        return part;
    }
    void FreeOldReference(uint32_t part) override { ++oldFreed[part]; }
    void ForgetAllDependencies() override { ++forgotten; }
    void MakeDepList(uint16_t flags) override {
        depListFlags.push_back(flags);
        CCalcInterface::MakeDepList(flags);
    }
    // A cell's value is its entry in `values` (0 without one); its dependents' element in
    // `dependencies`.
    void GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo*, uint16_t) override {
        const auto at = values.find(part);
        const double d = at == values.end() ? 0 : at->second;
        out->Set(kTypeDouble, &d, sizeof d, false);
    }
    void SetDepIndex(uint32_t part, int32_t depIndex) override { dependencies[part] = depIndex; }
    int32_t GetDepIndex(uint32_t part, int32_t**, int32_t*, uint16_t* refFlags, bool) override {
        if (refFlags) *refFlags = 0;
        const auto at = dependencies.find(part);
        return at == dependencies.end() ? 0 : at->second;
    }

    std::map<uint32_t, int> uses;
    uint16_t lastFlags = 0; // of the last descriptor turned into a part
    std::vector<TOldConversion> conversions;
    std::map<uint32_t, int> oldFreed;
    int forgotten = 0;
    std::vector<uint16_t> depListFlags;
    std::map<uint32_t, double> values;
    std::map<uint32_t, int32_t> dependencies;
    // Names the cells also read (upper case, matched without case): the part, or 0 for a name
    // that reads as an invalid reference.
    std::map<std::u16string, uint32_t> named;
};

constexpr uint32_t kCCellsClassTag = ClassId(0xF2430);

class CCells final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit CCells(const CObject* parent) : CObject(parent), calc(this) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    TCellInterface calc;
    std::u16string name; // answered as the component name when not empty
};

// New cells as the head of a new cluster of the container.
CCells* MakeCells(CMemoryClusterStore* container, RClusterItem* cluster);

// Reads a cell reference ("A1" to "Z999") at the stream's position.
TReferenceDesc* ReadCellReference(TStream* text, uint32_t kind, uint16_t refFlags,
                                  int32_t* errorPosition);

// A module that reads cell references wherever no component is named.
class CCellModule final : public CMivoModule {
public:
    CCellModule() : CMivoModule(0) {}
    TReferenceDesc* AnalyzeText(TStream* text, const TAddress* receiver, uint16_t flags,
                                uint16_t refFlags, int32_t* errorPosition) override;
    // Only asked when a test says so (supportsCells): the other tests find no module.
    bool SupportsDescriptorKind(uint32_t kind) override {
        return supportsCells && kind == kCCellsClassTag;
    }
    bool supportsCells = false;
    // A cells' descriptor as the cells write their part.
    int32_t CreateText(const TAddress* receiver, TReferenceDesc* desc, uint16_t flags,
                       CStr* text) override;
    uint16_t lastFlags = 0; // the parser flags of the last request
};

// Functions by id.
enum : uint32_t {
    kTestFnSum = 1,     // SUM(list...)
    kTestFnPi = 2,      // PI, no parameter list
    kTestFnIf = 3,      // IF(a; b; [c]), b and c deferred
    kTestFnAndList = 4, // AND(list...), named like the operator
    kTestFnOpt = 5,     // OPT(a; [b])
    kTestFnRef = 6,     // REF(reference)
    kTestFnRange = 7,   // RANGE(a) with its token range
    kTestFnSpecial = 8, // SPECIAL(a) special parameter
    kTestFnChecked = 9, // CHECKED() checked by special parameters
    kTestFnTwo = 10,    // TWO(a; b)
    kTestFnA = 11,      // A1(), a function named like a reference
    kTestFnPlain = 12,  // PLAIN(a) refuses references with formats
    kTestFnMany = 1000, // and up: functions without parameter list
};

class CTestGroup final : public CFunctionGroup {
public:
    CTestGroup() : CFunctionGroup(0x54455354, 1) {}
    bool GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) override;
    // SUM adds the numbers of its parameters, lists and ranges element by element; the other
    // functions are not calculated.
    void StdFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters, int count,
                         CObject* object, uint32_t part) override;
    bool CheckSpecial(uintptr_t value, int32_t, uint32_t functionNumber,
                      TSpecialParameter**) override {
        ++checks;
        return value == 7 && functionNumber == kTestFnChecked;
    }
    // Records the name and the data under kTagTestData; data 0xFF turns any function into PI.
    bool ResolveDocuFunction(uint32_t* functionId, Sorvex::ITaggedAccess* data) override;
    static constexpr uint32_t kTagTestData = 0x10;
    // The functions' names (the printer asks for them).
    CStr* GetFunctionName(uint32_t id, CStr* text, uint16_t flags) override;
    std::map<uint32_t, std::u16string> names;
    // SYLK's names where they differ from the language's.
    std::map<uint32_t, std::u16string> sylkNames;
    int checks = 0;
    std::u16string lastName;
    std::vector<uint8_t> lastData;
};

// The document "Book1" (one of the program's, with user-defined names), its two components,
// a second document "Book2" with a component "Sales", and the functions, made and taken down
// again; it names "Other" in Book1 and "Sales" in Book2 while it lives. Both documents have a
// file (a name only: nothing is made on disk).
class TFormulaWorld final : public IObjectNames {
public:
    TFormulaWorld();
    ~TFormulaWorld();
    TFormulaWorld(const TFormulaWorld&) = delete;
    TFormulaWorld& operator=(const TFormulaWorld&) = delete;
    CObject* AcquireNamedObject(CDocument* document, const CStr* name) override;

    CMemoryClusterStore* container = nullptr;
    CMivoDocument* document = nullptr;
    RClusterItem receiverCluster, otherCluster;
    CCells* receiver = nullptr;
    CCells* other = nullptr;
    CTestGroup* group = nullptr;
    CMemoryClusterStore* container2 = nullptr;
    CMivoDocument* book2 = nullptr;
    RClusterItem salesCluster;
    CCells* sales = nullptr;

private:
    IObjectNames* previousNames = nullptr;
};
