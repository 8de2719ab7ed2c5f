// The formula service end to end, on the sheet of the service's tests:
// - 10,000 formulas "B1+n" that depend on one cell, recalculated after one change of that cell
//   (the dependency walk, the recalculation thread's queue and group, the interpretation and
//   the delivery to the receiver), against a plain C++ peer that keeps the same dependents in
//   a vector and calls a virtual receiver with each value;
// - 10,000 formulas compiled into records of the receiver's list (parse, record, references,
//   dependencies, first calculation), against a plain C++ peer that parses the same texts by
//   recursive descent into code and keeps code and a dependency list per receiver.
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "calc/recalc/recalc_thread.h"
#include "calc/tests/formula/formula_components.h"
#include "calc/tests/formula/formula_service_world.h"
#include "calc/tests/recalc/recalc_world.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/type_registry.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFormulas = 10000;
constexpr uint32_t kInput = SheetCell('B', 1);

// The receiver of formula k: columns C to Z, rows 1 to 999.
uint32_t ReceiverOf(int k) {
    return SheetCell(static_cast<char>('C' + k / 999), static_cast<uint32_t>(k % 999 + 1));
}

std::u16string TextOf(int k) {
    std::u16string text = u"B1+";
    for (char c : std::to_string(k % 100))
        text.push_back(static_cast<char16_t>(c));
    return text;
}

// The program started once, a formula world with its sheet, the service and a thread outside
// the loom.
struct TServiceSetup {
    TServiceSetup() {
        static const bool started = [] {
            CClassList::FirstStart();
            TConverterRegistrator::BuildHashTable();
            PinUILanguage("EN");
            return true;
        }();
        (void)started;
        domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
        world = std::make_unique<TFormulaWorld>();
        scope = std::make_unique<TRecalcServiceScope>();
        CCalcModule::ModuleDoc(world->document)->SetStore(world->container);
        sheet = MakeSheet(world->container, &sheetCluster);
        sheet->calc.propagate = false;
        thread = new CRecalcThread(nullptr, scope->service);
    }
    ~TServiceSetup() {
        thread->Release();
        CInterpreter::CloseStacks();
        sheetCluster.DisposeClusterObjects();
        sheetCluster = RClusterItem();
        world.reset();
        scope.reset();
        domains.reset();
    }
    void RunAll() {
        while (thread->Step()) {
        }
    }
    bool Compile(int k) {
        CStr* text = new CStr(TextOf(k).c_str());
        TValue value;
        value.Set(text, kTypeCStr);
        text->Release();
        TAddress receiver(sheet, ReceiverOf(k));
        bool compiled = false;
        scope->service->CreateFormula(nullptr, &value, &receiver, &compiled, 0, false, 0);
        return compiled;
    }

    std::unique_ptr<TTestDomainList> domains;
    std::unique_ptr<TFormulaWorld> world;
    std::unique_ptr<TRecalcServiceScope> scope;
    RClusterItem sheetCluster;
    CSheet* sheet = nullptr;
    CRecalcThread* thread = nullptr;
};

void ServiceRecalculation(benchmark::State& state) {
    try {
        TServiceSetup setup;
        setup.sheet->calc.SetNumber(kInput, 1);
        for (int k = 0; k < kFormulas; ++k)
            if (!setup.Compile(k)) state.SkipWithError("a formula did not compile");
        setup.scope->service->RecalcDependee(TAddress(setup.sheet, kInput), true);
        setup.RunAll(); // builds the group
        double input = 1;
        for (auto _ : state) {
            setup.sheet->calc.delivered.clear();
            setup.sheet->calc.SetNumber(kInput, ++input);
            setup.scope->service->RecalcDependee(TAddress(setup.sheet, kInput), true);
            setup.RunAll();
            if (setup.sheet->calc.delivered.size() != static_cast<size_t>(kFormulas))
                state.SkipWithError("not every dependent was recalculated");
        }
        state.SetItemsProcessed(state.iterations() * kFormulas);
    } catch (CException* e) {
        e->Release();
        state.SkipWithError("the service failed");
    }
}

// The peer: dependents of one input in a vector, each adds its constant and hands the value to
// a virtual receiver.
class TPlainReceiver {
public:
    virtual ~TPlainReceiver() = default;
    virtual void SetValue(uint32_t part, double value) {
        values.push_back(value);
        parts.push_back(part);
    }
    std::vector<double> values;
    std::vector<uint32_t> parts;
};

void PlainRecalculation(benchmark::State& state) {
    struct TNode {
        uint32_t part;
        double constant;
    };
    std::vector<TNode> dependents;
    for (int k = 0; k < kFormulas; ++k)
        dependents.push_back({ReceiverOf(k), static_cast<double>(k % 100)});
    auto receiver = std::make_unique<TPlainReceiver>();
    double input = 1;
    for (auto _ : state) {
        receiver->values.clear();
        receiver->parts.clear();
        ++input;
        for (const TNode& n : dependents)
            receiver->SetValue(n.part, input + n.constant);
        benchmark::DoNotOptimize(receiver->values.data());
    }
    state.SetItemsProcessed(state.iterations() * kFormulas);
}

void ServiceCompilation(benchmark::State& state) {
    try {
        TServiceSetup setup;
        setup.sheet->calc.SetNumber(kInput, 1);
        for (auto _ : state) {
            // Each round replaces the records of the round before.
            for (int k = 0; k < kFormulas; ++k)
                if (!setup.Compile(k)) state.SkipWithError("a formula did not compile");
        }
        state.SetItemsProcessed(state.iterations() * kFormulas);
    } catch (CException* e) {
        e->Release();
        state.SkipWithError("the service failed");
    }
}

// The peer: "B1+n" parsed by hand into code, a record of code and references per receiver, and
// the receiver listed as a dependent of B1.
void PlainCompilation(benchmark::State& state) {
    struct TRecord {
        std::vector<uint8_t> code;
        std::vector<uint32_t> references;
    };
    std::vector<std::u16string> texts;
    for (int k = 0; k < kFormulas; ++k)
        texts.push_back(TextOf(k));
    std::vector<TRecord> records(kFormulas);
    std::vector<uint32_t> dependents;
    for (auto _ : state) {
        dependents.clear();
        for (int k = 0; k < kFormulas; ++k) {
            const std::u16string& t = texts[static_cast<size_t>(k)];
            TRecord& r = records[static_cast<size_t>(k)];
            r.code.clear();
            r.references.clear();
            size_t at = 0;
            const uint32_t column = static_cast<uint32_t>(t[at++] - u'A' + 1);
            uint32_t row = 0;
            while (at < t.size() && t[at] >= u'0' && t[at] <= u'9')
                row = row * 10 + static_cast<uint32_t>(t[at++] - u'0');
            r.references.push_back(column * 1000 + row);
            r.code.push_back(48);
            r.code.push_back(1);
            r.code.push_back(0);
            ++at; // '+'
            uint32_t n = 0;
            while (at < t.size())
                n = n * 10 + static_cast<uint32_t>(t[at++] - u'0');
            r.code.push_back(43);
            r.code.push_back(static_cast<uint8_t>(n));
            r.code.push_back(0);
            r.code.push_back(50);
            dependents.push_back(ReceiverOf(k));
        }
        benchmark::DoNotOptimize(dependents.data());
    }
    state.SetItemsProcessed(state.iterations() * kFormulas);
}

BENCHMARK(ServiceRecalculation)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRecalculation)->Unit(benchmark::kMillisecond);
BENCHMARK(ServiceCompilation)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainCompilation)->Unit(benchmark::kMillisecond);

} // namespace
