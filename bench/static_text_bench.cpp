// The static texts' desired size (wrapping and measuring 10^3, 10^4 and 10^5 labels of dialog
// lengths) beside a plain measurement of the same strings, and 10^4 keystrokes through an edit
// field's TextChanged with the timed send.
#include "bench/bench_kernel.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "ui/tests/views/controls/control_impl_fakes.h"
#include "ui/tests/views/controls/recording_command.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/edit_text.h"
#include "ui/views/controls/static_text_wrap.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Both label benchmarks take their strings from one generator, so an equal argument means
// identical texts: one asks each control for a height wrapped to this width, the other takes a
// one-line width from the wrapper. Controls, strings and the edit field are built before the
// timing loop, so their construction is not in the figures. The totals go to DoNotOptimize, which
// keeps the compiler from dropping the calls. The width is fixed point, with the whole part 120 in
// the upper 16 bits.
constexpr Fixed kLabelWidth = 120 << 16;

// Labels of 8 to 80 characters, as dialogs have them.
std::vector<std::string> Labels(int64_t n) {
    static const char* words[] = {"Name",    "of",   "the",     "file",  "to",  "save",
                                  "Options", "Page", "numbers", "Print", "all", "pages"};
    std::vector<std::string> labels;
    labels.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        std::string s;
        // Word count and first word both depend on i % 12 alone, so the list repeats twelve
        // distinct labels. i = 0 gives "Name of:", i = 11 gives thirteen words that start and end
        // with "pages".
        const int64_t count = 2 + i % 12;
        for (int64_t w = 0; w < count; ++w)
            s += std::string(words[(i + w) % 12]) + (w + 1 < count ? " " : ":");
        labels.push_back(s);
    }
    return labels;
}

void BM_StaticTextDesiredSize(benchmark::State& state) {
    StartBenchKernel();
    std::vector<TempRef<CStaticText>> texts;
    for (const std::string& s : Labels(state.range(0))) {
        const CStr text(s.c_str());
        texts.emplace_back(new CStaticText(nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, &text,
                                           0, 0, -1, 0, 0, 0, nullptr));
    }
    for (auto _ : state) {
        int64_t total = 0;
        for (auto& t : texts) {
            Fixed w = 0, h = 0, b = 0;
            t->DesiredSize(2, kLabelWidth, &w, &h, &b);
            total += h;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StaticTextDesiredSize)->Arg(1000)->Arg(10000)->Arg(100000);

// The peer: the same strings measured once each as one line, with the wrapper's metric.
void BM_PlainMeasurement(benchmark::State& state) {
    StartBenchKernel();
    std::vector<CStr> texts;
    for (const std::string& s : Labels(state.range(0)))
        texts.emplace_back(s.c_str());
    Sorvex::TStaticTextWrap measure(CStr(), nullptr, true, 0);
    for (auto _ : state) {
        int64_t total = 0;
        // ToUTF16 runs inside the timed loop, so the figure covers the conversion as well as the
        // measuring.
        for (const CStr& t : texts)
            total += measure.Measure(t.ToUTF16());
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainMeasurement)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_KeystrokesWithTimedSend(benchmark::State& state) {
    StartBenchKernel();
    // The fakes must be entered before ForceImplementation makes the field's implementation.
    EnterFakeControlImpls();
    TempRef<CRecordingCommand> command(new CRecordingCommand);
    TempRef<CEditText> edit(
        new CEditText(nullptr, nullptr, command.Get(), 0, 0x7FFF, 0, 1, 0, kEditSendTimed, 0, 0));
    edit->ForceImplementation();
    for (auto _ : state) {
        // One iteration is 10000 keystrokes followed by a single ResetDirty, so the next batch
        // does not start from a field left dirty.
        for (int i = 0; i < 10000; ++i)
            edit->TextChanged();
        edit->ResetDirty();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_KeystrokesWithTimedSend);

} // namespace
