// libpng's memory for every PNG this program reads: a request above kPngLargestBlock is refused
// (null), so that a damaged chunk length cannot reserve gigabytes before its data run out;
// libpng then skips the chunk or fails with its own error. The largest real need, a row of the
// widest picture libpng takes, lies far below it.
#pragma once

#include <png.h>

namespace HostGraphics {

constexpr png_alloc_size_t kPngLargestBlock = png_alloc_size_t{64} << 20;

png_voidp PngAllocate(png_structp png, png_alloc_size_t size);
void PngFree(png_structp png, png_voidp block);

} // namespace HostGraphics
