// Feeds raw bytes as stored formula code to the interpreter and the formula iterator. The first
// byte sets the run: bit 0 iteration on, bit 1 references as addresses instead of parts; the
// rest is the code (its length known, as a formula list knows it). References name four cells
// of a component whose interface answers a number, a date, a text, an error and a reference
// token by turns; the document's function list holds a group that adds its parameters and
// evaluates every deferred one, replacing the previous one by turns. Every run must end with
// the stack at its level, and the iterator must end or fail without reading past the code.
#include "calc/calculator/calc_interface.h"
#include "calc/functions/function_group.h"
#include "calc/interpreter/formula_iterator.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/number_text/arithmetic.h"
#include "fuzz/fuzz_kernel.h"
#include "runtime/application/threads/semaphore.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kFuzzCellsClassTag = ClassId(0xF2451);
constexpr uint32_t kFuzzCluster = 0x66757A7A; // 'fuzz'
constexpr int kCells = 4;
constexpr int kFunctions = 3;

class TFuzzInterface final : public CCalcInterface {
public:
    using CCalcInterface::CCalcInterface;
    void GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo* info, uint16_t) override {
        if (info) info->styleIndex = static_cast<int16_t>(part);
        const double d = part * 1.25;
        switch (part % 5) {
        case 0:
            out->Set(kTypeDouble, &d, sizeof d, false);
            break;
        case 1:
            out->Set(kTypeDateTime, &d, sizeof d, false);
            break;
        case 2:
            out->Set(kTypeUnicodeText, u"ab", 4, false);
            break;
        case 3:
            out->Set(kKindError, static_cast<uint32_t>(0x800B88B8));
            break;
        default: {
            auto* code = new TValue(kTypeUInt32, part);
            TToken token(Component(), code);
            code->Release();
            out->Set(&token, true);
            break;
        }
        }
    }
    bool ProjectValue(uint32_t part, void* value) override {
        static_cast<TValue*>(value)->Set(kTypeFixed, part << 16);
        return true;
    }
    bool DataPartToPartCode(uint32_t part, TValue* code) override {
        code->Set(kTypeUInt32, part);
        return true;
    }
};

class CFuzzCells final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit CFuzzCells(const CObject* parent) : CObject(parent), calc(this) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropCalcInterface) return CObject::GetProperty(tag, out, parameter, flag);
        out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(&calc));
        return 0;
    }
    TFuzzInterface calc;
};
TClass CFuzzCells::sClass(kFuzzCellsClassTag, kCObjectClassTag, 0, &CFuzzCells::RegisterClass);

class CFuzzGroup final : public CFunctionGroup {
public:
    CFuzzGroup() : CFunctionGroup(0x46555A5A, 1) {}
    void StdFunctionCall(uint32_t, TVStackElement* result, TVStackElement* parameters, int count,
                         CObject*, uint32_t) override {
        result->value.Set(kTypeFixed, 0);
        for (int i = 0; i < count; ++i)
            TArithmetic::ArithAdd(&result->value, &parameters[i].value, false, nullptr);
    }
    void ExtFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters, int count,
                         int deferredCount, TExtFunctionCallPB* call, CObject*, uint32_t) override {
        TVStackElement* window = parameters;
        for (int i = 1; i <= deferredCount + 1; ++i) {
            int32_t start = 0, length = 0;
            CInterpreter::GetParamCode(call, i, &start, &length);
            TVStackElement* e = CInterpreter::EvalExtraParam(call, &window, i, (id + i) % 2 == 0);
            if (i == deferredCount) result->MoveFrom(e);
        }
        if (!CInterpreter::GetParamValues(call) && call->windowCount > 0) std::abort();
        (void)count;
    }
};

struct TFuzzWorld {
    TFuzzWorld() {
        container = new CMemoryClusterStore;
        document = new CMivoDocument;
        container->SetDocument(document);
        CObject* placeholder = nullptr;
        cluster.New(container, &placeholder, kFuzzCluster, 1);
        cells = new CFuzzCells(placeholder);
        cluster.SetClusterHead(cells, &placeholder);
        cells->Release();
        group = new CFuzzGroup;
        CCalcModuleDocument* module = CCalcModule::ModuleDoc(cells, true);
        for (uint32_t id = 1; id <= kFunctions; ++id)
            functions.push_back(static_cast<uint16_t>(module->LookupFunction(group, id, true)));
        for (uint32_t part = 1; part <= kCells; ++part) {
            parts.push_back(part);
            addresses.emplace_back(cells, part);
        }
    }
    CMemoryClusterStore* container = nullptr;
    CMivoDocument* document = nullptr;
    RClusterItem cluster;
    CFuzzCells* cells = nullptr;
    CFuzzGroup* group = nullptr;
    std::vector<uint16_t> functions;
    std::vector<uint32_t> parts;
    std::vector<TAddress> addresses;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > 4096) return 0;
    static TFuzzWorld* world = new TFuzzWorld; // lives as long as the process
    CCalcModule::ModuleDoc(world->cells, true)->SetIterationsOn(data[0] & 1);
    const std::vector<uint8_t> code(data + 1, data + size);
    TInterpreterPB pb;
    pb.code = code.data();
    pb.length = static_cast<int32_t>(code.size());
    if (data[0] & 2)
        pb.addresses = world->addresses.data();
    else
        pb.parts = world->parts.data();
    pb.referenceCount = kCells;
    pb.functions = world->functions.data();
    pb.functionCount = kFunctions;
    pb.object = world->cells;
    pb.part = 1;
    {
        TSemaphoreHolder hold(CInterpreter::SynchronizeSemaphore(), 0);
        const int32_t level = CInterpreter::CurrentLevel();
        try {
            CInterpreter::Interpret(&pb);
            if (CInterpreter::CurrentLevel() != level + 1) std::abort();
        } catch (CException* e) {
            e->Release();
            if (CInterpreter::CurrentLevel() != level) std::abort();
        }
        CInterpreter::Reset(-1);
    }
    TFormulaIterator walk(pb);
    uint8_t opcode = 0;
    TValue operand;
    size_t steps = 0;
    while (walk.PlusPlus(&opcode, &operand))
        if (++steps > 4 * code.size() + 16) std::abort(); // a walk must end
    return 0;
}
