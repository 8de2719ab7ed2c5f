// Screen representations of JPEG pictures of 1000 x 1000, 2000 x 2000 and 4000 x 3000 pixels
// at a quarter of their size each way, made by the reader framework (the picture's rows decoded
// by the JPEG bitmap, drawn at its own size, scaled and stored as JPEG of quality 60), beside
// libjpeg's own scaled decode of the same file (the peer: the decoder scales by 1/4 itself).
#include "bench/bench_kernel.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "extensions/tests/Picture/test_bitmap_reader.h"
#include "pictures/tests/jpeg/jpeg_fixtures.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <map>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& PictureOf(int w, int h) {
    static std::map<std::pair<int, int>, Bytes> made;
    Bytes& b = made[{w, h}];
    if (b.empty()) {
        jpeg_fixtures::TPicture p;
        p.width = w;
        p.height = h;
        p.quality = 85;
        b = jpeg_fixtures::Compress(p);
    }
    return b;
}

// The bench reader decodes its picture's rows whole when it draws, as a bitmap reader does.
class TDecodingReader final : public TTestBitmapReader {
public:
    bool Draw(IFocus* focus, TDirectColor* background, const TRect& frame, const TRect* crop,
              uint32_t flags, CPictView* view, CPictContents* contents) override {
        Sorvex::IBitmap* bitmap = OpenBitmap();
        TempRef<TStream> rows(bitmap->AcquirePixelStream());
        std::vector<uint8_t> row(size_t(bitmap->RowBytes()));
        rows->SetPos(0);
        for (int32_t y = 0; y < bitmap->Height(); ++y)
            rows->ReadMax(int32_t(row.size()), row.data());
        bitmap->Release();
        return TTestBitmapReader::Draw(focus, background, frame, crop, flags, view, contents);
    }
};

void BM_ScreenRep(benchmark::State& state) {
    StartBenchKernel();
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    const Bytes& jpeg = PictureOf(w, h);
    RItem item;
    item.New(int32_t(jpeg.size()), 0);
    item.Record()->Write(0, jpeg.data(), int32_t(jpeg.size()));
    auto* reader = new TDecodingReader;
    reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
    TTempPictReader access(reader->AcquireAccess());
    TScreenRepDescription d;
    d.width = int16_t(w / 4);
    d.height = int16_t(h / 4);
    int64_t bytes = 0;
    for (auto _ : state) {
        RItem out;
        if (reader->CreateScreenRep(&out, &d, nullptr, nullptr, nullptr, nullptr) == 0)
            state.SkipWithError("no representation");
        bytes = out.Record() ? out.Record()->Size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rep_bytes"] = double(bytes);
    access = nullptr;
    reader->Release();
}

void BM_LibjpegScaledDecode(benchmark::State& state) {
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    const Bytes& jpeg = PictureOf(w, h);
    std::vector<uint8_t> row;
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, jpeg.data(), jpeg.size());
        jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = 4;
        jpeg_start_decompress(&info);
        row.resize(size_t(info.output_width) * size_t(info.output_components));
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&info, rows, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(row.data());
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (auto [w, h] : {std::pair{1000, 1000}, std::pair{2000, 2000}, std::pair{4000, 3000}})
        b->Args({w, h});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_ScreenRep)->Apply(Sizes);
BENCHMARK(BM_LibjpegScaledDecode)->Apply(Sizes);
