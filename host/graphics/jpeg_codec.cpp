// JPEG through libjpeg (libjpeg-turbo). libjpeg's error_exit would end the program: ours
// longjmps back into the frame that started the work, which then answers a status. Nothing with
// a destructor lives between that frame and libjpeg's.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>

#include "host/graphics/image_codec.h"

namespace HostGraphics {

namespace {

// Working memory libjpeg may take beyond the output rows (progressive images keep coefficients).
constexpr long kLargestJpegWorkingMemory = 512L << 20;

// The base must stay the first member: libjpeg knows only its address, and ErrorExit casts that
// address back to the whole struct to reach the jump buffer.
struct TErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// Must not return, as libjpeg does not expect to go on after a fatal error. It lands in the setjmp
// of whichever of ReadHeader, ReadRows or WriteRows is running; each sets the buffer anew, since a
// jump into a function that has returned is undefined.
[[noreturn]] void ErrorExit(j_common_ptr info) {
    longjmp(reinterpret_cast<TErrorManager*>(info->err)->jump, 1);
}

// Warnings (data cut short or slightly corrupt, which libjpeg papers over) are not shown and
// do not end the reading: a file reads here as it reads through the program's JPEG bitmap.
void OutputMessage(j_common_ptr) {}

struct TJpegDecode {
    jpeg_decompress_struct info;
    TErrorManager error;
    const TDecodeLimits* limits = nullptr;
    TBitmap* bitmap = nullptr;
    std::unique_ptr<TBitmap>* result = nullptr;
    TGraphicsStatus status = TGraphicsStatus::kOk;
};

// Allocation of the bitmap happens outside the setjmp frames so that no destructor is skipped.
bool ReadHeader(TJpegDecode* d, const uint8_t* data, size_t size) {
    // setjmp gives 0 when called directly and 1 when ErrorExit jumps here, so a libjpeg error
    // comes out as false.
    if (setjmp(d->error.jump)) return false;
    jpeg_mem_src(&d->info, data, static_cast<unsigned long>(size));
    // Fills in the colour space of the file and resets the output settings to defaults, so the
    // choice of output colours has to come after it.
    jpeg_read_header(&d->info, TRUE);
    d->info.mem->max_memory_to_use = kLargestJpegWorkingMemory;
    // libjpeg does not turn CMYK or YCCK into RGB, so those come out as CMYK for ReadRows to
    // convert. The rest is asked for in BGR, the byte order of a 24bppRGB row.
    d->info.out_color_space =
        d->info.jpeg_color_space == JCS_CMYK || d->info.jpeg_color_space == JCS_YCCK ? JCS_CMYK
                                                                                     : JCS_EXT_BGR;
    // Makes the output size known before decompression starts, so DecodeJpeg can check it and
    // create the bitmap first.
    jpeg_calc_output_dimensions(&d->info);
    return true;
}

// A null cmykRow means the rows are decoded straight into the bitmap; otherwise it must hold four
// bytes for each pixel of a row.
bool ReadRows(TJpegDecode* d, uint8_t* cmykRow) {
    if (setjmp(d->error.jump)) return false;
    jpeg_start_decompress(&d->info);
    while (d->info.output_scanline < d->info.output_height) {
        // Taken before the read, because jpeg_read_scanlines moves output_scanline on.
        const JDIMENSION y = d->info.output_scanline;
        if (!cmykRow) {
            JSAMPROW row = d->bitmap->Row(y);
            jpeg_read_scanlines(&d->info, &row, 1);
            continue;
        }
        JSAMPROW row = cmykRow;
        jpeg_read_scanlines(&d->info, &row, 1);
        // Adobe's CMYK is stored inverted: the values are already 255 - ink.
        uint8_t* out = d->bitmap->Row(y);
        for (JDIMENSION x = 0; x < d->info.output_width; ++x) {
            // With the inverted values, white is 255 in all four and gives 255 * 255 / 255 = 255.
            // A stored cyan of 200 and black of 128 give red 200 * 128 / 255 = 100. Yellow makes
            // blue and comes first, as the bitmap is in BGR order.
            const unsigned k = cmykRow[4 * x + 3];
            out[3 * x + 0] = static_cast<uint8_t>(cmykRow[4 * x + 2] * k / 255);
            out[3 * x + 1] = static_cast<uint8_t>(cmykRow[4 * x + 1] * k / 255);
            out[3 * x + 2] = static_cast<uint8_t>(cmykRow[4 * x + 0] * k / 255);
        }
    }
    jpeg_finish_decompress(&d->info);
    return true;
}

struct TJpegEncode {
    jpeg_compress_struct info;
    TErrorManager error;
    // Null with size 0 makes jpeg_mem_dest allocate the output with malloc, so it is released with
    // std::free and not with delete.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

bool WriteRows(TJpegEncode* e, const TBitmap& bitmap, int32_t quality, uint8_t* row) {
    if (setjmp(e->error.jump)) return false;
    jpeg_mem_dest(&e->info, &e->buffer, &e->size);
    e->info.image_width = bitmap.Width();
    e->info.image_height = bitmap.Height();
    e->info.input_components = 3;
    // Set before jpeg_set_defaults, which picks the colour space of the file from it; the quality
    // comes after, or the defaults would overwrite it.
    e->info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&e->info);
    jpeg_set_quality(&e->info, quality, TRUE);
    jpeg_start_compress(&e->info, TRUE);
    while (e->info.next_scanline < e->info.image_height) {
        // One row buffer serves the whole image: each row, whatever its pixel format, is converted
        // to 24-bit BGR and compressed before the next overwrites it.
        ConvertRow(bitmap.Format(), bitmap.Row(e->info.next_scanline), bitmap.PaletteView(),
                   kPixelFormat24bppRGB, row, {}, bitmap.Width());
        JSAMPROW rows = row;
        jpeg_write_scanlines(&e->info, &rows, 1);
    }
    jpeg_finish_compress(&e->info);
    return true;
}

} // namespace

TGraphicsStatus DecodeJpeg(const uint8_t* data, size_t size, std::unique_ptr<TBitmap>* bitmap,
                           const TDecodeLimits& limits) {
    bitmap->reset();
    if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8)
        return TGraphicsStatus::kUnknownImageFormat;
    if (size > kLargestImageBytes) return TGraphicsStatus::kOutOfMemory;
    auto d = std::make_unique<TJpegDecode>();
    // The error manager must be in place before jpeg_create_decompress, and jpeg_std_error must
    // run before the two handlers are set, since it fills in all of them.
    d->info.err = jpeg_std_error(&d->error.base);
    d->error.base.error_exit = ErrorExit;
    d->error.base.output_message = OutputMessage;
    jpeg_create_decompress(&d->info);
    TGraphicsStatus status = TGraphicsStatus::kOk;
    std::unique_ptr<TBitmap> result;
    std::unique_ptr<uint8_t[]> cmykRow;
    if (!ReadHeader(d.get(), data, size)) {
        status = TGraphicsStatus::kInvalidParameter;
    } else if (static_cast<uint64_t>(d->info.output_width) * d->info.output_height >
                   limits.largestPixels ||
               d->info.output_width > kLargestBitmapSide ||
               d->info.output_height > kLargestBitmapSide) {
        status = TGraphicsStatus::kOutOfMemory;
    } else {
        result = TBitmap::Create(d->info.output_width, d->info.output_height, kPixelFormat24bppRGB,
                                 &status);
        if (result && d->info.out_color_space == JCS_CMYK) {
            cmykRow.reset(new (std::nothrow) uint8_t[size_t{4} * d->info.output_width]);
            if (!cmykRow) status = TGraphicsStatus::kOutOfMemory;
        }
        // ReadRows writes through the bitmap and, for CMYK, the row buffer, so it runs only while
        // status shows that both could be made.
        if (status == TGraphicsStatus::kOk) {
            d->bitmap = result.get();
            if (!ReadRows(d.get(), cmykRow.get())) status = TGraphicsStatus::kInvalidParameter;
        }
    }
    // Reached after success and failure alike, so what libjpeg allocated is released even when an
    // error jumped out of its calls.
    jpeg_destroy_decompress(&d->info);
    // The caller's pointer was reset at the start and is filled only here, so a partly read image
    // is not handed out.
    if (status == TGraphicsStatus::kOk) *bitmap = std::move(result);
    return status;
}

TGraphicsStatus EncodeJpeg(const TBitmap& bitmap, int32_t quality, std::vector<uint8_t>* out) {
    out->clear();
    // The range is strict here; the -1 for the default is resolved in EncodeImage.
    if (quality < 0 || quality > 100) return TGraphicsStatus::kInvalidParameter;
    std::unique_ptr<uint8_t[]> row(new (std::nothrow)
                                       uint8_t[RowBytes(kPixelFormat24bppRGB, bitmap.Width())]);
    if (!row) return TGraphicsStatus::kOutOfMemory;
    auto e = std::make_unique<TJpegEncode>();
    e->info.err = jpeg_std_error(&e->error.base);
    e->error.base.error_exit = ErrorExit;
    e->error.base.output_message = OutputMessage;
    jpeg_create_compress(&e->info);
    const bool written = WriteRows(e.get(), bitmap, quality, row.get());
    jpeg_destroy_compress(&e->info);
    TGraphicsStatus status = written ? TGraphicsStatus::kOk : TGraphicsStatus::kGenericError;
    // jpeg_finish_compress settles the final buffer and size, so they are copied only after a
    // complete run.
    if (written) {
        // Caught here so that a failed copy still reaches the std::free below and comes out as a
        // status.
        try {
            out->assign(e->buffer, e->buffer + e->size);
        } catch (const std::bad_alloc&) {
            status = TGraphicsStatus::kOutOfMemory;
        }
    }
    std::free(e->buffer);
    return status;
}

} // namespace HostGraphics
