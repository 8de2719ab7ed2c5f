// A sheet heading a cluster of the formula world's document, with the formula service and a
// recalculation thread that the test drives: for the tests of formulas in sheets and of what a
// sheet does as a part of its document.
#pragma once

#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "calc/recalc/recalc_thread.h"
#include "calc/tests/formula/formula_fixture.h"
#include "calc/tests/recalc/recalc_world.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/ref_parser_support.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

class FormulaSheetTest : public FormulaTest {
protected:
    void SetUp() override {
        FormulaTest::SetUp();
        // The sheet functions' names and texts come with the module's resources.
        domains->Add("Spreadsheet", TestBuildPath("program/Resources"));
        parsers = std::make_unique<TRefParserScope>();
        C3DimTree::InvalidateCache();
        scope = std::make_unique<TRecalcServiceScope>();
        CCalcModule::ModuleDoc(world->document)->SetStore(world->container);
        sheet = NewSheetCluster(world->container, &sheetCluster);
        // A thread without loom, driven by the test.
        thread = new CRecalcThread(nullptr, scope->service);
    }
    void TearDown() override {
        thread->Release();
        CInterpreter::CloseStacks();
        sheetCluster.DisposeClusterObjects();
        sheetCluster = RClusterItem();
        C3DimTree::InvalidateCache();
        scope.reset();
        parsers.reset();
        FormulaTest::TearDown();
    }
    // Runs the recalculation until it has nothing left to do.
    void Run() {
        for (int n = 0; n < 100000 && thread->Step(); ++n) {
        }
    }
    void SetNumber(const T3DCoords& cell, double number) {
        TValue v(kTypeDouble, &number, 8, false);
        ASSERT_GT(sheet->SetCellValue(cell, &v), 0);
    }
    void SetFormula(const T3DCoords& cell, const std::u16string& text) {
        CStr* s = new CStr(text.c_str());
        TValue v;
        v.Set(s, kTypeCStr);
        s->Release();
        EXPECT_EQ(sheet->SetFormulaText(cell, &v, 0), 0);
    }
    // The number in the cell (NaN when it holds none).
    double Number(const T3DCoords& cell) { return NumberIn(sheet, cell); }
    static double NumberIn(CSpContents* s, const T3DCoords& cell) {
        const int32_t index = s->GetValueIndex(cell);
        if (!index) return std::numeric_limits<double>::quiet_NaN();
        TExtendedDataParams r;
        s->GetCellViaIndex(index, &r);
        const double d =
            r.Kind() == kCellKindDouble ? r.Double() : std::numeric_limits<double>::quiet_NaN();
        FreeExtendedData(&r);
        return d;
    }
    std::u16string FormulaText(const T3DCoords& cell) {
        TValue out;
        EXPECT_EQ(sheet->GetFormulaText(cell, &out, 0), 0);
        if (out.Type() != kTypeCStr || !out.payload) return u"";
        return reinterpret_cast<CStr*>(out.payload)->ToUTF16();
    }
    bool HasFormula(const T3DCoords& cell) {
        const int32_t index = sheet->GetValueIndex(cell);
        if (!index) return false;
        TCellDataSp r;
        sheet->Tree()->CellData()->GetCellData(index, &r);
        return (r.flags & kCellHasFormula) && r.formula != 0;
    }

    std::unique_ptr<TRefParserScope> parsers;
    std::unique_ptr<TRecalcServiceScope> scope;
    RClusterItem sheetCluster;
    CSpContents* sheet = nullptr;
    CRecalcThread* thread = nullptr;
};
