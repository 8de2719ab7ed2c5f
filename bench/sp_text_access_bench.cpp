// Reading a sheet as text runs: the text-access interface and the classic run reader over
// sheets of 10^3, 10^4 and 10^5 cells (ten columns of numbers and texts), beside a plain C++
// loop that writes the same formatted strings with tabs and carriage returns into a
// std::string.
#include "bench/bench_kernel.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_text_access.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int16_t kColumns = 10;
constexpr int32_t kChunk = 256;

// The value of a cell: a number in the even columns, a text in the odd ones.
bool NumberCell(int16_t col) {
    return col % 2 == 0;
}
double NumberOf(int32_t i) {
    return i * 0.25;
}
std::u16string TextOf(int32_t i) {
    return u"cell " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
}

// One sheet per size, filled once.
CSpContents* Sheet(int32_t cells) {
    static std::map<int32_t, CSpContents*> sheets;
    CSpContents*& sheet = sheets[cells];
    if (sheet) return sheet;
    StartBenchKernel();
    sheet = new CSpContents(nullptr, 0);
    for (int32_t i = 0; i < cells; ++i) {
        const auto col = static_cast<int16_t>(i % kColumns + 1);
        const auto row = static_cast<int16_t>(i / kColumns + 1);
        if (NumberCell(col)) {
            const double d = NumberOf(i);
            TValue v(kTypeDouble, &d, 8, false);
            sheet->SetCellValue(T3DCoords(col, row, 1), &v);
        } else {
            const std::u16string t = TextOf(i);
            TValue v(kTypeUnicodeText, t.data(), static_cast<int16_t>(t.size() * 2), false);
            sheet->SetCellValue(T3DCoords(col, row, 1), &v);
        }
    }
    return sheet;
}

void BM_SpTextAccessInterface(benchmark::State& state) {
    CSpContents* sheet = Sheet(static_cast<int32_t>(state.range(0)));
    char16_t buffer[kChunk];
    for (auto _ : state) {
        auto* access = new XMivoSpTextAccessInterface(sheet, T3DRange());
        int64_t total = 0;
        while (access->NextRun())
            for (int32_t got; (got = access->GetCharacters(buffer, kChunk)) > 0;)
                total += got;
        benchmark::DoNotOptimize(total);
        access->Release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SpTextAccessInterface)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_SpTextAccessClassic(benchmark::State& state) {
    CSpContents* sheet = Sheet(static_cast<int32_t>(state.range(0)));
    uint16_t buffer[kChunk];
    TTextRunDesc run;
    for (auto _ : state) {
        auto* access = new CSpTextAccess(sheet);
        int64_t total = 0;
        while (access->PlusPlus(&run))
            for (int32_t at = 0, got; (got = access->GetCharacters(at, buffer, kChunk)) > 0;
                 at += got)
                total += got;
        benchmark::DoNotOptimize(total);
        access->Release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SpTextAccessClassic)->Arg(1000)->Arg(10000)->Arg(100000);

// The plain peer: the same cells formatted and joined with tabs and carriage returns.
void BM_SpTextAccessPeer(benchmark::State& state) {
    const auto cells = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        std::string out;
        char number[32];
        for (int32_t i = 0; i < cells; ++i) {
            const auto col = static_cast<int16_t>(i % kColumns + 1);
            if (NumberCell(col)) {
                const int n = std::snprintf(number, sizeof number, "%g", NumberOf(i));
                out.append(number, static_cast<size_t>(n));
            } else {
                out += "cell ";
                out += static_cast<char>('a' + i % 26);
            }
            out += col == kColumns ? '\r' : '\t';
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SpTextAccessPeer)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace
