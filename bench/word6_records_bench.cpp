// The Word 6/95 header and font table read and written field by field through the stream, for
// 10^3, 10^4 and 10^5 headers and font entries; beside them a plain C++ peer that copies the
// same bytes into and out of packed structs with memcpy (the least any reader of the format
// does: no byte order, no checks, no names resolved). Font entries are resolved against a small
// collection of the test's own, through the Unicode service.
#include "bench/bench_kernel.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "extensions/wordio95/word6_fib.h"
#include "extensions/wordio95/word6_font_entry.h"
#include "text/tests/styles/fake_fonts.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace Word6;

// Bytes for the given number of headers laid end to end. They are a pattern and not a meaningful
// header, so they suit only code that copies or decodes fields without judging them.
std::vector<uint8_t> Headers(int64_t count) {
    std::vector<uint8_t> bytes(size_t(count) * kWord6FibBytes);
    // The cast keeps the low eight bits: i = 7 gives 259, stored as 3. The second term grows by
    // one every 682 bytes, which shifts the pattern as it goes on.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 37 + i / 682);
    return bytes;
}

// Each name ends with a zero. The last item holds two names, and the second of them starts at
// offset 5, just past "Mono" and its zero.
const std::vector<uint8_t> kNames[] = {
    {'S', 'e', 'r', 'i', 'f', 0},
    {'A', 'r', 'i', 'a', 'l', ' ', 'C', 'E', 0},
    {'M', 'o', 'n', 'o', 0, 'A', 'l', 't', 0},
};

// Builds entries of six fixed bytes and their names, taking the three name areas in turn, so the
// entries are 12, 15 and 15 bytes long.
std::vector<uint8_t> FontEntries(int64_t count) {
    std::vector<uint8_t> bytes;
    for (int64_t i = 0; i < count; ++i) {
        // The first fixed byte is the entry's length less one: "Serif" with its zero is 6 bytes,
        // so it holds 11 for an entry of 12. The weight 0x0190, or 400, is stored low byte first.
        // The last byte is the offset of the second name, 5 for the third item and 0 where there
        // is none.
        const std::vector<uint8_t>& names = kNames[i % 3];
        const uint8_t fixed[] = {uint8_t(names.size() + 5),  0x16, 0x90, 0x01, 0,
                                 uint8_t(i % 3 == 2 ? 5 : 0)};
        bytes.insert(bytes.end(), fixed, fixed + sizeof fixed);
        bytes.insert(bytes.end(), names.begin(), names.end());
    }
    return bytes;
}

void HeadersRead(benchmark::State& state) {
    StartBenchKernel();
    const std::vector<uint8_t> bytes = Headers(state.range(0));
    Word6Fib fib;
    for (auto _ : state) {
        // A new stream for each pass starts again at the first header. Its length is an int32_t,
        // which limits how large a count can be given.
        TempRef<TStream> stream(new TPtrStream(bytes.data(), int32_t(bytes.size())));
        stream->SetSex(false);
        for (int64_t i = 0; i < state.range(0); ++i)
            fib.Read(*stream.Get());
        benchmark::DoNotOptimize(fib.cbMac);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void HeadersWritten(benchmark::State& state) {
    StartBenchKernel();
    const Word6Fib fib = Word6ExportFib().fib;
    std::vector<uint8_t> out(kWord6FibBytes);
    for (auto _ : state) {
        TempRef<TStream> stream(new TPtrStream(out.data(), kWord6FibBytes, true));
        stream->SetSex(false);
        for (int64_t i = 0; i < state.range(0); ++i)
            fib.Write(*stream.Get());
        // Part of the timed work, so that what the stream still holds is counted as written.
        stream->Flush();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The peer: the header as one packed struct, copied in and out whole.
void PlainHeadersCopied(benchmark::State& state) {
    const std::vector<uint8_t> bytes = Headers(state.range(0));
    std::vector<uint8_t> out(kWord6FibBytes);
    Word6Fib fib;
    for (auto _ : state) {
        for (int64_t i = 0; i < state.range(0); ++i) {
            // The step is kWord6FibBytes but the copy is sizeof fib, so the struct must not be
            // larger than a stored header, and it must stay trivially copyable.
            std::memcpy(&fib, bytes.data() + size_t(i) * kWord6FibBytes, sizeof fib);
            std::memcpy(out.data(), &fib, sizeof fib);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void FontEntriesRead(benchmark::State& state) {
    StartBenchKernel();
    // Declared before the loop so that the fonts stay registered while the entries are resolved
    // against them.
    text_test::TRegisteredFakeFonts fonts;
    const TFontNameSuffixes suffixes = {u"CE", u"Cyr"};
    const std::vector<uint8_t> bytes = FontEntries(state.range(0));
    for (auto _ : state) {
        TempRef<TStream> stream(new TPtrStream(bytes.data(), int32_t(bytes.size())));
        stream->SetSex(false);
        // Made anew in each pass, so no entry starts with an earlier result. Making and freeing
        // the vector is part of the measured time.
        std::vector<Word6FontEntry> read(size_t(state.range(0)));
        for (Word6FontEntry& entry : read)
            entry.Read(*stream.Get(), &suffixes, false);
        benchmark::DoNotOptimize(read.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void FontEntriesWritten(benchmark::State& state) {
    StartBenchKernel();
    text_test::TRegisteredFakeFonts fonts;
    const std::vector<uint8_t> bytes = FontEntries(3);
    // One entry for each item of kNames, read once before the timing starts and then written in
    // turn.
    std::vector<Word6FontEntry> entries(3);
    TempRef<TStream> in(new TPtrStream(bytes.data(), int32_t(bytes.size())));
    in->SetSex(false);
    for (Word6FontEntry& entry : entries)
        entry.Read(*in.Get(), nullptr, false);
    // Sixteen bytes an entry leave room for the longest that FontEntries makes, which is 15.
    std::vector<uint8_t> out(size_t(state.range(0)) * 16);
    for (auto _ : state) {
        TempRef<TStream> stream(new TPtrStream(out.data(), int32_t(out.size()), true));
        stream->SetSex(false);
        for (int64_t i = 0; i < state.range(0); ++i)
            entries[size_t(i % 3)].Write(*stream.Get());
        stream->Flush();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The peer: the six fixed bytes as a packed struct and the names copied beside them, in and
// out, with the name's length found by its zero.
#pragma pack(push, 1)
struct TPlainFfn {
    // The fields fall on the same six offsets that FontEntries fills: the weight at 2, the second
    // name's offset at 5.
    uint8_t cbFfnM1, flags;
    uint16_t wWeight;
    uint8_t chs, ixchSzAlt;
};
#pragma pack(pop)
void PlainFontEntriesCopied(benchmark::State& state) {
    const std::vector<uint8_t> bytes = FontEntries(state.range(0));
    std::vector<uint8_t> out(bytes.size());
    for (auto _ : state) {
        size_t at = 0;
        size_t names = 0;
        // Stops when fewer than six bytes are left. With whole entries, at ends exactly at the
        // size of the buffer.
        while (at + sizeof(TPlainFfn) <= bytes.size()) {
            TPlainFfn ffn;
            // Zeroed so that strlen finds an end even in an area without one, as long as the names
            // are shorter than the array.
            uint8_t area[kFfnNamesBytes] = {};
            std::memcpy(&ffn, bytes.data() + at, sizeof ffn);
            // The stored 11 gives 6 bytes of names. A value below 5 would wrap round to a huge
            // size_t, but FontEntries writes only 11 and 14.
            const size_t n = size_t(ffn.cbFfnM1) - 5;
            std::memcpy(area, bytes.data() + at + sizeof ffn, n);
            // Counts the first name only: "Mono" adds 4, and its second name is copied but not
            // measured.
            names += std::strlen(reinterpret_cast<const char*>(area));
            std::memcpy(out.data() + at, &ffn, sizeof ffn);
            std::memcpy(out.data() + at + sizeof ffn, area, n);
            at += size_t(ffn.cbFfnM1) + 1;
        }
        benchmark::DoNotOptimize(names);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(HeadersRead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(HeadersWritten)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainHeadersCopied)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FontEntriesRead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FontEntriesWritten)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainFontEntriesCopied)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
