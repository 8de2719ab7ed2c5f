// Exporting a sheet as tab-separated text: TextExport/n writes a sheet of n cells (10^3, 10^4,
// 10^5; ten columns, every other cell a number and the rest short texts) through the text
// export's translate request into a stream in memory. Its plain peer, TextExportPeer/n, formats
// the same numbers and copies the same texts into a std::string by a loop, with the same tabs
// and carriage returns.
#include "bench/formula_sheet_bench.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/tests/stream_test_medium.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_text_exporter.h"
#include "transfer/translator_registry/translator_registry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Exports a filled sheet to a stream in memory and, as the peer, writes the same cells into a
// string by hand. NumberOf and TextOf give both sides their values from the cell number i, which
// runs along the rows. The sheet, the range token and the exporter are made once before the timed
// loop; a pass makes only its stream and request. The byte rate uses the size of the last output,
// as every pass exports the same cells.
constexpr int kColumns = 10;

double NumberOf(int i) {
    return i * 0.25;
}
std::u16string TextOf(int i) {
    return u"Item " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
}

void TextExport(benchmark::State& state) {
    TFormulaSheet world;
    CSpContents* sheet = world.sheet;
    const int n = static_cast<int>(state.range(0));
    const int rows = n / kColumns;
    for (int i = 0; i < n; ++i) {
        const T3DCoords cell(static_cast<int16_t>(i % kColumns + 1),
                             static_cast<int16_t>(i / kColumns + 1), 1);
        TValue v;
        if (i % 2 == 0) {
            const double d = NumberOf(i);
            v.Set(kTypeDouble, &d, 8, false);
        } else {
            const std::u16string t = TextOf(i);
            v.Set(kTypeUnicodeText, t.data(), static_cast<int16_t>(t.size() * 2), false);
        }
        sheet->SetCellValue(cell, &v);
    }
    // The end bounds lie one past the last cell: n = 1000 gives columns 1 to 11 and rows 1 to 101,
    // both ends exclusive. n must be a multiple of ten, or the last, partly filled row would fall
    // outside the range.
    const T3DRange range = T3DRange::Of(1, 1, 1, kColumns + 1, static_cast<int16_t>(rows + 1), 2);
    TValue* part = new TValue(kTypeT3DRange, &range, sizeof range, false);
    TToken token(sheet, part);
    part->Release();
    CSpTextExporter exporter;
    size_t bytes = 0;
    for (auto _ : state) {
        // A new stream for each pass keeps earlier output out of the size, which is read before
        // the stream is released.
        auto* stream = new TVectorStream(4096);
        TMessage request(kMsgTranslate, nullptr, 0, 2, kElemTranslateSourceToken, kEncodeCopy,
                         &token, kElemTranslateTargetObject, kEncodeObject, stream, 0u);
        if (exporter.Message(&request) != 0) state.SkipWithError("the export failed");
        bytes = stream->bytes.size();
        stream->Release();
    }
    if (bytes == 0) state.SkipWithError("nothing was written");
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(TextExport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void TextExportPeer(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out;
        char number[32];
        for (int i = 0; i < n; ++i) {
            if (i % 2 == 0) {
                // %g keeps six significant digits, enough for all these numbers: the largest is
                // 99998 * 0.25 = 24999.5.
                std::snprintf(number, sizeof number, "%g", NumberOf(i));
                out += number;
            } else {
                for (const char16_t c : TextOf(i))
                    out += static_cast<char>(c);
            }
            // The tenth cell of a row, such as i = 9, ends with a carriage return, the others with
            // a tab.
            out += (i % kColumns == kColumns - 1) ? '\r' : '\t';
        }
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(TextExportPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
