// Replacing text in a styled word text: typing 10^3, 10^4 and 10^5 characters one at a time,
// and pasting a 10^5-character text with 10^3 styled runs, beside the same edits on a
// std::u16string with a std::map of runs (position to style).
#include "bench/bench_kernel.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "word/testing/styled_text_place.h"

#include <benchmark/benchmark.h>

#include <iterator>
#include <map>
#include <string>

namespace {

// A styled text of a few paragraphs with character runs to type into.
void Prepare(word_testing::TStyledTextPlace& place) {
    // The second paragraph starts at 16 and the third at 38. The runs added at 23 and 31 both
    // start inside the second, so an insertion at 25 falls in the emphasis run and one at 20 in
    // the text before it.
    place.Insert(0, u"First paragraph\rSecond, with emphasis\rThird");
    place.AddRun(23, place.emphasis);
    place.AddRun(31, place.bodyText);
}

void BM_ReplaceTextTyping(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        {
            word_testing::TStyledTextPlace place;
            Prepare(place);
            CTextBlockList* blocks = place.Blocks();
            // A text position obtained from the block list, not a character index, so it has to be
            // given back with FreeTP while the place still exists. The typing loop never moves it
            // itself, where the string peer counts its index up.
            int32_t at = blocks->NewTPAt(25, kTPAfter);
            state.ResumeTiming();
            for (int32_t i = 0; i < n; ++i) {
                // Every 60th character ends a paragraph: i = 59, 119 and so on, 16 times in 1000
                // characters. The others run through a to z.
                const char16_t c = (i % 60 == 59) ? u'\r' : static_cast<char16_t>(u'a' + i % 26);
                // Both ends are the same position, so the range is empty and the call inserts
                // without replacing anything.
                TTextRange range{at, at, 0};
                place.Text()->ReplaceText(&range, nullptr, &c, 1, 0);
            }
            // The timer stops before the inner block closes, which keeps the destruction of the
            // place out of the measured time.
            state.PauseTiming();
            blocks->FreeTP(at);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ReplaceTextTyping)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StringTyping(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        std::u16string text = u"First paragraph\rSecond, with emphasis\rThird";
        // Run start to style number, with the same starts as the runs Prepare makes.
        std::map<int32_t, int32_t> runs{{0, 1}, {23, 2}, {31, 3}};
        int32_t at = 25;
        for (int32_t i = 0; i < n; ++i) {
            const char16_t c = (i % 60 == 59) ? u'\r' : static_cast<char16_t>(u'a' + i % 26);
            text.insert(text.begin() + at, c);
            // The runs behind the insertion move on by one.
            std::map<int32_t, int32_t> moved;
            // Only runs that start beyond the insertion move; one starting exactly at it stays. At
            // 25 the run at 31 goes to 32, while 0 and 23 remain. The moved runs are gathered in a
            // second map because a shifted key could meet a neighbour not yet moved. The emplace
            // must come before the erase, which invalidates the iterator.
            for (auto it = runs.upper_bound(at); it != runs.end();)
                moved.emplace(it->first + 1, it->second), it = runs.erase(it);
            runs.merge(moved);
            ++at;
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StringTyping)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

constexpr int32_t kPasteChars = 100000;
// Has to divide kPasteChars evenly: each piece is 100000 / 1000 = 100 characters, and a remainder
// would never be pasted though it is counted as processed.
constexpr int32_t kPasteRuns = 1000;

void BM_ReplaceTextPaste(benchmark::State& state) {
    StartBenchKernel();
    std::u16string paste(kPasteChars, u'p');
    // Puts a space at 99, 199 and so on, so each piece of 100 characters ends with one.
    for (int32_t i = 99; i < kPasteChars; i += 100)
        paste[static_cast<size_t>(i)] = u' ';
    for (auto _ : state) {
        state.PauseTiming();
        {
            word_testing::TStyledTextPlace place;
            Prepare(place);
            // Both styles are looked up while the timer is paused, so the measured loop holds just
            // the replacements.
            auto* emphasis = place.sheet->StyleAt(place.emphasis, kCCharStyleClassTag);
            auto* body = place.sheet->StyleAt(place.bodyText, kCCharStyleClassTag);
            CTextBlockList* blocks = place.Blocks();
            int32_t at = blocks->NewTPAt(20, kTPAfter);
            state.ResumeTiming();
            // The text goes in as kPasteRuns pieces of alternating styles.
            const int32_t piece = kPasteChars / kPasteRuns;
            for (int32_t r = 0; r < kPasteRuns; ++r) {
                TTextRange range{at, at, 0};
                place.Text()->ReplaceText(&range, (r % 2) ? emphasis : body,
                                          paste.data() + r * piece, piece, 0);
            }
            state.PauseTiming();
            blocks->FreeTP(at);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPasteChars);
}
BENCHMARK(BM_ReplaceTextPaste)->Unit(benchmark::kMillisecond);

void BM_StringPaste(benchmark::State& state) {
    std::u16string paste(kPasteChars, u'p');
    for (auto _ : state) {
        std::u16string text = u"First paragraph\rSecond, with emphasis\rThird";
        std::map<int32_t, int32_t> runs{{0, 1}, {23, 2}, {31, 3}};
        int32_t at = 20;
        const int32_t piece = kPasteChars / kPasteRuns;
        for (int32_t r = 0; r < kPasteRuns; ++r) {
            text.insert(static_cast<size_t>(at), paste.data() + r * piece,
                        static_cast<size_t>(piece));
            std::map<int32_t, int32_t> moved;
            for (auto it = runs.upper_bound(at); it != runs.end();)
                moved.emplace(it->first + piece, it->second), it = runs.erase(it);
            runs.merge(moved);
            // The first piece goes in at 20: the runs at 23 and 31 move to 123 and 131, 20 gets
            // style 2, and 120 gets style 1 again for the text behind the piece. The next piece
            // starts at 120 and overwrites that 1 with 3, so just the last such entry survives, at
            // 100020.
            runs[at] = 2 + r % 2;
            at += piece;
            runs.emplace(at, 1);
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kPasteChars);
}
BENCHMARK(BM_StringPaste)->Unit(benchmark::kMillisecond);

} // namespace
