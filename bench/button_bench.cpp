// Buttons written to their clusters and read back (10^3 and 10^4 buttons of three titles in a
// document's container), beside a plain C++ copy of the same fields into bytes and back; and
// the title text of 10^3 and 10^5 titles parsed into a button's titles, beside splitting the
// same text at line breaks with a plain loop.
#include "bench/bench_document.h"
#include "bench/bench_kernel.h"
#include "core/kernel/class_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "extensions/Button/contents/button_contents.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A radio group of three titles with a command name, heading a cluster of its own.
RClusterItem NewButtonCluster(CMivoDocument* document, CBentoContainer* container) {
    // The cluster comes first: its constructor is handed the placeholder that the button is then
    // built on, and SetClusterHead ties the two together.
    CObject* placeholder = nullptr;
    RClusterItem cluster(container, &placeholder, kCButtonContentsClassTag, 1);
    auto* b = new CButtonContents(placeholder, 0);
    cluster.SetClusterHead(b, &placeholder);
    // Gives up the reference from new. The button is still used below, so from here on the cluster
    // is what keeps it alive.
    b->Release();
    b->SetKind(kBtKindRadio);
    b->ParseTitle(CStr("First\rSecond\rThird"));
    b->SetStoredValue(2);
    const CStr name("Next page");
    b->SetCommandName(&name);
    (void)document;
    return cluster;
}

void BM_ButtonsWrittenAndReadBack(benchmark::State& state) {
    StartBenchKernel();
    // Declared ahead of the clusters so that it is destroyed after them.
    TBenchDocumentFile file("button_bench.vld");
    std::vector<RClusterItem> clusters;
    for (int64_t i = 0; i < state.range(0); ++i)
        clusters.push_back(NewButtonCluster(file.document, file.container));
    for (auto _ : state) {
        // Nothing in the loop changes a button, so each is marked dirty by hand before it is
        // flattened. All clusters are written before the first is disposed, and all are disposed
        // before the first is read.
        for (RClusterItem& c : clusters) {
            (*c)->SetClusterDirty();
            gClassList->FlattenCluster(&c);
        }
        for (RClusterItem& c : clusters)
            c.DisposeClusterObjects();
        // Dereferencing a cluster whose objects were disposed brings the button back, which is the
        // read being measured. The sum keeps the results in use.
        int32_t values = 0;
        for (RClusterItem& c : clusters)
            values += static_cast<CButtonContents*>(*c)->Value();
        benchmark::DoNotOptimize(values);
    }
    // The last pass left the buttons in memory again, so they are disposed once more while the
    // file still exists.
    for (RClusterItem& c : clusters)
        c.DisposeClusterObjects();
    clusters.clear();
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// The peer: the same fields and titles copied into bytes and read back.
struct TPlainButton {
    // The order of the first four fields matters: 4 + 4 + 2 + 2 bytes lie together without
    // padding, so the writer copies them as one run of 12 and the reader finds value at offset 4.
    uint32_t flags = 0;
    int32_t value = 2;
    int16_t kind = kBtKindRadio;
    int16_t style = kBtStylePlatform;
    uint32_t numbers[6] = {};
    std::string command = "Next page";
    std::vector<std::string> titles{"First", "Second", "Third"};
};

void BM_ButtonsWrittenAndReadBackPeer(benchmark::State& state) {
    std::vector<TPlainButton> buttons(size_t(state.range(0)));
    std::vector<std::vector<uint8_t>> stored(buttons.size());
    for (auto _ : state) {
        for (size_t i = 0; i < buttons.size(); ++i) {
            std::vector<uint8_t>& out = stored[i];
            // Clearing keeps the capacity, so passes after the first write into memory already
            // allocated.
            out.clear();
            const TPlainButton& b = buttons[i];
            const auto put = [&out](const void* p, size_t n) {
                const auto* bytes = static_cast<const uint8_t*>(p);
                out.insert(out.end(), bytes, bytes + n);
            };
            put(&b.flags, sizeof b.flags + sizeof b.value + sizeof b.kind + sizeof b.style);
            put(b.numbers, sizeof b.numbers);
            for (const std::string& t : b.titles) {
                const uint32_t n = uint32_t(t.size());
                put(&n, 4);
                put(t.data(), n);
            }
            // The command carries no length because it comes last. A whole button takes 12 + 24 +
            // 28 + 9 = 73 bytes.
            put(b.command.data(), b.command.size());
        }
        int32_t values = 0;
        for (const std::vector<uint8_t>& in : stored) {
            TPlainButton back;
            std::memcpy(&back.value, in.data() + 4, 4);
            // Titles start at 12 + 24 = 36. Their count is not stored, so the 3 in the loop below
            // must match the titles of TPlainButton.
            size_t at = 12 + sizeof back.numbers;
            // A new TPlainButton already holds its three default titles; they are dropped so that
            // just the ones read remain.
            back.titles.clear();
            for (int t = 0; t < 3; ++t) {
                uint32_t n = 0;
                std::memcpy(&n, in.data() + at, 4);
                at += 4;
                back.titles.emplace_back(reinterpret_cast<const char*>(in.data() + at), n);
                at += n;
            }
            values += back.value;
        }
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// The last title ends in a break like the others, so the text has no unfinished line. A count of
// 1000 gives 10890 characters.
std::string TitleText(int64_t count) {
    std::string text;
    for (int64_t i = 0; i < count; ++i)
        text += "Title " + std::to_string(i) + "\r\n";
    return text;
}

void BM_ParseTitle(benchmark::State& state) {
    StartBenchKernel();
    TBenchDocumentFile file("button_titles_bench.vld");
    RClusterItem cluster = NewButtonCluster(file.document, file.container);
    auto* b = static_cast<CButtonContents*>(*cluster);
    const CStr text(TitleText(state.range(0)).c_str());
    const CStr empty;
    for (auto _ : state) {
        b->ParseTitle(text);
        benchmark::DoNotOptimize(b->TitleCount());
        // Parsing the empty text between passes is kept out of the measurement.
        state.PauseTiming();
        b->ParseTitle(empty);
        state.ResumeTiming();
    }
    cluster.DisposeClusterObjects();
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_ParseTitlePeer(benchmark::State& state) {
    const std::string text = TitleText(state.range(0));
    for (auto _ : state) {
        std::vector<std::string> titles;
        std::string line;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\r' || c == '\n') {
                // A break followed by the other break character counts as one: "\r\n" ends one
                // title, while "\r\r" ends two, the second of them empty.
                if (i + 1 < text.size() && text[i + 1] != c &&
                    (text[i + 1] == '\r' || text[i + 1] == '\n'))
                    ++i;
                titles.push_back(line);
                line.clear();
            } else {
                line.push_back(c);
            }
        }
        // Keeps a tail that has no break after it; a text ending in a break gains no empty title.
        if (!line.empty()) titles.push_back(line);
        benchmark::DoNotOptimize(titles.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_ButtonsWrittenAndReadBack)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ButtonsWrittenAndReadBackPeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTitle)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTitlePeer)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
