// Small texts of 10^3, 10^4 and 10^5 parts, as a spreadsheet keeps its cell texts: the parts
// created and each measured, one part edited and measured again, and parts measured a second
// time from their cache; beside the same texts kept as separate std::u16string and measured by
// a plain sum of their characters' widths; and a part measured afresh, without its cache.
#include "bench/bench_kernel.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_thread.h"
#include "word/small_text.h"
#include "word/testing/styled_text_place.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Gives "Cell 0", "Cell 1" and so on, from 6 characters up to 10 for cell 99999. The digits are
// ASCII, so widening each char gives the right UTF-16 unit. Both the parts and the peers' strings
// come from here, so they hold the same texts.
std::u16string CellText(int32_t i) {
    std::u16string s = u"Cell ";
    for (const char c : std::to_string(i))
        s += static_cast<char16_t>(c);
    return s;
}

// The texts of the first n cells, as the peers keep them.
std::vector<std::u16string> CellTexts(int32_t n) {
    std::vector<std::u16string> texts;
    texts.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        texts.push_back(CellText(i));
    return texts;
}

// What the small text measures a character with when its style has no font to ask.
Fixed PlainWidth(const std::u16string& s) {
    // Each UTF-16 unit counts as one character, which suits these texts, as they have no surrogate
    // pairs.
    Fixed width = 0;
    for (size_t i = 0; i < s.size(); ++i)
        width += kDefaultCharAdvance;
    return width;
}

// Holds one small text with n parts, together with what it needs to live. The order of the members
// matters: place is built first, because the constructor makes the text from it, and destroyed
// last. text is a plain pointer that this struct doesn't release; item is what the destructor
// resets.
struct TSmallTextPlace {
    word_testing::TStyledTextPlace place;
    RClusterItem item;
    CSmallText* text = nullptr;
    std::vector<uint32_t> parts;
    explicit TSmallTextPlace(int32_t n) {
        text = CSmallText::NewInCluster(place.Text(), &item);
        parts.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const std::u16string s = CellText(i);
            // The first argument runs from 1 to n, so 0 is never passed. Later calls take the
            // returned value, not i, which is why it is kept in parts.
            const uint32_t part = text->NewPart(static_cast<uint32_t>(i + 1), 0, nullptr, false);
            text->Concat(part, s.data(), static_cast<int32_t>(s.size()), 0);
            parts.push_back(part);
        }
    }
    ~TSmallTextPlace() {
        text = nullptr;
        // Members are destroyed only after this body has run, so item is reset by hand to let go
        // of it before the reflow thread is released. Get may return null, hence the test.
        item = RClusterItem();
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
    }
    // Needs at least one part, or the remainder divides by zero. With the same seed and count it
    // picks the same positions as the peers' random() % texts.size().
    uint32_t RandomPart(std::mt19937& random) const { return parts[random() % parts.size()]; }
    // The width is read through the returned pointer, not from m. A part measured before can
    // answer from its cache, so callers that want a real layout must edit the part or clear its
    // metrics first.
    Fixed Measure(uint32_t part) {
        TSmallTextMetrics m;
        return text->SmallTextMetrics(part, &m, 0, 0, false)->width;
    }
    // A copy's text would still point into the other object's place, and both destructors would
    // release the thread.
    TSmallTextPlace(const TSmallTextPlace&) = delete;
    TSmallTextPlace& operator=(const TSmallTextPlace&) = delete;
};

void BM_PartsCreatedAndMeasured(benchmark::State& state) {
    // The kernel must be started before the first small text is made; each benchmark that uses
    // parts does so, while the string peers don't need it.
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        // Built and destroyed within the pass, so creating the parts and tearing them down are
        // timed along with the measuring.
        TSmallTextPlace small(n);
        // The sum has 64 bits because the widths of 10^5 texts together could exceed a 32-bit
        // value.
        int64_t total = 0;
        for (uint32_t part : small.parts)
            total += small.Measure(part);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PartsCreatedAndMeasured)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_U16StringsCreatedAndMeasured(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        const std::vector<std::u16string> texts = CellTexts(n);
        int64_t total = 0;
        for (const std::u16string& s : texts)
            total += PlainWidth(s);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_U16StringsCreatedAndMeasured)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_PartEditedAndMeasured(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    TSmallTextPlace small(n);
    std::mt19937 random(155);
    for (auto _ : state) {
        const uint32_t part = small.RandomPart(random);
        // The edits pile up, as no part is ever reset: a million passes over 1000 parts add about
        // 1000 characters to each. The time thus depends on the number of passes and of parts, and
        // the peer's strings grow in the same way.
        small.text->Concat(part, u"x", 1, 0);
        benchmark::DoNotOptimize(small.Measure(part));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PartEditedAndMeasured)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_U16StringEditedAndMeasured(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<std::u16string> texts = CellTexts(n);
    std::mt19937 random(155);
    for (auto _ : state) {
        // A reference, so that the character is added to the stored string and stays there for
        // later passes.
        std::u16string& s = texts[random() % texts.size()];
        s += u'x';
        benchmark::DoNotOptimize(PlainWidth(s));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_U16StringEditedAndMeasured)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_PartsMeasuredFromTheirCache(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    TSmallTextPlace small(n);
    // Measures each part once before the timed loop, so that no timed measure is a part's first.
    for (uint32_t part : small.parts)
        small.Measure(part);
    std::mt19937 random(155);
    for (auto _ : state)
        benchmark::DoNotOptimize(small.Measure(small.RandomPart(random)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PartsMeasuredFromTheirCache)->Arg(1000)->Arg(10000)->Arg(100000);

// Measuring alone: the part's cache cleared first, so that each measure lays the part out.
void BM_PartsMeasuredAfresh(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    TSmallTextPlace small(n);
    std::mt19937 random(155);
    for (auto _ : state) {
        const uint32_t part = small.RandomPart(random);
        // Without this a part picked for the second time would answer from its cache, which with
        // 1000 parts happens early on. The clearing itself is included in the time.
        small.text->ClearPartMetrics(part);
        benchmark::DoNotOptimize(small.Measure(part));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PartsMeasuredAfresh)->Arg(1000)->Arg(10000)->Arg(100000);

// A string keeps no cached width, so each pass adds up the characters again. This makes it the
// peer both of the cached measure and of the one made afresh.
void BM_U16StringsMeasuredAgain(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<std::u16string> texts = CellTexts(n);
    std::mt19937 random(155);
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainWidth(texts[random() % texts.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_U16StringsMeasuredAgain)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace
