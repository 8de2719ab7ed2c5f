// Strings: comparison and hashing on the stored bytes, and eight-bit to UTF-16 conversion.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>
#include <vector>

#include "core/strings/str.h"
#include "core/kernel/temp_ref.h"

namespace {

// Names as documents hold them: style, font and colour names of a few to some dozen characters.
std::vector<CStr*> Names(bool wide) {
    // Each string is a raw pointer with a reference that the caller gives back through Release
    // below.
    std::vector<CStr*> names;
    for (int i = 0; i < 256; ++i) {
        // 7919 and 1000 share no factor, so the 256 numbers are distinct and scattered: i = 1
        // gives 919, i = 2 gives 838.
        std::string text = "Heading style " + std::to_string(i * 7919 % 1000);
        // Every third name carries the byte E9, so the sets are not pure ASCII.
        if (i % 3 == 0) text += " (caf\xE9 variant)";
        auto* s = new CStr(text.c_str());
        if (wide) s->ConvertToUnicode();
        names.push_back(s);
    }
    return names;
}

void Release(std::vector<CStr*>& names) {
    for (CStr* s : names)
        s->Release();
}

void BM_CompareEightBit(benchmark::State& state) {
    auto names = Names(false);
    size_t i = 0;
    for (auto _ : state) {
        // 30 * i + 7 is odd, so the two indices never meet modulo 256 and no string is compared
        // with itself. The pairs still share the 14 characters of "Heading style ".
        benchmark::DoNotOptimize(names[i % 256]->Compare(*names[(i * 31 + 7) % 256]));
        ++i;
    }
    Release(names);
}
BENCHMARK(BM_CompareEightBit);

void BM_CompareMixedEncodings(benchmark::State& state) {
    auto narrow = Names(false), wide = Names(true);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(narrow[i % 256]->Compare(*wide[(i * 31 + 7) % 256]));
        ++i;
    }
    Release(narrow);
    Release(wide);
}
BENCHMARK(BM_CompareMixedEncodings);

void BM_EqualIgnoringCase(benchmark::State& state) {
    auto narrow = Names(false), wide = Names(true);
    size_t i = 0;
    for (auto _ : state) {
        // The same index on both sides pairs one text in its two encodings, so no early mismatch
        // can cut the work short.
        benchmark::DoNotOptimize(narrow[i % 256]->Equal(*wide[i % 256], 3));
        ++i;
    }
    Release(narrow);
    Release(wide);
}
BENCHMARK(BM_EqualIgnoringCase);

void BM_HashValue(benchmark::State& state) {
    auto names = Names(state.range(0) != 0);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(names[i % 256]->HashValue(3));
        ++i;
    }
    Release(names);
}
BENCHMARK(BM_HashValue)->Arg(0)->Arg(1);

void BM_EightBitToUTF16(benchmark::State& state) {
    std::string text;
    // The filler overshoots and resize then cuts it to the exact length. The literal is split
    // after \xDF because the following "e" would otherwise be read as a further hex digit.
    while (static_cast<int64_t>(text.size()) < state.range(0))
        text += "Gr\xFC\xDF"
                "e aus K\xF6ln, \x80 5 ";
    text.resize(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The conversion changes the string in place, so each iteration needs a fresh one, and
        // building it is timed too.
        CStr s(text.c_str());
        s.ConvertToUnicode();
        benchmark::DoNotOptimize(s.Bytes());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Bytes per second must stay flat from a kilobyte up: the sizes straddle 32 KB.
BENCHMARK(BM_EightBitToUTF16)
    ->Arg(16)
    ->Arg(30)
    ->Arg(1024)
    ->Arg(16384)
    ->Arg(32768)
    ->Arg(65536)
    ->Arg(1 << 20);

} // namespace
