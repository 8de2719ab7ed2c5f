// Rulers: the ticks and labels of a ruler 10^3, 10^4 and 10^5 device pixels long at the zooms
// 25%, 100% and 400% (a centimetre ruler of a new document), drawn as a scrolled ruler draws
// them, one stretch of at most 10^4 pixels at a time, beside a plain C++ loop that puts the same
// ticks at the same places; and the snapping of 10^4 mouse locations to the ruler grid,
// beside a plain loop that rounds each point to the same grid.
#include "bench/bench_document.h"
#include "components/styles/ruler_desc.h"
#include "core/kernel/class_list.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/tests/test_domain_list.h"
#include "ui/rulers/location_adjuster.h"
#include "ui/rulers/ruler.h"
#include "ui/rulers/ruler_controller.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct TStarted {
    TStarted() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    ~TStarted() { CClassList::ShutDown(); }
};

// Always the document's third description (centimetres: one unit per interval, ten sub-steps),
// the zero point at 0, snapping on.
class XBenchController final : public Sorvex::XBase<Sorvex::TInterfaceList<IVLRulerController>> {
public:
    uint32_t AddRuler(CRuler* ruler) override { return ruler->Validate(); }
    void RemoveRuler(CRuler*) override {}
    void SetRulerSetting(CRulerSetting*) override {}
    int GetRulers(CRuler**, int, int) override { return 0; }
    CRulerSetting* RulerSetting() override { return nullptr; }
    int16_t RulerDescIndex(int) override { return 3; }
    int32_t ZeroPoint(int) override { return 0; }
    bool IsRulerVisible(int) override { return true; }
    bool IsGridVisible(int) override { return false; }
    bool IsSnapToGrid(int) override { return true; }
    void TrackZeros(CView*, const TPoint&, bool, bool) override {}
    bool TrackGuide(TValue*, CView*, const TPoint&, int32_t, int32_t, int32_t) override {
        return false;
    }
    void RulerChanged(CRuler*, uint32_t) override {}
};

// The pane that tells the ruler its document.
class CBenchPane : public CContainer {
public:
    explicit CBenchPane(CDocument* d) : document(d) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropDocument && out) {
            out->AddToList(document, kTypeObjectPtr, false);
            return 0;
        }
        return CContainer::GetProperty(tag, out, parameter, flag);
    }
    CDocument* document;
};

struct TBenchRuler {
    TStarted started;
    TEnglishProgramResources english;
    TBenchDocumentFile file{"rulers.vld"};
    XBenchController* controller = new XBenchController;
    TempRef<CBenchPane> pane{new CBenchPane(file.document)};
    TempRef<CRuler> ruler{new CRuler(nullptr, controller, 0)};
    TBenchRuler() {
        pane->AddSubView(ruler.Get(), nullptr, 0);
        ruler->Validate();
    }
    ~TBenchRuler() {
        ruler.Clear();
        pane.Clear();
        controller->Release();
    }
};

// The longest stretch of a ruler drawn at once, in device pixels.
constexpr int64_t kStretch = 10000;

constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

void RulerArgs(benchmark::internal::Benchmark* b) {
    for (int64_t length : {1000, 10000, 100000})
        for (int64_t zoom : {25, 100, 400})
            b->Args({length, zoom});
}

void BM_RulerMarks(benchmark::State& state) {
    TBenchRuler bench;
    bench.ruler->SetZoom(static_cast<int32_t>(state.range(1) * 65536 / 100));
    const int64_t length = state.range(0);
    size_t marks = 0;
    for (auto _ : state) {
        marks = 0;
        // Ruler coordinates are 16.16: a longer ruler is drawn stretch by stretch, the zero
        // point moving back by each stretch as the pane scrolls.
        for (int64_t from = 0; from < length; from += kStretch) {
            const int64_t to = std::min(length, from + kStretch);
            const TRulerMarks m = bench.ruler->ComputeMarks(0, F(static_cast<double>(to - from)),
                                                            -static_cast<double>(from));
            marks += m.ticks.size() + m.labels.size();
            benchmark::DoNotOptimize(m.ticks.data());
        }
    }
    state.counters["marks"] = static_cast<double>(marks);
}
BENCHMARK(BM_RulerMarks)->Apply(RulerArgs)->Unit(benchmark::kMicrosecond);

// The peer: the same ticks (a major tick per interval, the sub-ticks at least 5 pixels apart)
// and a label per interval wide enough, in plain doubles.
void BM_RulerMarksPeer(benchmark::State& state) {
    const double length = static_cast<double>(state.range(0));
    const double zoom = static_cast<double>(state.range(1)) / 100.0;
    const double major = 72.0 / 2.54 * zoom, sub = major / 10;
    int64_t labelStep = 1;
    while (major * static_cast<double>(labelStep) < 24)
        labelStep *= 2;
    struct TTick {
        int32_t along, from;
    };
    std::vector<TTick> ticks;
    std::vector<int32_t> labels;
    for (auto _ : state) {
        ticks.clear();
        labels.clear();
        const double step = major * static_cast<double>(labelStep);
        for (double at = 0; at <= length + step; at += step) {
            ticks.push_back({static_cast<int32_t>(std::floor(at * 65536 + 0.5)), 0});
            double drawn = at;
            for (int k = 1; k < 10; ++k) {
                const double q = at + k * sub * static_cast<double>(labelStep);
                if (q - drawn < 5) continue;
                ticks.push_back(
                    {static_cast<int32_t>(std::floor(q * 65536 + 0.5)), k == 5 ? 6 : 9});
                drawn = q;
            }
            labels.push_back(static_cast<int32_t>(at));
        }
        benchmark::DoNotOptimize(ticks.data());
        benchmark::DoNotOptimize(labels.data());
    }
    state.counters["marks"] = static_cast<double>(ticks.size() + labels.size());
}
BENCHMARK(BM_RulerMarksPeer)->Apply(RulerArgs)->Unit(benchmark::kMicrosecond);

std::vector<TPoint> Points(int64_t n) {
    std::vector<TPoint> points(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        points[static_cast<size_t>(i)] =
            TPoint(F(static_cast<double>(i % 997) * 1.37), F(static_cast<double>(i % 991) * 0.73));
    return points;
}

// Each location snapped alone, as a drag does at every move.
void BM_AdjustLocation(benchmark::State& state) {
    TBenchRuler bench;
    TempRef<CRuler> vertical(new CRuler(nullptr, bench.controller, 1));
    bench.pane->AddSubView(vertical.Get(), nullptr, 0);
    vertical->Validate();
    TempRef<CView> view(new CView(nullptr));
    auto* adjuster = new XMouseLocationAdjuster(view.Get(), false, bench.controller,
                                                bench.ruler.Get(), vertical.Get(), nullptr);
    const std::vector<TPoint> points = Points(state.range(0));
    for (auto _ : state) {
        int64_t sum = 0;
        for (const TPoint& p : points) {
            TPoint out;
            adjuster->AdjustLocation(&out, 3, 1, &p, false);
            sum += out.x + out.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    adjuster->Release();
    vertical.Clear();
}
BENCHMARK(BM_AdjustLocation)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The peer: each point rounded to the same grid (a centimetre / 2) in plain doubles.
void BM_AdjustLocationPeer(benchmark::State& state) {
    const std::vector<TPoint> points = Points(state.range(0));
    const double g = 72.0 / 2.54 / 2;
    for (auto _ : state) {
        int64_t sum = 0;
        for (const TPoint& p : points) {
            const double x = p.x / 65536.0, y = p.y / 65536.0;
            sum +=
                static_cast<int64_t>(std::floor((g * std::floor(x / g + 0.5) - x) * 65536 + 0.5));
            sum +=
                static_cast<int64_t>(std::floor((g * std::floor(y / g + 0.5) - y) * 65536 + 0.5));
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_AdjustLocationPeer)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
