// Loads a chart's series list from its cluster. The input:
//   byte 0: bit 0 the cluster is stored high byte first; bit 1 the rest overwrites the stored
//           form of a filled list (at the offset of bytes 1-2, modulo its length) instead of
//           being the whole cluster value; bit 2 the filled list holds objects that are no
//           series; bit 3 it holds three series with their value lists and look;
//   bytes 1-2: the offset; the rest is the cluster bytes.
// A list that loads holds only series, its first overlay position lies within 1 to count + 1,
// every count, lookup and user-interface mapping answers within it, and each series' common
// drawing properties hold only what the block can: no negative colour, a known symbol, label
// positions and contents of their codes, finite sizes and a positive bar width.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "extensions/Chartwork/displayers/common_properties.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kListCluster = 0x6367736C; // 'cgsl'

// The list's cluster: filled with an empty list (or one holding objects that are no series).
struct TListStore : TClusterHeadStore {
    TListStore() : TClusterHeadStore(kListCluster) {}
    Bytes Filled(bool strangers, bool series) {
        CObject* placeholder = nullptr;
        NewCluster(&placeholder);
        auto* list = new CGSeriesList(placeholder, nullptr);
        cluster.SetClusterHead(list, &placeholder);
        list->Release();
        for (int i = 0; series && i < 3; ++i) {
            auto* s = new CGSeries(list, nullptr);
            s->SetOrderNr(i + 1);
            s->SetLabelKind(0x10000000);
            s->SetLabelPlacement(0x200000);
            TCommonProperties& look = s->CommonProperties();
            look.symbolIndex = i + 1;
            look.symbolStyle = uint16_t(0x0100 << i);
            look.barWidth = 0.5 + i;
            look.relativeSize = 0.25;
            look.sizeValue = 8.0;
            look.labelFormat = uint8_t(1 << i);
            look.labelAngle = 30 * i;
            look.isFirst = i == 0;
            look.isLast = i == 2;
            auto* values = new CGValueList(nullptr, s, 0x16B482A, 0, s);
            double x = i;
            values->SetNumAt(1, &x);
            s->AddValueList(values);
            values->Release();
            list->InsertSeriesAtEnd(s, i == 2 ? kSeriesOverlayGroup : kSeriesMain);
            s->Release();
        }
        if (strangers)
            for (int i = 0; i < 2; ++i) {
                auto* other = new CGValueList(nullptr, nullptr, 0x16C1A15, 0, list);
                list->InsertBefore(list->Count() + 1, other, true);
                other->Release();
            }
        return Written(list);
    }
    CGSeriesList* ReadList(const Bytes& stored, bool highFirst) {
        CObject* head = Read(stored, highFirst);
        return CObject::IsA(head, kCGSeriesListClassTag) ? static_cast<CGSeriesList*>(head)
                                                         : nullptr;
    }
};

constexpr uint32_t kPlacements[] = {0, 0x00100000, 0x00200000, 0x00400000, 0x00800000,
                                    0x01000000};
constexpr uint32_t kKinds[] = {0, 0x10000000, 0x20000000, 0x40000000,
                               0x80000000, 0x90000000, 0xF0000000};

// The block as a read leaves it.
void CheckCommon(const TCommonProperties& p) {
    for (int16_t colour : {p.foreColor, p.backColor, p.extraColor, p.textBackColor})
        if (colour < 0) __builtin_trap();
    if (p.symbolIndex < kCommonSymbolCycling || p.symbolIndex > gSymbol.KindCount())
        __builtin_trap();
    if (p.labelFormat > kCommonLabelFormatBits) __builtin_trap();
    if (std::find(std::begin(kPlacements), std::end(kPlacements),
                  p.seriesFlags & kCommonLabelPlacementBits) == std::end(kPlacements))
        __builtin_trap();
    if (std::find(std::begin(kKinds), std::end(kKinds), p.seriesFlags & kCommonLabelKindBits) ==
        std::end(kKinds))
        __builtin_trap();
    if (!std::isfinite(p.barWidth) || p.barWidth <= 0) __builtin_trap();
    if (!std::isfinite(p.relativeSize) || !std::isfinite(p.sizeValue)) __builtin_trap();
    for (int32_t v = 0; v <= 3; ++v) {
        p.GetForeColor(v);
        p.GetBackColor(v);
        p.GetExtraColor(v);
        p.GetTextBackColor(v);
    }
}

void Exercise(CGSeriesList* list) {
    const int32_t n = list->Count();
    const int16_t first = list->FirstOverlay();
    if (first < 1 || first > n + 1) __builtin_trap();
    if (list->CountSeries(kSeriesMain | kSeriesOverlayGroup) != n) __builtin_trap();
    for (int16_t i = 0; i <= n + 1 && i < 64; ++i) {
        CGSeries* s = list->GetCGSeriesByIndex(i);
        if ((s != nullptr) != (i >= 1 && i <= n)) __builtin_trap();
        if (s && !CObject::IsA(s, kCGSeriesClassTag)) __builtin_trap();
        if (s) {
            // A stored series answers its look and lists within what it holds.
            for (int32_t v = 0; v <= 3; ++v) {
                s->GetForeColor(v);
                s->GetSpiderLegsPos(v);
                s->XDataEntry(v);
            }
            CheckCommon(s->CommonProperties());
            s->CountValueLists();
            s->ValueListExists(0x16B482A);
        }
        list->GetSeriesForUI(i);
        const int16_t index = list->GetIndexForUI(i);
        if (index < 0 || index > n + 1) __builtin_trap();
        TValue out;
        list->GetNameForUI(i, &out);
    }
    list->CountValidSeries(kSeriesMain | kSeriesOverlayGroup, 0, 0, 0);
    TValue count;
    list->GetProperty(kPropListCount, &count, nullptr, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3 || size > (1u << 16)) return 0;
    const uint8_t choice = data[0];
    const size_t offset = size_t(data[1] | data[2] << 8);
    const Bytes rest(data + 3, data + size);
    try {
        TListStore store;
        const Bytes stored = StoredOrLaidOver(
            (choice & 0x2) != 0,
            [&] { return store.Filled((choice & 0x4) != 0, (choice & 0x8) != 0); }, offset, rest);
        if (CGSeriesList* list = store.ReadList(stored, (choice & 0x1) != 0)) {
            Exercise(list);
            const int16_t first = list->FirstOverlay();
            const int32_t n = list->Count();
            CGSeriesList* back = store.ReadList(store.Written(list), false);
            if (!back || back->FirstOverlay() != first || back->Count() != n) __builtin_trap();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
