// Loads a chart axis from its cluster: the axis with its settings, positions and state, and
// its scaling. The input:
//   byte 0: bit 0 the cluster is stored high byte first; bit 1 the rest overwrites the stored
//           form of a filled axis (at the offset of bytes 1-2, modulo its length) instead of
//           being the whole cluster value;
//   bytes 1-2: the offset; the rest is the bytes.
// Whatever loads must answer within its bytes: the ticks of any stored state and flags are
// counted with a finite step and tick numbers inside 32 bits, grid steps answer only within the
// tick numbers, and the axis written again and read back writes the same bytes.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/persistence/cluster.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kAxisCluster = 0x63676178; // 'cgax'
constexpr uint32_t kMainY = 0x16B582A;
// Grid steps are asked for this many tick numbers beyond each end.
constexpr int32_t kBeyond = 2;
constexpr int32_t kMostSteps = 64;

class TAxisStore : public TClusterHeadStore {
public:
    TAxisStore() : TClusterHeadStore(kAxisCluster) {}
    Bytes Filled() {
        CObject* placeholder = nullptr;
        NewCluster(&placeholder);
        auto* axis = new CGScaler(placeholder, nullptr, kListTagSeriesY, kMainY);
        axis->Init();
        cluster.SetClusterHead(axis, &placeholder);
        axis->Release();
        axis->PrepareScalerForPositions(2, 0x4);
        axis->State().upper = 100;
        axis->State().majorLimit = 10;
        return Written(axis);
    }
    CGScaler* ReadAxis(const Bytes& stored, bool highFirst) {
        CObject* head = Read(stored, highFirst);
        return CObject::IsA(head, kCGScalerClassTag) ? static_cast<CGScaler*>(head) : nullptr;
    }
};

void Steps(CGScaler* axis) {
    CGScaling* scaling = axis->Scaling();
    int32_t first = 0, last = 0;
    scaling->GetMajorStartEnd(&first, &last, 0);
    const int64_t end = std::min<int64_t>(int64_t(first) + kMostSteps, last);
    for (int64_t i = int64_t(first) - kBeyond; i <= end + kBeyond; ++i) {
        if (i < INT32_MIN || i > INT32_MAX) continue;
        double position = 0, value = 0;
        const bool inside = i >= first && i <= last;
        if (scaling->CalcMajorGridStep(&position, &value, int32_t(i), 0) != inside)
            __builtin_trap();
    }
    scaling->GetMinorStartEnd(&first, &last, 0);
    for (int32_t k = 0; k < kMostSteps && int64_t(first) + k <= last; ++k) {
        double position = 0;
        if (!scaling->CalcMinorGridStep(&position, first + k, 0)) __builtin_trap();
    }
}

void Exercise(CGScaler* axis) {
    if (!axis->Scaling() || axis->Scaling()->Scaler() != axis) __builtin_trap();
    axis->ScaleLower(0);
    axis->CalcTicks(nullptr, 0);
    const TGScaler& s = axis->State();
    if (s.majorLimit != 0) {
        if (!std::isfinite(s.majorStep) || !(s.majorStep > 0)) __builtin_trap();
        if (s.minorPerMajor < 1) __builtin_trap();
    }
    Steps(axis);
    // The same with every end and step automatic, in another view.
    axis->SetFlags(axis->Flags() | kScalerMaxAuto | kScalerMinAuto | kScalerStepAuto |
                   kScalerMinorAuto);
    axis->ValidateForCache(1);
    axis->Scaling()->CalcTicks(nullptr, 1);
    if (!std::isfinite(s.majorStep) || !(s.majorStep > 0)) __builtin_trap();
    axis->ValidateForCache(0x10001);
    axis->ValidateForCache(0);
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
        TAxisStore store;
        const Bytes stored =
            StoredOrLaidOver((choice & 0x2) != 0, [&] { return store.Filled(); }, offset, rest);
        CGScaler* axis = store.ReadAxis(stored, highFirst);
        if (axis) {
            const Bytes again = store.Written(axis);
            CGScaler* back = store.ReadAxis(again, false);
            if (!back || store.Written(back) != again) __builtin_trap();
            Exercise(back);
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
