// Merging device modes: MergeDevModes (the whole record of the same driver, and the page fields
// only) and ThreeWayMerge over 10^3, 10^4 and 10^5 pairs of records with private bytes, beside
// a memcpy of the same records; and reading the paper list of a printer with 200 papers.
#include "bench/bench_kernel.h"
#include "host/printing/fake_printers.h"
#include "host/printing/printer.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "print/win/dev_mode.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace HP = HostPrinting;
// Builds device-mode records from a seed, pairs each with its successor and times the merges over
// those pairs. Record makes the raw bytes, MakePairs wraps them in TDevMode objects before the
// timed loop, and the merge benchmarks walk both lists by one index, so the lists must stay
// equally long. The memcpy peer moves records of the same size. The paper-list benchmark shares
// none of this: it installs a fake printer back end for its run and puts the former one back
// afterwards.
constexpr uint16_t kPrivateBytes = 64;

// The vector starts zeroed, so a field not set here stays 0. Small moduli vary the rest with the
// seed: seed 7 gives form A4, orientation 2, paper size 8 and 3 copies.
std::vector<uint8_t> Record(int32_t seed) {
    std::vector<uint8_t> bytes(HP::kDeviceModeSize + kPrivateBytes);
    auto* w = reinterpret_cast<TDevMode::TWide*>(bytes.data());
    HP::SetDeviceModeName(w->dmDeviceName, u"Office Laser");
    HP::SetDeviceModeName(w->dmFormName, seed % 2 ? u"A4" : u"Letter");
    w->dmSpecVersion = HP::kDeviceModeSpecVersion;
    w->dmSize = HP::kDeviceModeSize;
    // The private bytes follow straight after the public part, so the buffer's length must equal
    // dmSize + dmDriverExtra.
    w->dmDriverExtra = kPrivateBytes;
    w->dmFields = 0x7FFFFFF;
    w->dmOrientation = static_cast<int16_t>(1 + seed % 2);
    w->dmPaperSize = static_cast<int16_t>(1 + seed % 9);
    w->dmCopies = static_cast<int16_t>(1 + seed % 5);
    w->dmScale = 100;
    // The values count up from the seed and wrap at 256, so records of neighbouring seeds differ
    // in every private byte.
    for (uint16_t i = 0; i < kPrivateBytes; ++i)
        bytes[HP::kDeviceModeSize + i] = static_cast<uint8_t>(seed + i);
    return bytes;
}

struct TPairs {
    std::vector<TDevMode> mine;
    std::vector<TDevMode> other;
};

// Pair i holds Record(i) and Record(i + 1). Neighbouring seeds differ modulo 2, 9 and 5, so form,
// orientation, paper size and copies differ within every pair: copies are 1 against 2 in pair 0,
// and 5 against 1 in pair 4.
TPairs MakePairs(int64_t count) {
    StartBenchKernel();
    TPairs pairs;
    pairs.mine.reserve(static_cast<size_t>(count));
    pairs.other.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const std::vector<uint8_t> a = Record(static_cast<int32_t>(i));
        const std::vector<uint8_t> b = Record(static_cast<int32_t>(i + 1));
        pairs.mine.emplace_back(reinterpret_cast<const TDevMode::TWide*>(a.data()));
        pairs.other.emplace_back(reinterpret_cast<const TDevMode::TWide*>(b.data()));
    }
    return pairs;
}

// The pairs are made once, before timing starts, so from the second iteration on each merge meets
// a record that has already been through the same merge.
void BM_MergeDevModesSameDriver(benchmark::State& state) {
    TPairs pairs = MakePairs(state.range(0));
    for (auto _ : state) {
        for (size_t i = 0; i < pairs.mine.size(); ++i)
            pairs.mine[i].MergeDevModes(pairs.other[i], true, false);
        // Makes the compiler assume that all memory is read here, so it cannot drop the merges'
        // stores as unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MergeDevModesPageFields(benchmark::State& state) {
    TPairs pairs = MakePairs(state.range(0));
    for (auto _ : state) {
        for (size_t i = 0; i < pairs.mine.size(); ++i)
            pairs.mine[i].MergeDevModes(pairs.other[i], false, true);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A page source that stores a device mode, as a page with a format of its own does.
class TPageSource : public CObject {
public:
    explicit TPageSource(const std::vector<uint8_t>& bytes) : bytes(bytes) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        if (tag != kPropDevMode) return kStatusRefused;
        // With a null out the call only tells that the property exists: it returns 0 and adds
        // nothing. The length passes through int16_t, so a record must stay within 32,767 bytes.
        if (out)
            out->AddToList(kTypeDevModeBlock, bytes.data(), static_cast<int16_t>(bytes.size()),
                           false, true);
        return 0;
    }
    std::vector<uint8_t> bytes;
};

// One page, holding the record of seed 7, serves every pair, so making it is not part of the
// timing.
void BM_ThreeWayMerge(benchmark::State& state) {
    TPairs pairs = MakePairs(state.range(0));
    auto* page = new TPageSource(Record(7));
    for (auto _ : state) {
        for (size_t i = 0; i < pairs.mine.size(); ++i)
            pairs.mine[i].ThreeWayMerge(pairs.other[i], page);
        benchmark::ClobberMemory();
    }
    // The page is reference counted: it is let go with Release, and only after the last merge that
    // was handed it.
    page->Release();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The plain peer: copying the same records whole.
void BM_MemcpyRecords(benchmark::State& state) {
    const int64_t count = state.range(0);
    const size_t size = HP::kDeviceModeSize + kPrivateBytes;
    std::vector<uint8_t> from(static_cast<size_t>(count) * size, 1);
    std::vector<uint8_t> to(from.size());
    for (auto _ : state) {
        // Copied record by record rather than in one block, so that the loop has as many steps as
        // the merge loops.
        for (int64_t i = 0; i < count; ++i)
            std::memcpy(to.data() + i * size, from.data() + i * size, size);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// A printer of 200 papers, and the paper list read from it as a print job reads it.
void BM_PaperListOf200Papers(benchmark::State& state) {
    std::string text = "[Big Printer]\ndefault = yes\n";
    // Each paper gets its own name and size: i = 0 gives om_paper-0_100x150mm and i = 199 gives
    // om_paper-199_299x349mm.
    for (int i = 0; i < 200; ++i)
        text += "media = om_paper-" + std::to_string(i) + "_" + std::to_string(100 + i) + "x" +
                std::to_string(150 + i) + "mm 0 0 0 0\n";
    std::shared_ptr<HP::TFakePrinters> fake;
    int32_t line = 0;
    if (HP::TFakePrinters::Make(text, "/nonexistent", "/nonexistent", &fake, &line) != 0) {
        state.SkipWithError("the description was refused");
        return;
    }
    // The former back end is kept so that it can be put back after the loop. A refused description
    // returns before this point, with nothing to restore.
    auto before = HP::InstallPrinterBackEnd(fake);
    for (auto _ : state) {
        std::unique_ptr<HP::TPrinter> printer;
        // Opening is part of the timed work. A failure leaves the loop with break, not return, so
        // the former back end is still restored below.
        if (HP::TPrinter::Open(u"Big Printer", &printer) != 0) {
            state.SkipWithError("the printer did not open");
            break;
        }
        std::vector<int16_t> ids;
        std::vector<std::u16string> names;
        for (const HP::TPaper& paper : printer->Capabilities().papers) {
            ids.push_back(paper.code);
            names.push_back(paper.name);
        }
        benchmark::DoNotOptimize(ids.data());
        benchmark::DoNotOptimize(names.data());
    }
    HP::InstallPrinterBackEnd(before);
}

BENCHMARK(BM_MergeDevModesSameDriver)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_MergeDevModesPageFields)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ThreeWayMerge)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_MemcpyRecords)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_PaperListOf200Papers);

} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
