// Typing 10^3, 10^4 and 10^5 characters in bursts of ten through a text selection into a
// paragraph of the same size (in its middle, or at the start of a long word that ends it), beside
// the same inserts into a std::u16string; word and paragraph moves of the caret over a text of 10^4
// lines, and line moves over 10^4 laid-out lines.
#include "bench/bench_kernel.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/modification_tables/modification_table.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/typing_settings.h"
#include "text/engine/tp_list.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/text_reflow.h"
#include "word/testing/typing_place.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBurst = 10;

class TBurstEvents final : public TCharEvents {
public:
    explicit TBurstEvents(const char16_t* chars) : pending(chars) { PlusPlus(); }
    bool PlusPlus() override {
        if (next >= kBurst) return false;
        current = pending[next++];
        return true;
    }
    int32_t MoreChars() const override { return kBurst - next; }

private:
    const char16_t* pending;
    int32_t next = 0;
};

std::u16string Paragraph(int32_t n) {
    std::u16string s;
    for (int32_t i = 0; s.size() < static_cast<size_t>(n); ++i)
        s += u"word ";
    s.resize(static_cast<size_t>(n));
    return s;
}

// Bursts typed at the caret into a paragraph of n characters, the caret first at `at`.
void TypeBursts(benchmark::State& state, const std::u16string& paragraph, int32_t at) {
    StartBenchKernel();
    CMainThread* main = word_testing::TypingProgramMainThread();
    TTypingSettings quiet;
    quiet.obscureCursor = [](bool) {};
    const TTypingSettings before = SetTypingSettings(quiet);
    const auto n = static_cast<int32_t>(paragraph.size());
    const char16_t burst[kBurst + 1] = u"abcdefghij";
    for (auto _ : state) {
        state.PauseTiming();
        {
            word_testing::TTypingPlace typing(main);
            typing.place.Insert(0, paragraph);
            TTextSelection caret;
            caret.range.start = typing.Blocks()->NewTPAt(at, 0);
            caret.range.end = typing.Blocks()->NewTPAt(at, 0);
            auto* selection = new CTextSelList(typing.Text(), nullptr, nullptr, 0, nullptr, &caret);
            state.ResumeTiming();
            for (int32_t i = 0; i < n / kBurst; ++i) {
                main->OpenGroup(true);
                TBurstEvents events(burst);
                selection->HandleChar(&events);
                main->CloseGroup(true);
            }
            state.PauseTiming();
            benchmark::DoNotOptimize(typing.Blocks()->TextLength());
            selection->Release();
        }
        state.ResumeTiming();
    }
    SetTypingSettings(before);
    state.SetItemsProcessed(state.iterations() * n);
}

// The typing builds one word as long as all of it, behind the caret.
void BM_TypingBurstsIntoAParagraph(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TypeBursts(state, Paragraph(n), n / 2);
}
BENCHMARK(BM_TypingBurstsIntoAParagraph)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// The typing goes in at the start of a word of n / 2 letters that ends the paragraph: the whole
// word stands behind the caret, and each burst lengthens it at its front.
void BM_TypingBurstsAtALongWordsStart(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::u16string paragraph = Paragraph(n / 2);
    for (int32_t i = 0; i < n - n / 2; ++i)
        paragraph += static_cast<char16_t>(u'k' + i % 16);
    TypeBursts(state, paragraph, n / 2);
}
BENCHMARK(BM_TypingBurstsAtALongWordsStart)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// The plain peer: the same bursts inserted into a string at a moving place.
void BM_StringInsertBursts(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const std::u16string burst = u"abcdefghij";
    for (auto _ : state) {
        std::u16string text = Paragraph(n);
        size_t at = static_cast<size_t>(n / 2);
        for (int32_t i = 0; i < n / kBurst; ++i) {
            text.insert(at, burst);
            at += burst.size();
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StringInsertBursts)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Word (Ctrl with an arrow) or paragraph (Ctrl with Up and Down) moves from the text's start
// to its end over 10^4 lines of three words.
void MovesOverLines(benchmark::State& state, uint16_t key) {
    StartBenchKernel();
    CMainThread* main = word_testing::TypingProgramMainThread();
    constexpr int32_t kLines = 10000;
    constexpr uint8_t kCtrl = 0x10;
    // Ctrl moves by words and paragraphs, as the program's resources have it.
    const uint8_t table[] = {0xD4, 0x08, 0x5E, 0x01, 1,    0,    kCtrl, 0,
                             0,    0,    0,    0,    0xF7, 0x09, 0x5E,  0x01};
    gApplication->Modifications()->AddResource(table, sizeof table);
    std::u16string text;
    for (int32_t i = 0; i < kLines; ++i)
        text += u"one two three\r";
    word_testing::TTypingPlace typing(main);
    typing.place.Insert(0, text);
    auto* selection = new CTextSelList(typing.Text(), nullptr, nullptr, 0, nullptr, nullptr);
    auto* flow = new CTextReflow(typing.Text(), 1, 1);
    typing.Text()->AddReflow(flow);
    flow->ZombieHold();
    selection->SetReflow(flow, nullptr);
    int64_t moves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TTextSelection start;
        start.range.start = typing.Blocks()->NewTPAt(0, 0);
        start.range.end = typing.Blocks()->NewTPAt(0, 0);
        selection->WordSelection()->ReplaceSelection(1, start, true);
        state.ResumeTiming();
        const int32_t end = typing.Blocks()->TextLength() - 1;
        while (typing.Blocks()->PosOfTP(selection->RecordAt(1).range.end) < end) {
            selection->HandleKeyEvent(false, key, kCtrl, nullptr, nullptr);
            ++moves;
        }
    }
    selection->Release();
    CObject::ZombieFree(flow);
    gApplication->Modifications()->Clear();
    state.SetItemsProcessed(moves);
}

void BM_WordMovesOverLines(benchmark::State& state) {
    MovesOverLines(state, 39);
}
BENCHMARK(BM_WordMovesOverLines)->Unit(benchmark::kMillisecond);

void BM_ParagraphMovesOverLines(benchmark::State& state) {
    MovesOverLines(state, 40);
}
BENCHMARK(BM_ParagraphMovesOverLines)->Unit(benchmark::kMillisecond);

// Line moves (Down without modifiers) from the text's start to its end over 10^4 laid-out
// lines: a reflow area holds at most 32767 points, so the lines fill a chain of four
// containers of 2500 lines each.
void BM_LineMovesOverLaidOutLines(benchmark::State& state) {
    StartBenchKernel();
    CMainThread* main = word_testing::TypingProgramMainThread();
    constexpr int32_t kLines = 10000;
    constexpr int32_t kLinesPerContainer = 2500;
    std::u16string text;
    for (int32_t i = 0; i < kLines; ++i)
        text += u"one two three\r";
    word_testing::TTypingPlace typing(main);
    typing.place.Insert(0, text);
    auto* selection = new CTextSelList(typing.Text(), nullptr, nullptr, 0, nullptr, nullptr);
    std::vector<CTextReflow*> flows;
    const TRect area(0, 0, 400 << 16, kLinesPerContainer * kComposedLineHeight);
    for (int32_t c = 1; c <= kLines / kLinesPerContainer; ++c) {
        auto* flow = new CTextReflow(typing.Text(), c, 1);
        flow->SetArea(&area);
        typing.Text()->AddReflow(flow);
        flow->ZombieHold();
        flows.push_back(flow);
    }
    int32_t laidOut = 0;
    for (CTextReflow* flow : flows) {
        flow->ReflowAll();
        laidOut += flow->LineCount();
    }
    selection->SetReflow(flows.front(), nullptr);
    int64_t moves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TTextSelection start;
        start.range.start = typing.Blocks()->NewTPAt(0, 0);
        start.range.end = typing.Blocks()->NewTPAt(0, 0);
        selection->WordSelection()->ReplaceSelection(1, start, true);
        selection->SetReflow(flows.front(), nullptr);
        state.ResumeTiming();
        int32_t before = -1;
        size_t shown = 0;
        for (;;) {
            const int32_t at = typing.Blocks()->PosOfTP(selection->RecordAt(1).range.end);
            if (at == before) {
                // The line step stays in its container: at a container's last line the caret
                // goes on at the next container's first position, as a click there would.
                if (++shown >= flows.size()) break;
                const int32_t first = flows[shown]->FirstTP(true);
                if (!first) break;
                TTextSelection next;
                next.range.start = typing.Blocks()->TPList()->CloneTP(first, 0, 0);
                next.range.end = typing.Blocks()->TPList()->CloneTP(first, 0, 0);
                selection->WordSelection()->ReplaceSelection(1, next, true);
                selection->SetReflow(flows[shown], nullptr);
                before = -1;
                continue;
            }
            before = at;
            selection->HandleKeyEvent(false, 40, 0, nullptr, nullptr);
            ++moves;
        }
    }
    state.counters["laid_out_lines"] = laidOut;
    state.counters["moves_per_pass"] =
        static_cast<double>(moves) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    selection->Release();
    for (CTextReflow* flow : flows)
        CObject::ZombieFree(flow);
    state.SetItemsProcessed(moves);
}
BENCHMARK(BM_LineMovesOverLaidOutLines)->Unit(benchmark::kMillisecond);

} // namespace
