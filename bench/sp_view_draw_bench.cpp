// The drawing of a sheet view: a visible area of 10^3 and 10^4 filled cells drawn in all its
// passes, a sheet of 10^5 filled cells redrawn whole while it is scrolled through, each counted
// in cells per second; and a selection change in a sheet of 10^5 cells, with the area it has
// repainted. The focus draws nothing: what is measured is the view's own work.
#include "bench/bench_kernel.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "graphics/focus/legacy_focus.h"
#include "graphics/values/matrix.h"
#include "storage/documents/mivo_document.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// A focus that takes every shape and drops it, and keeps the area repainted.
class TNullFocus final : public CLegacyFocus, public Sorvex::IFocusCTM {
public:
    TNullFocus() : CLegacyFocus(nullptr) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::kIID_IFocusCTM) {
            CObject::AddRef();
            return static_cast<Sorvex::IFocusCTM*>(this);
        }
        return CLegacyFocus::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    void GetCTM(TSMatrix* out) override { *out = TSMatrix(); }
    void SetCTMHint(int32_t) override {}
    int16_t CTMComplexity() override { return 0; }
    void ConcatMatrix(const TSMatrix&) override {}
    void Translate(int32_t, int32_t) override {}
    void SaveState() override {}
    void RestoreState() override {}
    uint8_t ClipShape(int16_t, RShape, int16_t) override { return 0; }
    bool HasVisibleClip() override { return true; }
    bool IsRectVisible(const TRect&) override { return true; }
    void GetClipBounds(TRect* out) override { *out = TRect(0, 0, 0x7FFF0000, 0x7FFF0000); }
    int32_t DrawShape(RShape) override {
        ++shapes;
        return 0;
    }
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
    void InvalidateRect(const TRect& r) override {
        area += static_cast<double>(r.right - r.left) / 65536.0 *
                (static_cast<double>(r.bottom - r.top) / 65536.0);
    }
    void Refresh() override {}
    int64_t shapes = 0;
    double area = 0; // square points repainted
};

class TBenchView final : public CSpView {
public:
    using CSpView::CSpView;
    IFocus* CalcFocus(IFocus*, uint16_t) override {
        focus->AddRef();
        return focus;
    }
    TNullFocus* focus = nullptr;
};

// A sheet of `columns` × `rows` numbers in columns 64 points wide and rows 16 high, and a view
// of `shownColumns` × `shownRows` of them.
class TDrawWorld {
public:
    TDrawWorld(int16_t columns, int16_t rows, int16_t shownColumns, int16_t shownRows) {
        StartBenchKernel();
        document = new CMivoDocument;
        document->SetCurrentDocuFormat(kSpCurrentRecordFormat);
        sheet = new CSpContents(document, 0);
        sheet->Initialize(nullptr, nullptr, nullptr, false, nullptr);
        for (int16_t c = 1; c <= 3; ++c) {
            TColRowForm form;
            sheet->GetColRowForm(c, false, &form, false);
            form.size = IntToFixed(64);
            sheet->SetColRowForm(c, static_cast<int16_t>(c + 1), false, form);
        }
        for (int16_t r = 1; r <= rows; ++r)
            for (int16_t c = 1; c <= columns; ++c) {
                const double d = r * 1000.0 + c;
                TValue v(kTypeDouble, &d, 8, false);
                sheet->SetCellValue(T3DCoords(c, r, 1), &v, kSetCellNoDraw);
            }
        focus = new TNullFocus;
        view = new TBenchView(document, sheet, nullptr, nullptr,
                              TRect(0, 0, IntToFixed(64 * shownColumns), IntToFixed(16 * shownRows)),
                              0, false);
        view->focus = focus;
        view->SetHiliteMode(kSpHiliteBuild);
        view->EnsureGeometry();
    }
    ~TDrawWorld() {
        view->Release();
        focus->Release();
        sheet->Release();
        document->Release();
        C3DimTree::InvalidateCache();
    }
    TDrawWorld(const TDrawWorld&) = delete;
    TDrawWorld& operator=(const TDrawWorld&) = delete;

    void DrawAll() {
        view->Draw(focus, static_cast<uint16_t>(CView::kPassBefore | CView::kPassAfter |
                                                CView::kPassOverSubView));
    }

    CMivoDocument* document = nullptr;
    CSpContents* sheet = nullptr;
    TNullFocus* focus = nullptr;
    TBenchView* view = nullptr;
};

void DrawVisibleArea(benchmark::State& state) {
    const auto columns = static_cast<int16_t>(state.range(0));
    const auto rows = static_cast<int16_t>(state.range(1));
    TDrawWorld world(columns, rows, columns, rows);
    for (auto _ : state)
        world.DrawAll();
    state.SetItemsProcessed(state.iterations() * columns * rows);
    state.counters["cells"] = columns * rows;
}

// 100 columns by 1000 rows, shown 20 by 50 at a time and scrolled down page by page.
void RedrawScrolledSheet(benchmark::State& state) {
    constexpr int16_t kColumns = 100, kRows = 1000;
    TDrawWorld world(kColumns, kRows, 20, 50);
    int64_t cells = 0;
    for (auto _ : state) {
        for (int16_t first = 1; first <= kRows; first = static_cast<int16_t>(first + 50)) {
            for (int16_t left = 1; left <= kColumns; left = static_cast<int16_t>(left + 20)) {
                world.view->SetViewRange(left, first, 0, 0, nullptr, 0);
                world.DrawAll();
                cells += 20 * 50;
            }
        }
    }
    state.SetItemsProcessed(cells);
}

// A selection of one cell moved right and back in a sheet of 10^5 cells.
void SelectionChange(benchmark::State& state) {
    TDrawWorld world(100, 1000, 20, 50);
    auto* selection = new CSpSelection(world.sheet, 0, nullptr, 0);
    selection->AddRange(T3DRange::Of(5, 5, 1, 6, 6, 2));
    world.focus->area = 0;
    int64_t changes = 0;
    for (auto _ : state) {
        const auto col = static_cast<int16_t>(5 + (changes & 1));
        selection->ReplaceRange(1, T3DRange::Of(col, 5, 1, static_cast<int16_t>(col + 1), 6, 2));
        ++changes;
    }
    state.counters["repainted pt2 per change"] = world.focus->area / static_cast<double>(changes);
    state.counters["view pt2"] = 64.0 * 20 * 16 * 50;
    selection->Release();
}

BENCHMARK(DrawVisibleArea)->Args({20, 50})->Args({50, 200})->Unit(benchmark::kMicrosecond);
BENCHMARK(RedrawScrolledSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectionChange)->Unit(benchmark::kMicrosecond);

} // namespace
