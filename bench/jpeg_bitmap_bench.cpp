// Decoding RGB and CMYK JPEG pictures of 4000 x 3000 pixels through the JPEG bitmap's pixel
// stream and in stripes through the reader (onto a focus that drops the stripes), beside libjpeg
// decoding the same rows from memory on its own as their peer; and reading a profile of 1 MB
// spread over APP2 segments through the profile stream, beside a plain walk over the segments
// in memory that copies their payloads. Bytes processed are the decoded pixel or profile bytes.
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream.h"
#include "graphics/focus/legacy_focus.h"
#include "pictures/jpeg/jpeg_bitmap.h"
#include "pictures/jpeg/jpeg_markers.h"
#include "pictures/jpeg/jpeg_reader.h"
#include "pictures/tests/jpeg/jpeg_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The picture of the arguments (CMYK or RGB), made once.
const Bytes& Picture(bool cmyk) {
    // Compressing 12 million pixels is slow, so each colour space is made on first request and
    // kept. The callers ask for it before their timing loops start, which leaves the encoding out
    // of the figures. A std::map never moves its nodes, so a reference returned for one key stays
    // valid when the other is added.
    static std::map<bool, Bytes> made;
    auto it = made.find(cmyk);
    if (it == made.end()) {
        jpeg_fixtures::TPicture p;
        p.width = 4000;
        p.height = 3000;
        p.space = cmyk ? JCS_CMYK : JCS_RGB;
        p.quality = 85;
        it = made.emplace(cmyk, jpeg_fixtures::Compress(p)).first;
    }
    return it->second;
}

// Starts from a 64-bit factor, so the products are not formed in int. RGB gives 36,000,000 bytes
// and CMYK 48,000,000, both small enough for the int32_t count passed to Read.
int64_t PixelBytes(bool cmyk) {
    return int64_t(4000) * 3000 * (cmyk ? 4 : 3);
}

// The caller receives the new stream with a reference to give back through Release. The pictures
// passed in are static, so their bytes outlive the stream.
TStream* Over(const Bytes& file) {
    return new TPtrStream(static_cast<const void*>(file.data()), int32_t(file.size()));
}

// Builds the stream and the bitmap anew in each iteration, so the time covers opening the picture
// as well as decoding it. The output buffer is allocated once, outside the loop.
void BM_JPEGPixelStream(benchmark::State& state) {
    const bool cmyk = state.range(0) != 0;
    const Bytes& file = Picture(cmyk);
    Bytes rows(size_t(PixelBytes(cmyk)));
    for (auto _ : state) {
        TStream* source = Over(file);
        auto* bitmap = new Sorvex::XJPEGBitmap(source, nullptr, 0);
        // Dropped before any pixel is read: from here on the benchmark relies on the bitmap, and
        // after the next release on the pixel stream, to keep what they still need alive.
        source->Release();
        TStream* pixels = bitmap->AcquirePixelStream();
        bitmap->Release();
        pixels->Read(int32_t(rows.size()), rows.data());
        pixels->Release();
        // Looking at one byte in the middle makes the decoded buffer count as used, so the work
        // that fills it cannot be dropped.
        benchmark::DoNotOptimize(rows[rows.size() / 2]);
    }
    state.SetBytesProcessed(state.iterations() * PixelBytes(cmyk));
}

// Takes the place of a drawing target, so the stripes benchmark pays for decoding and handing
// over, not for painting. Shapes without a bitmap are accepted but not counted.
class TDropFocus : public CLegacyFocus {
public:
    TDropFocus() : CLegacyFocus(nullptr) {}
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
    int32_t DrawShape(RShape shape) override {
        stripes += shape.GetBitmap() != nullptr;
        return 0;
    }
    int64_t stripes = 0;
};

void BM_JPEGStripes(benchmark::State& state) {
    const bool cmyk = state.range(0) != 0;
    const Bytes& file = Picture(cmyk);
    // One focus serves the whole run, so its count adds up over the iterations and is read once
    // after the loop.
    auto* focus = new TDropFocus;
    for (auto _ : state) {
        TStream* source = Over(file);
        auto* reader = new Sorvex::CSorvexJPEGReader(nullptr);
        reader->SetJPEGStream(source);
        reader->Draw(nullptr, focus, 0);
        reader->Release();
        // Released after the reader, so the source is still held here while Draw pulls data
        // through it.
        source->Release();
    }
    benchmark::DoNotOptimize(focus->stripes);
    focus->Release();
    state.SetBytesProcessed(state.iterations() * PixelBytes(cmyk));
}

// The peer: libjpeg on its own, from memory into one buffer.
void BM_LibjpegDecode(benchmark::State& state) {
    const bool cmyk = state.range(0) != 0;
    const Bytes& file = Picture(cmyk);
    Bytes rows(size_t(PixelBytes(cmyk)));
    for (auto _ : state) {
        jpeg_decompress_struct info{};
        jpeg_error_mgr error{};
        // The error manager has to be in place before jpeg_create_decompress, which may already
        // report through it. The standard one ends the process on a fatal error, so no return
        // codes are checked below.
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&info, TRUE);
        // Must stand between reading the header, which sets a default output space, and starting
        // the decompressor, which fixes it. CMYK keeps its default of four components.
        if (!cmyk) info.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&info);
        // The output dimensions are settled by jpeg_start_decompress, so they are read after it:
        // 4000 * 3 = 12,000 bytes a row for BGR, 16,000 for CMYK.
        const size_t rowBytes = size_t(info.output_width) * info.output_components;
        while (info.output_scanline < info.output_height) {
            // jpeg_read_scanlines advances output_scanline, so the target row is worked out afresh
            // each time. Reading on to the last row is also what jpeg_finish_decompress requires.
            JSAMPROW row = rows.data() + info.output_scanline * rowBytes;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(rows[rows.size() / 2]);
    }
    state.SetBytesProcessed(state.iterations() * PixelBytes(cmyk));
}

constexpr size_t kProfileBytes = size_t(1) << 20;

const Bytes& ProfilePicture() {
    static const Bytes file = [] {
        jpeg_fixtures::TPicture p;
        p.width = 64;
        p.height = 64;
        // Rounds up, so a last, partly filled part is counted: 1,048,576 / 60,000 gives 18 parts.
        // A JPEG segment's 16-bit length cannot exceed 65,535, so 1 MB cannot fit in one.
        const int parts = int((kProfileBytes + 60000 - 1) / 60000);
        p.segments = jpeg_fixtures::ICCSegments(jpeg_fixtures::ProfileBytes(kProfileBytes), parts);
        return jpeg_fixtures::Compress(p);
    }();
    return file;
}

void BM_JPEGProfileRead(benchmark::State& state) {
    const Bytes& file = ProfilePicture();
    TStream* source = Over(file);
    // The bitmap is shared by the iterations and a new profile stream is made in each, so the time
    // is that of finding and reading the profile.
    auto* bitmap = new Sorvex::XJPEGBitmap(source, nullptr, 0);
    source->Release();
    Bytes profile(kProfileBytes);
    for (auto _ : state) {
        auto* stream = new Sorvex::CJpegICCProfileStream(bitmap);
        stream->ReadMax(int32_t(profile.size()), profile.data());
        stream->Release();
        benchmark::DoNotOptimize(profile[profile.size() / 2]);
    }
    bitmap->Release();
    state.SetBytesProcessed(state.iterations() * int64_t(kProfileBytes));
}

// The peer: walks the markers in memory and copies each ICC part's payload.
void BM_PlainProfileRead(benchmark::State& state) {
    const Bytes& file = ProfilePicture();
    Bytes profile(kProfileBytes);
    for (auto _ : state) {
        // Starts past the two-byte start-of-image marker; out counts the profile bytes copied so
        // far.
        size_t at = 2, out = 0;
        while (at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xDA) {
            // The length is big-endian and includes its own two bytes but not the marker's two.
            // Bytes EA 70 give 60,016, so the next marker lies 60,018 bytes on.
            const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
            // An ICC part spends 16 bytes of its length before the payload: two of length, twelve
            // of identifier with its closing zero, and two for part number and part count. Hence
            // the payload at offset 18 from the marker. Parts are joined in file order.
            if (file[at + 1] == 0xE2 && length >= 16 &&
                std::memcmp(&file[at + 4], "ICC_PROFILE", 12) == 0) {
                const size_t n = std::min(length - 16, profile.size() - out);
                std::memcpy(profile.data() + out, &file[at + 18], n);
                out += n;
            }
            at += 2 + length;
        }
        benchmark::DoNotOptimize(profile[profile.size() / 2]);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kProfileBytes));
}

} // namespace

BENCHMARK(BM_JPEGPixelStream)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGStripes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGProfileRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainProfileRead)->Unit(benchmark::kMicrosecond);
