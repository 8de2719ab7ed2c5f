// A text opened in a window of its own: a page down and a jump to a random position in a text
// of 10^5 characters, each beside the plain peer that finds the same line starts in an array of
// line ends; and pouring a text of 10^3, 10^4 and 10^5 characters into pages, beside a plain
// split of the same lines into pages of a fixed number of lines; and a text whose note reaches
// below the window's foot: the bar's figures after a keystroke in the text or in the note.
#include "bench/bench_kernel.h"
#include "components/kernel/container_views.h"
#include "core/kernel/temp_ref.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "word/testing/styled_text_place.h"
#include "word/views/open_word_view.h"
#include "word/word_contents.h"
#include "print/job/print_job.h"
#include "word/word_print_handler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr Fixed kPt = 0x10000;
constexpr int32_t kParagraph = 100; // characters a paragraph, its separator included

std::u16string Text(int64_t characters) {
    std::u16string paragraph;
    while (paragraph.size() + 6 < kParagraph)
        paragraph += u"word ";
    paragraph.resize(kParagraph - 1, u'x');
    paragraph += u'\r';
    std::u16string text;
    while (static_cast<int64_t>(text.size()) + kParagraph <= characters)
        text += paragraph;
    text.resize(static_cast<size_t>(characters - 1), u'y'); // the text's own separator ends it
    return text;
}

struct TOpenPlace {
    word_testing::TStyledTextPlace place;
    TempRef<COpenWordView> view;
    explicit TOpenPlace(int64_t characters) {
        place.Insert(0, Text(characters));
        const TRect frame{0, 0, 300 * kPt, 400 * kPt};
        view.Attach(static_cast<COpenWordView*>(
            place.Text()->MakeReflowView(0, 0, kViewKindOwnWindow, &frame, 0)));
        view->UpdateScrollMetrics();
    }
    ~TOpenPlace() {
        view.Clear();
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
    }
};

void BM_ScrollStepPageDown(benchmark::State& state) {
    StartBenchKernel();
    TOpenPlace open(100000);
    for (auto _ : state) {
        int32_t lines = 0;
        int32_t next = open.view->ScrollStep(1, true, &lines);
        // From the end the walk starts again at the top.
        if (lines == 0 || next >= open.view->TextLength()) next = 0;
        open.view->ScrollTo(next);
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(BM_ScrollStepPageDown)->Unit(benchmark::kMicrosecond);

void BM_ScrollToPosition(benchmark::State& state) {
    StartBenchKernel();
    TOpenPlace open(100000);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> position(0, open.view->TextLength());
    for (auto _ : state)
        benchmark::DoNotOptimize(open.view->ScrollToPosition(position(random)));
}
BENCHMARK(BM_ScrollToPosition)->Unit(benchmark::kMicrosecond);

// The plain peer of both: the line start at or before a position among sorted line ends.
void BM_PlainLineStart(benchmark::State& state) {
    std::vector<int32_t> ends;
    for (int32_t at = 50; at < 100000; at += 50)
        ends.push_back(at);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> position(0, 100000);
    for (auto _ : state) {
        const auto it = std::upper_bound(ends.begin(), ends.end(), position(random));
        benchmark::DoNotOptimize(it == ends.begin() ? 0 : *(it - 1));
    }
}
BENCHMARK(BM_PlainLineStart);

// A text of 31 lines with one note of range(0) words below its last line, in a window scrolled
// to its end: what measuring the notes again costs the bar (all measured lines flushed, as a
// new width flushes them), beside the same call with the notes measured.
struct TNotesPlace {
    word_testing::TStyledTextPlace place;
    TempRef<COpenWordView> view;
    explicit TNotesPlace(int64_t words) {
        std::u16string body;
        for (int32_t i = 0; i < 31; ++i)
            body += u"Line of the body text\r";
        body.pop_back();
        place.Insert(0, body);
        CWordContents* text = place.Text();
        CTextBlockList* blocks = place.Blocks();
        text->SetTextFlags(0, kTextFlagNotesAtEnd);
        const TTextRange at{blocks->NewTPAt(2, 0), blocks->NewTPAt(2, 0), 0};
        TTextElemRecord element;
        text->InsertFootnote(at, &element, false, 0);
        blocks->FreeTP(at.start);
        blocks->FreeTP(at.end);
        int32_t start = 0;
        int32_t end = 0;
        text->FootnoteTextRange(1, &start, &end);
        std::u16string note;
        for (int64_t k = 0; k < words; ++k)
            note += u"Note ";
        place.Insert(end, note);
        const TRect frame{0, 0, 300 * kPt, 200 * kPt};
        view.Attach(
            static_cast<COpenWordView*>(text->MakeReflowView(0, 0, kViewKindOwnWindow, &frame, 0)));
        view->UpdateScrollMetrics();
        view->ScrollTo(view->TextLength());
        view->UpdateScrollMetrics();
    }
    ~TNotesPlace() {
        view.Clear();
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
    }
};

void BM_NotesMeasuredAfterAChange(benchmark::State& state) {
    StartBenchKernel();
    TNotesPlace open(state.range(0));
    if (open.view->NotesSteps() < 1) state.SkipWithError("the note does not reach below the foot");
    for (auto _ : state) {
        open.view->FlushLineCache();
        open.view->UpdateScrollMetrics(false);
    }
    state.counters["steps"] = open.view->NotesSteps();
}
BENCHMARK(BM_NotesMeasuredAfterAChange)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

void BM_NotesAlreadyMeasured(benchmark::State& state) {
    StartBenchKernel();
    TNotesPlace open(state.range(0));
    for (auto _ : state)
        open.view->UpdateScrollMetrics(false);
    state.counters["steps"] = open.view->NotesSteps();
}
BENCHMARK(BM_NotesAlreadyMeasured)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A keystroke and its undoing with the window scrolled to the text's end, the bar's figures
// asked for after each: a character typed at the text's start and taken away again, or the
// same at the start of the note.
void TypeAndTakeBack(TNotesPlace& open, int32_t at) {
    CWordContents* text = open.place.Text();
    CTextBlockList* blocks = open.place.Blocks();
    const char16_t typed = u'x';
    const TTextRange there{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
    text->ReplaceText(&there, nullptr, &typed, 1, 0);
    blocks->FreeTP(there.start);
    blocks->FreeTP(there.end);
    open.view->UpdateScrollMetrics();
    const TTextRange back{blocks->NewTPAt(at, 0), blocks->NewTPAt(at + 1, 0), 0};
    text->ReplaceText(&back, nullptr, nullptr, 0, 0);
    blocks->FreeTP(back.start);
    blocks->FreeTP(back.end);
    open.view->UpdateScrollMetrics();
}

void BM_NotesAfterTypingInTheBody(benchmark::State& state) {
    StartBenchKernel();
    TNotesPlace open(state.range(0));
    if (open.view->NotesSteps() < 1) state.SkipWithError("the note does not reach below the foot");
    for (auto _ : state)
        TypeAndTakeBack(open, 0);
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["steps"] = open.view->NotesSteps();
}
BENCHMARK(BM_NotesAfterTypingInTheBody)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

void BM_NotesAfterTypingInTheNote(benchmark::State& state) {
    StartBenchKernel();
    TNotesPlace open(state.range(0));
    int32_t start = 0;
    int32_t end = 0;
    open.place.Text()->FootnoteTextRange(1, &start, &end);
    if (open.view->NotesSteps() < 1) state.SkipWithError("the note does not reach below the foot");
    for (auto _ : state)
        TypeAndTakeBack(open, end);
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["steps"] = open.view->NotesSteps();
}
BENCHMARK(BM_NotesAfterTypingInTheNote)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

// The plain peer: the bottoms of as many lines of 12 points, summed, and the lines below a
// foot of 200 points counted.
void BM_PlainNoteBottoms(benchmark::State& state) {
    const int64_t lines = state.range(0) / 10;
    for (auto _ : state) {
        std::vector<Fixed> bottoms;
        Fixed bottom = 0;
        for (int64_t i = 0; i < lines; ++i)
            bottoms.push_back(bottom += 12 * kPt);
        benchmark::DoNotOptimize(bottoms.end() -
                                 std::upper_bound(bottoms.begin(), bottoms.end(), 200 * kPt));
    }
}
BENCHMARK(BM_PlainNoteBottoms)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Paginate(benchmark::State& state) {
    StartBenchKernel();
    word_testing::TStyledTextPlace place;
    place.Insert(0, Text(state.range(0)));
    auto* handler =
        static_cast<CWordPrintHandler*>(place.Text()->FindBehavior(kCWordPrintHandlerClassTag));
    for (auto _ : state) {
        handler->PreparePrint(kPrintPhaseAfterDialog);
        benchmark::DoNotOptimize(handler->PageCount());
        handler->PrintDone(0, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
}
BENCHMARK(BM_Paginate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The plain peer: lines of 50 characters cut into pages of 60 lines.
void BM_PlainPaginate(benchmark::State& state) {
    const int64_t characters = state.range(0);
    for (auto _ : state) {
        std::vector<int64_t> starts;
        for (int64_t at = 0; at < characters; at += 50 * 60)
            starts.push_back(at);
        benchmark::DoNotOptimize(starts.data());
    }
    state.SetItemsProcessed(state.iterations() * characters);
}
BENCHMARK(BM_PlainPaginate)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
