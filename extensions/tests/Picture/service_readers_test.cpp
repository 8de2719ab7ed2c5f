// The JPEG and PNG readers: what they say of a picture, the pixels they draw (compared with
// Pillow's decode of the same files, written beside the fixtures by make_pixels.py), and their
// answers to data that are not a picture or claim sizes beyond the readers' limits.
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/readers/jpeg_reader.h"
#include "extensions/Picture/readers/png_reader.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/offscreen_service.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "pictures/tests/png/png_memory_writer.h"
#include "extensions/tests/Picture/pixel_fixtures.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

using pixel_fixtures::ExpectedPixels;
using pixel_fixtures::FileBytes;

// The reader of the picture's kind (the PNG signature's first byte), bound to a memory item.
CServiceBitmapReader* ReaderOf(const Bytes& bytes) {
    CServiceBitmapReader* reader = nullptr;
    if (!bytes.empty() && bytes[0] == 0x89)
        reader = new CPNGReader;
    else
        reader = new CJPEGReader;
    RItem item;
    item.New(int32_t(bytes.size()), 0);
    if (!bytes.empty()) item.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
    reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
    return reader;
}

// An RGB offscreen of the size, its pixels after `draw` ran on its focus (straight ARGB).
template <class Draw>
std::vector<uint32_t> DrawnPixels(int width, int height, Draw draw, uint32_t* background) {
    TempRef<ISorvexFactoryService> factories;
    factories.Attach(AcquireSorvexFactoryService());
    TempRef<Sorvex::IOffscreenService> service;
    service.Attach(static_cast<Sorvex::IOffscreenService*>(factories->CreateInstance(
        Sorvex::CLSID_XGDIPlusOffscreenService, nullptr, Sorvex::IID_IOffscreenService)));
    TempRef<Sorvex::IOffscreenWorld> world;
    world.Attach(static_cast<Sorvex::IOffscreenWorld*>(service->AcquireWorld(
        width, height, Sorvex::kBitmapRGB, 8, 8, nullptr, 1.0f, Sorvex::kIID_IOffscreenWorld)));
    {
        TempRef<Sorvex::IOffscreenIterator> before;
        before.Attach(world->AcquireIterator());
        before->NextPixel(background);
    }
    {
        TempRef<IFocus> focus;
        focus.Attach(world->AcquireFocus(nullptr));
        draw(focus.Get());
    }
    TempRef<Sorvex::IOffscreenIterator> pixels;
    pixels.Attach(world->AcquireIterator());
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    for (uint32_t& pixel : out)
        pixels->NextPixel(&pixel);
    return out;
}

// The reader's picture drawn over a whole offscreen of the size; `drawn` its answer.
std::vector<uint32_t> DrawnOver(CPictReader* reader, int width, int height, bool* drawn,
                                uint32_t* background) {
    return DrawnPixels(
        width, height,
        [&](IFocus* focus) {
            *drawn = reader->Draw(focus, nullptr, TRect(0, 0, width << 16, height << 16), nullptr,
                                  0, nullptr, nullptr);
        },
        background);
}

int Channel(uint32_t pixel, int shift) {
    return int((pixel >> shift) & 0xFF);
}

// The source pixel laid over the background, straight ARGB.
uint32_t Composite(uint32_t source, uint32_t background) {
    const int a = Channel(source, 24);
    const int b = Channel(background, 24);
    if (b == 0) return source;
    uint32_t out = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        const int c =
            (Channel(source, shift) * a + Channel(background, shift) * (255 - a) + 127) / 255;
        out |= uint32_t(c) << shift;
    }
    return out;
}

class ServiceReadersTest : public KernelTest {};

struct TFixture {
    const char* file;
    const char* pixels;
    uint32_t type;
    uint32_t flavour;
    bool managed; // a colour type, whose colours are matched
    bool transparent;
    int16_t colorSpace;
    int tolerance;
};

constexpr TFixture kFixtures[] = {
    // An indexed PNG of one half-transparent colour: its indices are one channel.
    {"tests/data/rtfio/pictures-1.png", "tests/data/pict/pictures-1.png.pixels", kPictTypePNG,
     kScreenRepPNG, false, true, 1, 3},
    // A colour PNG with an alpha channel.
    {"tests/data/pict/gradient.png", "tests/data/pict/gradient.png.pixels", kPictTypePNG,
     kScreenRepPNG, true, true, 1, 3},
    // A colour JPEG with only an aspect ratio, and a grey JPEG.
    {"tests/data/rtfio/pictures-3.jpg", "tests/data/pict/pictures-3.jpg.pixels", kPictTypeJPEG,
     kScreenRepJPEG, true, false, 1, 6},
    {"tests/data/pict/grey.jpg", "tests/data/pict/grey.jpg.pixels", kPictTypeJPEG, kScreenRepJPEG,
     false, false, 10, 6},
};

// Each picture describes itself at its own pixel size and draws the pixels Pillow decodes.
TEST_F(ServiceReadersTest, PicturesDescribeThemselvesAndDrawWhatPillowDecodes) {
    for (const TFixture& f : kFixtures) {
        SCOPED_TRACE(f.file);
        int w = 0;
        int h = 0;
        const std::vector<uint32_t> expected = ExpectedPixels(f.pixels, &w, &h);
        ASSERT_EQ(expected.size(), size_t(w) * size_t(h));
        CServiceBitmapReader* reader = ReaderOf(FileBytes(f.file));
        {
            TTempPictReader access(reader->AcquireAccess());
            TPictDescription info;
            reader->GetInfo(nullptr, &info);
            EXPECT_EQ(info.type, f.type);
            EXPECT_EQ(reader->Width(), w);
            EXPECT_EQ(reader->Height(), h);
            EXPECT_EQ(CPictReader::PixelsOf(info.width, info.resolution.x), w);
            EXPECT_EQ(CPictReader::PixelsOf(info.height, info.resolution.y), h);
            EXPECT_EQ(info.colorSpace, f.colorSpace);
            EXPECT_EQ(info.readerWord, reader->PixelType().Word());
            const uint16_t flags = reader->GetInfoFlags();
            EXPECT_EQ(flags & 0x204A, 0x204A);
            EXPECT_EQ((flags & kPictInfoColorMatched) != 0, f.managed);
            EXPECT_EQ((flags & kPictInfoNoColor) != 0, !f.managed);
            EXPECT_EQ(reader->ScreenRepFlavourType(), f.flavour);
            EXPECT_EQ(reader->HasTransparency(), f.transparent);
            EXPECT_TRUE(reader->CheckSkills(kPictSkillScreen, nullptr));

            uint32_t background = 0;
            bool drawn = false;
            const std::vector<uint32_t> got = DrawnOver(reader, w, h, &drawn, &background);
            EXPECT_TRUE(drawn);
            for (size_t i = 0; i < got.size(); ++i) {
                const uint32_t want = Composite(expected[i], background);
                for (int shift : {24, 16, 8, 0})
                    ASSERT_NEAR(Channel(got[i], shift), Channel(want, shift), f.tolerance)
                        << "pixel " << i << " shift " << shift;
            }
        }
        reader->Release();
    }
}

// Drawn into twice its size, each pixel of the picture covers two by two pixels.
TEST_F(ServiceReadersTest, APictureIsStretchedOverItsDestination) {
    CServiceBitmapReader* reader = ReaderOf(FileBytes("tests/data/pict/grey.jpg"));
    int w = 0;
    int h = 0;
    const std::vector<uint32_t> expected =
        ExpectedPixels("tests/data/pict/grey.jpg.pixels", &w, &h);
    {
        TTempPictReader access(reader->AcquireAccess());
        uint32_t background = 0;
        const std::vector<uint32_t> got = DrawnPixels(
            2 * w, 2 * h,
            [&](IFocus* focus) {
                EXPECT_TRUE(reader->Draw(focus, nullptr, TRect(0, 0, (2 * w) << 16, (2 * h) << 16),
                                         nullptr, 0, nullptr, nullptr));
            },
            &background);
        // Rows inside each grey band (away from where the bands meet, which scaling smooths).
        for (int y = 0; y < 2 * h; ++y) {
            if (y % 4 == 0 || y % 4 == 3) continue;
            for (int x = 0; x < 2 * w; ++x)
                EXPECT_NEAR(Channel(got[size_t(y) * size_t(2 * w) + size_t(x)], 8),
                            Channel(expected[size_t(y / 2) * size_t(w) + size_t(x / 2)], 8), 8)
                    << x << "," << y;
        }
    }
    reader->Release();
}

// Data that are no picture, or a picture cut short, give the reader's error, never more; a
// picture beyond the readers' largest side is refused.
TEST_F(ServiceReadersTest, BrokenAndOversizedPicturesGiveTheirErrors) {
    const Bytes png = FileBytes("tests/data/pict/gradient.png");
    const Bytes jpeg = FileBytes("tests/data/rtfio/pictures-3.jpg");
    png_memory::TPicture wide;
    wide.width = uint32_t(kBitmapLargestSide) + 1;
    wide.height = 1;
    const std::vector<Bytes> cases = {
        Bytes(png.begin(), png.begin() + 20),   // a cut IHDR
        Bytes(jpeg.begin(), jpeg.begin() + 30), // a cut JPEG header
        Bytes{0x89, 'P', 'N', 'G', 0, 0, 0, 0}, // a bare signature
        Bytes{0xFF, 0xD8, 0xFF, 0xD9},          // a JPEG without frame
        Bytes(),                                // nothing at all
        png_memory::Write(wide),                // one pixel too wide
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        CServiceBitmapReader* reader = ReaderOf(cases[i]);
        {
            TTempPictReader access(reader->AcquireAccess());
            TPictDescription info;
            EXPECT_LT(ErrorStatusOf([&] { reader->GetInfo(nullptr, &info); }), 0);
            TScreenRepDescription rep;
            rep.width = 4;
            rep.height = 4;
            RItem out;
            EXPECT_LT(ErrorStatusOf([&] {
                          reader->CreateScreenRep(&out, &rep, nullptr, nullptr, nullptr, nullptr);
                      }),
                      0);
        }
        reader->Release();
    }
    CServiceBitmapReader* reader = ReaderOf(cases.back());
    {
        TTempPictReader access(reader->AcquireAccess());
        EXPECT_ERROR_STATUS(reader->ReadHeader(kBitmapReadHeader), kStatusPictNoBitmap);
    }
    reader->Release();
}

} // namespace

// An 8-bit palette PNG draws each pixel in its palette entry's colour, at its own size and
// stretched: the colours of the palette picture's screen representations on screen.
TEST_F(ServiceReadersTest, APalettePictureDrawsItsPaletteColours) {
    png_memory::TPicture p;
    p.width = 12;
    p.height = 5;
    p.colorType = PNG_COLOR_TYPE_PALETTE;
    const Bytes png = png_memory::Write(p);
    // The writer's palette and pattern.
    std::vector<uint8_t> row(png_memory::RowBytes(p));
    const auto expected = [&](uint32_t x, uint32_t y) {
        png_memory::PatternRow(p, y, row.data());
        const uint32_t i = row[x];
        return 0xFF000000u | i << 16 | uint32_t(uint8_t(255 - i)) << 8 | uint8_t(i * 3);
    };
    CServiceBitmapReader* reader = ReaderOf(png);
    {
        TTempPictReader access(reader->AcquireAccess());
        for (const int scale : {1, 3}) {
            SCOPED_TRACE(scale);
            const int w = int(p.width) * scale;
            const int h = int(p.height) * scale;
            uint32_t background = 0;
            bool drawn = false;
            const std::vector<uint32_t> got = DrawnOver(reader, w, h, &drawn, &background);
            ASSERT_TRUE(drawn);
            // At the centre of each stretched pixel, where smoothing mixes in least of the
            // neighbours (which differ by up to 21 a channel).
            const int tolerance = scale == 1 ? 3 : 10;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (x % scale != scale / 2 || y % scale != scale / 2) continue;
                    const uint32_t want = expected(uint32_t(x / scale), uint32_t(y / scale));
                    const uint32_t have = got[size_t(y) * size_t(w) + size_t(x)];
                    for (int shift : {24, 16, 8, 0})
                        ASSERT_NEAR(Channel(have, shift), Channel(want, shift), tolerance)
                            << x << "," << y << " shift " << shift << " wanted " << std::hex << want
                            << " got " << have;
                }
        }
    }
    reader->Release();
}
