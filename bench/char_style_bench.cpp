// Character styles: GetStyleInfo(0) handing out the resolved record, the same with display
// flags (the display record kept, and rebuilt when the flags change), and the resolution of a
// leaf of a chain of ten styles after invalidation. The peer is a plain record behind a validity
// check, the least any cache of resolved properties costs.
#include "core/kernel/class_list.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void StartOnce() {
    static const bool started = [] {
        CClassList::FirstStart();
        CCharStyle::RegisterClass();
        return true;
    }();
    (void)started;
}

// A sheet with a chain of `depth` named styles, each based on the one before.
struct TSheet {
    CMivoDocument* document = new CMivoDocument;
    CTextStyles* sheet = new CTextStyles(nullptr, nullptr, 0, 0);
    int32_t leaf = 0;

    explicit TSheet(int32_t depth) {
        StartOnce();
        sheet->SetStyleDocument(document);
        for (int32_t i = 1; i <= depth; ++i) {
            CStr name(u"Style");
            leaf = sheet->AddStyleElement(kCCharStyleClassTag, leaf, &name, nullptr, 0);
        }
    }
    ~TSheet() {
        sheet->Release();
        document->Release();
    }
    CCharStyle* Leaf() { return static_cast<CCharStyle*>(sheet->StyleAt(leaf, 0)); }
};

void BM_GetStyleInfo(benchmark::State& state) {
    TSheet s(1);
    CCharStyle* style = s.Leaf();
    for (auto _ : state)
        benchmark::DoNotOptimize(static_cast<const void*>(style->GetStyleInfo(0)));
}
BENCHMARK(BM_GetStyleInfo);

void BM_GetStyleInfoDisplayFlags(benchmark::State& state) {
    TSheet s(1);
    CCharStyle* style = s.Leaf();
    for (auto _ : state)
        benchmark::DoNotOptimize(static_cast<const void*>(style->GetStyleInfo(0x20)));
}
BENCHMARK(BM_GetStyleInfoDisplayFlags);

void BM_GetStyleInfoFlagsChanging(benchmark::State& state) {
    TSheet s(1);
    CCharStyle* style = s.Leaf();
    uint16_t flags = 0x20;
    for (auto _ : state) {
        flags ^= 0x28; // 0x20 and 0x08 in turn: the display record is rebuilt each time
        benchmark::DoNotOptimize(static_cast<const void*>(style->GetStyleInfo(flags)));
    }
}
BENCHMARK(BM_GetStyleInfoFlagsChanging);

void BM_ResolveChainOfTen(benchmark::State& state) {
    TSheet s(10);
    CCharStyle* style = s.Leaf();
    for (auto _ : state) {
        style->Invalidate(kCharPropSize, kInvalNotDirty);
        benchmark::DoNotOptimize(static_cast<const void*>(style->GetStyleInfo(0)));
    }
}
BENCHMARK(BM_ResolveChainOfTen);

// The peer: a record handed out behind a validity flag.
struct TPlainStyle {
    bool valid = true;
    TCharPropFields record;
    const TCharPropFields* Get() {
        if (!valid) valid = true;
        return &record;
    }
};

void BM_PeerPlainRecord(benchmark::State& state) {
    TPlainStyle plain;
    for (auto _ : state) {
        benchmark::DoNotOptimize(static_cast<const void*>(&plain));
        benchmark::DoNotOptimize(static_cast<const void*>(plain.Get()));
    }
}
BENCHMARK(BM_PeerPlainRecord);

} // namespace
