// Loads a chart from its cluster as a document's stored chart reaches it: the chart's fields, its
// value lists, its reference list and the old reference list of older documents, which is
// converted when the cluster has been read. The input:
//   byte 0: bit 0 the cluster is stored high byte first; bit 1 the rest overwrites the stored
//           form of a filled chart (at the offset of bytes 1-2, modulo its length) instead of
//           being the whole cluster value; bit 2 the filled chart holds an old reference list;
//           bit 3 it holds three series with value lists and shared per-value overrides, drawn
//           as 3D bars by a chart type of the XYZ kind, turned, lit and scaled;
//   bytes 1-2: the offset; the rest is the cluster bytes.
// Whatever loads must answer within its bytes: every reference, the calculation interface for
// every formula index, the layout record, the texts of its value lists (one more taken); its series
// answer every value's look from their own look or an override element in use, and take and give up
// an override; its 3D settings are sound (finite, non-zero scales, the eye in front of the plane, a
// rotation); written again and read back, its stored fields (the 3D settings too), references and
// series count are the same. A chart of the XYZ kind is laid out and drawn in a view of its first
// container; its series' displayers draw them.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/stream_kinds.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/displayers/bar_displayer.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/calc_interface.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/reference_list.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/series_xdata.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/store_per_view.h"
#include "extensions/Chartwork/types/xyz_type.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "fuzz/chart_cluster_store.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kPartTag = 0x16B4A15;

class TChartStore : public TChartClusterStore {
public:
    Bytes Filled(bool withOld, bool withSeries) {
        CGContents* contents = NewChart();
        if (withSeries) AddSeries(contents);
        CGValueList* owners[2];
        for (int i = 0; i < 2; ++i) {
            owners[i] =
                new CGValueList(contents, nullptr, 0x16C1A15 + 0x10 * uint32_t(i), 0, contents);
            contents->AddValueList(owners[i]);
            owners[i]->Release();
        }
        contents->ReferenceList()->AddReference(owners[0], kPartTag);
        contents->ReferenceList()->AddReference(owners[1], kPartTag);
        // Two containers, each with its layout record.
        contents->InstallInContainer();
        contents->InstallInContainer();
        if (withOld) {
            auto* old = new CGOldRefereList(contents, 0);
            TValue tag;
            tag.Set(kTypeTag, kPartTag);
            TBufferStream flat(64, true);
            tag.Flatten(&flat);
            const auto* p = static_cast<const uint8_t*>(flat.Buffer(nullptr));
            old->AppendElement(owners[1], Bytes(p, p + flat.GetPos()));
            old->AppendElement(nullptr, {});
            contents->SetOldReferences(old);
            old->Release();
        }
        return Written(contents);
    }

private:
    static void AddSeries(CGContents* contents) {
        auto* type = new CGXYZ(contents);
        contents->SetType(type);
        type->Release();
        type->Init();
        type->RegisterCGTypeProperties(false);
        type->SetRotation(1, 30);
        contents->Do3D();
        // Turned, lit and scaled: the 3D settings are stored inline with the chart.
        CGView3DParam* view = contents->ViewParams();
        view->SetRotate(0, 30.25, 0);
        view->SetLight(TGVector{-300, 40, 90});
        view->SetViewpoint(TGVector{-150, 80, 1200});
        view->SetMinViewpointDistance(900);
        view->SetScales(1.5, 0.75);
        view->SetOffsets(12 << 16, -(7 << 16));
        for (int k = 0; k < 3; ++k) {
            auto* series = new CGSeries(contents);
            auto* values = new CGValueList(contents, series, 0x16B482A, 0, series);
            for (double x : {1.0, 2.0, 3.0})
                values->SetNumAt(values->Count() + 1, &x);
            series->AddValueList(values);
            values->Release();
            contents->AddSeries(series, k == 2 ? 2 : 1);
            series->Release();
            auto* bars = new CGBarDisplayer(series, contents);
            series->SetDisplay(bars, true);
            bars->Release();
            series->SetDropLineZ(2, 1);
            series->SetLabelOffset(1 + k, 0x10000, 0x4000);
            series->SetSpiderLegsPos(3, 0x300000);
        }
    }
};

// What a chart stores of its references: each entry's use count, tag and whether it names an
// owner.
struct TReferences {
    explicit TReferences(CGContents* c) {
        CGReferenceList* r = c->ReferenceList();
        if (!r) __builtin_trap();
        for (int32_t i = 0; i <= r->Count() + 1; ++i) {
            uint32_t tag = 0;
            CObject* owner = r->GetReference(i, &tag);
            if (r->UseCountAt(i) <= 0 && (tag != 0 || owner)) __builtin_trap();
            entries.push_back({r->UseCountAt(i), tag, owner != nullptr});
        }
        flags = c->DisplayFlags();
        graph = c->GraphRect();
        // The 3D settings read are sound before anything projects through them.
        const CGView3DParam* p = c->ViewParams();
        const TGMatrix& m = p->Rotation();
        for (double e : {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22})
            if (!std::isfinite(e) || std::fabs(e) > 1.0 + 1e-9) __builtin_trap();
        const TGVector& light = p->Light();
        const TGVector& eye = p->Viewpoint();
        view = {p->RotX(),
                p->RotY(),
                p->RotZ(),
                light.x,
                light.y,
                light.z,
                eye.x,
                eye.y,
                eye.z,
                p->XScale(),
                p->YScale(),
                p->MinViewpointDistance(),
                double(p->XOffset()),
                double(p->YOffset()),
                double(p->Flags())};
        for (double v : view)
            if (!std::isfinite(v)) __builtin_trap();
        if (p->XScale() == 0 || p->YScale() == 0 || !(p->Viewpoint().z > 0) ||
            !(p->MinViewpointDistance() > 0))
            __builtin_trap();
    }
    // Read back, the same uses and tags; an owner may be lost when it was no object the chart
    // stores (a damaged cluster named it), never gained.
    bool SameAfterRewrite(const TReferences& o) const {
        if (entries.size() != o.entries.size()) return false;
        for (size_t k = 0; k < entries.size(); ++k)
            if (entries[k].uses != o.entries[k].uses || entries[k].tag != o.entries[k].tag ||
                (o.entries[k].owned && !entries[k].owned))
                return false;
        return flags == o.flags && graph.left == o.graph.left && graph.top == o.graph.top &&
               graph.right == o.graph.right && graph.bottom == o.graph.bottom && view == o.view;
    }
    struct TEntry {
        int32_t uses;
        uint32_t tag;
        bool owned;
        bool operator==(const TEntry&) const = default;
    };
    std::vector<TEntry> entries;
    uint16_t flags;
    TRect graph;
    std::array<double, 15> view;
};

// Every value's look comes from the series or from an override element in use; an override can
// be taken and given up on any value.
void ExerciseSeries(CGContents* c) {
    CGSeriesList* list = c->SeriesList();
    const int16_t first = list->FirstOverlay();
    if (first < 1 || first > list->Count() + 1) __builtin_trap();
    CGSeriesXDataList* xdata = c->XDataList();
    for (int16_t i = 1; i <= list->Count() && i <= 16; ++i) {
        CGSeries* s = list->GetCGSeriesByIndex(i);
        if (!s || s->Contents() != c || s->IsOverlay() != (i >= first)) __builtin_trap();
        const CList32* index = s->IndexList();
        const int32_t n = index ? std::min<int32_t>(index->Count(), 64) : 0;
        for (int32_t v = 0; v <= n + 1; ++v) {
            const int32_t e = s->XDataEntry(v);
            if (e != 0 && (!xdata || e > xdata->Count() || xdata->UseCountAt(e) < 1))
                __builtin_trap();
            s->GetForeColor(v);
            s->GetTextStyle(v);
            s->GetSpiderLegsPos(v);
            s->GetDropLineZ(v);
            int32_t d = 0, a = 0;
            s->GetLabelOffset(v, &d, &a);
        }
        // A value beyond the index list has no override: one taken and given up leaves none.
        const int32_t fresh = index ? index->Count() + 1 : 1;
        s->SetDropLineY(fresh, 1);
        if (!s->GetDropLineY(fresh) && !s->CurrentDisplayer()) __builtin_trap();
        s->SetDropLineY(fresh, -1);
        if (s->XDataEntry(fresh) != 0) __builtin_trap();
        s->UsesSingleData(kXDataAll);
    }
}

// Every value list of the chart and of its series gives its texts, and the chart's first list
// takes one more: each list that reads a text holds the chart's string pool.
void ReadTexts(CGContents* c) {
    // In an order of the chart's own (its lists, then each series' by tag), not of addresses:
    // a run reads the same texts each time.
    std::unordered_set<const CObject*> seen;
    std::vector<CGValueList*> lists;
    for (uint32_t tag : {0x16C1A15u, 0x16C1A25u})
        if (CGValueList* l = c->GetValueList(tag, 0); l && seen.insert(l).second)
            lists.push_back(l);
    for (int16_t i = 1; i <= c->SeriesList()->Count() && i <= 16; ++i) {
        CGSeries* s = c->SeriesList()->GetCGSeriesByIndex(i);
        if (!s) continue;
        std::unordered_set<const CObject*> own;
        s->AddValueListsTo(&own);
        std::vector<CGValueList*> ordered;
        for (const CObject* o : own)
            if (auto* l = dynamic_cast<CGValueList*>(const_cast<CObject*>(o))) ordered.push_back(l);
        std::sort(ordered.begin(), ordered.end(),
                  [](const CGValueList* a, const CGValueList* b) { return a->Tag() < b->Tag(); });
        for (CGValueList* l : ordered)
            if (seen.insert(l).second) lists.push_back(l);
    }
    for (CGValueList* l : lists) {
        for (int32_t k = 1; l && k <= l->Count() && k <= 16; ++k) {
            TempRef<CStr> text(new CStr);
            l->GetTextAt(k, text.Get(), 0);
        }
    }
    if (CGValueList* first = c->GetValueList(0x16C1A15, 0)) {
        TValue north;
        TempRef<CStr> text(new CStr(u"North"));
        north.Set(text.Get(), kTypeCStr);
        first->InsertInOrder(&north, 0);
    }
}

void Exercise(CGContents* c) {
    ReadTexts(c);
    CGCalcInterface* calc = c->CalcInterface();
    TValueList values;
    values.ConvertToList(1);
    TValue one;
    const double x = 1.5;
    one.Set(kTypeDouble, &x, 8, false);
    values.AddElement(&one, true);
    const int32_t n = c->ReferenceList()->Count();
    for (int32_t i = 0; i <= n + 1; ++i) {
        if (calc->SetFormulaValue(uint32_t(i), &values, nullptr, nullptr, 0) != 1) __builtin_trap();
        calc->GetFormulaAddr(uint32_t(i));
    }
    calc->OwnerFlags(2, 0);
    TGStorePerView record;
    const int32_t slots = c->CountContainers();
    for (int32_t i = 1; i <= slots && i <= 64; ++i) {
        c->GetStoreForView(i, &record);
        c->ReplaceStoreForView(i, record);
        TGStorePerView again;
        c->GetStoreForView(i, &again);
        if (again.kind != record.kind || again.graph != record.graph) __builtin_trap();
    }
    // Beyond the installed containers a record comes from the chart's own rectangles.
    c->GetStoreForView(slots + 1, &record);
    if (record.kind != kStoreKindPlain) __builtin_trap();
    c->GetComponentSize();
    // The series are drawn by displayers bound to them; a chart type of the XYZ kind lays its
    // box out in a view and draws.
    for (int16_t i = 1; i <= c->SeriesList()->Count() && i <= 16; ++i) {
        CGSeries* s = c->SeriesList()->GetCGSeriesByIndex(i);
        if (s && s->CurrentDisplayer() && s->CurrentDisplayer()->Series() != s) __builtin_trap();
    }
    if (c->GetType() && c->GetType()->IsA(kCGXYZTypeClassTag)) {
        TRect frame(0, 0, 400 << 16, 300 << 16);
        TempRef<CView> view(c->StdView(frame, std::min<int32_t>(slots, 1), 0));
        auto* chartView = static_cast<CGContainer*>(view.Get());
        if (CGGraphContainer* graph = chartView->GraphContainer()) graph->DoDraw(nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3 || size > (1u << 16)) return 0;
    const uint8_t choice = data[0];
    const size_t offset = size_t(data[1] | data[2] << 8);
    const Bytes rest(data + 3, data + size);
    try {
        TChartStore store;
        const Bytes stored = StoredOrLaidOver(
            (choice & 0x2) != 0,
            [&] { return store.Filled((choice & 0x4) != 0, (choice & 0x8) != 0); }, offset, rest);
        CGContents* c = store.Read(stored, (choice & 0x1) != 0);
        if (c) {
            const TReferences before(c);
            Exercise(c);
            ExerciseSeries(c);
            const TReferences after(c);
            const int32_t series = c->SeriesList()->Count();
            const Bytes again = store.Written(c);
            CGContents* back = store.Read(again, false);
            if (!back || !after.SameAfterRewrite(TReferences(back))) __builtin_trap();
            if (back->SeriesList()->Count() != series) __builtin_trap();
            (void)before;
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
