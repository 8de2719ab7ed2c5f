// Filling a sheet's columns with series: FillDown/<kind>/n fills n cells (10^3, 10^4, 10^5, in
// columns of at most 10^4 rows) from two source rows holding an arithmetic series (1, 2), dates
// a day apart, or texts with numbers ("Item 1", "Item 2"). Its plain peer, FillDownPeer/n,
// writes the same arithmetic doubles into a std::vector by a loop.
#include "bench/formula_sheet_bench.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/views/sp_fill_down.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Caps the rows of one column, and sets where the peer's series starts again at 1. It lies well
// below 32767, so a last row plus one, used as a range's exclusive end, still fits int16_t.
constexpr int kMostRows = 10000;
enum : int { kArithmetic = 0, kDates = 1, kTexts = 2 };

void Source(CSpContents* sheet, int kind, int16_t col, int16_t row, int i) {
    TValue v;
    if (kind == kArithmetic) {
        const double d = i;
        v.Set(kTypeDouble, &d, 8, false);
    } else if (kind == kDates) {
        const double d = 40000 + i;
        v.Set(kTypeDateTime, &d, 8, false);
    } else {
        // The number is built as a single digit, so i must stay within 0 to 9: 2 gives "Item 2",
        // while 10 would give a colon.
        const std::u16string t = u"Item " + std::u16string(1, static_cast<char16_t>(u'0' + i));
        // The length is in bytes, two for each UTF-16 unit: "Item 1" has 6 units and passes 12.
        v.Set(kTypeUnicodeText, t.data(), static_cast<int16_t>(t.size() * 2), false);
    }
    sheet->SetCellValue({col, row, 1}, &v);
}

void FillDown(benchmark::State& state) {
    TFormulaSheet world;
    CSpContents* sheet = world.sheet;
    const int kind = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    // 100000 cells become 10 columns of 10000 rows, and 10000 stay in one column. Above the cap n
    // must be a multiple of it: 25000 would give 2 columns of 12500 rows.
    const int columns = n > kMostRows ? n / kMostRows : 1;
    const int rows = n / columns;
    for (int16_t c = 1; c <= columns; ++c) {
        Source(sheet, kind, c, 1, 1);
        Source(sheet, kind, c, 2, 2);
    }
    T3DRange range =
        T3DRange::Of(1, 1, 1, static_cast<int16_t>(columns + 1), static_cast<int16_t>(rows + 1), 2);
    // The sources in rows 1 and 2 are written once, before the timing. From the second iteration
    // on, the fill goes over cells that already hold its results.
    for (auto _ : state)
        sheet->FillDown(&range, 2, kSpRows, false, kSpPasteContents, kSpFillKindAutomatic, 0,
                        nullptr, nullptr);
    TValue last;
    sheet->GetCell({static_cast<int16_t>(columns), static_cast<int16_t>(rows), 1}, &last);
    if (last.IsEmpty()) state.SkipWithError("the last cell is empty");
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(FillDown)
    ->ArgsProduct({{kArithmetic, kDates, kTexts}, {1000, 10000, 100000}})
    ->Unit(benchmark::kMillisecond);

void FillDownPeer(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<double> cells(n);
    for (auto _ : state) {
        // The columns lie end to end, so index 9999 holds 10000.0 and index 10000 starts the next
        // column at 1.0.
        for (size_t i = 0; i < n; ++i)
            cells[i] = 1.0 + static_cast<double>(i % kMostRows);
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(FillDownPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
