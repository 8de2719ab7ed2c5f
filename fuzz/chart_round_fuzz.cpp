// Loads a polar, spider or ternary chart from its cluster and lays it out and draws it in a
// view: the chart type's stored fields (colours, angles, vectors, quarter bits), its axes and
// their scalings (the angle bases with their full turn), and its series' displayers. The input:
//   byte 0: bit 0 the cluster is stored high byte first; bit 1 the rest overwrites the stored
//           form of a filled chart (at the offset of bytes 1-2, modulo its length) instead of
//           being the whole cluster value; bits 2-3 the kind of the filled chart (polar in
//           radians, spider, ternary, polar in degrees);
//   bytes 1-2: the offset; the rest is the cluster bytes.
// Whatever loads is drawn within its bytes, and written and read back it is of the same kind
// with as many series.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/displayers/common_properties.h"
#include "extensions/Chartwork/displayers/polar_displayer.h"
#include "extensions/Chartwork/displayers/spider_displayer.h"
#include "extensions/Chartwork/displayers/ternary_displayer.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/polar_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/spider_type.h"
#include "extensions/Chartwork/types/ternary_type.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "fuzz/chart_cluster_store.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class TRoundStore : public TChartClusterStore {
public:
    Bytes Filled(int kind) {
        CGContents* contents = NewChart();
        contents->Do2D();
        CGType* type = nullptr;
        if (kind == 1)
            type = new CGSpider(contents);
        else if (kind == 2)
            type = new CGTernary(contents);
        else
            type = new CGPolar(contents);
        contents->SetType(type);
        type->Release();
        type->Init();
        type->RegisterCGTypeProperties(false);
        if (kind == 3)
            static_cast<CGPolar*>(type)->AngleAxis()->SetScaling(kCGPolarBase360ClassTag);
        for (int i = 1; i <= 3; ++i)
            if (CGScaler* axis = type->Axis(i); axis && axis->PositionCount() > 0)
                axis->Position(0).flags |= kPosMajorGrid | kPosMinorGrid;
        for (int s = 0; s < 2; ++s) {
            auto* series = new CGSeries(contents);
            contents->AddSeries(series, 1);
            series->Release();
            auto list = [&](uint32_t tag, std::initializer_list<double> values) {
                auto* l = new CGValueList(contents, series, tag, 0, series);
                for (double v : values)
                    l->SetNumAt(l->Count() + 1, &v);
                series->AddValueList(l);
                l->Release();
            };
            CGDisplayer* d = nullptr;
            if (kind == 1) {
                list(kListTagSeriesY, {3, 5, 2, 7});
                d = s ? static_cast<CGDisplayer*>(new CGSpiderDisplayer(series, contents))
                      : new CGSpiderAreaDisplayer(series, contents);
            } else if (kind == 2) {
                list(kListTagTernaryFirst, {0.2, 0.5, 0.3});
                list(kListTagTernarySecond, {0.5, 0.2, 0.3});
                list(kListTagTernaryThird, {0.3, 0.3, 0.4});
                d = s ? static_cast<CGDisplayer*>(new CGTernaryDisplayer(series, contents))
                      : new CGTernaryAreaDisplayer(series, contents);
            } else {
                list(kListTagPolarAngles, {0, 1, 2, 4});
                list(kListTagPolarRadii, {10, 30, 20, 40});
                d = s ? static_cast<CGDisplayer*>(new CGPolarDisplayer(series, contents))
                      : new CGPolarAreaDisplayer(series, contents);
            }
            series->SetDisplay(d, true);
            d->Release();
            series->CommonProperties().seriesFlags |= kCommonLineSeries | kCommonLabelOver;
        }
        contents->InstallInContainer();
        return Written(contents);
    }
};

uint32_t KindOf(CGContents* c) {
    CGType* type = c ? c->GetType() : nullptr;
    if (!type) return 0;
    for (uint32_t tag : {kCGPolarTypeClassTag, kCGSpiderTypeClassTag, kCGTernaryTypeClassTag})
        if (type->IsA(tag)) return tag;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3 || size > (1u << 16)) return 0;
    const uint8_t choice = data[0];
    const size_t offset = size_t(data[1] | data[2] << 8);
    const Bytes rest(data + 3, data + size);
    try {
        TRoundStore store;
        const Bytes stored = StoredOrLaidOver(
            (choice & 0x2) != 0, [&] { return store.Filled((choice >> 2) & 0x3); }, offset, rest);
        CGContents* c = store.Read(stored, (choice & 0x1) != 0);
        if (c && KindOf(c)) {
            const int32_t slots = c->CountContainers();
            TRect frame(0, 0, 400 << 16, 300 << 16);
            TempRef<CView> view(c->StdView(frame, slots > 0 ? 1 : 0, 0));
            auto* chartView = static_cast<CGContainer*>(view.Get());
            if (CGGraphContainer* graph = chartView ? chartView->GraphContainer() : nullptr)
                graph->DoDraw(nullptr);
            const uint32_t kind = KindOf(c);
            const int32_t series = c->SeriesList()->Count();
            const Bytes again = store.Written(c);
            CGContents* back = store.Read(again, false);
            if (!back || KindOf(back) != kind || back->SeriesList()->Count() != series)
                __builtin_trap();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
