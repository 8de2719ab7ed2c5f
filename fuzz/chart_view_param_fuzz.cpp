// Loads a chart's 3D view parameters from their cluster and draws points through them. The input:
//   byte 0: bit 0 the cluster is stored high byte first; bit 1 the rest overwrites the stored
//           form of a set of parameters (at the offset of bytes 1-2, modulo its length) instead
//           of being the whole cluster value;
//   bytes 1-2: the offset; the rest is the bytes.
// Whatever loads must be sound: finite, non-zero scales, an eye in front of the plane, finite
// angles and a rotation matrix; every point projected through a chart focus gives a device
// point without undefined arithmetic, and the parameters written again read back the same.
#include "core/kernel/exception.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3 || size > (1u << 16)) return 0;
    const uint8_t choice = data[0];
    const size_t offset = size_t(data[1] | data[2] << 8);
    const Bytes rest(data + 3, data + size);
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
