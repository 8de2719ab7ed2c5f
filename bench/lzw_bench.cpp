// The LZW coder and decoder beside libtiff's LZW (its peer in this program: the same scheme,
// coding the same bytes as one strip of an image in memory), at 64 KB, 1 MB and 16 MB of
// picture-like data: smooth rows, flat areas and noise.
#include "pictures/lzw/lzw_codec.h"
#include "pictures/tests/lzw/lzw_test_io.h"
#include "pictures/tests/lzw/tiff_memory_file.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Bytes per row, both in the generated picture and as the width given to the TIFF. The benchmarked
// sizes are whole multiples of it, so 64 KB is exactly 64 rows.
constexpr uint32_t kWidth = 1024;

// The generator starts from a fixed seed, so a given size yields the same bytes on every call and
// both coders work on identical input.
Bytes Picture(size_t size) {
    std::mt19937 rng(5);
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) {
        const size_t x = i % kWidth, y = i / kWidth;
        // Columns 0 to 511 ramp, 512 to 767 are flat and 768 to 1023 hold noise from 0 to 15. The
        // ramp wraps at 256: x = 511, y = 1023 gives 383, stored as 127.
        b[i] = x < kWidth / 2       ? uint8_t((x + y) / 4)
               : x < 3 * kWidth / 4 ? 255
                                    : uint8_t(rng() & 15);
    }
    return b;
}

using lzw_test_io::Collect;
using lzw_test_io::Fetch;

Bytes Encode(const Bytes& in) {
    Bytes out;
    out.reserve(in.size());
    TLZWCodec codec;
    codec.Init(in.data(), int32_t(in.size()), &Collect, &out);
    codec.Free();
    return out;
}

void BM_LZWEncode(benchmark::State& state) {
    const Bytes in = Picture(size_t(state.range(0)));
    Bytes out;
    out.reserve(in.size());
    for (auto _ : state) {
        // Clearing keeps the capacity, so later rounds reuse the buffer instead of allocating it
        // again.
        out.clear();
        TLZWCodec codec;
        codec.Init(in.data(), int32_t(in.size()), &Collect, &out);
        codec.Free();
        benchmark::DoNotOptimize(out.data());
    }
    // Counts uncompressed bytes, as the decoders do, so all the rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LZWEncode)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void BM_LZWDecode(benchmark::State& state) {
    const Bytes in = Picture(size_t(state.range(0)));
    // Coded once before the loop, so that only decoding is timed.
    const Bytes coded = Encode(in);
    Bytes out(in.size());
    for (auto _ : state) {
        // Set anew each round because Fetch is handed the address of this pointer, and decoding
        // must begin at the first coded byte.
        const uint8_t* source = coded.data();
        TLZWDecoder decoder;
        decoder.Init(int32_t(coded.size()), &Fetch, &source, out.data(), int32_t(out.size()));
        decoder.Free();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LZWDecode)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

using tiff_memory::MemoryFile;
using tiff_memory::Open;

// Stores the whole picture as strip 0, with size / kWidth rows. The file in memory is complete
// only after TIFFClose, which writes out what is still pending.
void WriteTiff(MemoryFile& f, const Bytes& in) {
    f.bytes.clear();
    TIFF* t = Open(f, "w");
    tiff_memory::SetGreyLZWFields(t, kWidth, uint32_t(in.size() / kWidth));
    TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t*>(in.data()), tmsize_t(in.size()));
    TIFFClose(t);
}

void BM_LZWEncodePeer(benchmark::State& state) {
    const Bytes in = Picture(size_t(state.range(0)));
    MemoryFile f;
    for (auto _ : state) {
        // The time includes opening the file, setting its fields and closing it, besides the
        // coding itself.
        WriteTiff(f, in);
        benchmark::DoNotOptimize(f.bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LZWEncodePeer)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_LZWDecodePeer(benchmark::State& state) {
    const Bytes in = Picture(size_t(state.range(0)));
    MemoryFile f;
    WriteTiff(f, in);
    Bytes out(in.size());
    for (auto _ : state) {
        // Reopened each round, so reading the TIFF directory counts towards the time.
        TIFF* t = Open(f, "r");
        TIFFReadEncodedStrip(t, 0, out.data(), tmsize_t(out.size()));
        TIFFClose(t);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LZWDecodePeer)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);

} // namespace
