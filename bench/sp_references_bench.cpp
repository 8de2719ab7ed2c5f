// The references of a sheet:
// - AdminMakeFree/n: n distinct cell references (10^3, 10^4, 10^5) made through the reference
//   administration and its hash index, then each freed; peer: std::unordered_map with the
//   same keys (target and flags), counted up and erased;
// - RecalcColumn/n: a column of n formulas "A(k-1)+1" (10^4 and 10^5) recalculated after its
//   first cell changed, through the sheet's calculation interface and the formula service;
// - ParseA1: 10^5 A1 texts read by the table-driven reference parser; peer: a hand-written
//   sscanf reader of the same texts.
#include "bench/formula_sheet_bench.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "calc/recalc/recalc_thread.h"
#include "calc/tests/formula/formula_components.h"
#include "calc/tests/recalc/recalc_world.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/ref_admin.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/parser/sp_ref_parser.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"
#include "extensions/tests/Spreadsheet/ref_parser_support.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "host/files/program_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Times the making and freeing of references, the recalculation of a chain of formulas and the
// parsing of A1 texts. Keys, texts and the sheet are built before the timed loops, so setup stays
// out of the measured time. A pass leaves the ground ready for the next: the references it made
// are deleted again, and the chain gets a new start value. Items are counted per reference, cell
// or text, so that a benchmark and its peer report comparable rates. A refused text or a wrong end
// value is reported through SkipWithError.
constexpr int kTexts = 100000;

// Lays k out in rows of 1000 columns, so that different k give different cells: 999 is column 1000
// of row 1, and 1000 is column 1 of row 2. The largest n, 100000, reaches row 100, well within
// int16_t.
T3DCoords CellOf(int k) {
    return T3DCoords(static_cast<int16_t>(k % 1000 + 1), static_cast<int16_t>(k / 1000 + 1), 1);
}

void AdminMakeFree(benchmark::State& state) {
    StartSheetBenchOnce();
    const auto n = static_cast<int>(state.range(0));
    auto* sheet = new CSpContents(nullptr, 0);
    CSpRefAdmin* admin = sheet->ReferenceAdministration(true);
    // Sized before the loop, so that a pass stores its entries without growing this vector.
    std::vector<uint32_t> parts(static_cast<size_t>(n));
    for (auto _ : state) {
        for (int k = 0; k < n; ++k) {
            TRefRange ref;
            ref.range = CellOf(k);
            parts[static_cast<size_t>(k)] = admin->SpAdminMakeEntry(kSpRefKindCell, ref, 0);
        }
        // The mask keeps only the index bits of the entry's value, which DeleteAt takes. Deleting
        // within the pass lets the next one make its references anew instead of meeting those of
        // the last.
        for (const uint32_t part : parts)
            admin->DeleteAt(static_cast<int32_t>(part & kSpPartIndexMask));
    }
    sheet->Release();
    C3DimTree::InvalidateCache();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(AdminMakeFree)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void AdminMakeFreePeer(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    std::unordered_map<uint64_t, int32_t> uses;
    std::vector<uint64_t> keys(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) // the target (a cell index) and the flags
        keys[static_cast<size_t>(k)] = static_cast<uint64_t>(k + 1) << 16 | kSpRefFlagCell;
    for (auto _ : state) {
        // A missing key starts at 0 and becomes 1 here. The second loop brings it back to 0 and
        // erases it, so each pass starts with an empty map.
        for (const uint64_t key : keys)
            ++uses[key];
        for (const uint64_t key : keys)
            if (--uses[key] == 0) uses.erase(key);
        benchmark::DoNotOptimize(uses.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(AdminMakeFreePeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void SetNumber(CSpContents* sheet, const T3DCoords& c, double d) {
    TValue v(kTypeDouble, &d, 8, false);
    sheet->SetCellValue(c, &v);
}

// Gives -1 for a cell that holds no double. RecalcColumn expects a positive number, so -1 cannot
// pass for its result. The number is copied out before FreeExtendedData gets the data.
double Number(CSpContents* sheet, const T3DCoords& c) {
    TExtendedDataParams r;
    sheet->GetCellViaIndex(sheet->GetValueIndex(c), &r);
    const double d = r.Kind() == kCellKindDouble ? r.Double() : -1;
    FreeExtendedData(&r);
    return d;
}

// The cell of row k of the column: columns of 10^4 rows side by side, each starting anew.
constexpr int kColumnRows = 10000;
// k counts from 0: 9999 is row 10000 of column 1 and 10000 is row 1 of column 2, so 100000 cells
// fill ten columns.
T3DCoords ColumnCell(int k) {
    return T3DCoords(static_cast<int16_t>(k / kColumnRows + 1),
                     static_cast<int16_t>(k % kColumnRows + 1), 1);
}

void RecalcColumn(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    try {
        TFormulaSheet setup;
        for (int k = 0; k < n; ++k) {
            const T3DCoords c = ColumnCell(k);
            if (c.row == 1) {
                // The first cell of a column reads the last of the one before.
                if (k == 0) {
                    // The chain starts with a plain number, as no cell comes before it.
                    // ColumnCell(-1) would give row 0, so k = 0 must not reach the lines below.
                    SetNumber(setup.sheet, c, 0);
                    continue;
                }
            }
            const T3DCoords before = ColumnCell(k - 1);
            // The formula is the address of the cell before, then +1: k = 1 gives A1+1, and k =
            // 10000, at the top of column 2, gives A10000+1.
            std::u16string text = SpColumnLetters(before.col);
            for (const char ch : std::to_string(before.row))
                text.push_back(static_cast<char16_t>(ch));
            text += u"+1";
            CStr* s = new CStr(text.c_str());
            TValue v;
            v.Set(s, kTypeCStr);
            s->Release();
            setup.sheet->SetFormulaText(c, &v, 0);
        }
        // Calculates the new formulas once before timing, so that the loop measures only what
        // follows a changed number.
        setup.RunAll();
        double first = 0;
        for (auto _ : state) {
            first += 1;
            SetNumber(setup.sheet, ColumnCell(0), first);
            setup.RunAll();
        }
        // Cell k must hold the first number plus k. After three passes first is 3, so with n =
        // 10000 the last cell must hold 3 + 9999 = 10002.
        if (Number(setup.sheet, ColumnCell(n - 1)) != first + n - 1)
            state.SkipWithError("the column was not calculated");
        state.SetItemsProcessed(state.iterations() * n);
    } catch (CException* e) {
        // The exception is caught by pointer and counted, so the handler gives up its reference.
        // The sheet setup is already destroyed here, as it was declared inside the try block.
        e->Release();
        state.SkipWithError("the formula service failed");
    }
}
BENCHMARK(RecalcColumn)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<std::u16string> A1Texts() {
    std::vector<std::u16string> texts;
    texts.reserve(kTexts);
    // k = 0 to 3 give $A$1, B2, C$3 and $D4, so the four ways to place the dollar signs all occur.
    // Column and row rise together to 16000, then start again at 1.
    for (int k = 0; k < kTexts; ++k) {
        std::u16string t;
        if (k % 3 == 0) t.push_back(u'$');
        t += SpColumnLetters(k % 16000 + 1);
        if (k % 2 == 0) t.push_back(u'$');
        for (const char c : std::to_string(k % 16000 + 1))
            t.push_back(static_cast<char16_t>(c));
        texts.push_back(t);
    }
    return texts;
}

void ParseA1(benchmark::State& state) {
    StartSheetBenchOnce();
    TRefParserScope parsers;
    const std::vector<std::u16string> texts = A1Texts();
    const T3DCoords own(1, 1, 1);
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::u16string& t : texts) {
            T3DCoords cell;
            uint16_t marks = 0;
            if (SpParseReferenceText(0, t, &cell, nullptr, &own, &marks, nullptr) != kSpRefKindCell)
                state.SkipWithError("a text was refused");
            sum += cell.col + cell.row;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(ParseA1)->Unit(benchmark::kMillisecond);

// The peer: the same texts as bytes, read by sscanf with a letters-then-digits pattern.
void ParseA1Peer(benchmark::State& state) {
    std::vector<std::string> texts;
    // Narrowing each unit to a char loses nothing, since the texts hold only capital letters,
    // digits and dollar signs.
    for (const std::u16string& t : A1Texts())
        texts.emplace_back(t.begin(), t.end());
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& t : texts) {
            const char* p = t.c_str();
            if (*p == '$') ++p;
            char letters[8] = {};
            int consumed = 0;
            // At most 7 letters are read, which leaves room for the closing zero in letters. %n
            // stores how far the scan got and does not count in the result, so success is 1.
            if (std::sscanf(p, "%7[A-Z]%n", letters, &consumed) != 1)
                state.SkipWithError("a text was refused");
            p += consumed;
            if (*p == '$') ++p;
            int row = 0;
            if (std::sscanf(p, "%d", &row) != 1) state.SkipWithError("a text was refused");
            int column = 0;
            // Reads the letters as digits from 1 to 26 in base 26: AB is 1 * 26 + 2 = 28.
            for (const char* l = letters; *l; ++l)
                column = column * 26 + (*l - 'A' + 1);
            sum += column + row;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(ParseA1Peer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
