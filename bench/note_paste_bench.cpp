// A paste of a text of many footnotes into a text, as Edit > Paste puts a copied text in: the
// copy's characters in one edit, then each footnote made again over its reference with its
// note's text copied into the note area. Counted per note: a rate that falls as the notes
// double is a cost that grows with their square. Beside a plain peer: a std::u16string body
// and note area, the references' positions in a vector.
#include "bench/bench_kernel.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_selection.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
#include "word/testing/styled_text_place.h"
#include "word/word_contents.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char16_t kLine[] = u"A line with a note.\r";
constexpr char16_t kNote[] = u" A note.";
constexpr int32_t kLineLength = std::size(kLine) - 1;
constexpr int32_t kNoteLength = std::size(kNote) - 1;

// A footnote in front of the full stop of each line, its note " A note.".
void AddNotes(word_testing::TStyledTextPlace& place, int32_t notes) {
    CWordContents* text = place.Text();
    CTextBlockList* blocks = place.Blocks();
    for (int32_t i = 0; i < notes; ++i) {
        // Each line before it has gained its reference character.
        const int32_t at = i * (kLineLength + 1) + kLineLength - 2;
        const TTextRange anchor{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
        TTextElemRecord element;
        text->InsertFootnote(anchor, &element, false, 0);
        blocks->FreeTP(anchor.start);
        blocks->FreeTP(anchor.end);
        int32_t from = 0, to = 0;
        text->FootnoteTextRange(i + 1, &from, &to);
        const TTextRange end{blocks->NewTPAt(to, 0), blocks->NewTPAt(to, 0), 0};
        text->ReplaceText(&end, nullptr, kNote, kNoteLength, 0);
        blocks->FreeTP(end.start);
        blocks->FreeTP(end.end);
    }
}

// The note counts both are measured at.
void NoteCounts(benchmark::internal::Benchmark* b) {
    for (const int notes : {250, 500, 1000, 2000, 4000})
        b->Arg(notes);
}

void BM_PasteOfManyNotes(benchmark::State& state) {
    StartBenchKernel();
    const auto notes = static_cast<int32_t>(state.range(0));
    word_testing::TStyledTextPlace source;
    std::u16string lines;
    for (int32_t i = 0; i < notes; ++i)
        lines += kLine;
    source.Insert(0, lines);
    AddNotes(source, notes);
    const TTextRange copied = source.Text()->BodyRange();
    int32_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<word_testing::TStyledTextPlace>();
        target->Insert(0, u"x\r");
        CTextBlockList* blocks = target->Blocks();
        const TTextRange into{blocks->NewTPAt(0, 0), blocks->NewTPAt(0, 0), 0};
        state.ResumeTiming();
        target->Text()->CopyTextFrom(into, source.Text(), copied);
        state.PauseTiming();
        made = target->Text()->FootnoteCount();
        blocks->FreeTP(into.start);
        blocks->FreeTP(into.end);
        target.reset();
        state.ResumeTiming();
    }
    // A laid-out footnote may queue work: no reflow thread outlives the benchmark.
    if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
    state.counters["notes"] = made;
    state.SetItemsProcessed(state.iterations() * notes);
}
BENCHMARK(BM_PasteOfManyNotes)->Apply(NoteCounts)->Unit(benchmark::kMillisecond);

// The peer: the copied lines go into the body in one insertion, then each note's text is put
// into the note area behind the one before, and its reference's position recorded.
void BM_PasteOfManyNotesPeer(benchmark::State& state) {
    const auto notes = static_cast<int32_t>(state.range(0));
    std::u16string lines;
    for (int32_t i = 0; i < notes; ++i) {
        std::u16string line = kLine;
        line.insert(static_cast<size_t>(kLineLength - 2), 1, kFootnoteReferenceChar);
        lines += line;
    }
    size_t made = 0;
    for (auto _ : state) {
        // Timed with its few set-up steps: pausing the clock around them cost more than they.
        std::u16string text = u"x\r";
        size_t bodyEnd = text.size();
        std::vector<int32_t> references;
        text.insert(0, lines);
        bodyEnd += lines.size();
        for (int32_t i = 0; i < notes; ++i) {
            references.push_back(i * (kLineLength + 1) + kLineLength - 2);
            std::u16string own{kFootnoteReferenceChar, u'\t'};
            own += kNote;
            own += u'\r';
            text.insert(text.size(), own);
        }
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(references.data());
        benchmark::DoNotOptimize(bodyEnd);
        made = references.size();
    }
    state.counters["notes"] = static_cast<double>(made);
    state.SetItemsProcessed(state.iterations() * notes);
}
BENCHMARK(BM_PasteOfManyNotesPeer)->Apply(NoteCounts)->Unit(benchmark::kMillisecond);

} // namespace
