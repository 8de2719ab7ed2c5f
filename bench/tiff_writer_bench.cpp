// Writing RGB images of 1000 x 1000, 2000 x 2000 and 4000 x 3000 pixels as TIFF into memory,
// uncompressed, with PackBits and with LZW and horizontal differencing, beside libtiff's own
// writer making the same file (same strips, same compression) as its peer; and reading a
// directory of 1000 entries beside a plain loop over the same bytes.
#include "core/kernel/ptr_stream.h"
#include "core/streams/temp_stream.h"
#include "pictures/tests/lzw/tiff_memory_file.h"
#include "pictures/tiff/tiff_directory.h"
#include "pictures/tiff/tiff_writer.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Smooth, flat and noisy thirds, like a photograph beside a drawing.
Bytes Picture(int32_t width, int32_t height) {
    // The fixed seed makes each call with the same size return the same bytes, so both writers
    // compress identical input.
    std::mt19937 rng(3);
    Bytes b(size_t(width) * size_t(height) * 3);
    size_t i = 0;
    // Samples are stored row by row as RGB triples, the layout both writers are given. At width
    // 1000, columns 0 to 332 hold the gradient, 333 to 665 the constant colour 200, 150, 100, and
    // 666 to 999 noise below 32.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                b[i++] = x < width / 3       ? uint8_t((x + y + 40 * c) / 8)
                         : x < 2 * width / 3 ? uint8_t(200 - 50 * c)
                                             : uint8_t(rng() & 31);
    return b;
}

// Keeps a strip near 32 KiB of raw samples: width 1000 gives 32768 / 3000 = 10 rows, 2000 gives 5
// and 4000 gives 2. The lower bound of 1 keeps the strip loop advancing when one row is larger
// than that. Width must not be zero.
int32_t RowsPerStrip(int32_t width) {
    return std::max(1, 32768 / (3 * width));
}

// LZW has no branch here: that case runs with whatever InitForThreeChannel leaves set, so a change
// of that default changes what the third case measures.
void SetUp(CTIFFWriter* w, int32_t width, int32_t height, int64_t compression) {
    w->InitForThreeChannel(kTIFFRGB, width, height, 8, false);
    if (compression == kTIFFCompressionNone)
        w->SetCompression(kTIFFCompressionNone, kTIFFPredictorNone);
    else if (compression == kTIFFCompressionPackBits)
        w->SetCompression(kTIFFCompressionPackBits, kTIFFPredictorNone);
}

void BM_TIFFWriter(benchmark::State& state) {
    const auto width = int32_t(state.range(0)), height = int32_t(state.range(1));
    const Bytes image = Picture(width, height);
    for (auto _ : state) {
        auto* out = new TTempStream();
        auto* w = new CTIFFWriter(nullptr, out);
        SetUp(w, width, height, state.range(2));
        w->PrepareWriting();
        // The largest image is 4000 * 3000 * 3 = 36,000,000 bytes, which fits the int32_t length.
        w->WriteData(image.data(), int32_t(image.size()));
        w->FinishWriting(false);
        // The stream is still read after the writer has gone, so the benchmark gives up its own
        // reference to it last.
        w->Release();
        benchmark::DoNotOptimize(out->EoF());
        out->Release();
    }
    // Throughput counts raw image bytes, not output bytes, so the compressions can be compared
    // with one another.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

void BM_LibtiffWriter(benchmark::State& state) {
    const auto width = int32_t(state.range(0)), height = int32_t(state.range(1));
    // The same number selects the compression in both writers, so the kTIFFCompression constants
    // must equal libtiff's COMPRESSION values.
    const auto compression = uint16_t(state.range(2));
    const Bytes image = Picture(width, height);
    const int32_t rows = RowsPerStrip(width);
    const size_t rowBytes = size_t(width) * 3;
    for (auto _ : state) {
        tiff_memory::MemoryFile f;
        TIFF* t = tiff_memory::Open(f, "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(rows));
        TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
        // The predictor tag belongs to the LZW codec, so libtiff accepts it only once the
        // compression has been set.
        if (compression == COMPRESSION_LZW)
            TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        // The minimum shortens the last strip when rows does not divide the height. The registered
        // sizes divide evenly, into 100, 400 and 1500 strips.
        for (int32_t y = 0, strip = 0; y < height; y += rows, ++strip) {
            const size_t n = size_t(std::min(rows, height - y)) * rowBytes;
            // libtiff differences in place: it gets its own copy of the strip, as ours does.
            Bytes piece(image.begin() + long(size_t(y) * rowBytes),
                        image.begin() + long(size_t(y) * rowBytes + n));
            TIFFWriteEncodedStrip(t, uint32_t(strip), piece.data(), tmsize_t(n));
        }
        // Closing writes out the directory, so it must come before the bytes are looked at and
        // before f is destroyed.
        TIFFClose(t);
        benchmark::DoNotOptimize(f.bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

// Registers nine runs for each benchmark. The order in Args is the order in which state.range(0),
// (1) and (2) are read.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t compression : {int64_t{kTIFFCompressionNone}, int64_t{kTIFFCompressionPackBits},
                                int64_t{kTIFFCompressionLZW}})
        for (auto [w, h] : {std::pair{1000, 1000}, {2000, 2000}, {4000, 3000}})
            b->Args({w, h, compression});
    b->ArgNames({"width", "height", "compression"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_TIFFWriter)->Apply(Sizes);
BENCHMARK(BM_LibtiffWriter)->Apply(Sizes);

// A little-endian file with a directory of 1000 entries: LONG values inline and SHORT triples
// in the value area.
Bytes DirectoryFile() {
    const int n = 1000;
    Bytes f;
    auto u16 = [&](uint32_t v) {
        f.push_back(uint8_t(v));
        f.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // Byte order mark "II", the TIFF number 42, and the offset of the first directory, right
    // behind this 8-byte header.
    u16(0x4949), u16(42), u32(8);
    u16(n);
    // The value area follows the header, the entry count, the entries and the next-directory
    // offset: 8 + 2 + 12000 + 4 = 12014.
    const uint32_t area = 8 + 2 + 12 * n + 4;
    for (int i = 0; i < n; ++i) {
        // Tags rise from 1000 to 1999, since TIFF wants directory entries in ascending order.
        u16(uint32_t(1000 + i));
        if (i % 2) {
            u16(kTIFFLong), u32(1), u32(uint32_t(i));
        } else {
            // Three SHORTs take 6 bytes and do not fit the 4-byte value field, so it holds an
            // offset: entry 4 points to 12014 + 2 * 6 = 12026.
            u16(kTIFFShort), u32(3), u32(area + uint32_t(i / 2) * 6);
        }
    }
    u32(0);
    for (int i = 0; i < n / 2; ++i)
        u16(1), u16(2), u16(3);
    return f;
}

void BM_ReadDirectory(benchmark::State& state) {
    const Bytes file = DirectoryFile();
    auto* d = new CTIFFDirectory();
    for (auto _ : state) {
        auto* s = new TPtrStream(static_cast<const void*>(file.data()), int32_t(file.size()));
        // ReadHeader runs first, because its result is an argument of ReadDirectory. The directory
        // object is reused in every round while the stream is new.
        d->ReadDirectory(s, d->ReadHeader(s));
        benchmark::DoNotOptimize(d->EntryCount());
        s->Release();
    }
    d->Release();
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_ReadDirectory);

// The plain peer: the same entries parsed into a vector with their value blocks copied.
void BM_ReadDirectoryPlain(benchmark::State& state) {
    const Bytes file = DirectoryFile();
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        Bytes value;
    };
    for (auto _ : state) {
        std::vector<Entry> entries;
        uint16_t n;
        // Relies on the directory starting at offset 8 and on a little-endian host, as memcpy does
        // not swap bytes.
        std::memcpy(&n, file.data() + 8, 2);
        entries.reserve(n);
        for (int i = 0; i < n; ++i) {
            const uint8_t* p = file.data() + 10 + 12 * i;
            Entry e;
            std::memcpy(&e.tag, p, 2);
            std::memcpy(&e.type, p + 2, 2);
            std::memcpy(&e.count, p + 4, 4);
            // Enough for this file, which holds only SHORT and LONG: a triple gives 6 and is
            // fetched through its offset, a single LONG gives 4 and is read in place.
            const size_t size = size_t(e.count) * (e.type == kTIFFShort ? 2 : 4);
            uint32_t offset;
            std::memcpy(&offset, p + 8, 4);
            const uint8_t* v = size <= 4 ? p + 8 : file.data() + offset;
            e.value.assign(v, v + size);
            entries.push_back(std::move(e));
        }
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_ReadDirectoryPlain);

} // namespace
