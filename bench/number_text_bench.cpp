// Reading numbers from text and writing them as decimal digits: values per second of the
// scanner, of the whole text-to-value reading and of the standard layouts.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/number_text/arithmetic.h"
#include "core/kernel/class_list.h"
#include "core/number_text/decimal_record.h"
#include "core/kernel/handle.h"
#include "core/number_text/scan_value_info.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"

namespace {

// Fixed sets of pseudo-random inputs drive the number scanner, the text reading and the digit
// layouts, one value per iteration. Each benchmark prepares its inputs before the timed loop and
// then steps an index round the set, so items per second are values per second. The seeds are
// constants, so two runs built with the same standard library measure the same values. Only
// BM_TextToValue needs the class list and the converter table; it starts them itself and shuts the
// class list down after its loop.
constexpr size_t kValues = 4096;

std::vector<double> RandomDoubles(uint32_t seed, double low, double high) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> d(low, high);
    std::vector<double> v(kValues);
    for (auto& x : v)
        x = d(random);
    return v;
}

// Numbers as text: 15 significant digits, some with exponents, some short integers.
std::vector<std::u16string> NumberTexts() {
    std::vector<std::u16string> texts;
    std::mt19937 random(7);
    const auto values = RandomDoubles(3, -1e6, 1e6);
    for (size_t i = 0; i < kValues; ++i) {
        char buffer[40];
        // The index modulo 4 picks the form: a quarter are integers from 0 to 29999, a quarter
        // have an exponent, and half have six decimals. With "%.14e" 1234.5 becomes
        // 1.23450000000000e+03; the longest text is 21 characters, well inside the buffer.
        if (i % 4 == 0)
            std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(random() % 30000));
        else if (i % 4 == 1)
            std::snprintf(buffer, sizeof buffer, "%.14e", values[i]);
        else
            std::snprintf(buffer, sizeof buffer, "%.6f", values[i]);
        // Widens character by character, which is exact because the printed text is plain ASCII.
        texts.emplace_back(buffer, buffer + std::strlen(buffer));
    }
    return texts;
}

void BM_ScanUniNumber(benchmark::State& state) {
    auto texts = NumberTexts();
    TScanValueInfo sylk(true);
    size_t i = 0;
    for (auto _ : state) {
        std::u16string& t = texts[i];
        int intLength = 0, intValue = 0, numberLength = 0;
        double number = 0;
        ScanUniNumber(THandle(t.data()), 0, static_cast<int>(t.size()), &sylk, 7, &intLength,
                      &intValue, &numberLength, &number);
        benchmark::DoNotOptimize(number);
        // Wraps from 4095 to 0, so any number of iterations stays inside the set.
        i = (i + 1) % kValues;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanUniNumber);

void BM_TextToValue(benchmark::State& state) {
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    std::vector<std::string> texts;
    for (const auto& t : NumberTexts())
        texts.emplace_back(t.begin(), t.end());
    TScanValueInfo sylk(true);
    TValue result;
    size_t i = 0;
    for (auto _ : state) {
        std::string& t = texts[i];
        // Made anew for each call, which gets its address, so nothing done to it reaches the next
        // iteration.
        THandle handle(t.data());
        benchmark::DoNotOptimize(TArithmetic::TextToValue(
            &handle, nullptr, static_cast<int>(t.size()), 0, &sylk, 0x1F07, &result));
        i = (i + 1) % kValues;
    }
    state.SetItemsProcessed(state.iterations());
    CClassList::ShutDown();
}
BENCHMARK(BM_TextToValue);

void BM_NumberToStandardText(benchmark::State& state) {
    const auto values = RandomDoubles(5, -1e9, 1e9);
    TScanValueInfo sylk(true);
    char out[kDecimalTextRoom];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TDecimalRecord::NumberToStandardText(values[i], out, &sylk, 0));
        i = (i + 1) % kValues;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumberToStandardText);

void BM_ConvertFromTNumPlaces(benchmark::State& state) {
    const auto values = RandomDoubles(6, -1e4, 1e4);
    TDecimalRecord record;
    size_t i = 0;
    for (auto _ : state) {
        record.ConvertFromTNum(values[i], 1, 2, 0, 0);
        benchmark::DoNotOptimize(record);
        i = (i + 1) % kValues;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertFromTNumPlaces);

void BM_RoundNumber(benchmark::State& state) {
    const auto values = RandomDoubles(8, -1e4, 1e4);
    size_t i = 0;
    for (auto _ : state) {
        // The same trailing arguments and value range as in BM_ConvertFromTNumPlaces, so the two
        // timings can be set side by side.
        benchmark::DoNotOptimize(TDecimalRecord::RoundNumber(values[i], 1, 2, 0, 0));
        i = (i + 1) % kValues;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundNumber);

} // namespace
