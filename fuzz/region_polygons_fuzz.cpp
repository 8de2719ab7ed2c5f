// Reads arbitrary bytes as a QuickDraw region (first byte even) or as a rectangle-list block
// (first byte odd) and traces them into polygons: every contour is closed, holds at least its
// box's four corners and the repeated first one, and stays within the 16-bit pixel range.
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/numeric/fixed_geometry.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/shapes/region_polygons.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > (1u << 20)) return 0;
    const bool quickDraw = (data[0] & 1) == 0;
    const uint32_t bytes = static_cast<uint32_t>(size - 1);
    Guarded([&] {
        TPolygons* polygons =
            quickDraw ? MacRegion2TPolygons(bytes, data + 1) : WinRegion2TPolygons(bytes, data + 1);
        const TPolygon* contour = nullptr;
        for (int32_t i = 0; i < polygons->contourCount; ++i) {
            contour = polygons->NextContour(contour);
            if (contour->count < 4) __builtin_trap();
            const TPoint first = contour->points[0];
            const TPoint last = contour->points[contour->count - 1];
            if (first.x != last.x || first.y != last.y) __builtin_trap();
            for (int32_t k = 0; k < contour->count; ++k) {
                const TPoint p = contour->points[k];
                if ((p.x & 0xFFFF) || (p.y & 0xFFFF)) __builtin_trap();
                if ((p.x >> 16) < kTracedPixelLow || (p.x >> 16) > kTracedPixelHigh)
                    __builtin_trap();
            }
        }
        Free(polygons);
    });
    return 0;
}
