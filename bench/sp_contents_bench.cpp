// Values and formulas into the cells of a sheet, and a range read back:
// - SetCells/n: n numbers (10^4 and 10^5) written into a new sheet through its one road into cells
//   (value type fit, record, value tree, recalculation trigger, last plane), 100 to a row;
// - SetFormulas: 10^4 formulas "A1+k" set as text into a sheet of the formula world, compiled and
//   calculated by the formula service through the sheet's calculation interface, their results
//   written back into the cells;
// - GetData: the 10^5 numbers of a 100 x 1000 range answered as one value list.
// Each has its plain peer in this program, named <name>Peer: records in a std::map keyed by
// (plane, row, column), formulas parsed by hand into a constant per cell and calculated from a
// map, and a range copied out of a std::vector.
#include "bench/formula_sheet_bench.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "calc/recalc/recalc_thread.h"
#include "calc/tests/formula/formula_components.h"
#include "calc/tests/recalc/recalc_world.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/ref_parser_support.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "host/files/program_folder.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int16_t kRowLength = 100;
constexpr int kFormulas = 10000;

using TKey = std::tuple<int16_t, int16_t, int16_t>; // plane, row, column

T3DCoords CellOf(int k) {
    return T3DCoords(static_cast<int16_t>(k % kRowLength + 1),
                     static_cast<int16_t>(k / kRowLength + 1), 1);
}

void SetCells(benchmark::State& state) {
    StartSheetBenchOnce();
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto* sheet = new CSpContents(nullptr, 0);
        for (int k = 0; k < n; ++k) {
            const double number = k * 0.5;
            TValue v(kTypeDouble, &number, 8, false);
            if (sheet->SetCellValue(CellOf(k), &v) <= 0) state.SkipWithError("a cell was refused");
        }
        benchmark::DoNotOptimize(sheet->Tree());
        sheet->Release();
        C3DimTree::InvalidateCache();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(SetCells)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The peer's record of a cell: flags and the 8-byte value, as a cell record holds them.
struct TPlainRecord {
    uint16_t flags;
    double value;
};

void SetCellsPeer(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::map<TKey, TPlainRecord> cells;
        for (int k = 0; k < n; ++k) {
            const T3DCoords c = CellOf(k);
            cells[{c.plane, c.row, c.col}] = {kCellKindDouble, k * 0.5};
        }
        benchmark::DoNotOptimize(cells.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(SetCellsPeer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

std::u16string FormulaOf(int k) {
    std::u16string text = u"A1+";
    for (char c : std::to_string(k % 100))
        text.push_back(static_cast<char16_t>(c));
    return text;
}

// The cell of formula k: columns 2 to 100, rows 1 and down.
T3DCoords FormulaCell(int k) {
    return T3DCoords(static_cast<int16_t>(k % (kRowLength - 1) + 2),
                     static_cast<int16_t>(k / (kRowLength - 1) + 1), 1);
}

void SetFormulas(benchmark::State& state) {
    try {
        TFormulaSheet setup;
        const double input = 1;
        TValue one(kTypeDouble, &input, 8, false);
        setup.sheet->SetCellValue(T3DCoords(1, 1, 1), &one);
        std::vector<TValue> texts(kFormulas);
        for (int k = 0; k < kFormulas; ++k) {
            CStr* s = new CStr(FormulaOf(k).c_str());
            texts[static_cast<size_t>(k)].Set(s, kTypeCStr);
            s->Release();
        }
        for (auto _ : state) {
            // Each round replaces the formulas of the round before.
            for (int k = 0; k < kFormulas; ++k)
                setup.sheet->SetFormulaText(FormulaCell(k), &texts[static_cast<size_t>(k)], 0);
            setup.RunAll();
        }
        TExtendedDataParams r;
        setup.sheet->GetCellViaIndex(setup.sheet->GetValueIndex(FormulaCell(kFormulas - 1)), &r);
        if (r.Kind() != kCellKindDouble || r.Double() != 1 + (kFormulas - 1) % 100)
            state.SkipWithError("a formula was not calculated");
        FreeExtendedData(&r);
        state.SetItemsProcessed(state.iterations() * kFormulas);
    } catch (CException* e) {
        e->Release();
        state.SkipWithError("the formula service failed");
    }
}
BENCHMARK(SetFormulas)->Unit(benchmark::kMillisecond);

// The peer: "A1+n" parsed by hand into its constant, kept per cell, and calculated from the
// input's value into a map of results.
void SetFormulasPeer(benchmark::State& state) {
    std::vector<std::u16string> texts;
    for (int k = 0; k < kFormulas; ++k)
        texts.push_back(FormulaOf(k));
    std::map<TKey, double> constants;
    std::map<TKey, double> results;
    const double input = 1;
    for (auto _ : state) {
        for (int k = 0; k < kFormulas; ++k) {
            const std::u16string& t = texts[static_cast<size_t>(k)];
            if (t.size() < 4 || t[0] != u'A' || t[1] != u'1' || t[2] != u'+')
                state.SkipWithError("not a formula");
            double constant = 0;
            for (size_t at = 3; at < t.size(); ++at)
                constant = constant * 10 + (t[at] - u'0');
            const T3DCoords c = FormulaCell(k);
            constants[{c.plane, c.row, c.col}] = constant;
        }
        for (const auto& [key, constant] : constants)
            results[key] = input + constant;
        benchmark::DoNotOptimize(results.size());
    }
    state.SetItemsProcessed(state.iterations() * kFormulas);
}
BENCHMARK(SetFormulasPeer)->Unit(benchmark::kMillisecond);

constexpr int kRangeRows = 1000; // 100 x 1000 cells

void GetData(benchmark::State& state) {
    StartSheetBenchOnce();
    auto* sheet = new CSpContents(nullptr, 0);
    for (int k = 0; k < kRowLength * kRangeRows; ++k) {
        const double number = k;
        TValue v(kTypeDouble, &number, 8, false);
        sheet->SetCellValue(CellOf(k), &v);
    }
    T3DRange range = T3DRange::Of(1, 1, 1, kRowLength + 1, kRangeRows + 1, 2);
    auto* part = new TValue(kTypeT3DRange, &range, sizeof range, false);
    TToken token(sheet, part);
    part->Release();
    for (auto _ : state) {
        TValue out;
        sheet->GetData(nullptr, &token, nullptr, &out);
        // Beyond 32767 elements only the list's full count says how many it holds.
        if (TValueList::CountOf(&out) != kRowLength * kRangeRows)
            state.SkipWithError("the range came back short");
    }
    state.SetItemsProcessed(state.iterations() * kRowLength * kRangeRows);
    sheet->Release();
    C3DimTree::InvalidateCache();
}
BENCHMARK(GetData)->Unit(benchmark::kMillisecond);

void GetDataPeer(benchmark::State& state) {
    std::vector<double> cells(static_cast<size_t>(kRowLength) * kRangeRows);
    for (size_t k = 0; k < cells.size(); ++k)
        cells[k] = static_cast<double>(k);
    for (auto _ : state) {
        std::vector<double> out;
        for (int r = 0; r < kRangeRows; ++r)
            for (int c = 0; c < kRowLength; ++c)
                out.push_back(cells[static_cast<size_t>(r) * kRowLength + static_cast<size_t>(c)]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRowLength * kRangeRows);
}
BENCHMARK(GetDataPeer)->Unit(benchmark::kMillisecond);

} // namespace
