// Renewing the word and line marks after an edit: a character typed at a random place of texts
// of 10^3, 10^4 and 10^5 characters, the marks renewed around it (with hyphenation asked of
// the linguistic service), beside a std::u16string whose word starts are kept in a byte array
// and renewed from the word before the edit to the word after it; and the same in a small text
// whose parts hold the characters. And a paste of a text of many style runs, beside a
// std::u16string with a vector of its runs.
#include "bench/bench_kernel.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "text/calculated/text_element_kinds.h"
#include "text/reflow/reflow_thread.h"
#include "word/small_text.h"
#include "word/testing/styled_text_place.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::u16string Words(int32_t n) {
    static const std::u16string words[] = {u"lorem ", u"ipsum ",       u"dolor ",      u"sit ",
                                           u"amet, ", u"consectetur ", u"adipiscing ", u"elit.\r"};
    std::u16string s;
    for (size_t i = 0; static_cast<int32_t>(s.size()) < n; ++i)
        s += words[i % std::size(words)];
    s.resize(static_cast<size_t>(n));
    return s;
}

void BM_MarksRenewedAfterAnEdit(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    word_testing::TStyledTextPlace place;
    place.Insert(0, Words(n));
    CTextBlockList* blocks = place.Blocks();
    blocks->RemarkAllWords();
    std::mt19937 random(155);
    const char16_t typed[] = {u'x', u' '};
    for (auto _ : state) {
        const int32_t length = blocks->TextLength();
        int32_t at = blocks->NewTPAt(static_cast<int32_t>(random() % length), 0);
        blocks->ReplaceRange(&typed[random() % 2], 1, at, at);
        blocks->RecheckAroundEdit(at, 1, true);
        blocks->DisposeTP(&at);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MarksRenewedAfterAnEdit)->Arg(1000)->Arg(10000)->Arg(100000);

// The same in a small text of as many parts of about ten characters as the text has characters
// / 10: a character typed into a random part, the marks renewed around it. The parts hold
// words (second argument 0) or one number each (1, as a chart's category list holds them:
// no line-break piece ends inside the whole text but at the part separators).
void BM_MarksRenewedAfterAPartEdit(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    word_testing::TStyledTextPlace place;
    RClusterItem item;
    CSmallText* text = CSmallText::NewInCluster(place.Text(), &item);
    const std::u16string words = Words(n);
    std::vector<uint32_t> parts;
    for (size_t at = 0; at < words.size(); at += 10) {
        std::u16string piece = words.substr(at, 10);
        if (state.range(1) == 1) {
            const std::string number = std::to_string(at) + ".25";
            piece.assign(number.begin(), number.end());
        }
        parts.push_back(text->NewPart(0, 0, nullptr, false));
        text->Concat(parts.back(), piece.data(), static_cast<int32_t>(piece.size()), 0);
    }
    CTextBlockList* blocks = text->TextBlocks();
    blocks->RemarkAllWords();
    std::mt19937 random(155);
    const char16_t typed[] = {u'x', u' '};
    for (auto _ : state) {
        const uint32_t part = parts[random() % parts.size()];
        TTextElemRecord record;
        text->Partitions()->GetTextElem(part, &record);
        const int32_t from = blocks->PosOfTP(record.head.range.start);
        const int32_t length = text->NumberOfChars(part);
        int32_t at = blocks->NewTPAt(from + static_cast<int32_t>(random() % (length + 1)), 0);
        blocks->ReplaceRange(&typed[random() % 2], 1, at, at);
        blocks->RecheckAroundEdit(at, 1, true);
        blocks->DisposeTP(&at);
    }
    state.SetItemsProcessed(state.iterations());
    text = nullptr;
    item = RClusterItem();
    if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
}
BENCHMARK(BM_MarksRenewedAfterAPartEdit)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"chars", "numbers"});

// A paste of a text of so many pieces of ten characters, every other one "Emphasis", into a
// text: its characters in one edit, then each piece's style, as Edit > Paste puts a copied text
// in; into a place (over 0) or over a text as long in as many pieces (over 1). Counted per
// piece: a rate that falls as the pieces double is a cost that grows with their square.
void BM_PasteOfManyRuns(benchmark::State& state) {
    StartBenchKernel();
    const auto runs = static_cast<int32_t>(state.range(0));
    word_testing::TStyledTextPlace source;
    source.Insert(0, Words(runs * 10));
    for (int32_t r = 1; r < runs; r += 2) {
        source.AddRun(r * 10, source.emphasis);
        if ((r + 1) * 10 < runs * 10) source.AddRun((r + 1) * 10, source.bodyText);
    }
    CTextBlockList* from = source.Blocks();
    from->RemarkAllWords();
    int32_t start = from->NewTPAt(0, 0);
    int32_t end = from->NewTPAt(from->TextLength(), 0);
    const TTextRange copied{start, end, 0};
    const bool over = state.range(1) == 1;
    int32_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<word_testing::TStyledTextPlace>();
        target->Insert(0, u"x\r");
        CTextBlockList* blocks = target->Blocks();
        int32_t at = blocks->NewTPAt(0, 0);
        int32_t to = blocks->NewTPAt(0, 0);
        if (over) {
            // The text pasted over is as long, in as many pieces.
            target->Text()->CopyTextFrom(TTextRange{at, at, 0}, source.Text(), copied);
            blocks->TPList()->MoveTP(at, -blocks->PosOfTP(at));
            blocks->TPList()->MoveTP(to, from->TextLength() - blocks->PosOfTP(to));
        }
        const TTextRange into{at, to, 0};
        state.ResumeTiming();
        target->Text()->CopyTextFrom(into, source.Text(), copied);
        state.PauseTiming();
        made = target->Runs()->Runs();
        blocks->FreeTP(at);
        blocks->FreeTP(to);
        target.reset();
        state.ResumeTiming();
    }
    from->FreeTP(start);
    from->FreeTP(end);
    state.counters["runs"] = made;
    state.SetItemsProcessed(state.iterations() * runs);
}
BENCHMARK(BM_PasteOfManyRuns)
    ->ArgsProduct({{1625, 3250, 6500}, {0, 1}})
    ->ArgNames({"pieces", "over"})
    ->Unit(benchmark::kMillisecond);

// Its plain peer: a std::u16string and its runs as (start, style) pairs in the order of their
// starts; the paste replaces the characters and then puts the pasted pieces' runs in, behind the
// runs before the place and in front of the ones after it, shifted by the change in length.
struct TPlainRun {
    int32_t start;
    int16_t style;
};

void BM_PlainPasteOfManyRuns(benchmark::State& state) {
    const auto runs = static_cast<int32_t>(state.range(0));
    const std::u16string words = Words(runs * 10);
    std::vector<TPlainRun> copied{{0, 1}};
    for (int32_t r = 1; r < runs; ++r)
        copied.push_back({r * 10, static_cast<int16_t>(r % 2 ? 2 : 1)});
    const bool over = state.range(1) == 1;
    size_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::u16string text = u"x\r";
        std::vector<TPlainRun> target{{0, 1}};
        int32_t from = 0, to = 0;
        if (over) {
            text.insert(0, words);
            target = copied;
            target.push_back({static_cast<int32_t>(words.size()), 1});
            to = static_cast<int32_t>(words.size());
        }
        state.ResumeTiming();
        text.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), words);
        const auto shift = static_cast<int32_t>(words.size()) - (to - from);
        std::vector<TPlainRun> result;
        result.reserve(target.size() + copied.size());
        size_t i = 0;
        while (i < target.size() && target[i].start < from)
            result.push_back(target[i++]);
        for (const TPlainRun& run : copied)
            result.push_back({run.start + from, run.style});
        for (; i < target.size(); ++i)
            if (target[i].start >= to) result.push_back({target[i].start + shift, target[i].style});
        target.swap(result);
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(target.data());
        made = target.size();
    }
    state.counters["runs"] = static_cast<double>(made);
    state.SetItemsProcessed(state.iterations() * runs);
}
BENCHMARK(BM_PlainPasteOfManyRuns)
    ->ArgsProduct({{1625, 3250, 6500}, {0, 1}})
    ->ArgNames({"pieces", "over"})
    ->Unit(benchmark::kMillisecond);

bool IsWordUnit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

void BM_U16StringWordStartsAfterAnEdit(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::u16string text = Words(n) + u"\r";
    std::vector<uint8_t> starts(text.size() + 1, 0);
    for (size_t i = 0; i < text.size(); ++i)
        starts[i] = i == 0 || IsWordUnit(text[i]) != IsWordUnit(text[i - 1]);
    std::mt19937 random(155);
    const char16_t typed[] = {u'x', u' '};
    for (auto _ : state) {
        const size_t at = random() % text.size();
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), typed[random() % 2]);
        starts.insert(starts.begin() + static_cast<std::ptrdiff_t>(at), 0);
        size_t from = at;
        for (int seen = 0; from > 0 && seen < 2; --from)
            seen += starts[from];
        size_t to = at + 1;
        for (int seen = 0; to < text.size() && seen < 2; ++to)
            seen += starts[to];
        for (size_t i = from; i < to; ++i)
            starts[i] = i == 0 || IsWordUnit(text[i]) != IsWordUnit(text[i - 1]);
        benchmark::DoNotOptimize(starts.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_U16StringWordStartsAfterAnEdit)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace
