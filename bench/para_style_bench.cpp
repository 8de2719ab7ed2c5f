// Paragraph styles: 10^6 GetStyleInfo(0) calls handing out the resolved record (against a plain
// record behind a validity check), and the next tab stop asked in tab caches of 10 and 100 tabs
// (against a linear search of a plain sorted array with the automatic tabs worked out inline).
#include "core/kernel/class_list.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Times two paragraph style lookups, each beside a plain C++ counterpart. The static local makes
// the kernel start and the class registration run once, however often a TSheet is built. The
// record loops make a million calls per iteration, so one millisecond reads as one nanosecond per
// call. The tab loops feed each answer into the next query and return to 0 when no tab is left, so
// they keep walking the whole width.
void StartOnce() {
    static const bool started = [] {
        CClassList::FirstStart();
        CParaStyle::RegisterClass();
        return true;
    }();
    (void)started;
}

// Holds one sheet with a single paragraph style and owns both the sheet and its document; the
// sheet, which was given the document, is released first.
struct TSheet {
    CMivoDocument* document = new CMivoDocument;
    CTextStyles* sheet = new CTextStyles(nullptr, nullptr, 0, 0);
    int32_t index = 0;

    TSheet() {
        StartOnce();
        sheet->SetStyleDocument(document);
        CStr name(u"Body");
        index = sheet->AddStyleElement(kCParaStyleClassTag, 0, &name, nullptr, 0);
    }
    ~TSheet() {
        sheet->Release();
        document->Release();
    }
    // The cast holds because the element at index was added with kCParaStyleClassTag.
    CParaStyle* Style() { return static_cast<CParaStyle*>(sheet->StyleAt(index, 0)); }
};

constexpr int kCalls = 1000000;

void BM_GetStyleInfoMillion(benchmark::State& state) {
    TSheet s;
    CParaStyle* style = s.Style();
    for (auto _ : state)
        for (int n = 0; n < kCalls; ++n)
            benchmark::DoNotOptimize(static_cast<const void*>(style->GetStyleInfo(0)));
}
BENCHMARK(BM_GetStyleInfoMillion)->Unit(benchmark::kMillisecond);

// The peer: a record behind a validity flag.
struct TPlainRecord {
    bool valid = true;
    TParaPropFields fields;
    const TParaPropFields* Get() {
        if (!valid) valid = true;
        return &fields;
    }
};

void BM_PlainRecordMillion(benchmark::State& state) {
    TPlainRecord r;
    for (auto _ : state)
        for (int n = 0; n < kCalls; ++n) {
            // Makes the compiler take the flag as possibly changed, so the test in Get is not
            // folded away.
            benchmark::DoNotOptimize(r.valid);
            benchmark::DoNotOptimize(static_cast<const void*>(r.Get()));
        }
}
BENCHMARK(BM_PlainRecordMillion)->Unit(benchmark::kMillisecond);

// Positions rise in steps of 5 in 16.16 form, up to 50 for 10 tabs and 500 for 100. The linear
// search needs this ascending order, since it stops at the first position past x.
std::vector<TRTabInfo> Tabs(int count) {
    std::vector<TRTabInfo> tabs;
    for (int k = 1; k <= count; ++k)
        tabs.push_back(TRTabInfo{k * 5 * 0x10000, kTabLeft, 0});
    return tabs;
}

void BM_NextTabInCache(benchmark::State& state) {
    const std::vector<TRTabInfo> tabs = Tabs(static_cast<int>(state.range(0)));
    const int32_t width = 1000 * 0x10000;
    // The vector outlives the cache, so the pointer passed here stays valid until Release.
    auto* cache = new XTabListCache(width, TRTabInfo{36 * 0x10000, kTabLeft, 0},
                                    static_cast<int32_t>(tabs.size()), tabs.data());
    int32_t x = 0;
    for (auto _ : state) {
        int32_t at = 0;
        if (!cache->NextTab(x, &at, nullptr, nullptr)) at = 0;
        x = at;
        benchmark::DoNotOptimize(x);
    }
    cache->Release();
}
BENCHMARK(BM_NextTabInCache)->Arg(10)->Arg(100);

void BM_NextTabLinearPeer(benchmark::State& state) {
    const std::vector<TRTabInfo> tabs = Tabs(static_cast<int>(state.range(0)));
    const int32_t width = 1000 * 0x10000;
    const int32_t d = 36 * 0x10000;
    int32_t x = 0;
    for (auto _ : state) {
        int32_t at = 0;
        bool found = false;
        for (const TRTabInfo& t : tabs)
            if (t.position > x) {
                at = t.position;
                found = true;
                break;
            }
        if (!found) {
            // Rounds up to the next multiple of 36 strictly past x: from 50, 50 / 36 gives 1, so
            // the next stop is 72. After 972 comes 1008, which exceeds the width of 1000 and
            // restarts the walk.
            const int64_t next = static_cast<int64_t>(d) * (x / d + 1);
            at = next <= width ? static_cast<int32_t>(next) : 0;
        }
        x = at;
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_NextTabLinearPeer)->Arg(10)->Arg(100);

} // namespace
