// Decoding RGB and RGBA PNG pictures of 1000 x 1000, 2000 x 2000 and 4000 x 3000 pixels, plain
// and interlaced, through the PNG bitmap's pixel stream, beside libpng reading the same rows on
// its own as its peer; and converting them to TIFF, beside libpng decoding and libtiff writing
// the same samples with the same compression (PackBits) as its peer. Bytes processed are the
// decoded pixel bytes.
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream.h"
#include "pictures/png/png_bitmap.h"
#include "pictures/png/png_to_tiff.h"
#include "pictures/tests/lzw/tiff_memory_file.h"
#include "pictures/tests/png/png_memory_writer.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstring>
#include <map>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The picture of the arguments (width, height, alpha, interlaced), made once.
const Bytes& Picture(const benchmark::State& state) {
    // Each benchmark calls this before its timing loop, so encoding the PNG is never timed.
    // Benchmarks with equal arguments share one entry, and the returned reference stays valid
    // because inserting into a std::map moves no existing element.
    static std::map<std::tuple<int64_t, int64_t, int64_t, int64_t>, Bytes> made;
    const auto key = std::tuple{state.range(0), state.range(1), state.range(2), state.range(3)};
    auto it = made.find(key);
    if (it == made.end()) {
        png_memory::TPicture p;
        p.width = uint32_t(state.range(0));
        p.height = uint32_t(state.range(1));
        p.colorType = state.range(2) ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        p.interlaced = state.range(3) != 0;
        p.compression = 6; // zlib's default, as most files are written
        it = made.emplace(key, png_memory::Write(p)).first;
    }
    return it->second;
}

// Counts one byte per sample: 1000 x 1000 with alpha gives 4,000,000 bytes, without alpha
// 3,000,000. The row buffers are sized by this, so it must match what the decoders write.
int64_t PixelBytes(const benchmark::State& state) {
    return state.range(0) * state.range(1) * (state.range(2) ? 4 : 3);
}

void BM_PNGDecode(benchmark::State& state) {
    const Bytes& file = Picture(state);
    Bytes rows(size_t(PixelBytes(state)));
    for (auto _ : state) {
        TStream* source =
            new TPtrStream(static_cast<const void*>(file.data()), int32_t(file.size()));
        auto* bitmap = new Sorvex::XPNGBitmap(source, nullptr, 0);
        // Source and bitmap are both released before the read, so the pixel stream has to keep
        // alive whatever it still decodes from.
        source->Release();
        TStream* pixels = bitmap->AcquirePixelStream();
        bitmap->Release();
        pixels->Read(int32_t(rows.size()), rows.data());
        pixels->Release();
        benchmark::DoNotOptimize(rows[rows.size() / 2]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * PixelBytes(state));
}

// A read cursor over borrowed file bytes; `at` never passes the file's size, since PeerRead checks
// before it advances.
struct TPeerInput {
    const Bytes* file;
    size_t at;
};

void PeerRead(png_structp png, png_bytep out, size_t length) {
    auto* in = static_cast<TPeerInput*>(png_get_io_ptr(png));
    // The callback has no return value to report a short read. png_error does not return: it jumps
    // to the setjmp in PeerDecode, so the copy below is skipped.
    if (in->at + length > in->file->size()) png_error(png, "short");
    std::memcpy(out, in->file->data() + in->at, length);
    in->at += length;
}

// libpng on its own: the rows of the whole picture (all passes), as the bitmap delivers them.
void PeerDecode(const Bytes& file, Bytes& rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Declared before setjmp so that a jump back from libpng does not skip its destructor; the
    // throw below then frees it by normal unwinding.
    std::vector<png_bytep> pointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng failed");
    }
    TPeerInput input{&file, 0};
    png_set_read_fn(png, &input, PeerRead);
    png_read_info(png, info);
    // Must come before png_read_update_info. With it, png_read_image runs all the passes of an
    // interlaced picture over the same rows and leaves them complete.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Asked after the update, when the row layout is final: 1000 RGB pixels give 3000 bytes, so
    // row 2 starts at byte 6000 of `rows`.
    const size_t rowBytes = png_get_rowbytes(png, info);
    const uint32_t height = png_get_image_height(png, info);
    pointers.resize(height);
    for (uint32_t y = 0; y < height; ++y)
        pointers[y] = rows.data() + y * rowBytes;
    png_read_image(png, pointers.data());
    png_destroy_read_struct(&png, &info, nullptr);
}

void BM_PNGDecodePeer(benchmark::State& state) {
    const Bytes& file = Picture(state);
    Bytes rows(size_t(PixelBytes(state)));
    for (auto _ : state) {
        PeerDecode(file, rows);
        benchmark::DoNotOptimize(rows[rows.size() / 2]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * PixelBytes(state));
}

void BM_PNGToTIFF(benchmark::State& state) {
    const Bytes& file = Picture(state);
    // One converter serves all iterations, while the source stream and the resulting TIFF stream
    // are made and released in each.
    auto* converter = new Sorvex::XPNGToTiffConverter;
    for (auto _ : state) {
        TStream* source =
            new TPtrStream(static_cast<const void*>(file.data()), int32_t(file.size()));
        TStream* tiff = converter->ConvertToTIFF(nullptr, source);
        source->Release();
        benchmark::DoNotOptimize(tiff->EoF());
        tiff->Release();
    }
    converter->Release();
    state.SetBytesProcessed(int64_t(state.iterations()) * PixelBytes(state));
}

void BM_PNGToTIFFPeer(benchmark::State& state) {
    const Bytes& file = Picture(state);
    const auto width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
    const uint16_t samples = state.range(2) ? 4 : 3;
    Bytes rows(size_t(PixelBytes(state)));
    for (auto _ : state) {
        PeerDecode(file, rows);
        // Declared ahead of the handle because libtiff writes into it until TIFFClose.
        tiff_memory::MemoryFile f;
        TIFF* t = tiff_memory::Open(f, "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
        // RGB photometric accounts for three samples, so the fourth must be declared. PNG alpha is
        // not premultiplied, hence unassociated.
        if (samples == 4) {
            const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        // Set after width, depth and samples, because the default is derived from the scanline
        // size: with libtiff's usual 8 KB target, 3000-byte rows give 2 rows per strip and
        // 16,000-byte rows give 1.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        const size_t rowBytes = size_t(width) * samples;
        for (uint32_t y = 0; y < height; ++y)
            TIFFWriteScanline(t, rows.data() + y * rowBytes, y, 0);
        // Closing flushes the last strip and writes the directory, so the bytes are complete only
        // after it.
        TIFFClose(t);
        benchmark::DoNotOptimize(f.bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * PixelBytes(state));
}

// Yields 2 x 2 x 3 = 12 cases. The order of the arguments must match the range(0) to range(3)
// reads above and the names below.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t interlaced : {0, 1})
        for (int64_t alpha : {0, 1})
            for (auto [w, h] : {std::pair{1000, 1000}, {2000, 2000}, {4000, 3000}})
                b->Args({w, h, alpha, interlaced});
    b->ArgNames({"width", "height", "alpha", "interlaced"})->Unit(benchmark::kMillisecond);
}
// All four take the same cases, so each result has a peer line with equal arguments and the same
// cached file.
BENCHMARK(BM_PNGDecode)->Apply(Sizes);
BENCHMARK(BM_PNGDecodePeer)->Apply(Sizes);
BENCHMARK(BM_PNGToTIFF)->Apply(Sizes);
BENCHMARK(BM_PNGToTIFFPeer)->Apply(Sizes);

} // namespace
