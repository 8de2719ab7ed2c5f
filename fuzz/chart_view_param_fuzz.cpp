// Loads a chart's 3D view parameters, or a series displayer with its series, from their cluster
// and draws points through them. The input:
//   byte 0: bit 0 the cluster is stored high byte first; bit 1 the rest overwrites the stored
//           form of a set of parameters (at the offset of bytes 1-2, modulo its length) instead
//           of being the whole cluster value; bit 2 the cluster is a displayer's;
//   bytes 1-2: the offset; the rest is the bytes.
// Whatever view parameters load must be sound: finite, non-zero scales, an eye in front of the
// plane, finite angles and a rotation matrix; every point projected through a chart focus gives
// a device point without undefined arithmetic, and the parameters written again read back the
// same. A displayer that loads is bound to no series until the series it holds binds it; then
// its vectors cache, selection marks, extras, colours and clipping answer within that series.
#include "core/kernel/exception.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/tests/Chartwork/polyline_displayer.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kViewParamCluster = 0x63677670; // 'cgvp'

class TViewParamStore : public TClusterHeadStore {
public:
    TViewParamStore() : TClusterHeadStore(kViewParamCluster) {}

    Bytes Filled() {
        CObject* placeholder = nullptr;
        NewCluster(&placeholder);
        auto* p = new CGView3DParam(placeholder);
        cluster.SetClusterHead(p, &placeholder);
        p->Release();
        p->SetRotate(20, 30, 40);
        p->SetScales(1.5, 0.75);
        p->SetOffsets(0x10000, 0x200000);
        p->SetTempMinVPDistance(800);
        return Written(p);
    }
    CGView3DParam* ReadParams(const Bytes& stored, bool highFirst) {
        CObject* head = Read(stored, highFirst);
        return CObject::IsA(head, kCGView3DParamClassTag) ? static_cast<CGView3DParam*>(head)
                                                          : nullptr;
    }
};

void CheckSound(const CGView3DParam* p) {
    if (!std::isfinite(p->XScale()) || p->XScale() == 0) __builtin_trap();
    if (!std::isfinite(p->YScale()) || p->YScale() == 0) __builtin_trap();
    if (!(p->Viewpoint().z > 0) || !std::isfinite(p->Viewpoint().x)) __builtin_trap();
    if (!(p->MinViewpointDistance() > 0)) __builtin_trap();
    for (double a : {p->RotX(), p->RotY(), p->RotZ()})
        if (!std::isfinite(a)) __builtin_trap();
    const TGMatrix& m = p->Rotation();
    for (double e : {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22})
        if (!std::isfinite(e)) __builtin_trap();
}

void Project(CGView3DParam* p) {
    static const TGVector kPoints[] = {{0, 0, 0},          {100, 100, 100}, {-100, 50, -100},
                                       {1e300, -1e300, 0}, {0, 0, 500},     {0, 0, 1e9}};
    for (uint16_t flags : {kCGFocusFlagsHilite, kCGFocusFlagsDraw, uint16_t(0)}) {
        p->AddRef();
        CGFocus focus(nullptr, nullptr, nullptr, 0, flags, p);
        for (TGVector v : kPoints) {
            TPoint out;
            focus.TransAllDot(&out, &v);
            v.RotateConvert(p);
            v.Convert2TPoint(&out, p->Viewpoint());
        }
    }
}

// ---- a displayer's cluster ----

constexpr uint32_t kDisplayerCluster = 0x63676470; // 'cgdp'
constexpr uint32_t kStoredPolylineClassTag = 0x7F4E042;
// The series the stored displayer holds, so that it is written with the displayer's cluster.
constexpr uint32_t kFieldHeldSeries = 0x7F4E015;

class TStoredPolyline : public TPolylineDisplayer {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(TStoredPolyline), &Make);
        gClassList->AddField(c, kFieldHeldSeries, kTypeCGSeriesRef, 0,
                             VL_FIELD_OFFSET(TStoredPolyline, held));
    }
    TClass* Class() const override { return &sClass; }

    explicit TStoredPolyline(const CObject* owner) : TPolylineDisplayer(owner) {}
    TStoredPolyline(const RItem& item, TClassInstanceSize size) : TPolylineDisplayer(item, size) {}
    ~TStoredPolyline() override {
        if (held) held->Release();
    }

    CGSeries* held = nullptr; // one reference

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new TStoredPolyline(item, size);
    }
};
TClass TStoredPolyline::sClass(kStoredPolylineClassTag, kCGDisplayerClassTag, 0,
                               &TStoredPolyline::RegisterClass);

class TDisplayerStore : public TClusterHeadStore {
public:
    TDisplayerStore() : TClusterHeadStore(kDisplayerCluster) {}

    // A displayer of the series of four values (the third missing) and a label list.
    Bytes Filled() {
        CObject* placeholder = nullptr;
        NewCluster(&placeholder);
        auto* d = new TStoredPolyline(placeholder);
        cluster.SetClusterHead(d, &placeholder);
        d->Release();
        auto* series = new CGSeries(d, nullptr);
        series->SetLabelPlacement(0x100000);
        auto* values = new CGValueList(nullptr, series, kListTagSeriesY, 0, series);
        for (int32_t i = 1; i <= 4; ++i) {
            double v = i == 3 ? std::nan("") : 25.0 * i;
            values->SetNumAt(i, &v);
        }
        series->AddValueList(values);
        values->Release();
        d->held = series;
        d->RegisterCGSeriesProperties(series, false);
        d->SetFeatures(kDispSymbols | kDispDropLines | kDispExtraAtValue | kLabelOver);
        return Written(d);
    }
    TStoredPolyline* ReadDisplayer(const Bytes& stored, bool highFirst) {
        CObject* head = Read(stored, highFirst);
        return CObject::IsA(head, kStoredPolylineClassTag) ? static_cast<TStoredPolyline*>(head)
                                                           : nullptr;
    }
};

void ExerciseDisplayer(TStoredPolyline* d) {
    // Read, it is bound to nothing; the series it holds binds it, as a series does its own.
    if (d->Series() || d->ValueList()) __builtin_trap();
    if (CObject::IsA(reinterpret_cast<CObject*>(d->held), kCGSeriesClassTag)) {
        d->held->AdoptStoredLists();
        d->RegisterCGSeriesProperties(d->held, false);
    }
    if (d->ValueList() && !CObject::IsA(d->ValueList(), kCGValueListClassTag)) __builtin_trap();
    CGFocus focus(nullptr, nullptr, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw, nullptr);
    d->BuildVectorsCache(&focus);
    const int32_t n = d->NumOfValues(nullptr);
    if (d->CachedCount() > n || n < 0) __builtin_trap();
    for (int32_t i = -1; i <= n + 2 && i < 1024; ++i) {
        TGVector first;
        if (d->GetFirstVectorAt(&focus, i, &first) && !std::isfinite(first.x)) __builtin_trap();
    }
    d->DisplaySelf(&focus, nullptr);
    d->DisplaySelectionHilite(&focus, 6, nullptr);
    d->InvalidateSelectionHilite(&focus, nullptr);
    d->DrawAllExtrasForSeries(&focus, kDisplayerExtrasAll);
    (void)d->PerformManualClipping(&focus, 0);
    for (uint32_t sub :
         {0u, kCgSubPartFore, kCgSubPartBack, kCgSubPartExtra, kCgSubPartTextBack, 0x1234u}) {
        TGSel sel;
        sel.element = sub;
        TValue* part = sub ? sel.NewValue() : nullptr;
        int16_t* where = nullptr;
        uint8_t flags = 0x80;
        d->GetColor(part, &where, &flags);
        if (part) part->Release();
    }
    TValue style;
    d->GetProperty(kPropCgLabelNumberStyle, &style, nullptr, false);
    d->InvalidateVectorsCache();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3 || size > (1u << 16)) return 0;
    const uint8_t choice = data[0];
    const size_t offset = size_t(data[1] | data[2] << 8);
    const Bytes rest(data + 3, data + size);
    if (choice & 0x4) {
        try {
            TDisplayerStore store;
            const Bytes stored =
                StoredOrLaidOver((choice & 0x2) != 0, [&] { return store.Filled(); }, offset, rest);
            if (TStoredPolyline* d = store.ReadDisplayer(stored, (choice & 0x1) != 0))
                ExerciseDisplayer(d);
        } catch (CException* e) {
            e->Release();
        }
        return 0;
    }
    try {
        TViewParamStore store;
        const Bytes stored =
            StoredOrLaidOver((choice & 0x2) != 0, [&] { return store.Filled(); }, offset, rest);
        CGView3DParam* p = store.ReadParams(stored, (choice & 0x1) != 0);
        if (p) {
            CheckSound(p);
            Project(p);
            const TGMatrix rotation = p->Rotation();
            const TGVector eye = p->Viewpoint();
            const double scale = p->XScale();
            const Bytes again = store.Written(p);
            CGView3DParam* back = store.ReadParams(again, false);
            if (!back) __builtin_trap();
            if (std::memcmp(&back->Rotation(), &rotation, sizeof rotation) != 0 ||
                std::memcmp(&back->Viewpoint(), &eye, sizeof eye) != 0 || back->XScale() != scale)
                __builtin_trap();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
