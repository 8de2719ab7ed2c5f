// The CMYK back buffer: updates from its world, bitmaps placed straight into it, its compositing,
// its iterator and its pixels written as a picture.
#include "graphics/gdiplus/cmyk_back_buffer.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/outside_tools.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/shapes/memory_bitmap.h"
#include "graphics/tests/status_of.h"
#include "graphics/values/colour.h"
#include "graphics/writers/offscreen_writer.h"
#include "host/graphics/graphics_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace Sorvex::Win {
namespace {

// Takes a 3 × 2 CMYK buffer from having no world, through having a world without colour settings,
// to being configured, and compares its raw bytes with expected ones. Ink arrives by two paths:
// RGB drawn in the world and carried over later, or a CMYK bitmap that DrawBitmap puts straight
// into the buffer. The fixture holds one reference to the world and one to the buffer, but does
// not join them. A test must call SetWorld before it reads the pixels, because until then the
// buffer has no width.
class CMYKBackBufferTest : public KernelTest {
protected:
    // A 3 × 2 buffer over an ARGB world.
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the world and the buffer live
        // entirely within it.
        KernelTest::SetUp();
        world = new XGDIPlusOffscreenWorld(3, 2, kOffscreenFormatARGB, nullptr, 1);
        buffer = new XCMYKBackBuffer();
    }
    void TearDown() override {
        // The buffer goes before the world that SetWorld may have given it.
        buffer->Release();
        world->Release();
        KernelTest::TearDown();
    }
    // A memory bitmap of CMYK (with `alpha`: CMYKA) pixels.
    IBitmap* CMYKBitmap(int32_t width, int32_t height, bool alpha,
                        const std::vector<uint8_t>& pixels) {
        // The caller owns the returned reference, and the tests hand it to a TempRef with Attach.
        // `pixels` must not be longer than width × height × 4 bytes, or × 5 with alpha, because
        // the copy below takes its whole length.
        auto* bitmap = new XMemoryBitmap();
        CStr code(alpha ? "cmyka" : "cmyk");
        // Alpha is the fifth byte of a pixel, after K, which makes 40 bits instead of 32. The
        // format points at the local `code`, so it can be used only inside this method.
        TPixelFormat format{kBitmapCMYK, alpha ? 1 : 0, 8, alpha ? 40 : 32, &code};
        void* memory = bitmap->Allocate(width, height, &format, width * (alpha ? 5 : 4));
        std::memcpy(memory, pixels.data(), pixels.size());
        bitmap->SetColorMatched(true);
        return bitmap;
    }
    // Returns whether the buffer took the bitmap itself; false means that it is left to the world.
    // The position is 16.16 fixed point, so pixel 1 is passed as 65536.
    bool Place(IBitmap* bitmap, int32_t x = 0, int32_t y = 0) {
        TBackBufferBitmap p;
        p.bitmap = bitmap;
        p.position = {x << 16, y << 16};
        bool done = false;
        EXPECT_EQ(StatusOf([&] { done = buffer->DrawBitmap(p); }), 0);
        return done;
    }
    // Copies the 24 bytes, so that a test can keep one state and compare it with a later one.
    std::vector<uint8_t> Pixels() {
        return std::vector<uint8_t>(buffer->Pixels(), buffer->Pixels() + 3 * 2 * 4);
    }
    XGDIPlusOffscreenWorld* world;
    XCMYKBackBuffer* buffer;
    TestChild::TTempFolder folder;
};

TEST_F(CMYKBackBufferTest, AnUpdateNeedsAWorldAndColourSettings) {
    buffer->Update(); // no world
    EXPECT_EQ(buffer->Width(), 0);
    buffer->SetWorld(world);
    EXPECT_EQ(buffer->RowBytes(), 3 * 4);
    EXPECT_EQ(buffer->Height(), 2);
    // Opaque black makes a transfer visible, as it must give some ink, while an untouched buffer
    // holds only zeros.
    world->Clear(TDirectColor(kColorRGB, 0, 0, 0), 65535.0f);
    buffer->Update(); // not configured yet
    EXPECT_EQ(Pixels(), std::vector<uint8_t>(24, 0));
    uint32_t drawn = 0;
    // The update without settings must also leave the world alone: its pixel is still there to be
    // carried over later.
    world->SharedBitmap()->GetPixel(0, 0, &drawn);
    EXPECT_EQ(drawn, 0xFF000000u);
    buffer->SetColorSettings(false, nullptr, 0);
    TempRef<IBitmap> bitmap;
    // No Update stands between the settings and the check below, so the pending pixels must come
    // over without the caller asking for it.
    EXPECT_EQ(StatusOf([&] { bitmap.Attach(buffer->AcquireBitmap()); }), 0);
    // Opaque black reached the buffer as ink, and the world is transparent again.
    const std::vector<uint8_t> after = Pixels();
    // Only the presence of ink is checked, not the amounts that the conversion chose.
    EXPECT_NE(after, std::vector<uint8_t>(24, 0));
    world->SharedBitmap()->GetPixel(2, 1, &drawn);
    EXPECT_EQ(drawn, 0u);
    // Nothing new drawn: a second update leaves the buffer as it is.
    buffer->Update();
    EXPECT_EQ(Pixels(), after);
}

TEST_F(CMYKBackBufferTest, PlacedBitmapsCompositeWithExactIntegerArithmetic) {
    buffer->SetWorld(world);
    buffer->SetColorSettings(false, nullptr, 0);
    std::vector<uint8_t> opaque(3 * 2 * 4, 0);
    opaque[0] = 200;     // C of the first pixel
    opaque[4 + 3] = 255; // K of the second
    TempRef<IBitmap> base;
    base.Attach(CMYKBitmap(3, 2, false, opaque));
    ASSERT_TRUE(Place(base.Get()));
    // Without alpha the ink replaces what was there, byte for byte.
    EXPECT_EQ(Pixels(), opaque);
    // Alpha 128 with C = 0 over C = 200: floor(200 × 127 / 255) = 99; alpha 0 leaves a pixel.
    std::vector<uint8_t> half = {0, 0, 0, 0, 128, 0, 0, 0, 0, 0};
    TempRef<IBitmap> over;
    over.Attach(CMYKBitmap(2, 1, true, half));
    ASSERT_TRUE(Place(over.Get()));
    // 200 × 127 / 255 is 99.6, so rounding to nearest would give 100; the compositing must
    // truncate.
    EXPECT_EQ(buffer->Pixels()[0], 99);
    // Byte 7 is the K of the second pixel, which lay under alpha 0.
    EXPECT_EQ(buffer->Pixels()[7], 255);
    // Steps of 15 and 17 both land on 255, so the grid includes the two ends of the range, 0 and
    // 255.
    for (uint32_t x = 0; x < 256; x += 15)
        for (uint32_t y = 0; y < 256; y += 17)
            EXPECT_EQ(MulDiv255(x, y), x * y / 255);
    // Placed at (1, 1): only the last two pixels change.
    std::vector<uint8_t> ink = {1, 2, 3, 4, 5, 6, 7, 8};
    TempRef<IBitmap> corner;
    corner.Attach(CMYKBitmap(2, 1, false, ink));
    ASSERT_TRUE(Place(corner.Get(), 1, 1));
    // Pixel (1, 1) has index 1 × 3 + 1 = 4 and so starts at byte 16; two pixels reach to byte 24.
    EXPECT_EQ(std::vector<uint8_t>(buffer->Pixels() + 16, buffer->Pixels() + 24), ink);
    EXPECT_EQ(buffer->Pixels()[0], 99);
}

TEST_F(CMYKBackBufferTest, AnRGBBitmapIsLeftToTheWorldAndSetsOnlyTheSourceProfile) {
    buffer->SetWorld(world);
    auto* rgb = new XMemoryBitmap();
    CStr code("rgb");
    TPixelFormat format{kBitmapRGB, 0, 8, 24, &code};
    std::memset(rgb->Allocate(1, 1, &format, 3), 0x80, 3);
    TempRef<TValue> profile;
    // The number has no meaning as a profile; the test only needs a value that it can recognise
    // again.
    profile.Attach(new TValue(kTypeInt32, 3));
    TBackBufferDrawInfo info{profile.Get(), 2, nullptr};
    TBackBufferBitmap p;
    p.bitmap = rgb;
    p.info = &info;
    EXPECT_FALSE(buffer->IsConfigured());
    // The bitmap is refused, yet its draw info is still taken in: the buffer counts as configured
    // afterwards, though not a byte of ink has changed.
    EXPECT_FALSE(buffer->DrawBitmap(p));
    EXPECT_TRUE(buffer->IsConfigured());
    ASSERT_NE(buffer->SourceProfile(), nullptr);
    EXPECT_TRUE(buffer->SourceProfile()->Equal(*profile.Get()));
    EXPECT_EQ(Pixels(), std::vector<uint8_t>(24, 0));
    rgb->Release();
    p.bitmap = nullptr;
    EXPECT_EQ(StatusOf([&] { buffer->DrawBitmap(p); }), kStatusMissing);
}

TEST_F(CMYKBackBufferTest, TheIteratorTurnsInkIntoOpaqueRGBAndATIFFHoldsFourSamples) {
    buffer->SetWorld(world);
    buffer->SetColorSettings(false, nullptr, 0);
    // Each colour is 255 less its ink less K, not below 0. The third pixel (100, 50, 0, 200) gives
    // red -45, clipped to 0, green 5 and blue 55.
    const std::vector<uint8_t> ink = {255, 0, 0, 0, 0, 0,   0, 255, 100, 50, 0,  200,
                                      0,   0, 0, 0, 0, 255, 0, 0,   10,  20, 30, 40};
    TempRef<IBitmap> bitmap;
    bitmap.Attach(CMYKBitmap(3, 2, false, ink));
    ASSERT_TRUE(Place(bitmap.Get()));
    TempRef<XCMYKBackBufferIter> it(new XCMYKBackBufferIter(buffer));
    std::vector<uint32_t> got;
    std::vector<bool> more;
    for (int i = 0; i < 6; ++i) {
        uint32_t p = 0;
        // The result tells whether more pixels follow, so false comes together with the sixth
        // pixel, which is still valid. A loop must use the pixel before it tests the result.
        more.push_back(it->NextPixel(&p));
        got.push_back(p);
    }
    EXPECT_EQ(got[0], 0xFF00FFFFu);
    EXPECT_EQ(got[1], 0xFF000000u);
    EXPECT_EQ(got[2], 0xFF000537u); // red clipped at 0, green 5, blue 55
    EXPECT_EQ(got[3], 0xFFFFFFFFu);
    EXPECT_EQ(got[4], 0xFFFF00FFu);
    EXPECT_EQ(more, (std::vector<bool>{true, true, true, true, true, false}));
    EXPECT_EQ(it->AcquirePalette(256, true), nullptr);
    EXPECT_EQ(StatusOf([] { XCMYKBackBufferIter none(nullptr); }), kStatusMissing);

    CStr name;
    TPixelFormat format;
    format.name = &name;
    ASSERT_TRUE(buffer->GetPixelFormat(&format));
    EXPECT_EQ(format.kind, kBitmapCMYK);
    EXPECT_EQ(name.ToUTF8(), "cmyk");
    TempRef<TTempStream> stream(new TTempStream);
    ASSERT_GT(buffer->WriteAs(stream.Get(), kPictureFormatTIFF, TRecord()), 0);
    std::vector<uint8_t> bytes(size_t(stream->EoF()));
    // The size is taken before the stream is set back to its start for reading.
    stream->SetPos(0);
    stream->Read(int32_t(bytes.size()), bytes.data());
    const std::string path = folder.path + "/buffer.tif";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A separate program must accept the file, and four samples show that the ink was written as
    // CMYK and not turned into RGB.
    const HostProcess::TRunResult info = TestChild::RunOutsideTool(
        {TestChild::OutsideProgram("/usr/bin/tiffinfo", "tiffinfo"), path});
    EXPECT_TRUE(info.Succeeded()) << info.output;
    EXPECT_NE(info.output.find("Samples/Pixel: 4"), std::string::npos) << info.output;
    // The pixel stream is the buffer itself, row by row.
    TempRef<TStream> pixels;
    pixels.Attach(buffer->AcquirePixelStream());
    std::vector<uint8_t> read(24);
    pixels->Read(24, read.data());
    EXPECT_EQ(read, ink);
}

} // namespace
} // namespace Sorvex::Win
