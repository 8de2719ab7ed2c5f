/*
 * Backs libpng's memory hooks with malloc and free, so each block must return through PngFree.
 */
#include "host/graphics/png_memory.h"

#include <cstdlib>

namespace HostGraphics {

png_voidp PngAllocate(png_structp, png_alloc_size_t size) {
    return size > kPngLargestBlock ? nullptr : std::malloc(size);
}

void PngFree(png_structp, png_voidp block) {
    std::free(block);
}

} // namespace HostGraphics
