// A picture's two stored values of outside data: its clip path and a legacy transfer curve.
// Byte 0: bit 0 the value is high byte first; bit 1 the rest is a transfer curve, else a clip
// path. A path that reads is whole within the bytes, becomes a shape as the picture makes it and
// is written back as the same words; a curve gives one of its three answers without reading
// past its bytes.
#include "core/numeric/fixed_geometry.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/shapes/shape.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > (1u << 20)) return 0;
    const bool highByteFirst = (data[0] & 1) != 0;
    // Copied so that the sanitizer sees the value's own end.
    const std::vector<uint8_t> value(data + 1, data + size);
    if (data[0] & 2) {
        const TTransferCurveCheck check = CheckTransferCurve(value, !highByteFirst);
        if (check != TTransferCurveCheck::kIdentity && check != TTransferCurveCheck::kDiffers &&
            check != TTransferCurveCheck::kUnreadable)
            __builtin_trap();
        return 0;
    }
    std::vector<uint32_t> words = ReadClipPathWords(value, !highByteFirst);
    if (words.empty()) return 0;
    const auto* path = reinterpret_cast<const TCubics*>(words.data());
    if (path->contourCount < 1 || path->ByteSize(uint32_t(words.size() * 4)) != words.size() * 4)
        __builtin_trap();
    const std::vector<uint8_t> written = WriteClipPath(*path);
    if (written.size() != words.size() * 4) __builtin_trap();
    if (!highByteFirst && std::memcmp(written.data(), value.data(), written.size()) != 0)
        __builtin_trap();
    RShape shape;
    shape.SetCubics(reinterpret_cast<TCubics*>(words.data()), kShapeCopy);
    TRect bounds;
    shape.LocalBounds(&bounds);
    return 0;
}
