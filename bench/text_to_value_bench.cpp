// Reading typed field input: Text2Value over 10^3, 10^4 and 10^5 typed texts (numbers,
// percentages, lengths in points), against strtod of the same texts.
#include <benchmark/benchmark.h>

#include "components/values/text_to_value.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/tests/test_domain_list.h"

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Both benchmarks parse the same generated texts, held once as UTF-16 for Text2Value and once as
// bytes for strtod. Texts fills the two vectors in step from a fixed seed, so index i is the same
// input in either form. Text2Value also needs the class list, the converter table and the program
// resources, which TStarted sets up before the first call.
struct TTyped {
    std::vector<std::u16string> wide;
    std::vector<std::string> narrow;
};

TTyped Texts(size_t count) {
    std::mt19937 random(116);
    std::uniform_real_distribution<double> number(-500, 500);
    const char* suffixes[] = {"", " %", " pt", "%"};
    TTyped t;
    for (size_t i = 0; i < count; ++i) {
        // The four endings take turns by index, and to_string writes six decimals, giving texts
        // such as 12.500000 pt. They are plain ASCII, so copying byte by byte into the wide string
        // is enough.
        const std::string s = std::to_string(number(random)) + suffixes[i % 4];
        t.narrow.push_back(s);
        t.wide.emplace_back(s.begin(), s.end());
    }
    return t;
}

struct TStarted {
    TStarted() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        resources = new TEnglishProgramResources;
    }
    TEnglishProgramResources* resources;
};

void BM_Text2Value(benchmark::State& state) {
    // A static local is built on the first call alone, so the start-up runs once for the three
    // sizes and falls outside the timing loop.
    static TStarted started;
    const TTyped texts = Texts(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (const std::u16string& text : texts.wide) {
            // A new result and parameter block for each text keep one conversion from influencing
            // the next. The block points into text and result, so both must outlive the call.
            TValue result;
            TText2ValuePB pb;
            pb.text = text.c_str();
            pb.end = static_cast<int32_t>(text.size());
            pb.result = &result;
            benchmark::DoNotOptimize(TText2ValueReg::Text2Value(&pb));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Text2Value)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_Strtod(benchmark::State& state) {
    const TTyped texts = Texts(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (const std::string& text : texts.narrow) {
            char* end = nullptr;
            // Parsing stops at the end of the number: for 12.500000 pt the ending is left unread,
            // so the peer does no work for units or percent signs.
            benchmark::DoNotOptimize(std::strtod(text.c_str(), &end));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Strtod)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace
