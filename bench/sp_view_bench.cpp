// The geometry of a sheet view: CellAtPoint and RangeToRect over a view that shows 10^2, 10^3
// and 10^4 columns of varied widths, and IndexAtPosition past the view's cache over all 16000
// columns. Each has its plain peer in this program, named <name>Peer: std::upper_bound over a
// vector of the prefix sums of the same widths.
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "storage/documents/mivo_document.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Widths from 1 to 2.75 points in quarter points, the same for every run: 16000 of them stay
// within the 32767 points a view's coordinates reach.
Fixed WidthOf(int16_t column) {
    return kFixedOne + static_cast<Fixed>((column * 2654435761u) >> 29) * (kFixedOne / 4);
}

void StartKernel() {
    static const bool started = [] {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        return true;
    }();
    (void)started;
}

// A sheet whose columns have the widths, and a view exactly as wide as `shown` of them.
class TViewWorld {
public:
    explicit TViewWorld(int16_t shown) {
        StartKernel();
        document = new CMivoDocument;
        document->SetCurrentDocuFormat(kSpCurrentRecordFormat);
        sheet = new CSpContents(document, 0);
        sheet->Initialize(nullptr, nullptr, nullptr, false, nullptr);
        edges.push_back(0);
        for (int16_t c = 1; c <= kSpLastIndex; ++c) {
            TColRowForm form;
            sheet->GetColRowForm(c, false, &form, false);
            form.size = WidthOf(c);
            sheet->SetColRowForm(c, static_cast<int16_t>(c + 1), false, form);
            edges.push_back(edges.back() + form.size);
        }
        const Fixed width = static_cast<Fixed>(edges[static_cast<size_t>(shown)]);
        view = new CSpView(document, sheet, nullptr, nullptr, TRect(0, 0, width, IntToFixed(400)),
                           0, false);
        view->EnsureGeometry();
        std::mt19937 random(11);
        for (int i = 0; i < 1024; ++i)
            points.push_back(static_cast<Fixed>(random() % static_cast<uint32_t>(width)));
    }
    ~TViewWorld() {
        view->Release();
        sheet->Release();
        document->Release();
        C3DimTree::InvalidateCache();
    }
    TViewWorld(const TViewWorld&) = delete;
    TViewWorld& operator=(const TViewWorld&) = delete;

    // The column that holds x, as the prefix sums give it.
    int16_t PeerColumn(Fixed x) const {
        const auto it = std::upper_bound(edges.begin(), edges.end(), static_cast<int64_t>(x));
        return static_cast<int16_t>(it - edges.begin());
    }

    CMivoDocument* document = nullptr;
    CSpContents* sheet = nullptr;
    CSpView* view = nullptr;
    std::vector<int64_t> edges; // edges[i]: the left edge of column i + 1
    std::vector<Fixed> points;
};

void CellAtPoint(benchmark::State& state) {
    TViewWorld world(static_cast<int16_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        int16_t column = 0, row = 0;
        TRect rect;
        benchmark::DoNotOptimize(world.view->CellAtPoint(world.points[i++ & 1023], IntToFixed(5),
                                                         &column, &row, nullptr, nullptr, &rect));
        benchmark::DoNotOptimize(column);
    }
}

void CellAtPointPeer(benchmark::State& state) {
    TViewWorld world(static_cast<int16_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(world.PeerColumn(world.points[i++ & 1023]));
}

void RangeToRect(benchmark::State& state) {
    const auto shown = static_cast<int16_t>(state.range(0));
    TViewWorld world(shown);
    size_t i = 0;
    for (auto _ : state) {
        const auto first = static_cast<int16_t>(1 + (i++ * 7919) % static_cast<size_t>(shown));
        T2DRange range;
        range.colStart = first;
        range.colEnd = static_cast<int16_t>(first + 3);
        range.rowStart = 2;
        range.rowEnd = 5;
        TRect rect;
        world.view->RangeToRect(range, &rect);
        benchmark::DoNotOptimize(rect);
    }
}

void RangeToRectPeer(benchmark::State& state) {
    const auto shown = static_cast<int16_t>(state.range(0));
    TViewWorld world(shown);
    size_t i = 0;
    for (auto _ : state) {
        const auto first = static_cast<size_t>(1 + (i++ * 7919) % static_cast<size_t>(shown));
        benchmark::DoNotOptimize(world.edges[first - 1]);
        benchmark::DoNotOptimize(world.edges[first + 2]);
    }
}

// Positions past a view of 100 columns, over all the sheet's columns.
std::vector<Fixed> FarPositions(const TViewWorld& world) {
    std::mt19937 random(5);
    std::vector<Fixed> far;
    const int64_t first = world.edges[100], span = world.edges.back() - first;
    for (int i = 0; i < 256; ++i)
        far.push_back(static_cast<Fixed>(first + static_cast<int64_t>(random() % span)));
    return far;
}

void IndexAtPositionPastCache(benchmark::State& state) {
    TViewWorld world(100);
    const std::vector<Fixed> far = FarPositions(world);
    size_t i = 0;
    for (auto _ : state) {
        Fixed offset = 0;
        benchmark::DoNotOptimize(world.view->IndexAtPosition(far[i++ & 255], false, &offset));
    }
}

void IndexAtPositionPastCachePeer(benchmark::State& state) {
    TViewWorld world(100);
    const std::vector<Fixed> far = FarPositions(world);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(world.PeerColumn(far[i++ & 255]));
}

BENCHMARK(CellAtPoint)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(CellAtPointPeer)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(RangeToRect)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(RangeToRectPeer)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(IndexAtPositionPastCache);
BENCHMARK(IndexAtPositionPastCachePeer);

} // namespace
