// The PNG writers over libpng. No C++ exception crosses libpng's frames: its error handler and
// a failing write leave by png_longjmp to the setjmp of the step that called libpng; the step's
// caller then throws the stream's exception or 0x8003B018. The pixels are fetched outside every
// libpng call, so that an iterator's exception never meets libpng's frames either.
#include "graphics/writers/png_writer.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "runtime/application/threads/loom.h"
#include "storage/item_containers/task_progress.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

namespace Sorvex {

namespace {

// Rows between two looks at the time slice.
constexpr int32_t kPNGRowsPerSliceCheck = 5;
constexpr int32_t kMostPaletteEntries = 256;

// One write: libpng's structures (destroyed once, by the destructor, on every path), the
// stream and what has gone into it.
struct TPNGWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    TStream* stream = nullptr;
    int32_t written = 0;
    // Owned here from the catch until ThrowFailure throws it on or the destructor releases it.
    CException* failure = nullptr;
    std::vector<png_byte> row;

    ~TPNGWrite() {
        // A write structure can exist without its info structure when CreatePNGWrite fails
        // halfway; the info pointer is then passed as null.
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (failure) failure->Release();
    }
    // Throws the stream's kept exception, else 0x8003B018.
    [[noreturn]] void ThrowFailure() {
        if (CException* e = failure) {
            // Cleared before the throw, because unwinding runs this object's destructor, which
            // would otherwise release the exception still in flight.
            failure = nullptr;
            throw e;
        }
        ThrowError(kStatusPNGWriteFailed);
    }
};

// libpng requires that its error handler does not return. The jump lands in the setjmp of the step
// now running, which answers false.
[[noreturn]] void LeaveOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

// Receives the encoded bytes from libpng, with the TPNGWrite handed to png_set_write_fn as its io
// pointer. `written` grows only after Write has returned, so a block whose write throws is not
// counted.
void WriteToStream(png_structp png, png_bytep data, size_t length) {
    auto* w = static_cast<TPNGWrite*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        w->stream->Write(static_cast<int32_t>(length), data);
        w->written += static_cast<int32_t>(length);
    } catch (CException* e) {
        w->failure = e;
        failed = true;
    }
    // The jump waits until the handler has been left: a longjmp out of a catch block would skip
    // the end of the exception's handling.
    if (failed) png_longjmp(png, 1);
}

void FlushStream(png_structp png) {
    auto* w = static_cast<TPNGWrite*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        w->stream->Flush();
    } catch (CException* e) {
        w->failure = e;
        failed = true;
    }
    if (failed) png_longjmp(png, 1);
}

// Fills an object that lives in the caller's frame, so whatever exists when a throw happens here
// is destroyed by that object's destructor.
void CreatePNGWrite(TPNGWrite* w, TStream* stream) {
    w->stream = stream;
    w->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, LeaveOnError, IgnoreWarning);
    if (!w->png) ThrowError(kStatusPNGWriteFailed);
    w->info = png_create_info_struct(w->png);
    if (!w->info) ThrowError(kStatusPNGWriteFailed);
}

// The header steps; no object with a destructor lives in these frames.
bool WritePNGHeader(TPNGWrite* w, int32_t width, int32_t height, int32_t level) {
    // Each step sets the jump target anew, since a jmp_buf is valid only while the function that
    // called setjmp is still running; a target left from an earlier step would lead into a dead
    // frame.
    if (setjmp(png_jmpbuf(w->png))) return false;
    if (level >= 0 && level <= 9) png_set_compression_level(w->png, level);
    png_set_write_fn(w->png, w, WriteToStream, FlushStream);
    png_set_IHDR(w->png, w->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w->png, w->info);
    return true;
}

bool WriteIndexedPNGHeader(TPNGWrite* w, int32_t width, int32_t height, const png_color* entries,
                           int32_t count, const png_byte* alphas, int32_t alphaCount) {
    if (setjmp(png_jmpbuf(w->png))) return false;
    png_set_write_fn(w->png, w, WriteToStream, FlushStream);
    png_set_IHDR(w->png, w->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(w->png, w->info, entries, count);
    // Palette entries beyond the alphas given count as opaque, so a fully opaque palette needs no
    // chunk at all.
    if (alphaCount > 0) png_set_tRNS(w->png, w->info, alphas, alphaCount, nullptr);
    // Packing concerns depths below 8 bits; at 8 the row stays one byte per pixel.
    png_set_packing(w->png);
    png_write_info(w->png, w->info);
    return true;
}

bool WritePNGRow(TPNGWrite* w) {
    if (setjmp(png_jmpbuf(w->png))) return false;
    png_bytep rows[1] = {w->row.data()};
    png_write_rows(w->png, rows, 1);
    return true;
}

bool WritePNGEnd(TPNGWrite* w) {
    if (setjmp(png_jmpbuf(w->png))) return false;
    png_write_end(w->png, w->info);
    return true;
}

void RequirePNGSize(int32_t width, int32_t height) {
    // Both writers call this before the first byte is written, so a refused size leaves the stream
    // as it was. It also keeps the casts to png_uint_32 and the row sizes positive.
    if (width <= 0 || height <= 0 || width > static_cast<int32_t>(PNG_USER_WIDTH_MAX) ||
        height > static_cast<int32_t>(PNG_USER_HEIGHT_MAX))
        ThrowError(kStatusPNGWriteFailed);
}

} // namespace

int32_t WritePNG(TStream* stream, IOffscreenIterator* iterator, int32_t level) {
    if (!stream || !iterator) ThrowError(kStatusMissing);
    const int32_t width = iterator->Width();
    const int32_t height = iterator->Height();
    RequirePNGSize(width, height);
    TPNGWrite w;
    CreatePNGWrite(&w, stream);
    if (!WritePNGHeader(&w, width, height, level)) w.ThrowFailure();
    w.row.resize(static_cast<size_t>(width) * 4);
    iterator->Reset();
    for (int32_t y = 0; y < height; ++y) {
        png_byte* out = w.row.data();
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = 0;
            // Turns ARGB into the byte order R, G, B, A: 0x80FF2010 becomes FF, 20, 10, 80. The
            // answer can be ignored because width × height bounds the loops.
            iterator->NextPixel(&p);
            *out++ = static_cast<png_byte>(p >> 16);
            *out++ = static_cast<png_byte>(p >> 8);
            *out++ = static_cast<png_byte>(p);
            *out++ = static_cast<png_byte>(p >> 24);
        }
        if (!WritePNGRow(&w)) w.ThrowFailure();
        if (y % kPNGRowsPerSliceCheck == 0) YieldIfTimeSliceOver();
    }
    if (!WritePNGEnd(&w)) w.ThrowFailure();
    return w.written;
}

int32_t WriteIndexedColorPNG(TStream* stream, IOffscreenIterator* iterator, bool exact) {
    if (!stream || !iterator) ThrowError(kStatusMissing);
    const int32_t width = iterator->Width();
    const int32_t height = iterator->Height();
    RequirePNGSize(width, height);
    std::unique_ptr<ITaskProgress> progress = MakeTaskProgress(nullptr, nullptr, 2);
    TempRef<IOffscreenCLUT> palette(iterator->AcquirePalette(kMostPaletteEntries, exact));
    if (!palette) ThrowError(kStatusMissing);
    // Both arrays below hold 256 entries, so a longer palette is cut to that many.
    const int32_t count = std::min(palette->Count(), kMostPaletteEntries);
    if (count <= 0) ThrowError(kStatusPNGWriteFailed);
    png_color entries[kMostPaletteEntries];
    png_byte alphas[kMostPaletteEntries];
    // The transparency chunk runs up to the last entry that is not opaque (the palettes put
    // those first, so it is as long as their number).
    int32_t alphaCount = 0;
    for (int32_t j = 0; j < count; ++j) {
        const uint32_t c = palette->ColorAt(j);
        entries[j] = {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                      static_cast<png_byte>(c)};
        alphas[j] = static_cast<png_byte>(c >> 24);
        // With alphas 0, 255, 128, 255 this ends at 3: the opaque second entry is included, the
        // fourth left out.
        if (alphas[j] < 255) alphaCount = j + 1;
    }
    if (progress) progress->Step(1);
    TPNGWrite w;
    CreatePNGWrite(&w, stream);
    if (!WriteIndexedPNGHeader(&w, width, height, entries, count, alphas, alphaCount))
        w.ThrowFailure();
    w.row.resize(static_cast<size_t>(width));
    // Making the palette may have read the whole picture and left the iterator behind its last
    // pixel, so the rows have to start from the first one again.
    iterator->Reset();
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = 0;
            iterator->NextPixel(&p);
            // The clamp keeps each index inside the written palette: if 300 entries were cut to
            // 256, index 280 would become 255.
            w.row[static_cast<size_t>(x)] =
                static_cast<png_byte>(std::clamp(palette->IndexOf(p), 0, count - 1));
        }
        if (!WritePNGRow(&w)) w.ThrowFailure();
        if (y % kPNGRowsPerSliceCheck == 0) YieldIfTimeSliceOver();
    }
    if (!WritePNGEnd(&w)) w.ThrowFailure();
    if (progress) progress->Step(1);
    return w.written;
}

} // namespace Sorvex
