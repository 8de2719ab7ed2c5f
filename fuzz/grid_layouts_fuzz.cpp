// Feeds bytes as the stored records of the grid-bag, grid and table layouts (the grid-bag's
// entries, the grid's track descriptors and cells, the table's 56-byte specification) and runs
// layout passes over a container with four sub-views (one hidden, one whose height hangs on its
// width), measuring and for real, under exact, preferred and free requests. The first byte picks
// the layout and its wrap count, the second splits the grid's records. Records cut short or
// out of range are left out; never a read past the data, a crash or a hang.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "fuzz/fuzz_kernel.h"
#include "ui/layouts/grid_bag_layout.h"
#include "ui/layouts/grid_layout.h"
#include "ui/layouts/table_layout.h"
#include "ui/views/container.h"
#include "ui/views/layout/layouter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kLargestInput = 0x4000;
constexpr int32_t kOne = 0x10000;

// A view whose height hangs on its width, as a wrapping text's does.
class CWrapView final : public CContainer {
public:
    CWrapView() { SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, true); }
    void DesiredSizeSelf(TLayoutPB* pb) override {
        Fixed width = pb->kindX == kLayoutPBFixed ? pb->desired.x : 40 * kOne;
        if (pb->max.x > 0 && width > pb->max.x) width = pb->max.x;
        if (width < kOne) width = kOne;
        pb->desired = {width, static_cast<Fixed>((int64_t{600} << 32) / width)};
        pb->flags |= 0x10;
    }
};

TempRef<CContainer> Container() {
    TempRef<CContainer> container(new CContainer);
    container->SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, true);
    container->SetSizeDirect({200 * kOne, 100 * kOne});
    for (int i = 0; i < 4; ++i) {
        TempRef<CContainer> sub(i == 3 ? new CWrapView : new CContainer);
        sub->SetSizeDirect({(10 + 7 * i) * kOne, (8 + 3 * i) * kOne});
        if (i == 2) sub->SetHidden(true);
        container->AddSubView(sub.Get(), nullptr, 0);
    }
    return container;
}

// The records as a value, its view numbers cleared: views come from a template only.
TValue Records(const uint8_t* data, size_t size) {
    return TValue(0x1B3940, data, static_cast<int16_t>(size), false);
}

void Passes(CContainer* container, CLayout* layout, bool aggregated) {
    for (uint8_t kind = 0; kind < 3; ++kind)
        for (uint8_t query = 0; query < 2; ++query) {
            TLayouter layouter;
            try {
                TLayoutPB pb;
                pb.kindX = kind;
                pb.kindY = static_cast<uint8_t>(2 - kind);
                pb.desired = {150 * kOne, 80 * kOne};
                pb.max = {kind == 0 ? 120 * kOne : 0, 300 * kOne};
                pb.query = query;
                if (aggregated) {
                    layouter.Layout(container, &pb, kLayoutNoInvalidate);
                } else {
                    layouter.StartLayout(container);
                    pb.layouter = &layouter;
                    layout->LayoutSelf(container, &pb);
                    layouter.FinishLayout(query == 0, 0);
                }
            } catch (CException* e) {
                e->Release();
                layouter.FinishLayout(false, 0);
            }
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 2 || size > kLargestInput) return 0;
    const uint8_t pick = data[0];
    const size_t split = data[1];
    std::vector<uint8_t> rest(data + 2, data + size);
    TempRef<CContainer> container = Container();
    try {
        switch (pick % 3) {
        case 0: {
            for (size_t at = 0; at + kGridBagEntrySize <= rest.size(); at += kGridBagEntrySize)
                std::memset(&rest[at], 0, 4);
            const TValue entries = Records(rest.data(), rest.size());
            TempRef<CGridBagLayout> layout(
                new CGridBagLayout(nullptr, static_cast<int8_t>(pick >> 2) - 8, nullptr, 0,
                                   &entries, nullptr, nullptr));
            // The entries go to the views in turn.
            std::vector<TGridBagEntry> list = layout->Entries();
            for (size_t i = 0; i < list.size(); ++i)
                list[i].view = container->Index2SubView(static_cast<int32_t>(i % 4) + 1);
            layout->SetEntries(list);
            Passes(container.Get(), layout.Get(), false);
            break;
        }
        case 1: {
            const size_t cut = split < rest.size() ? split : rest.size();
            const TValue tracks = Records(rest.data(), cut);
            const TValue cells = Records(rest.data() + cut, rest.size() - cut);
            // The records as stored: a cell that names a view outside a template is refused.
            try {
                TempRef<CGridLayout> read(new CGridLayout(nullptr, 0, 0, nullptr, 0, &tracks,
                                                          &tracks, &cells, nullptr, nullptr));
            } catch (CException* e) {
                e->Release();
            }
            // A layout that joins the view's aggregate is the aggregate's once handed over: its
            // creation reference goes as soon as the view holds it.
            auto* layout = new CGridLayout(nullptr, 0, static_cast<int8_t>(pick >> 2) - 8, nullptr,
                                           0, &tracks, &tracks, nullptr, nullptr, nullptr);
            // Cells of the records, numbered views cleared; they go to the views in turn.
            std::vector<TGridCellEntry> list;
            for (size_t at = cut; at + 28 <= rest.size() && list.size() < 8; at += 28) {
                TGridCellEntry e;
                e.column = static_cast<int8_t>(rest[at + 4]);
                e.row = static_cast<int8_t>(rest[at + 5]);
                e.columnSpan = static_cast<int8_t>(rest[at + 6]);
                e.rowSpan = static_cast<int8_t>(rest[at + 7]);
                e.alignX = rest[at + 8];
                e.alignY = rest[at + 9];
                e.flags = rest[at + 10];
                e.insets[0] = static_cast<float>(rest[at + 12]);
                e.insets[1] = static_cast<float>(rest[at + 13]);
                e.view = container->Index2SubView(static_cast<int32_t>(list.size() % 4) + 1);
                list.push_back(e);
            }
            layout->SetCells(list);
            container->SetLayout(layout);
            layout->Release();
            Passes(container.Get(), nullptr, true);
            container->SetLayout(nullptr);
            break;
        }
        default: {
            TTableLayoutSpec spec{};
            std::memcpy(&spec, rest.data(), rest.size() < sizeof spec ? rest.size() : sizeof spec);
            auto* layout = new CTableLayout(nullptr, &spec);
            container->SetLayout(layout);
            layout->Release();
            Passes(container.Get(), nullptr, true);
            container->SetLayout(nullptr);
            break;
        }
        }
    } catch (CException* e) {
        e->Release();
    }
    container->SetLayout(nullptr);
    container->RemoveAllSubViews(true);
    return 0;
}
