// Feeds bytes as a 'cLa2' custom-layout resource and runs layout passes over a container with
// three sub-views (one hidden), in each pass mode on both axes, measuring only and for real. A
// damaged resource must be refused with 0x80041018 before a view moves, or lay out within its
// sweeps; never a read past the resource, a crash or a hang.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "fuzz/fuzz_kernel.h"
#include "ui/layouts/custom_layout.h"
#include "ui/tests/layouts/memory_item.h"
#include "ui/views/container.h"
#include "ui/views/layout/layouter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > 0x10000) return 0;
    TempRef<CCustomLayout> layout(new CCustomLayout(nullptr, MemoryItemOf(data, size)));
    TempRef<CContainer> container(new CContainer);
    container->SetSizeDirect({200 << 16, 100 << 16});
    const uint32_t tags[] = {'A', 'B', 0};
    for (int i = 0; i < 3; ++i) {
        TempRef<CContainer> sub(new CContainer);
        sub->SetTag(tags[i]);
        sub->SetLocation({i * (20 << 16), i * (10 << 16)});
        sub->SetSizeDirect({30 << 16, 15 << 16});
        if (i == 2) sub->SetHidden(true);
        container->AddSubView(sub.Get(), nullptr, 0);
    }
    for (uint8_t kind = 0; kind < 3; ++kind)
        for (uint8_t query = 0; query < 2; ++query) {
            TLayouter layouter;
            try {
                layouter.StartLayout(container.Get());
                TLayoutPB pb;
                pb.kindX = kind;
                pb.kindY = static_cast<uint8_t>(2 - kind);
                pb.desired = {150 << 16, 80 << 16};
                pb.min = {10 << 16, 0};
                pb.max = {kind == 0 ? 120 << 16 : 0, 300 << 16};
                pb.query = query;
                pb.layouter = &layouter;
                layout->LayoutSelf(container.Get(), &pb);
                layouter.FinishLayout(true, 0);
            } catch (CException* e) {
                e->Release();
                layouter.FinishLayout(false, 0);
            }
        }
    container->RemoveAllSubViews(true);
    return 0;
}
