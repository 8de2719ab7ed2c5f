// Loads a chart's per-value overrides from its cluster: the chart with its x-data list (the
// shared override records with their use counts, the working copy and the union of flags). The
// input:
//   byte 0: bit 0 the cluster is stored high byte first; bit 1 the rest overwrites the stored
//           form of a filled chart (at the offset of bytes 1-2, modulo its length) instead of
//           being the whole cluster value; bit 2 the rest overwrites the list's element item
//           instead (its records and use counts);
//   bytes 1-2: the offset; the rest is the bytes.
// Whatever loads must answer within its bytes: every element number (stale, free, beyond the
// list) gives a record or the series' own look, use counts never go negative, setters share
// equal records, and the list written again and read back holds the same elements and uses.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_xdata.h"
#include "fuzz/chart_cluster_store.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Element numbers are tried up to this far beyond the list.
constexpr int32_t kBeyond = 3;
constexpr int32_t kMostElements = 256;

class TChartStore : public TChartClusterStore {
public:
    Bytes Filled() {
        CGContents* contents = NewChart();
        for (int k = 0; k < 2; ++k) {
            auto* series = new CGSeries(contents);
            contents->AddSeries(series, 1);
            series->SetDropLineX(3 + k, 1);
            series->SetLabelOffset(2, 0x50000, 0x4000 * k);
            series->SetSpiderLegsPos(1 + k, 0x300000);
            series->SetExtraColor(4, static_cast<int16_t>(2 + k));
            series->Release();
        }
        return Written(contents);
    }
    // Puts the bytes into the element item of the chart's x-data list, in that byte order.
    static void OverwriteElements(CGContents* c, const Bytes& rest, size_t offset, bool highFirst) {
        CGSeriesXDataList* list = c ? c->XDataList() : nullptr;
        if (!list || list->DataItem().IsEmpty()) return;
        const RItem item = list->DataItem();
        Bytes b(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        const size_t at = b.empty() ? 0 : offset % b.size();
        if (b.size() < at + rest.size()) b.resize(at + rest.size());
        std::copy(rest.begin(), rest.end(), b.begin() + std::ptrdiff_t(at));
        item.Record()->SetSize(0, 0);
        item.Record()->Write(0, b.data(), static_cast<int32_t>(b.size()));
        item.Record()->SetByteOrder(highFirst);
    }
};

// The elements of a list with their uses and records.
struct TElements {
    explicit TElements(CGSeriesXDataList* list) {
        const int32_t n = std::min(list->Count(), kMostElements);
        for (int32_t e = 1; e <= n; ++e) {
            TGSeriesXData r;
            list->GetCache(e, &r);
            uses.push_back(list->UseCountAt(e));
            records.push_back(r);
        }
    }
    bool operator==(const TElements& o) const {
        if (uses != o.uses || records.size() != o.records.size()) return false;
        for (size_t k = 0; k < records.size(); ++k)
            if (uses[k] > 0 && std::memcmp(&records[k], &o.records[k], sizeof records[k]) != 0)
                return false;
        return true;
    }
    std::vector<int32_t> uses;
    std::vector<TGSeriesXData> records;
};

void Exercise(CGContents* c, CGSeriesXDataList* list) {
    auto* series = new CGSeries(c);
    const int32_t n = std::min(list->Count(), kMostElements);
    for (int32_t e = -1; e <= n + kBeyond; ++e) {
        if (list->UseCountAt(e) < 0) __builtin_trap();
        TGSeriesXData r;
        list->GetCache(e, &r);
        const bool used = e >= 1 && e <= list->Count() && list->UseCountAt(e) > 0;
        if (!used) {
            // No element: the series' own look, never a stale record.
            const TGSeriesXData none;
            if (std::memcmp(&r, &none, sizeof r) != 0) __builtin_trap();
            if (list->GetBackColor(e, series) != series->BackStyle()) __builtin_trap();
        }
        list->GetForeColor(e, series, false);
        list->GetTextStyle(e, series, false);
        list->GetColorFlags(e, series);
        int32_t d = 0, a = 0;
        list->GetLabelOffset(e, &d, &a, series);
        list->GetSpiderLegs(e, series);
        list->GetSpiderLegsPos(e, series, true);
        list->GetDropLineX(e, series);
        list->GetDropLineZ(e, series);
    }
    // Entering an element's record again shares it.
    for (int32_t e = 1; e <= n; ++e) {
        if (list->UseCountAt(e) <= 0) continue;
        TGSeriesXData r;
        list->GetCache(e, &r);
        if (!(r.mask & kXDataAll)) continue;
        const int32_t uses = list->UseCountAt(e);
        const int32_t again = list->SetCache(0, &r);
        if (again <= 0 || list->UseCountAt(again) < 1) __builtin_trap();
        list->DeleteAt(again);
        if (again == e && list->UseCountAt(e) != uses) __builtin_trap();
        break;
    }
    // A new override and its removal leave the list as it was.
    const int32_t made = list->SetDropLineY(0, 1);
    if (made <= 0 || list->UseCountAt(made) < 1) __builtin_trap();
    if (list->SetDropLineY(made, -1) != 0) __builtin_trap();
    series->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3 || size > (1u << 16)) return 0;
    const uint8_t choice = data[0];
    const size_t offset = size_t(data[1] | data[2] << 8);
    const Bytes rest(data + 3, data + size);
    const bool highFirst = (choice & 0x1) != 0;
    try {
        TChartStore store;
        Bytes stored;
        CGContents* c = nullptr;
        if (choice & 0x4) {
            // The records themselves damaged: the cluster as written, its element item not.
            stored = store.Filled();
            c = store.Read(stored, false);
            TChartStore::OverwriteElements(c, rest, offset, highFirst);
            c = store.Read(stored, false);
        } else {
            stored = StoredOrLaidOver((choice & 0x2) != 0, [&] { return store.Filled(); }, offset,
                                      rest);
            c = store.Read(stored, highFirst);
        }
        if (c && c->XDataList()) {
            Exercise(c, c->XDataList());
            const TElements before(c->XDataList());
            const Bytes again = store.Written(c);
            CGContents* back = store.Read(again, false);
            if (!back || !back->XDataList() || !(TElements(back->XDataList()) == before))
                __builtin_trap();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
