// The font metric tables on their hot paths: the widths of a million characters (ASCII by index,
// the rest through the ranges with their one-range cache) and the kerning of a million
// characters, each against a plain C++ peer holding the same data in std::unordered_map.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "graphics/values/font_metric_kinds.h"

namespace {

constexpr int32_t kCharacters = 1000000;

std::vector<char16_t> Text(bool ascii) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> latin(0x20, 0x7E), greek(0x391, 0x3C9);
    std::vector<char16_t> text(kCharacters);
    for (char16_t& c : text) c = char16_t(ascii ? latin(random) : greek(random));
    return text;
}

TFMWidthTable* Widths() {
    auto* t = new TFMWidthTable(0xC0000, 12, 0);
    for (uint32_t c = 0x20; c < 0x7F; ++c) t->SetEntry(c, int16_t(c * 3));
    for (uint16_t c = 0x391; c <= 0x3C9; ++c) t->InsertWidth(c, int16_t(c % 7 == 0 ? 500 : 480));
    return t;
}

void WidthsOurs(benchmark::State& state) {
    const std::vector<char16_t> text = Text(state.range(0) == 0);
    TFMWidthTable* t = Widths();
    for (auto _ : state) {
        int64_t sum = 0;
        for (char16_t c : text) sum += t->Width(c);
        benchmark::DoNotOptimize(sum);
    }
    t->Release();
}

void WidthsPeer(benchmark::State& state) {
    const std::vector<char16_t> text = Text(state.range(0) == 0);
    TFMWidthTable* t = Widths();
    std::unordered_map<char16_t, int16_t> map;
    for (uint32_t c = 0; c < 0x10000; ++c)
        if (t->Width(c) != kMetricAbsent) map.emplace(char16_t(c), t->Width(c));
    t->Release();
    for (auto _ : state) {
        int64_t sum = 0;
        for (char16_t c : text) {
            auto it = map.find(c);
            sum += it != map.end() ? it->second : kMetricAbsent;
        }
        benchmark::DoNotOptimize(sum);
    }
}

std::vector<TFMPair> Pairs() {
    std::vector<TFMPair> pairs;
    for (uint16_t a = 'A'; a <= 'Z'; ++a)
        for (uint16_t b = 'a'; b <= 'z'; b += 3) pairs.push_back({a, b, int16_t(-(a + b) % 200)});
    return pairs;
}

void KerningOurs(benchmark::State& state) {
    const std::vector<char16_t> text = Text(true);
    TFMKernTable* t = TFMKernTable::FromPairs(Pairs(), 12, 0);
    for (auto _ : state) {
        int32_t sum = t->Kerning(text.data(), kCharacters, 0xC0000, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    t->Release();
}

void KerningPeer(benchmark::State& state) {
    const std::vector<char16_t> text = Text(true);
    std::unordered_map<uint32_t, int16_t> map;
    for (const TFMPair& p : Pairs()) map.emplace(p.Key(), p.value);
    for (auto _ : state) {
        int32_t sum = 0;
        for (int32_t i = 1; i < kCharacters; ++i) {
            auto it = map.find(uint32_t(text[i - 1]) | uint32_t(text[i]) << 16);
            if (it != map.end())
                sum += int32_t((int64_t(0xC0000) * (int64_t(it->second) << 4) + 0x8000) >> 16);
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(WidthsOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WidthsPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(KerningOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(KerningPeer)->Unit(benchmark::kMillisecond);
