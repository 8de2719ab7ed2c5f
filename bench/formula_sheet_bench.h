// What the benchmarks of sheets share: the kernel started once, and the formula world with a
// sheet of the world's document, the reference parsers, the formula service and a
// recalculation thread outside the loom, driven by the benchmark.
#pragma once

#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "calc/recalc/recalc_thread.h"
#include "calc/tests/formula/formula_components.h"
#include "calc/tests/recalc/recalc_world.h"
#include "core/kernel/class_list.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/type_registry.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/ref_parser_support.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "host/files/program_folder.h"

#include <memory>

// Starts the kernel on first use and builds, around one sheet, the objects a formula benchmark
// needs. The static local makes later fixtures in the same process reuse the started kernel. A
// benchmark creates the fixture, works on its sheet and service, and calls RunAll to carry out
// pending recalculation on its own thread.
inline void StartSheetBenchOnce() {
    static const bool started = [] {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        PinUILanguage("EN");
        return true;
    }();
    (void)started;
}

struct TFormulaSheet {
    TFormulaSheet() {
        StartSheetBenchOnce();
        // Members are created in the body, not in initializers, because the kernel must be started
        // first.
        domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
        world = std::make_unique<TFormulaWorld>();
        parsers = std::make_unique<TRefParserScope>();
        scope = std::make_unique<TRecalcServiceScope>();
        CCalcModule::ModuleDoc(world->document)->SetStore(world->container);
        sheet = NewSheetCluster(world->container, &cluster);
        thread = new CRecalcThread(nullptr, scope->service);
    }
    ~TFormulaSheet() {
        // Teardown runs against construction: the thread goes before the service it was given, and
        // the sheet's cluster is disposed while the world still exists.
        thread->Release();
        CInterpreter::CloseStacks();
        cluster.DisposeClusterObjects();
        cluster = RClusterItem();
        C3DimTree::InvalidateCache();
        scope.reset();
        parsers.reset();
        world.reset();
        domains.reset();
    }
    // A copy would hold the same raw thread pointer and release it a second time.
    TFormulaSheet(const TFormulaSheet&) = delete;
    TFormulaSheet& operator=(const TFormulaSheet&) = delete;
    void RunAll() {
        // Step returns false when it ends the run, so the caller gets control back only then.
        while (thread->Step()) {
        }
    }

    std::unique_ptr<TTestDomainList> domains;
    std::unique_ptr<TFormulaWorld> world;
    std::unique_ptr<TRefParserScope> parsers;
    std::unique_ptr<TRecalcServiceScope> scope;
    RClusterItem cluster;
    // The destructor does not release this pointer; it disposes the cluster instead.
    CSpContents* sheet = nullptr;
    CRecalcThread* thread = nullptr;
};
