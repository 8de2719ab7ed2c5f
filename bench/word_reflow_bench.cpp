// Installing a text in ten containers and laying it out, for 10^3, 10^4 and 10^5 paragraphs,
// beside a plain line break of the same characters at a fixed width of characters; and finding
// the reflow of a position among 10^3 reflows.
#include "bench/bench_kernel.h"
#include "components/kernel/containers.h"
#include "components/tests/host_messages.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "runtime/application/actors/actor.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "word/testing/styled_text_place.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kBenchHostClusterType = 0x62686F73;
// BM_InstallAndLayOut walks slots 1 to kContainers after InstallAll, so both loops depend on this
// one count. BM_ReflowAtPosition installs its own 1000 instead.
constexpr int32_t kContainers = 10;
// The characters a line of the plain break holds.
constexpr size_t kPlainLineWidth = 60;

// A container host: tenants numbered, each container 400 by 600 points.
class CBenchHost : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {
        host_messages::EnterHandler(&sClass, kMsgInstallTenant, &InstallTenant);
        host_messages::EnterHandler(&sClass, kMsgGetExtend, &GetExtend);
    }
    TClass* Class() const override { return &sClass; }
    explicit CBenchHost(const CObject* owner) : CActor(owner) {}
    // Answers with an address made of the host's item and a number with 0x10000000 or-ed in. The
    // count goes up before it is used, so the first tenant gets 0x10000001 and the second
    // 0x10000002. A message without the address element is refused before the count moves.
    static uintptr_t InstallTenant(CObject* self, TMessage* message) {
        auto* host = static_cast<CBenchHost*>(self);
        TAddress* out = host_messages::AddressIn(message, kElemContTenantAddress);
        if (!out) return StatusAnswer(kStatusBadParameter);
        out->Set(TAddress(static_cast<const CObject*>(host), 0).Item(),
                 0x10000000 | ++host->tenants);
        return 0;
    }
    // Writes the size straight into the payload of the message's own value, shifted by 16 so that
    // the low 16 bits hold fractions of a point. Without the element it still answers 0 and writes
    // nothing.
    static uintptr_t GetExtend(CObject*, TMessage* message) {
        TempRef<TValue> extent(message->LookupElement(kElemContExtent));
        if (extent) *reinterpret_cast<TPoint*>(extent->payload) = TPoint{400 << 16, 600 << 16};
        return 0;
    }
    uint32_t tenants = 0;
};
TClass CBenchHost::sClass(ClassId(0xF3751), kCActorClassTag, 0, &CBenchHost::RegisterClass);

// Paragraphs of 72 characters; a text holds at most 255 blocks, which 10^5 of them (7.2 million
// characters) pass: the largest size is 40,000 (2.9 million).
std::u16string Paragraphs(int64_t count) {
    std::u16string text;
    for (int64_t i = 0; i < count; ++i)
        text += u"A paragraph of some words that fill more than a line of the container.\r";
    return text;
}

// Members are destroyed in reverse order, so hostCluster, which is built on place.container, goes
// before place. Keep place declared first.
struct TBenchPlace {
    word_testing::TStyledTextPlace place;
    RClusterItem hostCluster;
    CBenchHost* host = nullptr;
    TBenchPlace() {
        CObject* placeholder = nullptr;
        // The cluster item comes before the host because the placeholder handed to it is then the
        // owner the host is constructed with; after that the host can be made the cluster's head.
        hostCluster = RClusterItem(place.container, &placeholder, kBenchHostClusterType, 1);
        host = new CBenchHost(placeholder);
        hostCluster.SetClusterHead(host, &placeholder);
        // Gives up the reference from new. InstallAll goes on using the plain pointer, so the
        // cluster has to keep the host alive.
        host->Release();
    }
    ~TBenchPlace() {
        // The destructor's body runs before the members are destroyed, so the thread is released
        // while the text still stands.
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
    }
    void InstallAll() {
        TToken container(host, nullptr);
        for (int32_t i = 0; i < kContainers; ++i)
            place.Text()->InstallInContainer(&container);
    }
};

void BM_InstallAndLayOut(benchmark::State& state) {
    StartBenchKernel();
    const std::u16string text = Paragraphs(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // A new place for each iteration, so no layout is left over from the one before. It lives
        // on the heap so that the delete can fall in a paused stretch.
        auto* bench = new TBenchPlace;
        bench->place.Insert(0, text);
        state.ResumeTiming();
        bench->InstallAll();
        // Slots count from 1, hence the <=. A slot without a reflow is passed over.
        for (int32_t slot = 1; slot <= kContainers; ++slot)
            if (CTextReflow* reflow = bench->place.Text()->SlotReflow(slot))
                reflow->ReflowNow(false);
        state.PauseTiming();
        delete bench;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InstallAndLayOut)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The plain peer: the same characters broken at a fixed count of characters a line.
void BM_PlainLineBreak(benchmark::State& state) {
    const std::u16string text = Paragraphs(state.range(0));
    for (auto _ : state) {
        std::vector<size_t> breaks;
        size_t lineStart = 0;
        size_t lastSpace = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u' ') lastSpace = i;
            if (text[i] == u'\r') {
                breaks.push_back(i + 1);
                lineStart = i + 1;
            } else if (i - lineStart >= kPlainLineWidth) {
                // Breaks behind the last space of this line, or at i when the line has none; a
                // space from an earlier line is not beyond lineStart and so does not count. In the
                // first paragraph i reaches 60 with the last space at 59, so the break is at 60,
                // and the paragraph end at 70 gives the next break at 71.
                const size_t at = lastSpace > lineStart ? lastSpace + 1 : i;
                breaks.push_back(at);
                lineStart = at;
            }
        }
        benchmark::DoNotOptimize(breaks.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainLineBreak)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_ReflowAtPosition(benchmark::State& state) {
    StartBenchKernel();
    TBenchPlace bench;
    bench.place.Insert(0, Paragraphs(10));
    TToken container(bench.host, nullptr);
    for (int32_t i = 0; i < 1000; ++i)
        bench.place.Text()->InstallInContainer(&container);
    int32_t slot = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.place.Text()->ReflowAtPosition(40, false, slot, 0, 0));
        // Goes round the slots 1 to 1000: 999 leads to 1000, and 1000 back to 1.
        slot = slot % 1000 + 1;
    }
}
BENCHMARK(BM_ReflowAtPosition);

} // namespace

BENCHMARK_MAIN();
