// Layout passes of a custom layout of 10^2 and 10^3 constraints (a row of views, each placed a
// gap after the one before and sized by a size constraint) and of a table of 10^4 cells (the
// grid decided, the coordinates spread, every cell placed).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_kernel.h"
#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "ui/layouts/custom_layout.h"
#include "ui/layouts/table_layouter.h"
#include "ui/tests/layouts/memory_item.h"
#include "ui/views/container.h"
#include "ui/views/layout/layouter.h"

namespace {

// The value 1 in 16.16 fixed point, so 5 * kUnit is 0x50000.
constexpr Fixed kUnit = 0x10000;

// Appends the low bytes of v, least significant first, and drops the rest: 0x8000 in two bytes
// becomes 00 80.
void Put(std::vector<uint8_t>* b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b->push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// Views 1..n/2 in a row: view i's left edge 5 units after view i-1's right edge, then its size.
RItem RowConstraints(int32_t constraints) {
    std::vector<uint8_t> b{0, 0};
    // The count takes two bytes, so it must stay below 65,536. With the two zero bytes before it
    // the header is four bytes long.
    Put(&b, static_cast<uint32_t>(constraints), 2);
    // Each turn writes two records of 16 bytes, position first and then size, so the count should
    // be even. 100 constraints describe 50 views in 4 + 1600 bytes.
    for (int32_t i = 1; i <= constraints / 2; ++i) {
        Put(&b, 0, 2);
        // The first view has no predecessor, so this byte and the tag written below are 0 for it;
        // later views name view i-1.
        b.push_back(i == 1 ? 0 : 2);
        b.push_back(0);
        Put(&b, static_cast<uint32_t>(i == 1 ? 0 : i - 1), 4);
        Put(&b, static_cast<uint32_t>(i), 4);
        Put(&b, static_cast<uint32_t>(5 * kUnit), 4);
        Put(&b, 0x8000, 2);
        b.push_back(0x80);
        b.push_back(0x80);
        Put(&b, static_cast<uint32_t>(i), 4);
        Put(&b, 0, 4);
        Put(&b, 0, 4);
    }
    return MemoryItemOf(b.data(), b.size());
}

void BM_CustomLayoutPass(benchmark::State& state) {
    StartBenchKernel();
    const auto constraints = static_cast<int32_t>(state.range(0));
    TempRef<CContainer> container(new CContainer);
    // Wide enough for the longest row: 500 views of 20 units with gaps of 5 take 12,500. 30,000
    // units still fit a signed 32-bit value in 16.16, whose limit is just under 32,768.
    container->SetSizeDirect({30000 * kUnit, 100 * kUnit});
    for (int32_t i = 1; i <= constraints / 2; ++i) {
        TempRef<CContainer> view(new CContainer);
        // The tag is what the constraints refer to, so it must run over the same numbers 1 to n/2
        // as RowConstraints.
        view->SetTag(static_cast<uint32_t>(i));
        view->SetSizeDirect({20 * kUnit, 10 * kUnit});
        container->AddSubView(view.Get(), nullptr, 0);
    }
    TempRef<CCustomLayout> layout(new CCustomLayout(nullptr, RowConstraints(constraints)));
    for (auto _ : state) {
        TLayouter layouter;
        layouter.StartLayout(container.Get());
        // Filled in anew for each pass, because LayoutSelf gets it by pointer and may change it.
        TLayoutPB pb;
        pb.kindX = pb.kindY = kLayoutPBFixed;
        pb.desired = {30000 * kUnit, 100 * kUnit};
        pb.query = 1;
        pb.layouter = &layouter;
        layout->LayoutSelf(container.Get(), &pb);
        layouter.FinishLayout(false, 0);
        benchmark::DoNotOptimize(pb.desired);
    }
    container->RemoveAllSubViews(true);
    state.SetItemsProcessed(state.iterations() * constraints);
}
BENCHMARK(BM_CustomLayoutPass)->Arg(100)->Arg(1000);

// Plays the table's cells without any views: the base class walks them with Reset and PlusPlus and
// asks about the cell at the current index.
class TBenchCells : public TTableLayouter {
public:
    TBenchCells(const TTableLayoutSpec* spec, int32_t n) : TTableLayouter(spec), n(n) {}
    void Reset() override { at = -1; }
    // The index starts at -1, so the first step lands on cell 0 and the step after cell n-1
    // returns false.
    bool PlusPlus() override { return ++at < n; }
    void DesiredSize(TLayoutPB* block) override {
        // Sizes vary from 10 to 16 by 8 to 12 units, so the largest in a column or row has to be
        // searched for. Cell 8 is 11 by 11.
        block->desired = {(10 + at % 7) * kUnit, (8 + at % 5) * kUnit};
    }
    void Resize(Fixed left, Fixed top, Fixed, Fixed) override { placed += left + top; }
    int32_t LayoutObjCount() override { return n; }
    int32_t n;
    int32_t at = -1;
    int64_t placed = 0;
};

void BM_TableLayoutPass(benchmark::State& state) {
    const auto cells = static_cast<int32_t>(state.range(0));
    TTableLayoutSpec spec;
    spec.columns.countMode = kTableCountFit;
    spec.columns.sizeKind = kTableSizeEachLargest;
    spec.columns.gap = 2 * kUnit;
    spec.columns.modes = kTableGrowEach;
    spec.rows.countMode = 2;
    spec.rows.sizeKind = kTableSizeEachLargest;
    spec.rows.gap = kUnit;
    for (auto _ : state) {
        TBenchCells layouter(&spec, cells);
        TLayoutPB pb;
        pb.kindX = kLayoutPBFixed;
        pb.desired = {1500 * kUnit, 0};
        layouter.DoInternalLayouting(&pb);
        TCoordPair* columns = nullptr;
        TCoordPair* rows = nullptr;
        const int32_t c = layouter.ColPairs(&columns);
        layouter.RowCoords(&rows);
        // Puts the walk back before cell 0, wherever the layout pass left it.
        layouter.Reset();
        // Cells fill the table row by row: with 80 columns, cell 170 goes to column 10 of row 2,
        // both counted from zero.
        for (int32_t k = 0; layouter.PlusPlus(); ++k)
            layouter.PlaceView(columns[k % c], rows[k / c]);
        benchmark::DoNotOptimize(layouter.placed);
    }
    state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_TableLayoutPass)->Arg(10000);

} // namespace
