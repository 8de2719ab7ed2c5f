// Drawing JPEG pictures in stripes through a focus that records the bitmap shapes it is given:
// stripe counts and positions, rows longer than a stripe, truncated data, a printing focus, the
// picture's size, and the writer's set-up.
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/legacy_focus.h"
#include "graphics/shapes/shape.h"
#include "pictures/jpeg/jpeg_bitmap.h"
#include "pictures/jpeg/jpeg_reader.h"
#include "pictures/tests/jpeg/jpeg_fixtures.h"
#include "pictures/tests/tiff/tiff_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using jpeg_fixtures::Compress;
using jpeg_fixtures::Decompress;
using jpeg_fixtures::TPicture;
using Sorvex::CSorvexJPEGReader;
using tiff_test::Bytes;
using tiff_test::ThrownBy;

// A focus that keeps a copy of every bitmap shape drawn on it.
class TStripeFocus : public CLegacyFocus {
public:
    TStripeFocus() : CLegacyFocus(nullptr) {}
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
    struct TStripe {
        int32_t rows;
        int32_t rowBytes;
        int32_t width;
        int16_t depth;
        int32_t format;
        TPoint position;
        Bytes pixels;
    };
    int32_t DrawShape(RShape shape) override {
        const TBitmap* b = shape.GetBitmap();
        if (!b) return 0;
        const auto* bytes = static_cast<const uint8_t*>(b->pixels);
        stripes.push_back({b->height, b->rowBytes, b->width, b->depth, b->colorKind, b->position,
                           Bytes(bytes, bytes + size_t(b->height) * b->rowBytes)});
        return 0;
    }
    std::vector<TStripe> stripes;
};

struct Reader {
    // Keeps its own copy of the bytes, which the reader reads for as long as it lives.
    explicit Reader(Bytes file)
        : data(std::move(file)), stream(tiff_test::Over(data)),
          held(new CSorvexJPEGReader(nullptr)), reader(*held.Get()) {
        reader.SetJPEGStream(stream);
    }
    ~Reader() { stream->Release(); }
    Bytes data;
    TStream* stream;
    TempRef<CSorvexJPEGReader> held;
    CSorvexJPEGReader& reader;
};

// The rows of the stripes, each cut to its pixels (without the padding to four bytes).
Bytes Joined(const std::vector<TStripeFocus::TStripe>& stripes, int32_t pixelBytes) {
    Bytes out;
    for (const auto& s : stripes)
        for (int32_t r = 0; r < s.rows; ++r)
            out.insert(out.end(), s.pixels.begin() + long(r) * s.rowBytes,
                       s.pixels.begin() + long(r) * s.rowBytes + pixelBytes);
    return out;
}

TEST(JPEGReaderTest, ElevenStripesOfTenRowsForOneHundredAndOne) {
    TPicture p;
    p.width = 1000; // 3000 bytes a row: 10 rows a stripe
    p.height = 101;
    const Bytes file = Compress(p);
    Reader r(file);
    EXPECT_EQ(r.reader.RowsPerStripe(), 10);
    TempRef<TStripeFocus> focus(new TStripeFocus);
    TPoint where{5 << 16, 7 << 16};
    r.reader.Draw(&where, focus.Get(), 0);
    ASSERT_EQ(focus->stripes.size(), 11u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(focus->stripes[i].rows, 10);
        EXPECT_EQ(focus->stripes[i].position.y, (7 + 10 * int32_t(i)) << 16);
        EXPECT_EQ(focus->stripes[i].position.x, 5 << 16);
    }
    EXPECT_EQ(focus->stripes[10].rows, 1);
    EXPECT_EQ(focus->stripes[10].position.y, (7 + 100) << 16);
    EXPECT_EQ(focus->stripes[10].format, Sorvex::kStripeFormatRGB);
    EXPECT_EQ(focus->stripes[10].depth, 24);
    EXPECT_EQ(focus->stripes[10].width, 1000);
    // The caller's point is left as it was; the rows are libjpeg's, blue first.
    EXPECT_EQ(where.y, 7 << 16);
    Bytes reference = Decompress(file);
    for (size_t i = 0; i + 2 < reference.size(); i += 3)
        std::swap(reference[i], reference[i + 2]);
    EXPECT_EQ(Joined(focus->stripes, 3000), reference);
    // Drawn again, the picture is decompressed again.
    focus->stripes.clear();
    r.reader.Draw(nullptr, focus.Get(), 0);
    EXPECT_EQ(focus->stripes.size(), 11u);
    EXPECT_EQ(focus->stripes[0].position.y, 0);
    EXPECT_EQ(Joined(focus->stripes, 3000), reference);
}

TEST(JPEGReaderTest, RowsLongerThanAStripeAreAStripeEach) {
    TPicture p;
    p.space = JCS_GRAYSCALE;
    p.width = 40001; // padded to 40004 bytes
    p.height = 3;
    Reader r(Compress(p));
    EXPECT_EQ(r.reader.RowsPerStripe(), 1);
    TempRef<TStripeFocus> focus(new TStripeFocus);
    r.reader.Draw(nullptr, focus.Get(), 0);
    ASSERT_EQ(focus->stripes.size(), 3u);
    EXPECT_EQ(focus->stripes[2].rowBytes, 40004);
    EXPECT_EQ(focus->stripes[2].format, Sorvex::kStripeFormatGray);
    EXPECT_EQ(focus->stripes[2].position.y, 2 << 16);
}

TEST(JPEGReaderTest, TruncatedPicturesDrawAndPrintingDrawsNothing) {
    TPicture p;
    p.width = 200;
    p.height = 120;
    p.space = JCS_CMYK;
    const Bytes good = Compress(p);
    const Bytes cut(good.begin(), good.begin() + long(good.size() / 3));
    Reader r(cut);
    TempRef<TStripeFocus> focus(new TStripeFocus);
    r.reader.Draw(nullptr, focus.Get(), 0);
    int32_t rows = 0;
    for (const auto& s : focus->stripes)
        rows += s.rows;
    EXPECT_EQ(rows, 120);
    EXPECT_EQ(focus->stripes[0].format, Sorvex::kStripeFormatCMYK);
    focus->stripes.clear();
    focus->SetFlags(kFocusPrinting, true);
    r.reader.Draw(nullptr, focus.Get(), 0);
    EXPECT_TRUE(focus->stripes.empty());
}

TEST(JPEGReaderTest, TheSizeOfThePicture) {
    TPicture p;
    p.width = 640;
    p.height = 480;
    p.quality = 50;
    TempRef<CSorvexJPEGReader> empty(new CSorvexJPEGReader(nullptr));
    TPoint size{1, 2};
    empty->JPEGSize(&size);
    EXPECT_EQ(size.x, 1); // no picture: unchanged
    Reader r(Compress(p));
    r.reader.JPEGSize(&size);
    EXPECT_EQ(size.x, 640 << 16);
    EXPECT_EQ(size.y, 480 << 16);
    // Bad data: the reader keeps no picture.
    const Bytes junk(64, 0x11);
    TStream* stream = tiff_test::Over(junk);
    TempRef<CSorvexJPEGReader> bad(new CSorvexJPEGReader(nullptr));
    EXPECT_EQ(ThrownBy([&] { bad->SetJPEGStream(stream); }).code, Sorvex::kJPEGError);
    stream->Release();
    EXPECT_EQ(bad->Bitmap(), nullptr);
}

TEST(JPEGReaderTest, TheWriterSetsItselfUpOnce) {
    TempRef<Sorvex::CSorvexJPEGWriter> writer(new Sorvex::CSorvexJPEGWriter(nullptr));
    EXPECT_EQ(writer->State(), 0);
    writer->Setup();
    writer->Setup();
    EXPECT_EQ(writer->State(), Sorvex::kJPEGWriterSetUp | Sorvex::kJPEGWriterCreated);
    TempRef<Sorvex::CSorvexJPEGWriter> other(new Sorvex::CSorvexJPEGWriter(nullptr));
    other->WriteDataToStream(nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(other->State(), Sorvex::kJPEGWriterSetUp | Sorvex::kJPEGWriterCreated);
}

} // namespace
