// PNG through libpng. libpng reports errors by longjmp into the frame that set it up; nothing
// of ours with a destructor lives between that frame and libpng's, and the status goes back as a
// return value.
#include <csetjmp>
#include <cstring>
#include <new>
#include <png.h>

#include "host/graphics/image_codec.h"
#include "host/graphics/png_memory.h"

namespace HostGraphics {

namespace {

// Deflate never packs more than 1032 bytes into one: an image whose rows need more is corrupt.
constexpr uint64_t kLargestDeflateRatio = 1032;

// A cursor over the caller's bytes, which it does not own; offset never exceeds size.
struct TReader {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<TReader*>(png_get_io_ptr(png));
    // Comparing with the remainder cannot wrap, as offset + count could. png_error does not
    // return, so the copy below runs only when all the bytes are there.
    if (count > reader->size - reader->offset) png_error(png, "truncated");
    std::memcpy(out, reader->data + reader->offset, count);
    reader->offset += count;
}

void WriteBytes(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        out->insert(out->end(), data, data + count);
    } catch (const std::bad_alloc&) {
        stored = false; // no exception may cross libpng's frames
    }
    // Raised only after the handler has ended: a jump out of the catch block would leave the
    // caught exception unfinished.
    if (!stored) png_error(png, "out of memory");
}

// The vector takes the bytes at once, so there is nothing to flush. The function must still exist:
// given none, libpng falls back to its stdio flush and would take the vector for a FILE.
void Flush(png_structp) {}

void Silent(png_structp, png_const_charp) {}

// Errors go back to the frame that set the jump, without a word on the standard error.
[[noreturn]] void Fail(png_structp png, png_const_charp) {
    // libpng requires that its error handler does not return. The value 1 makes setjmp return a
    // second time as nonzero, which sends ReadHeader, ReadRows or WriteRows out with false.
    png_longjmp(png, 1);
}

// Runs between setjmp and libpng: only plain data here, so that a longjmp skips no destructor.
struct TPngDecode {
    // DecodePng creates and destroys both libpng structures; the helpers only borrow them, also
    // when they fail.
    png_structp png = nullptr;
    png_infop info = nullptr;
    TBitmap* bitmap = nullptr;
    // Set only after the header has been read, as the height decides how many row pointers there
    // are.
    std::vector<png_bytep>* rows = nullptr;
};

// Reads up to the pixel data and sets the transformations that leave just two row layouts, BGR and
// BGRA. The outputs count only when it answers true.
bool ReadHeader(TPngDecode* d, png_uint_32* width, png_uint_32* height, bool* alpha) {
    // Each helper arms its own jump, because a jump buffer is dead once the function that called
    // setjmp has returned.
    if (setjmp(png_jmpbuf(d->png))) return false;
    png_read_info(d->png, d->info);
    *width = png_get_image_width(d->png, d->info);
    *height = png_get_image_height(d->png, d->info);
    // Type and depth describe the picture as stored; the choices below depend on these values from
    // before any transformation.
    const int type = png_get_color_type(d->png, d->info);
    const int depth = png_get_bit_depth(d->png, d->info);
    *alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(d->png, d->info, PNG_INFO_tRNS);
    // Everything becomes 8-bit BGR or BGRA, the byte order of the bitmap formats.
    if (depth == 16) png_set_strip_16(d->png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(d->png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(d->png);
    // A transparent colour or palette alpha becomes a full alpha channel, in step with the alpha
    // flag that picks the 32-bit bitmap.
    if (png_get_valid(d->png, d->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(d->png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(d->png);
    png_set_bgr(d->png);
    // Has to be requested before png_read_update_info, which fixes the transformations;
    // png_read_image then runs all passes of an interlaced picture over the same rows.
    png_set_interlace_handling(d->png);
    // Brings info up to date with the transformations, so that png_get_rowbytes in DecodePng
    // answers the size of the converted row.
    png_read_update_info(d->png, d->info);
    return true;
}

bool ReadRows(TPngDecode* d) {
    if (setjmp(png_jmpbuf(d->png))) return false;
    png_read_image(d->png, d->rows->data());
    // Reads on to the end of the file, so damage after the last row still fails the decoding; null
    // discards what the trailing chunks say.
    png_read_end(d->png, nullptr);
    return true;
}

bool WriteRows(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height,
               int colourType, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    // The rows hold blue first, while PNG stores red first.
    png_set_bgr(png);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

} // namespace

const char* PngLibraryVersion() {
    return png_get_libpng_ver(nullptr);
}

// On any failure *bitmap stays null. The order matters: signature, header, limits, bitmap, and
// only then the rows, which libpng writes straight into the bitmap.
TGraphicsStatus DecodePng(const uint8_t* data, size_t size, std::unique_ptr<TBitmap>* bitmap,
                          const TDecodeLimits& limits) {
    bitmap->reset();
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return TGraphicsStatus::kUnknownImageFormat;
    if (size > kLargestImageBytes) return TGraphicsStatus::kOutOfMemory;
    TReader reader{data, size, 0};
    TPngDecode d;
    d.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, Fail, Silent, nullptr,
                                     PngAllocate, PngFree);
    if (!d.png) return TGraphicsStatus::kOutOfMemory;
    d.info = png_create_info_struct(d.png);
    if (!d.info) {
        // Every exit after the read structure exists has to destroy it, as no owner object does
        // so.
        png_destroy_read_struct(&d.png, nullptr, nullptr);
        return TGraphicsStatus::kOutOfMemory;
    }
    png_set_read_fn(d.png, &reader, ReadBytes);
    // Makes libpng itself reject a header with a larger side, which then surfaces as a failed
    // ReadHeader.
    png_set_user_limits(d.png, kLargestBitmapSide, kLargestBitmapSide);
    png_set_chunk_malloc_max(d.png, 8u << 20);
    png_uint_32 width = 0, height = 0;
    bool alpha = false;
    TGraphicsStatus status = TGraphicsStatus::kOk;
    std::vector<png_bytep> rows;
    std::unique_ptr<TBitmap> result;
    // The size is known here while no pixel memory has been reserved, so an excessive picture is
    // turned away before TBitmap::Create.
    if (!ReadHeader(&d, &width, &height, &alpha)) {
        status = TGraphicsStatus::kInvalidParameter;
    } else if (static_cast<uint64_t>(width) * height > limits.largestPixels ||
               static_cast<uint64_t>(width) * height >
                   (static_cast<uint64_t>(size) + 1024) * kLargestDeflateRatio) {
        status = TGraphicsStatus::kOutOfMemory;
    } else {
        result = TBitmap::Create(width, height,
                                 alpha ? kPixelFormat32bppARGB : kPixelFormat24bppRGB, &status);
        // libpng writes this many bytes through each row pointer without knowing the stride; a
        // longer row would run into the next one or past the bitmap.
        if (result && png_get_rowbytes(d.png, d.info) > static_cast<size_t>(result->Stride()))
            status = TGraphicsStatus::kInvalidParameter;
        if (status == TGraphicsStatus::kOk) {
            rows.resize(height);
            for (png_uint_32 y = 0; y < height; ++y)
                rows[y] = result->Row(y);
            d.rows = &rows;
            if (!ReadRows(&d)) status = TGraphicsStatus::kInvalidParameter;
        }
    }
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    // A half-read bitmap is not handed over; it goes away with result.
    if (status == TGraphicsStatus::kOk) *bitmap = std::move(result);
    return status;
}

// Converts into a temporary buffer of straight BGRA or BGR first, because PNG stores colours not
// multiplied by alpha and libpng gets no palette here.
TGraphicsStatus EncodePng(const TBitmap& bitmap, std::vector<uint8_t>* out) {
    out->clear();
    const bool alpha = PixelFormatHasAlpha(bitmap.Format());
    const TPixelFormat format = alpha ? kPixelFormat32bppARGB : kPixelFormat24bppRGB;
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows(bitmap.Height());
    const size_t rowBytes = RowBytes(format, bitmap.Width());
    try {
        pixels.resize(rowBytes * bitmap.Height());
    } catch (const std::bad_alloc&) {
        return TGraphicsStatus::kOutOfMemory;
    }
    for (uint32_t y = 0; y < bitmap.Height(); ++y) {
        // Rows are padded to 4 bytes in the buffer, but libpng takes only the pixels from each
        // pointer, so the padding stays out of the file.
        rows[y] = pixels.data() + y * rowBytes;
        // The target palette is empty because neither target format is indexed.
        ConvertRow(bitmap.Format(), bitmap.Row(y), bitmap.PaletteView(), format, rows[y], {},
                   bitmap.Width());
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Silent);
    if (!png) return TGraphicsStatus::kOutOfMemory;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return TGraphicsStatus::kOutOfMemory;
    }
    png_set_write_fn(png, out, WriteBytes, Flush);
    const bool written =
        WriteRows(png, info, bitmap.Width(), bitmap.Height(),
                  alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, rows.data());
    png_destroy_write_struct(&png, &info);
    // Bytes appended before the error are dropped, so the caller never sees part of a file.
    if (!written) {
        out->clear();
        return TGraphicsStatus::kGenericError;
    }
    return TGraphicsStatus::kOk;
}

} // namespace HostGraphics
