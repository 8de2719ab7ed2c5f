// Loads a chart type from its cluster. The input:
//   byte 0: bit 0 the cluster is stored high byte first; bit 1 the rest overwrites the stored
//           form of a filled type (at the offset of bytes 1-2, modulo its length) instead of
//           being the whole cluster value; bit 2 the filled type holds three category colours;
//   bytes 1-2: the offset; the rest is the cluster bytes.
// A type that loads answers its settings and properties, holds only category colours it can
// read, gives its colours back when it leaves the document and is written and read back alike.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kTypeCluster = 0x63677479; // 'cgty'

// A kind of chart for the target: the base's fields and nothing of its own.
class TFuzzKind : public CGType {
public:
    static constexpr uint32_t kTag = 0x7FF6042;
    static TClass sClass;
    static void RegisterClass() { gClassList->RegisterClass(&sClass, 0, sizeof(TFuzzKind), &Make); }
    TClass* Class() const override { return &sClass; }
    explicit TFuzzKind(const CObject* owner) : CGType(owner, nullptr, kTag) {}
    TFuzzKind(const RItem& item, TClassInstanceSize size) : CGType(item, size, kTag) {}

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new TFuzzKind(item, size);
    }
};
TClass TFuzzKind::sClass(TFuzzKind::kTag, kCGTypeClassTag, 0, &TFuzzKind::RegisterClass);

struct TTypeStore : TClusterHeadStore {
    TTypeStore() : TClusterHeadStore(kTypeCluster) {}
    Bytes Filled(bool colours) {
        CObject* placeholder = nullptr;
        NewCluster(&placeholder);
        auto* type = new TFuzzKind(placeholder);
        cluster.SetClusterHead(type, &placeholder);
        type->Release();
        type->Init();
        type->SetOptions(0x812B);
        for (int16_t i = 0; colours && i < 3; ++i)
            type->AddCategoryColour(TGColorsAndMore{i, static_cast<int16_t>(i - 1), 0x04});
        return Written(type);
    }
    CGType* ReadType(const Bytes& stored, bool highFirst) {
        CObject* head = Read(stored, highFirst);
        return CObject::IsA(head, kCGTypeClassTag) ? static_cast<CGType*>(head) : nullptr;
    }
};

void Exercise(CGType* type) {
    if (type->MajorTickLength() < 0 || type->LabelGap() < 0 || type->MoveX() < 0 ||
        type->MoveX() > 0x30000 || type->MoveY() < 0 || type->MoveY() > 0x30000)
        __builtin_trap();
    if (!std::isfinite(type->GetXMove()) || !std::isfinite(type->GetYMove())) __builtin_trap();
    const int32_t n = type->CountCategoryColours();
    for (int32_t i = 0; i <= n + 1 && i < 64; ++i) {
        TGColorsAndMore c;
        if (type->GetCategoryColour(i, &c) != (i >= 1 && i <= n)) __builtin_trap();
    }
    for (const uint32_t tag : {kPropCgTypeFrozen, kPropCgTypeFillsApart, kPropCgTypeMajorTick,
                               kPropCgTypeMinorTick, kPropCgTypeMinorRatio, kPropCgTypeLabelGap,
                               kPropCgTypeReversed, kPropCgTypeMoveX, kPropCgTypeSwapped}) {
        TValue out;
        type->GetProperty(tag, &out, nullptr, true);
    }
    for (int i = 1; i <= 4; ++i)
        type->Axis(i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3 || size > (1u << 16)) return 0;
    const uint8_t choice = data[0];
    const size_t offset = size_t(data[1] | data[2] << 8);
    const Bytes rest(data + 3, data + size);
    try {
        TTypeStore store;
        const Bytes stored = StoredOrLaidOver(
            (choice & 0x2) != 0, [&] { return store.Filled((choice & 0x4) != 0); }, offset, rest);
        if (CGType* type = store.ReadType(stored, (choice & 0x1) != 0)) {
            Exercise(type);
            const uint16_t options = type->Options();
            const int32_t n = type->CountCategoryColours();
            CGType* back = store.ReadType(store.Written(type), false);
            if (!back || back->Options() != options || back->CountCategoryColours() != n)
                __builtin_trap();
            back->FlattenExtra(kFlattenTakenOut, nullptr);
            if (back->CategoryColours()) __builtin_trap();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
