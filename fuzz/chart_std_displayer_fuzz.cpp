// Loads a standard displayer (a bar displayer, the polar kind of the 2D displayers, or a
// candlestick, pyramid, ribbon or bubble displayer) with the series it draws from its cluster,
// and draws, marks and asks it through a chart focus. The input:
//   byte 0: bit 0 the cluster is stored high byte first; bit 1 the rest overwrites the stored
//           form of a displayer (at the offset of bytes 1-2, modulo its length) instead of being
//           the whole cluster value; bits 2-4 the kind: 0 bar, 1 polar, 2 candlestick,
//           3 pyramid, 4 ribbon, 5 bubble (others bar);
//   bytes 1-2: the offset; the rest is the bytes.
// A displayer that loads reads only lists that are lists: its records, drawing, marks, colours
// and properties stay within the series and lists it really has.
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/tests/Chartwork/held_displayer.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kStdDisplayerCluster = 0x63677364; // 'cgsd'

class TStdDisplayerStore : public TClusterHeadStore {
public:
    TStdDisplayerStore() : TClusterHeadStore(kStdDisplayerCluster) {}

    template <class T>
    Bytes Filled(const std::vector<uint32_t>& tags) {
        CObject* placeholder = nullptr;
        NewCluster(&placeholder);
        auto* d = new T(placeholder);
        cluster.SetClusterHead(d, &placeholder);
        d->Release();
        d->HoldSeries(tags, {25, std::nan(""), -40, 1e6, 90});
        d->SetFeatures(d->Features() | kDispClusterSpacing | kLabelMiddle | kDispExtraAtValue);
        return Written(d);
    }
};

bool IsListOrNull(const CGValueList* list) {
    return !list || CObject::IsA(list, kCGValueListClassTag);
}

void Exercise(CGDisplayer* d) {
    if (d->Series() && !CObject::IsA(d->Series(), kCGSeriesClassTag)) __builtin_trap();
    if (!IsListOrNull(d->ValueList())) __builtin_trap();
    if (auto* s = dynamic_cast<CGStdDisplayer*>(d))
        if (!IsListOrNull(s->XValueList()) || !IsListOrNull(s->ZValueList())) __builtin_trap();
    if (auto* s = dynamic_cast<CGStdXY2DDisplayer*>(d))
        if (!IsListOrNull(s->XValueList())) __builtin_trap();
    auto* params = new CGView3DParam(nullptr);
    params->SetRotate(20, 30, 40);
    CGFocus focus(nullptr, nullptr, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw, params);
    d->BuildVectorsCache(&focus);
    const int32_t n = d->NumOfValues(nullptr);
    if (n < 0 || d->CachedCount() > n) __builtin_trap();
    d->DisplaySelf(&focus, nullptr);
    d->DisplaySelectionHilite(&focus, 6, nullptr);
    d->InvalidateSelectionHilite(&focus, nullptr);
    d->DrawAllExtrasForSeries(&focus, kDisplayerExtrasAll);
    for (int16_t i : {int16_t(-1), int16_t(0), int16_t(1), int16_t(3), int16_t(n + 1)}) {
        TGSel sel;
        sel.part = kCgPartValue;
        sel.index = i;
        for (uint32_t sub : {0u, kCgSubPartFore, kCgSubPartBack, kCgSubPartTextBack, 0x1234u}) {
            sel.element = sub;
            TValue* part = sel.NewValue();
            uint8_t flags = 0x80;
            int16_t* where = nullptr;
            d->GetColor(part, &where, &flags);
            d->DisplaySelf(&focus, part);
            TGVector a, b;
            d->GetPartStartEnd(&focus, i, 0, &a, &b);
            part->Release();
        }
    }
    for (uint32_t tag :
         {kPropCgDispOption2, kPropCgLabelPlacement, kPropCgLabelContent, kPropCgSymbolNumber,
          kPropCgSymbolShape, kPropCgLineSeries, kPropCgSpiderLegPlacement}) {
        TValue out;
        d->GetProperty(tag, &out, nullptr, false);
    }
    d->InvalidateVectorsCache();
}

// A displayer of the kind as read, then bound again by the series it holds once the series has
// taken its stored lists back, as a chart does after reading.
template <class T>
void ExerciseHeld(CObject* head, uint32_t classTag) {
    if (!CObject::IsA(head, classTag)) return;
    auto* d = static_cast<T*>(head);
    Exercise(d);
    if (!CObject::IsA(d->held, kCGSeriesClassTag)) return;
    d->held->AdoptStoredLists();
    d->RegisterCGSeriesProperties(d->held, false);
    Exercise(d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3 || size > (1u << 16)) return 0;
    const uint8_t choice = data[0];
    const size_t offset = size_t(data[1] | data[2] << 8);
    const Bytes rest(data + 3, data + size);
    const int kind = (choice >> 2) & 0x7;
    try {
        TStdDisplayerStore store;
        const Bytes stored = StoredOrLaidOver(
            (choice & 0x2) != 0,
            [&] {
                const std::vector<uint32_t> xyz = {kListTagSeriesX, kListTagSeriesY, 0x16B483A};
                switch (kind) {
                case 1:
                    return store.Filled<THeldPolar>(
                        {kListTagPolarAngles, kListTagPolarRadii, kListTagSeriesY});
                case 2:
                    return store.Filled<THeldCandle>({kListTagSeriesY, kListTagHigh, kListTagLow,
                                                      kListTagClose, kListTagOpen});
                case 3:
                    return store.Filled<THeldPyramid>(xyz);
                case 4:
                    return store.Filled<THeldRibbon>(xyz);
                case 5:
                    return store.Filled<THeldBubble>(
                        {kListTagSeriesX, kListTagSeriesY, kListTagBubbleSizes});
                default:
                    return store.Filled<THeldBar>(xyz);
                }
            },
            offset, rest);
        CObject* head = store.Read(stored, (choice & 0x1) != 0);
        ExerciseHeld<THeldBar>(head, kHeldBarClassTag);
        ExerciseHeld<THeldPolar>(head, kHeldPolarClassTag);
        ExerciseHeld<THeldCandle>(head, kHeldCandleClassTag);
        ExerciseHeld<THeldPyramid>(head, kHeldPyramidClassTag);
        ExerciseHeld<THeldRibbon>(head, kHeldRibbonClassTag);
        ExerciseHeld<THeldBubble>(head, kHeldBubbleClassTag);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
