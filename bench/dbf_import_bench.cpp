// The dBASE import over tables of 10^3, 10^4 and 10^5 records (a text, a number, a date and a
// logical field): the import filling a new sheet through its importer (which stops at the
// sheet's row 16000), the reader's decoders over every record, and as their peer a plain C++
// record loop over the same bytes (the texts copied, the numbers parsed with strtod, the dates
// by their digits). python3-dbfread's iteration of the same tables is timed by
// bench/dbfread_iterate.py, run by hand.
#include "bench/formula_sheet_bench.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/lists/fixed_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/dbfio/dbf_reader.h"
#include "extensions/dbfio/dbf_translator.h"
#include "extensions/tests/dbfio/dbf_writer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Record i holds values that fit their fields: 99999 gives "name 99999" in 12 characters and
// 24999.75 padded to 10. The days run from 20040221 to 20040229, all real dates because 2004 is a
// leap year. With the leading flag byte a record takes 1 + 12 + 10 + 8 + 1 = 32 bytes.
std::string Table(int records) {
    dbf_testing::TDbfWriter w;
    w.fields = {{"NAME", 'C', 12, 0}, {"VALUE", 'N', 10, 2}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    for (int i = 0; i < records; ++i) {
        char value[16];
        std::snprintf(value, sizeof value, "%10.2f", i * 0.25);
        w.Add({"name " + std::to_string(i), value, "2004022" + std::to_string(1 + i % 9),
               i % 2 ? "T" : "F"});
    }
    return w.Bytes();
}

// Opens a table over bytes that the caller keeps alive. The byte order is set before the header is
// read, since the reader works on this same stream. Members are destroyed in reverse order, so the
// reader goes before the field list and the stream it was given.
struct TOpen {
    explicit TOpen(const std::string& bytes) {
        stream = TempRef<TStream>(new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
        stream->SetSex(false);
        fields = TempRef<CFixedList>(new CFixedList(nullptr, kDbfFieldDescSize, 0, 0, 0, 0));
        reader = TempRef<CDBFReader>(new CDBFReader(stream.Get(), fields.Get()));
        reader->ReadHeader();
    }
    TempRef<TStream> stream;
    TempRef<CFixedList> fields;
    TempRef<CDBFReader> reader;
};

void ImportIntoSheet(benchmark::State& state) {
    StartSheetBenchOnce();
    const std::string bytes = Table(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TOpen table(bytes);
        // A fresh sheet for each iteration, so no import meets cells left by the one before.
        auto* sheet = new CSpContents(nullptr, 0);
        {
            // The inner block ends the translator, the importer and the token, in that order,
            // before the sheet they work on is released.
            TToken token(sheet, nullptr);
            TSpImporter importer(&token, nullptr, false);
            CDBFTranslator translator;
            translator.FillSheet(table.reader.Get(), nullptr, &importer, kDbfNumberEncoding);
        }
        sheet->Release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ReaderDecoders(benchmark::State& state) {
    StartSheetBenchOnce();
    const std::string bytes = Table(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TOpen table(bytes);
        CDBFReader* reader = table.reader.Get();
        const TDBFHeader& header = reader->Header();
        // Fields are numbered from 1, in the order in which the table declares them.
        const TDBFFieldDesc name = reader->Field(1), value = reader->Field(2),
                            day = reader->Field(3), ok = reader->Field(4);
        double sum = 0;
        std::string text;
        for (int32_t r = 0; r < header.recordCount; ++r) {
            // Goes to the first field of record r, the + 1 stepping over the flag byte. With
            // 32-byte records, record 2 starts its text 65 bytes after the header. The position is
            // set once per record, so the four reads below must stay in field order.
            table.stream->SetPos(header.headerLength + r * header.recordLength + 1);
            double v = 0;
            uint8_t b = 0;
            reader->ReadFieldBytes(name.TextLength(), &text);
            // A value is added only when the decoder reports success, which lets the number and
            // the date share v.
            if (reader->ReadNumber(value, &v)) sum += v;
            if (reader->ReadDate(day, &v)) sum += v;
            if (reader->ReadLogical(ok, &b)) sum += b;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The peer: the same fields read straight from the bytes.
void PlainRecordLoop(benchmark::State& state) {
    const std::string bytes = Table(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        // The header's numbers are stored low byte first and put together byte by byte, so neither
        // alignment nor the host's byte order matters: A0 86 01 00 gives 100000. The top byte is
        // widened to unsigned before its shift, because a shift by 24 as int could reach the sign
        // bit.
        const uint32_t count = p[4] | p[5] << 8 | p[6] << 16 | uint32_t(p[7]) << 24;
        const uint16_t headerLength = static_cast<uint16_t>(p[8] | p[9] << 8);
        const uint16_t recordLength = static_cast<uint16_t>(p[10] | p[11] << 8);
        double sum = 0;
        std::string text;
        for (uint32_t r = 0; r < count; ++r) {
            // The offsets below are fixed to the layout that Table writes: flag at 0, text at 1,
            // number at 13, date at 23 and logical at 31. A change to the fields there has to be
            // carried over here.
            const char* rec = bytes.data() + headerLength + r * recordLength;
            // A space marks a live record in dBASE files; a deleted one carries an asterisk and is
            // passed over.
            if (rec[0] != ' ') continue;
            text.assign(rec + 1, 12);
            // The extra byte holds the terminator that stops strtod at the end of the field.
            // Without it record 3, whose 0.75 is followed directly by 20040224, would be read as
            // 0.7520040224.
            char number[11];
            std::memcpy(number, rec + 13, 10);
            number[10] = 0;
            sum += std::strtod(number, nullptr);
            int32_t date = 0;
            // Leaves the date as one packed number, such as 20040224, which fits in 32 bits; no
            // calendar arithmetic is done.
            for (int i = 23; i < 31; ++i)
                date = date * 10 + (rec[i] - '0');
            sum += date;
            sum += rec[31] == 'T';
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(ImportIntoSheet)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReaderDecoders)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRecordLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
