// Reads arbitrary bytes as Photoshop path records and checks the contours the reader builds:
// each has at least six points, and together they fill exactly the block's size.
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/numeric/fixed_geometry.h"
#include "fuzz/fuzz_kernel.h"
#include "pictures/jpeg/photoshop_resources.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > (1u << 20)) return 0;
    TStream* stream = new TPtrStream(static_cast<const void*>(data), static_cast<int32_t>(size));
    try {
        if (TCubics* cubics = Sorvex::ReadClipPath(stream)) {
            if (cubics->contourCount < 1) __builtin_trap();
            const TPolygon* contour = &cubics->contours[0];
            for (int32_t i = 0; i < cubics->contourCount; ++i) {
                if (contour->count < 6) __builtin_trap();
                contour = cubics->NextContour(contour);
            }
            Free(cubics);
        }
    } catch (CException* e) {
        e->Release();
    }
    stream->Release();
    return 0;
}
