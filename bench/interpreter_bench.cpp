// Running compiled formulas: 10^6 evaluations of a constant ("1.5") and of a sum of ten
// references ("A1+A2+...+A10", the code the formula compiler writes for it), each read through
// a component's calculation interface, against a plain C++ stack machine that runs the same
// code bytes over doubles and reads the references through a virtual call.
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_code.h"
#include "calc/interpreter/interpreter.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "runtime/application/threads/semaphore.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Hand-built code bytes for two formulas run through CInterpreter and through RunPlain, a small
// stack machine. On the interpreter side the references find their cells through CBenchCells,
// which hands out its TBenchInterface as a property; the plain side asks TPlainCells. Both runners
// take the expected answer and report an error if a final evaluation differs. A Registry must be
// alive for as long as the interpreter is used.
constexpr int kEvaluations = 1000000;
constexpr int kReferences = 10;
constexpr int32_t kFixedOne = 0x10000;

// Ties the start and end of the class list to a scope. The interpreter's stacks are closed before
// the class list shuts down, and a runner declares this first so that it is destroyed last.
struct Registry {
    Registry() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    ~Registry() {
        CInterpreter::CloseStacks();
        CClassList::ShutDown();
    }
};

// Cells whose value is their part, as small integers are held: 16.16 fixed-point.
class TBenchInterface final : public CCalcInterface {
public:
    using CCalcInterface::CCalcInterface;
    void GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo*, uint16_t) override {
        // Part 3 becomes 0x30000, which is 3.0 in 16.16 fixed-point.
        out->Set(kTypeFixed, part * kFixedOne);
    }
};

class CBenchCells final : public CObject {
public:
    CBenchCells() : calc(this) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        // Only the calculation interface is answered; any other property is refused. The pointer
        // handed out leads into this object, so it is good only while the cells live.
        if (tag != kPropCalcInterface) return kStatusPropertyRefused;
        out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(&calc));
        return 0;
    }
    TBenchInterface calc;
};

// Ten bytes in all: the number opcode, the eight bytes of the double in the machine's own byte
// order, and the end opcode.
std::vector<uint8_t> ConstantCode() {
    std::vector<uint8_t> code = {kOpcodeNumber};
    const double d = 1.5;
    code.resize(1 + sizeof d);
    std::memcpy(code.data() + 1, &d, sizeof d);
    code.push_back(kOpcodeEnd);
    return code;
}

// Writes postfix code: reference 1, then each further reference followed by an add, so the stack
// never holds more than two values. Ten references take 2 + 9 * 3 + 1 = 30 bytes.
std::vector<uint8_t> SumCode() {
    std::vector<uint8_t> code = {kOpcodeReferenceValue, 1};
    for (uint8_t n = 2; n <= kReferences; ++n) {
        code.push_back(kOpcodeReferenceValue);
        code.push_back(n);
        code.push_back(kOpcodeAdd);
    }
    code.push_back(kOpcodeEnd);
    return code;
}

// The code's reference numbers count from 1, so number n stands for kParts[n - 1]. The parts add
// up to 55.
const uint32_t kParts[kReferences] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

void RunInterpreter(benchmark::State& state, const std::vector<uint8_t>& code, double expected) {
    Registry registry;
    auto* cells = new CBenchCells;
    TInterpreterPB pb;
    // The block holds bare pointers, so the code bytes and the cells must outlast every
    // evaluation.
    pb.code = code.data();
    pb.length = static_cast<int32_t>(code.size());
    pb.parts = kParts;
    pb.referenceCount = kReferences;
    pb.object = cells;
    // Set up once outside the timed loop, so its cost is not part of an evaluation, and let go
    // before the cells are released.
    TSemaphoreHolder hold(CInterpreter::SynchronizeSemaphore(), 0);
    const int32_t level = CInterpreter::CurrentLevel();
    for (auto _ : state) {
        for (int i = 0; i < kEvaluations; ++i) {
            TVStackElement* result = CInterpreter::Interpret(&pb);
            benchmark::DoNotOptimize(result->value.payload);
            // Returns the stack to the level noted before the loop, so results don't pile up over
            // a million evaluations. The payload must be read before this.
            CInterpreter::Reset(level);
        }
    }
    // One last run checks the answer.
    TVStackElement* result = CInterpreter::Interpret(&pb);
    double d = 0;
    // A fixed result sits in the payload itself, so 0x370000 / 65536 gives 55; otherwise the
    // payload is the address of a double.
    if (result->value.Type() == kTypeFixed)
        d = static_cast<int32_t>(result->value.payload) / double(kFixedOne);
    else
        std::memcpy(&d, reinterpret_cast<const void*>(result->value.payload), sizeof d);
    // An exact comparison works because 1.5 and 55 have exact binary forms.
    if (d != expected) state.SkipWithError("wrong result");
    CInterpreter::Reset(level);
    hold.Let();
    cells->Release();
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}

// The peer's cells: a virtual call per reference.
class TPlainCells {
public:
    virtual ~TPlainCells() = default;
    virtual double Value(uint32_t part) const { return part; }
};

double RunPlain(const uint8_t* code, const uint32_t* parts, const TPlainCells& cells) {
    // One slot more than the number of references, enough even if all were pushed before the first
    // add.
    double stack[kReferences + 1];
    int top = -1;
    for (int at = 0;;) {
        switch (code[at++]) {
        case kOpcodeNumber:
            std::memcpy(&stack[++top], code + at, sizeof(double));
            at += sizeof(double);
            break;
        case kOpcodeReferenceValue:
            // The byte after the opcode is the one-based reference number.
            stack[++top] = cells.Value(parts[code[at++] - 1]);
            break;
        case kOpcodeAdd:
            stack[top - 1] += stack[top];
            --top;
            break;
        // The end opcode lands here, as would any opcode not listed, so the code must have pushed
        // a value by then.
        default:
            return stack[top];
        }
    }
}

void RunPeer(benchmark::State& state, const std::vector<uint8_t>& code, double expected) {
    const TPlainCells cells;
    const TPlainCells* through = &cells;
    // Hides from the compiler what the pointer leads to, so the virtual call per reference is not
    // turned into a direct one.
    benchmark::DoNotOptimize(through);
    for (auto _ : state) {
        for (int i = 0; i < kEvaluations; ++i)
            benchmark::DoNotOptimize(RunPlain(code.data(), kParts, *through));
    }
    if (RunPlain(code.data(), kParts, *through) != expected) state.SkipWithError("wrong result");
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}

void BM_InterpretConstant(benchmark::State& state) {
    RunInterpreter(state, ConstantCode(), 1.5);
}

void BM_PlainConstantPeer(benchmark::State& state) {
    RunPeer(state, ConstantCode(), 1.5);
}

void BM_InterpretTenReferenceSum(benchmark::State& state) {
    RunInterpreter(state, SumCode(), 55);
}

void BM_PlainTenReferenceSumPeer(benchmark::State& state) {
    RunPeer(state, SumCode(), 55);
}

} // namespace

BENCHMARK(BM_InterpretConstant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainConstantPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpretTenReferenceSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTenReferenceSumPeer)->Unit(benchmark::kMillisecond);
