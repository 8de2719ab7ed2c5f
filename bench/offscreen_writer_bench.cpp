// Writing offscreen pictures of 1000 x 1000, 2000 x 2000 and 4000 x 3000 pixels through
// WriteOffscreen as PNG, indexed PNG (the exact palette, reduced to 256 colours), JPEG (quality
// 100) and TIFF, beside plain libpng, libjpeg and libtiff writes of the same pixels (the peers:
// RGBA PNG at the library's level, RGB JPEG at quality 100, one RGBA strip in LZW with the
// horizontal predictor, as WriteOffscreen writes it); and the colour reduction of pictures of
// 10^3, 10^4 and 10^5 distinct colours. Bytes processed are the picture's ARGB bytes.
#include "bench/bench_kernel.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/streams/temp_stream.h"
#include "graphics/writers/colour_reduction.h"
#include "graphics/writers/offscreen_writer.h"
#include "pictures/tests/lzw/tiff_memory_file.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <csetjmp>
#include <map>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A picture in memory, handed out as an offscreen iterator.
class TPicture final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IOffscreenIterator>> {
public:
    // Keeps only the pointer: the vector must outlive the picture and hold w * h pixels in row
    // order.
    TPicture(int32_t w, int32_t h, const std::vector<uint32_t>* p)
        : width(w), height(h), pixels(p) {}
    int32_t Width() override { return width; }
    int32_t Height() override { return height; }
    void Reset() override { next = 0; }
    // The result says whether more pixels follow, not whether one was delivered. With three pixels
    // the calls return true, true, false, and the third still fills *out; a fourth returns false
    // and leaves *out alone. A caller must therefore use the pixel before it acts on the result.
    bool NextPixel(uint32_t* out) override {
        if (next >= pixels->size()) return false;
        *out = (*pixels)[next];
        return ++next < pixels->size();
    }
    Sorvex::IOffscreenCLUT* AcquirePalette(int32_t maximum, bool exact) override {
        return Sorvex::AcquireOffscreenPalette(this, maximum, exact);
    }

private:
    int32_t width, height;
    const std::vector<uint32_t>* pixels;
    size_t next = 0;
};

// A smooth picture with a band of partly transparent pixels, made once per size.
const std::vector<uint32_t>& Pixels(int32_t w, int32_t h) {
    // Kept for the whole run. A std::map does not move its elements when others are added, so
    // references handed out earlier stay valid.
    static std::map<std::pair<int32_t, int32_t>, std::vector<uint32_t>> made;
    auto& p = made[{w, h}];
    // Empty means that the lookup above has just inserted this size.
    if (p.empty()) {
        p.resize(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // The top eighth of the rows is half transparent: rows 0 to 124 of 1000.
                const uint32_t a = y < h / 8 ? 0x80u : 0xFFu;
                // Integer ramps that stop just short of 255: x = 999 of 1000 gives 999 * 255 /
                // 1000 = 254.
                const uint32_t r = uint32_t(x) * 255 / uint32_t(w),
                               g = uint32_t(y) * 255 / uint32_t(h);
                // Blue is constant within squares of 16 by 16 pixels and steps by one from square
                // to square.
                const uint32_t b = uint32_t(x / 16 + y / 16) & 0xFF;
                p[size_t(y) * size_t(w) + size_t(x)] = a << 24 | r << 16 | g << 8 | b;
            }
    }
    return p;
}

// The benchmarks' first argument indexes this table and kFormatNames, so both must keep the same
// order; the switch in BM_WritePeer relies on the same numbers.
const TGUID* const kFormats[] = {&Sorvex::kPictureFormatPNG, &Sorvex::kPictureFormatIndexedPNG,
                                 &Sorvex::kPictureFormatJPEG, &Sorvex::kPictureFormatTIFF};
const char* const kFormatNames[] = {"PNG", "indexed PNG", "JPEG", "TIFF"};

void BM_WriteOffscreen(benchmark::State& state) {
    StartBenchKernel();
    const auto w = int32_t(state.range(1)), h = int32_t(state.range(2));
    const std::vector<uint32_t>& pixels = Pixels(w, h);
    const TGUID& format = *kFormats[state.range(0)];
    const TRecord options;
    int32_t written = 0;
    for (auto _ : state) {
        // Stream and picture are new in each iteration: the output starts empty and the picture is
        // read from its first pixel.
        TempRef<TTempStream> out(new TTempStream);
        TPicture picture(w, h, &pixels);
        written = Sorvex::WriteOffscreen(out.Get(), &picture, format, options);
    }
    state.SetLabel(kFormatNames[state.range(0)]);
    state.counters["file_bytes"] = written;
    // The cast comes first so that the whole product is 64 bits wide: at 4000 x 3000 one iteration
    // is 48,000,000 bytes, and 45 of them would pass the 32-bit limit.
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
}

void PNGPeerWrite(png_structp, png_bytep data, size_t length);
// Nothing to flush in a memory buffer, but libpng still needs the function: given null it may fall
// back to its own, which expects a FILE.
void PNGPeerFlush(png_structp) {}

struct TPNGPeer {
    Bytes out;
};

void PNGPeerWrite(png_structp png, png_bytep data, size_t length) {
    auto* peer = static_cast<TPNGPeer*>(png_get_io_ptr(png));
    peer->out.insert(peer->out.end(), data, data + length);
}

size_t WritePNGPeer(const std::vector<uint32_t>& pixels, int32_t w, int32_t h) {
    TPNGPeer peer;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes row(size_t(w) * 4);
    // libpng reports an error by jumping back here, and the 0 returned then shows as file_bytes.
    // The buffers are built before this point, so they are still destroyed properly on that way
    // out.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &peer, PNGPeerWrite, PNGPeerFlush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* o = row.data();
        for (int32_t x = 0; x < w; ++x) {
            // An ARGB word becomes the bytes R, G, B, A whatever the machine's byte order:
            // 0x80FF1020 is written as FF 10 20 80.
            const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
            *o++ = uint8_t(p >> 16), *o++ = uint8_t(p >> 8), *o++ = uint8_t(p),
            *o++ = uint8_t(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return peer.out.size();
}

size_t WriteJPEGPeer(const std::vector<uint32_t>& pixels, int32_t w, int32_t h) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error handler must be in place before the compressor is created, since creating it can
    // already report an error.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, the library allocates and grows the memory itself. Pointer and
    // size are final only after jpeg_finish_compress, and the buffer is the caller's to free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set before; they also set a
    // quality of their own, so the quality comes after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    Bytes row(size_t(w) * 3);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* o = row.data();
        for (int32_t x = 0; x < w; ++x) {
            // Alpha is dropped without blending, as JPEG has no channel for it.
            const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
            *o++ = uint8_t(p >> 16), *o++ = uint8_t(p >> 8), *o++ = uint8_t(p);
        }
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&info, &rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return size;
}

size_t WriteTIFFPeer(const std::vector<uint32_t>& pixels, int32_t w, int32_t h) {
    tiff_memory::MemoryFile file;
    TIFF* t = tiff_memory::Open(file, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // Marks the fourth sample as alpha by which the colours have not been multiplied.
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The predictor tag belongs to the LZW codec, so the compression has to be chosen before the
    // predictor can be set.
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // As many rows per strip as the picture has, which makes a single strip.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    Bytes row(size_t(w) * 4);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* o = row.data();
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
            *o++ = uint8_t(p >> 16), *o++ = uint8_t(p >> 8), *o++ = uint8_t(p),
            *o++ = uint8_t(p >> 24);
        }
        TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
    }
    // Closing writes out the pending strip and the directory, so the size is complete only
    // afterwards.
    TIFFClose(t);
    return file.bytes.size();
}

void BM_WritePeer(benchmark::State& state) {
    const auto w = int32_t(state.range(1)), h = int32_t(state.range(2));
    const std::vector<uint32_t>& pixels = Pixels(w, h);
    size_t written = 0;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            written = WritePNGPeer(pixels, w, h);
            break;
        case 2:
            written = WriteJPEGPeer(pixels, w, h);
            break;
        // Stands for TIFF, number 3. PeerSizes registers no 1, since indexed PNG has no peer.
        default:
            written = WriteTIFFPeer(pixels, w, h);
            break;
        }
    }
    state.SetLabel(kFormatNames[state.range(0)]);
    state.counters["file_bytes"] = double(written);
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
}

void WriterSizes(benchmark::internal::Benchmark* b) {
    for (int64_t format : {0, 1, 2, 3})
        for (auto [w, h] : {std::pair{1000, 1000}, std::pair{2000, 2000}, std::pair{4000, 3000}})
            b->Args({format, w, h});
    // Rates are taken from wall-clock time, so work done on other threads would count too.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void PeerSizes(benchmark::internal::Benchmark* b) {
    for (int64_t format : {0, 2, 3})
        for (auto [w, h] : {std::pair{1000, 1000}, std::pair{2000, 2000}, std::pair{4000, 3000}})
            b->Args({format, w, h});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// A picture of 10^6 pixels cycling through n distinct colours, reduced to 256.
void BM_ColourReduction(benchmark::State& state) {
    StartBenchKernel();
    const auto distinct = uint32_t(state.range(0));
    std::vector<uint32_t> pixels(1000 * 1000);
    // Multiplying by an odd number modulo 2^24 maps different values to different results, so the
    // picture has exactly `distinct` colours, scattered over the range: index 0 gives 000000,
    // index 1 gives 3779B1.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | (uint32_t(i % distinct) * 2654435761u & 0xFFFFFF);
    int32_t entries = 0;
    for (auto _ : state) {
        TPicture picture(1000, 1000, &pixels);
        Sorvex::XColorReduction palette(&picture, 256);
        entries = palette.Count();
        // About 10,310 lookups a picture. The step of 97 shares no factor with the colour counts,
        // so the lookups do not keep to a few colours.
        for (size_t i = 0; i < pixels.size(); i += 97)
            benchmark::DoNotOptimize(palette.IndexOf(pixels[i]));
    }
    state.counters["entries"] = entries;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

BENCHMARK(BM_WriteOffscreen)->Apply(WriterSizes);
BENCHMARK(BM_WritePeer)->Apply(PeerSizes);
BENCHMARK(BM_ColourReduction)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
